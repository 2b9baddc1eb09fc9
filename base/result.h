#pragma once
// The one result type for failures that are expected: files, HTTP, JSON, the database, user
// input. A Result<T> holds either a value or an Error with a one-line message; Result<void> holds
// nothing or an Error. A domain whose failures carry more than a line and a number (a parser that
// says where in the text it stopped) names its own error type as E. Nothing here throws; reading
// the value of a failed result (or the error of a successful one) is a programmer error and
// asserts.
//
// Shared by the app, the engine, plovik-server and the tools: it depends on the standard library
// only. Any thread; a Result is a plain value.
#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace base {

struct Error {
    std::string message;
    // A number the failing domain attaches (an HTTP status, a byte offset); 0 when it has none.
    long code = 0;
};

template <class T, class E = Error>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(E error) : v_(std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok());
        return std::get<0>(v_);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(v_);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(v_));
    }
    // The value, or fallback when the result failed.
    T valueOr(T fallback) const& { return ok() ? std::get<0>(v_) : std::move(fallback); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const E& error() const {
        assert(!ok());
        return std::get<1>(v_);
    }

private:
    std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E error) : error_(std::move(error)), ok_(false) {}

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const E& error() const {
        assert(!ok_);
        return error_;
    }

private:
    E error_{};
    bool ok_ = true;
};

inline Result<void> okResult() { return {}; }

}  // namespace base

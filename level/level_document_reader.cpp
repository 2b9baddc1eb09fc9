#include "level/level_document_reader.h"

#include <simdjson.h>

#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "level/json_writer.h"
#include "net/json_depth.h"

namespace LevelData {
namespace {

namespace od = simdjson::ondemand;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Longest number token read by the parser's own conversion; any such token has at most 19
// digits, which that conversion handles exactly.
constexpr std::size_t kFastNumberChars = 19;

// One step of the JSON path, linked to its parent on the C++ stack: paths cost nothing until an
// error renders one.
struct PathNode {
    // Points into the stack frame of a calling function, so a node must not be kept after the read
    // call it was made for.
    const PathNode* parent = nullptr;
    std::string_view key;
    std::size_t index = 0;
    bool isIndex = false;
};

// Collects the steps from leaf to root and prints them in reverse, giving for example
// "ObjectsInScene.objects[2].name". A null node is the root and gives an empty string.
std::string renderPath(const PathNode* node) {
    std::vector<const PathNode*> steps;
    for (; node != nullptr; node = node->parent) steps.push_back(node);
    std::string out;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        const PathNode& step = **it;
        if (step.isIndex) {
            out += '[';
            out += std::to_string(step.index);
            out += ']';
        } else {
            // The dot goes only between a step and a following key; an index is attached directly
            // to the key before it.
            if (!out.empty()) out += '.';
            out += step.key;
        }
    }
    return out;
}

std::string_view typeName(od::json_type type) {
    switch (type) {
        case od::json_type::array:
            return "an array";
        case od::json_type::object:
            return "an object";
        case od::json_type::number:
            return "a number";
        case od::json_type::string:
            return "a string";
        case od::json_type::boolean:
            return "a boolean";
        case od::json_type::null:
            return "null";
    }
    return "an unknown value";
}

// Zeros written as zeros, which the parser reads with their sign; other tokens that read as zero
// (an underflow such as -1e-400) take the slow path, which keeps the sign.
bool isPlainZero(std::string_view number) {
    return number == "0" || number == "-0" || number == "0.0" || number == "-0.0";
}

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A scalar's raw token runs up to the next token; drop the spaces in between.
std::string_view trimmed(std::string_view token) {
    while (!token.empty() && isJsonSpace(token.back())) token.remove_suffix(1);
    return token;
}

// The JSON number grammar, -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, over a raw token.
// `leadExponent` is the decimal exponent of the first significant digit (1e39 and 10e38 give
// 39), used to tell overflow from underflow; `isZero` is true when no digit is significant.
struct NumberScan {
    std::size_t length = 0;  // 0: not a valid number
    std::int64_t leadExponent = 0;
    bool isZero = true;
};

// Stops at the first character that cannot continue the number and leaves the rest to
// checkNumberToken. "-", "1." and "1e" give length 0, while "01" gives length 1 and is refused
// later because of the leftover "1".
NumberScan scanNumber(std::string_view token) {
    NumberScan scan;
    std::size_t i = 0;
    const auto digit = [&](std::size_t k) { return k < token.size() && token[k] >= '0' && token[k] <= '9'; };
    if (i < token.size() && token[i] == '-') ++i;
    if (!digit(i)) return {};
    std::int64_t significantIntDigits = 0;
    // A leading zero ends the integer part and does not count as significant, so 0.5 takes its
    // exponent from the fraction.
    if (token[i] == '0') {
        ++i;
    } else {
        while (digit(i)) {
            ++significantIntDigits;
            ++i;
        }
    }
    // Counts the zeros before the first nonzero fraction digit: 0.0012 has two, so its lead
    // exponent is -(2 + 1) = -3.
    std::int64_t fractionZeros = 0;
    bool fractionSignificant = false;
    if (i < token.size() && token[i] == '.') {
        ++i;
        if (!digit(i)) return {};
        while (digit(i)) {
            if (!fractionSignificant) {
                if (token[i] == '0') {
                    ++fractionZeros;
                } else {
                    fractionSignificant = true;
                }
            }
            ++i;
        }
    }
    std::int64_t exponent = 0;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
        if (!digit(i)) return {};
        while (digit(i)) {
            // Growth stops once the value reaches 1e9, so it stays below 1e10 and cannot overflow
            // 64 bits however many digits follow. The loop still has to pass over those digits to
            // get the token length right.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (token[i] - '0');  // saturate
            ++i;
        }
        if (negative) exponent = -exponent;
    }
    scan.length = i;
    if (significantIntDigits > 0) {
        scan.isZero = false;
        // 1234e5 has four integer digits, so the exponent is 4 - 1 + 5 = 8, matching 1.234e8.
        scan.leadExponent = significantIntDigits - 1 + exponent;
    } else if (fractionSignificant) {
        scan.isZero = false;
        scan.leadExponent = -(fractionZeros + 1) + exponent;
    }
    return scan;
}

// The parser reports errors found while indexing the text without a location; find it here.
// Runs only on the error path.
std::size_t locateIndexingError(std::string_view text, simdjson::error_code err) {
    if (err == simdjson::UTF8_ERROR) {
        const std::size_t at = json_writer::firstInvalidUtf8(text);
        return at == std::string_view::npos ? 0 : at;
    }
    // Follows the quotes from the start of the text, since a control character matters only inside
    // a string and an unclosed string is known only at the end.
    bool inString = false;
    std::size_t stringStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!inString) {
            if (c == '"') {
                inString = true;
                stringStart = i;
            }
        } else if (c == '\\') {
            // Steps over the escaped character, so that an escaped quote does not end the string.
            ++i;
        } else if (c == '"') {
            inString = false;
        } else if (err == simdjson::UNESCAPED_CHARS && static_cast<unsigned char>(c) < 0x20) {
            return i;
        }
    }
    // An unclosed string is reported at its opening quote. Errors that this scan cannot place get
    // offset 0.
    if (err == simdjson::UNCLOSED_STRING && inString) return stringStart;
    return 0;
}

// True when `wide` lies exactly halfway between `narrow` (its value rounded to float) and the
// float on its other side. Midpoints of floats are exact in double, so the test is exact. In the
// range of normal floats a midpoint is a double whose 29 mantissa bits below a float's precision
// read 1000...0; below it (subnormal floats have fewer bits) the neighbour is computed.
bool isFloatMidpoint(double wide, float narrow) {
    if (std::fabs(wide) >= static_cast<double>(std::numeric_limits<float>::min())) {
        constexpr int kDroppedBits = std::numeric_limits<double>::digits - std::numeric_limits<float>::digits;
        constexpr std::uint64_t kDropped = (std::uint64_t{1} << kDroppedBits) - 1;
        constexpr std::uint64_t kHalf = std::uint64_t{1} << (kDroppedBits - 1);
        return (std::bit_cast<std::uint64_t>(wide) & kDropped) == kHalf;
    }
    const double near = narrow;
    if (near == wide) return false;
    const float other = std::nextafter(narrow, wide > near ? std::numeric_limits<float>::infinity()
                                                           : -std::numeric_limits<float>::infinity());
    return (near + static_cast<double>(other)) / 2.0 == wide;
}

// Walks one document. Every read function returns false after recording the first error.
class Walker {
  public:
    // `base` holds `size` bytes of text, of which the JSON starts at base + skip (after a
    // byte-order mark); offsets in errors count from `base`.
    Walker(const char* base, std::size_t size, std::size_t skip, std::size_t maxDepth, od::document& doc)
        : base_(base), size_(size), skip_(skip), maxDepth_(maxDepth), doc_(doc) {}

    // Moves the error out, so it is meant to be called once, after readRoot has returned false.
    ReadError takeError() { return std::move(error_); }

    // Reads the root object and then makes sure that nothing follows it. On failure level may be
    // partly filled, and the caller must drop it.
    bool readRoot(CustomLevel& level) {
        od::json_type type;
        if (auto err = doc_.type().get(type)) return failSimdjson(err, nullptr);
        if (type != od::json_type::object) {
            return fail("a level document is a JSON object, found " + std::string(typeName(type)),
                        firstToken(), nullptr);
        }
        od::object root;
        if (auto err = doc_.get_object().get(root)) return failSimdjson(err, nullptr);
        const bool ok =
            walkObject(root, nullptr, [&](std::string_view key, od::value& v, const PathNode* at) {
                if (key == "LevelName") return readString(v, level.LevelName, at);
                // The root object is depth 1, so this container is depth 2, whereas skipValue
                // takes the depth of the enclosing container and gets 1. A repeated key replaces
                // what the earlier one stored, because the readers reset their output first.
                if (key == "ObjectsInScene") return readObjectsInScene(v, level.ObjectsInScene, 2, at);
                return skipValue(v, 1, at);
            });
        if (!ok) return false;
        const char* trailing = nullptr;  // the location is out of bounds once all is consumed
        // A location can still be had only while tokens remain, so success here means that there
        // is more text after the root object.
        if (doc_.current_location().get(trailing) == simdjson::SUCCESS) {
            return fail("unexpected content after the end of the document", trailing, nullptr);
        }
        return true;
    }

  private:
    // Calls onField(key, value, path) for every field of `object`, in text order.
    template <typename OnField>
    bool walkObject(od::object& object, const PathNode* path, OnField&& onField) {
        for (auto fieldResult : object) {
            od::field field;
            // Syntax errors between fields, such as a missing comma, show up as a failed element
            // of the iteration, so each one is checked before use.
            if (auto err = std::move(fieldResult).get(field)) return failSimdjson(err, path);
            std::string_view key = plainKey(field);
            // The test is on the pointer and not on the length: an empty key "" has length 0 but a
            // non-null pointer, and needs no unescaping.
            if (key.data() == nullptr) {
                if (auto err = field.unescaped_key().get(key)) return failSimdjson(err, path);
            }
            // Lives on this frame for the duration of the onField call; nested reads link their
            // own nodes to it.
            const PathNode node{path, key};
            if (!onField(key, field.value(), &node)) return false;
        }
        return true;
    }

    // The key without copying when it holds no escape (the common case), else a null view.
    // The text is padded and every string in it is closed, so the scan stops inside the buffer.
    static std::string_view plainKey(od::field& field) {
        // raw() points just after the opening quote, so the scan begins at the first character of
        // the key.
        const char* begin = field.key().raw();
        const char* end = begin;
        while (*end != '"' && *end != '\\') ++end;
        if (*end == '\\') return {};
        return {begin, static_cast<std::size_t>(end - begin)};
    }

    // Checks the type of `v`: true with *isNull set for null, true for `wanted`, else an error.
    bool expectType(od::value& v, od::json_type wanted, std::string_view wantedName, const PathNode* path,
                    bool* isNull) {
        od::json_type type;
        // The type is judged from the first character of the token, so a result of null or number
        // does not yet mean that the token is well formed; checkNull and the number checks finish
        // the job.
        if (auto err = v.type().get(type)) return failSimdjson(err, path, tokenStart(v));
        *isNull = type == od::json_type::null;
        // True is also returned for null, so callers must look at *isNull before reading the value
        // as the wanted type.
        if (*isNull) return checkNull(v, path);
        if (type != wanted) {
            return fail("expected " + std::string(wantedName) + ", found " + std::string(typeName(type)),
                        tokenStart(v), path);
        }
        return true;
    }

    // depth is the depth of the container about to be opened. In a full document the root is 1,
    // ObjectsInScene 2, the objects array 3, an element 4, its transform 5 and a position 6, so a
    // limit below 6 refuses it. The check comes before descending, which bounds the recursion on
    // the C++ stack.
    bool enter(std::size_t depth, od::value& v, const PathNode* path) {
        if (depth > maxDepth_) {
            return fail("arrays and objects nested deeper than " + std::to_string(maxDepth_) + " levels",
                        tokenStart(v), path);
        }
        return true;
    }

    // Reads v as an object into a record: null leaves the record at its defaults; every member goes
    // to member(key, field, path), which reads or skips it.
    template <class Record, class Member>
    bool readRecord(od::value& v, Record& out, std::size_t depth, const PathNode* path, Member member) {
        // The common case first: an object within the depth bound. Anything else (null, another
        // type, too deep) takes the checked path below, which reports exactly as it always has; a
        // value of another type is not consumed by the failed attempt.
        if (depth <= maxDepth_) {
            od::object object;
            const simdjson::error_code err = v.get_object().get(object);
            if (err == simdjson::SUCCESS) {
                out = {};
                return walkObject(object, path, member);
            }
            if (err != simdjson::INCORRECT_TYPE) return failSimdjson(err, path, tokenStart(v));
        }
        bool isNull = false;
        if (!expectType(v, od::json_type::object, "an object", path, &isNull)) return false;
        out = {};
        if (isNull) return true;
        if (!enter(depth, v, path)) return false;
        od::object object;
        if (auto err = v.get_object().get(object)) return failSimdjson(err, path, tokenStart(v));
        return walkObject(object, path, member);
    }

    bool readObjectsInScene(od::value& v, InSceneObjects& out, std::size_t depth, const PathNode* path) {
        return readRecord(v, out, depth, path, [&](std::string_view key, od::value& field, const PathNode* at) {
            if (key == "objects") return readObjectList(field, out.objects, depth + 1, at);
            return skipValue(field, depth, at);
        });
    }

    bool readObjectList(od::value& v, std::vector<InSceneObject>& out, std::size_t depth,
                        const PathNode* path) {
        bool isNull = false;
        if (!expectType(v, od::json_type::array, "an array", path, &isNull)) return false;
        // Cleared for the same reason as in readRecord: a repeated "objects" key replaces the list
        // and does not extend it.
        out.clear();
        if (isNull) return true;
        if (!enter(depth, v, path)) return false;
        od::array array;
        if (auto err = v.get_array().get(array)) return failSimdjson(err, path, tokenStart(v));
        std::size_t index = 0;
        for (auto elementResult : array) {
            od::value element;
            if (auto err = std::move(elementResult).get(element)) return failSimdjson(err, path);
            const PathNode node{path, {}, index++, true};
            // The new element is filled in place. The reference from emplace_back stays valid
            // because nothing adds to this vector until readObject returns.
            if (!readObject(element, out.emplace_back(), depth + 1, &node)) return false;
        }
        return true;
    }

    bool readObject(od::value& v, InSceneObject& out, std::size_t depth, const PathNode* path) {
        return readRecord(v, out, depth, path, [&](std::string_view key, od::value& field, const PathNode* at) {
            if (key == "name") return readString(field, out.name, at);
            if (key == "transform") return readTransform(field, out.transform, depth + 1, at);
            return skipValue(field, depth, at);
        });
    }

    bool readTransform(od::value& v, ObjectTransform& out, std::size_t depth, const PathNode* path) {
        return readRecord(v, out, depth, path, [&](std::string_view key, od::value& field, const PathNode* at) {
            if (key == "position") return readVector(field, out.position, depth + 1, at);
            if (key == "rotation") return readVector(field, out.rotation, depth + 1, at);
            if (key == "localScale") return readVector(field, out.localScale, depth + 1, at);
            return skipValue(field, depth, at);
        });
    }

    // One template serves position, rotation and scale, which are distinct types with the same x,
    // y and z members. An axis that is left out keeps the zero from readRecord's reset.
    template <typename Vector3>
    bool readVector(od::value& v, Vector3& out, std::size_t depth, const PathNode* path) {
        return readRecord(v, out, depth, path, [&](std::string_view key, od::value& field, const PathNode* at) {
            // The length test comes first, so key[0] is never read from an empty key, and a key
            // such as "xy" is skipped as unknown.
            if (key.size() == 1) {
                if (key[0] == 'x') return readFloat(field, out.x, at);
                if (key[0] == 'y') return readFloat(field, out.y, at);
                if (key[0] == 'z') return readFloat(field, out.z, at);
            }
            return skipValue(field, depth, at);
        });
    }

    bool readString(od::value& v, std::string& out, const PathNode* path) {
        const char* at = tokenStart(v);
        std::string_view text;
        const simdjson::error_code err = v.get_string().get(text);
        if (err == simdjson::SUCCESS) {
            out.assign(text);
            return true;
        }
        if (err != simdjson::INCORRECT_TYPE) return failSimdjson(err, path, at);
        bool isNull = false;
        if (!expectType(v, od::json_type::string, "a string", path, &isNull)) return false;
        if (isNull) {
            out.clear();
            return true;
        }
        if (auto err2 = v.get_string().get(text)) return failSimdjson(err2, path, at);
        out.assign(text);
        return true;
    }

    // Fast path: the parser's decimal-to-double conversion, narrowed to float. The narrowing
    // rounds a second time, which can differ from rounding the decimal once only when the double
    // lies exactly halfway between two floats; those take the slow path. So do long tokens (this
    // simdjson version misreads some mantissas of more than 19 digits) and zeros other than plain
    // ones (the slow path keeps the sign of an underflow). False when the slow path must decide.
    static bool narrowExactly(double wide, std::string_view number, float& out) {
        const float narrow = static_cast<float>(wide);
        if (wide == 0.0 ? !isPlainZero(number) : !std::isfinite(narrow) || isFloatMidpoint(wide, narrow)) return false;
        out = narrow;
        return true;
    }

    bool readFloat(od::value& v, float& out, const PathNode* path) {
        // The common case first: a short number, read without a type check. A failed read does
        // not consume the value; a null, another type or a bad token then takes the checked path.
        const std::string_view first = v.raw_json_token();
        const std::string_view firstNumber = trimmed(first);
        if (firstNumber.size() <= kFastNumberChars) {
            double wide = 0.0;
            if (v.get_double().get(wide) == simdjson::SUCCESS) {
                if (narrowExactly(wide, firstNumber, out)) return true;
                return readFloatSlowly(first, out, path);
            }
        }
        return readFloatChecked(v, out, path);
    }

    [[gnu::noinline]] bool readFloatChecked(od::value& v, float& out, const PathNode* path) {
        bool isNull = false;
        if (!expectType(v, od::json_type::number, "a number", path, &isNull)) return false;
        if (isNull) {
            out = 0.0f;
            return true;
        }
        const std::string_view token = v.raw_json_token();
        double wide = 0.0;
        const std::string_view number = trimmed(token);
        if (number.size() <= kFastNumberChars && v.get_double().get(wide) == simdjson::SUCCESS &&
            narrowExactly(wide, number, out))
            return true;
        return readFloatSlowly(token, out, path);
    }

    // Rounds the decimal text once, straight to float; the token is known to be a number token.
    [[gnu::noinline]] bool readFloatSlowly(std::string_view token, float& out, const PathNode* path) {
        const NumberScan scan = scanNumber(token);
        if (!checkNumberToken(token, scan, path)) return false;
        float value = 0.0f;
        const auto [end, ec] = std::from_chars(token.data(), token.data() + scan.length, value);
        if (ec == std::errc::result_out_of_range) {
            if (scan.leadExponent >= 0) {
                return fail("number " + shortToken(token.substr(0, scan.length)) +
                                " is outside the 32-bit float range",
                            token.data(), path);
            }
            value = token[0] == '-' ? -0.0f : 0.0f;  // below the smallest float: rounds to zero
        } else if (ec != std::errc{} || end != token.data() + scan.length) {
            return fail("invalid number " + shortToken(token), token.data(), path);
        }
        out = value;
        return true;
    }

    // Requires a valid number at the start of the token and nothing but spaces after it, so "01"
    // and "1.5x" are refused. It does not look at the size of the number.
    bool checkNumberToken(std::string_view token, const NumberScan& scan, const PathNode* path) {
        bool ok = scan.length > 0;
        for (std::size_t i = scan.length; ok && i < token.size(); ++i) ok = isJsonSpace(token[i]);
        if (!ok) return fail("invalid number " + shortToken(token), token.data(), path);
        return true;
    }

    // A null token must be exactly "null" ("nul", "nullx" are not JSON).
    bool checkNull(od::value& v, const PathNode* path) {
        const std::string_view token = trimmed(v.raw_json_token());
        if (token != "null") return fail("invalid literal " + shortToken(token), token.data(), path);
        return true;
    }

    // Validates a value nobody reads (an unknown key's), so that only valid JSON is accepted.
    // `depth` is the depth of the container that holds `v`.
    bool skipValue(od::value& v, std::size_t depth, const PathNode* path) {
        od::json_type type;
        const char* at = tokenStart(v);
        if (auto err = v.type().get(type)) return failSimdjson(err, path, at);
        switch (type) {
            case od::json_type::object: {
                // depth belongs to the enclosing container, so this one is a level deeper. The
                // check also bounds the recursion for keys nobody reads.
                if (!enter(depth + 1, v, path)) return false;
                od::object object;
                if (auto err = v.get_object().get(object)) return failSimdjson(err, path, at);
                // Passes the path on although the values are dropped, so an error under an unknown
                // key still names its place.
                return walkObject(object, path,
                                  [&](std::string_view, od::value& field, const PathNode* fieldPath) {
                                      return skipValue(field, depth + 1, fieldPath);
                                  });
            }
            case od::json_type::array: {
                if (!enter(depth + 1, v, path)) return false;
                od::array array;
                if (auto err = v.get_array().get(array)) return failSimdjson(err, path, at);
                std::size_t index = 0;
                for (auto elementResult : array) {
                    od::value element;
                    if (auto err = std::move(elementResult).get(element)) return failSimdjson(err, path);
                    const PathNode node{path, {}, index++, true};
                    if (!skipValue(element, depth + 1, &node)) return false;
                }
                return true;
            }
            case od::json_type::string: {
                std::string_view text;
                // The string is decoded only to have its escape sequences checked; the text is not
                // used.
                if (auto err = v.get_string().get(text)) return failSimdjson(err, path, at);
                return true;
            }
            case od::json_type::number: {
                const std::string_view token = v.raw_json_token();
                // Only the grammar counts for an unread number: 1e999 under an unknown key is
                // accepted, while the same token as a coordinate is out of range.
                return checkNumberToken(token, scanNumber(token), path);
            }
            case od::json_type::boolean: {
                bool value = false;
                // Any token that starts like a boolean comes here, so "tru" is caught by the
                // failed read.
                if (v.get_bool().get(value) != simdjson::SUCCESS) {
                    return fail("invalid literal " + shortToken(trimmed(v.raw_json_token())), at, path);
                }
                return true;
            }
            case od::json_type::null:
                return checkNull(v, path);
        }
        return true;
    }

    const char* tokenStart(od::value& v) { return v.raw_json_token().data(); }

    // Finds the start of the root value by hand, past the byte-order mark and leading spaces, for
    // errors about the type of the root.
    const char* firstToken() {
        std::size_t i = skip_;
        while (i < size_ && isJsonSpace(base_[i])) ++i;
        return base_ + i;
    }

    // Keeps messages short when the token is huge: a 41-character token is cut to 40 characters
    // and "...".
    static std::string shortToken(std::string_view token) {
        constexpr std::size_t kMax = 40;
        if (token.size() <= kMax) return std::string(token);
        return std::string(token.substr(0, kMax)) + "...";
    }

    // Always returns false, so callers can write "return fail(...)". The path is rendered here
    // because its nodes disappear as the callers return.
    bool fail(std::string what, const char* at, const PathNode* path) {
        error_.what = std::move(what);
        // A null pointer, or one outside the text, is reported as the end of the text.
        error_.offset = (at != nullptr && at >= base_ && at <= base_ + size_)
                            ? static_cast<std::size_t>(at - base_)
                            : size_;
        error_.path = renderPath(path);
        return false;
    }

    // Turns a parser error into a message and a place. Callers pass at when they know where the
    // value began; otherwise the parser's current location is used, or the end of the text when it
    // has none.
    bool failSimdjson(simdjson::error_code err, const PathNode* path, const char* at = nullptr) {
        if (at == nullptr) {
            const char* location = nullptr;
            at = doc_.current_location().get(location) == simdjson::SUCCESS ? location : base_ + size_;
        }
        // Past the last token means the text stopped before the JSON did.
        const char* lastToken = base_ + size_;
        while (lastToken > base_ && isJsonSpace(lastToken[-1])) --lastToken;
        // Trailing spaces do not count as text: for the 8 bytes of {"a":1 plus two spaces,
        // lastToken is at 6, so an error at 6 or later is reported at 8.
        const bool atEnd = at >= lastToken || err == simdjson::INCOMPLETE_ARRAY_OR_OBJECT;
        if (atEnd) at = base_ + size_;
        std::string what;
        switch (err) {
            case simdjson::EMPTY:
                what = "the document is empty";
                break;
            case simdjson::UNCLOSED_STRING:
                what = "a string is not closed";
                break;
            case simdjson::UTF8_ERROR:
                what = "the text is not valid UTF-8";
                break;
            case simdjson::UNESCAPED_CHARS:
                what = "a control character in a string is not escaped";
                break;
            case simdjson::STRING_ERROR:
                what = "invalid escape sequence in a string";
                break;
            case simdjson::T_ATOM_ERROR:
            case simdjson::F_ATOM_ERROR:
            case simdjson::N_ATOM_ERROR:
                what = "invalid literal";
                break;
            case simdjson::INCOMPLETE_ARRAY_OR_OBJECT:
            case simdjson::TAPE_ERROR:
                // The document may be whole, with something after it.
                if (atEnd) {
                    const char* end = base_ + size_;
                    const std::string_view json(base_ + skip_, size_ - skip_);
                    // The parser can report an unclosed container when a complete root is followed
                    // by other text. If the root does close and something other than spaces comes
                    // after it, that is the better message. The search starts after the byte-order
                    // mark, so skip_ is added back to get a position in the buffer.
                    if (const std::size_t close = net::jsonRootContainerEnd(json); close != std::string_view::npos) {
                        const char* rest = base_ + skip_ + close;
                        while (rest < end && isJsonSpace(*rest)) ++rest;
                        if (rest < end) return fail("unexpected content after the end of the document", rest, nullptr);
                    }
                }
                what = atEnd ? "the document ends too early (an array or object is not closed)"
                             : "malformed JSON (a comma, colon or bracket is missing or misplaced)";
                break;
            default:
                what = std::string("malformed JSON (") + simdjson::error_message(err) + ")";
                break;
        }
        return fail(std::move(what), at, path);
    }

    // Points into the reader's buffer and is not owned; the buffer must stay in place as long as
    // the Walker is used.
    const char* base_;
    std::size_t size_;
    std::size_t skip_;
    std::size_t maxDepth_;
    // A reference to the caller's document, which may be filled after the Walker is built but must
    // be filled before readRoot.
    od::document& doc_;
    ReadError error_;
};

}  // namespace

// Gives for example "expected a number, found a string at
// ObjectsInScene.objects[0].transform.position.x (byte 90)". The " at" part is left out when the
// path is empty, as for errors about the root.
std::string ReadError::describe() const {
    std::string out = what;
    if (!path.empty()) out += " at " + path;
    out += " (byte " + std::to_string(offset) + ")";
    return out;
}

struct LevelDocumentReader::Impl {
    ReadLimits limits;
    od::parser parser;
    std::unique_ptr<char[]> buffer;  // the text, then SIMDJSON_PADDING bytes the parser may read
    // Size of the allocation including the padding, not the length of the current text.
    std::size_t capacity = 0;

    // The parser gets the same byte limit; read() tests the size first, so an oversized text gets
    // the reader's own message.
    explicit Impl(ReadLimits l) : limits(l), parser(l.maxBytes) {}
};

LevelDocumentReader::LevelDocumentReader(ReadLimits limits) : impl_(std::make_unique<Impl>(limits)) {
    // The root object takes depth 1 without passing through enter(), so a limit of 0 could not be
    // kept.
    assert(limits.maxDepth >= 1);
}

LevelDocumentReader::~LevelDocumentReader() = default;

// Copies the text, indexes it, then walks it. The result owns its strings, so it stays valid after
// the next read and after text is gone.
ReadResult LevelDocumentReader::read(std::string_view text) {
    if (text.size() > impl_->limits.maxBytes) {
        return ReadError{"the document is " + std::to_string(text.size()) + " bytes, over the limit of " +
                             std::to_string(impl_->limits.maxBytes) + " bytes",
                         impl_->limits.maxBytes,
                         {}};
    }
    const std::size_t needed = text.size() + simdjson::SIMDJSON_PADDING;
    // The buffer only grows. A new one is allocated without copying the old bytes, since the text
    // is written afresh on each call.
    if (impl_->capacity < needed) {
        impl_->buffer = std::make_unique<char[]>(needed);
        impl_->capacity = needed;
    }
    char* buffer = impl_->buffer.get();
    // An empty view may have a null pointer, which memcpy does not allow even for zero bytes.
    if (!text.empty()) std::memcpy(buffer, text.data(), text.size());
    // Overwrites what a longer earlier document left just behind this text, so the parser reads
    // zeros there.
    std::memset(buffer + text.size(), 0, simdjson::SIMDJSON_PADDING);

    const std::size_t skip =
        text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
    od::document doc;
    // Built before the document is filled in; it only stores the reference, and readRoot runs
    // after iterate has succeeded.
    Walker walker(buffer, text.size(), skip, impl_->limits.maxDepth, doc);
    // The start moves forward by skip, so the length and the allocated size shrink by the same
    // amount. Passing the full capacity would claim three bytes beyond the buffer when there is a
    // byte-order mark.
    auto iterated = impl_->parser.iterate(buffer + skip, text.size() - skip, impl_->capacity - skip);
    // Errors at this stage come from indexing the whole text, before any value is read, so they
    // carry no path.
    if (auto err = std::move(iterated).get(doc)) {
        std::string what = err == simdjson::EMPTY             ? "the document is empty"
                           : err == simdjson::UTF8_ERROR      ? "the text is not valid UTF-8"
                           : err == simdjson::UNCLOSED_STRING ? "a string is not closed"
                           : err == simdjson::UNESCAPED_CHARS
                               ? "a control character in a string is not escaped"
                               : std::string("malformed JSON (") + simdjson::error_message(err) + ")";
        // The location is counted from after the byte-order mark, so skip is added back: index 10
        // there is byte 13 of the caller's text.
        return ReadError{std::move(what), skip + locateIndexingError(text.substr(skip), err), {}};
    }
    CustomLevel level;
    if (!walker.readRoot(level)) return walker.takeError();
    return level;
}

// Sets up a parser and buffer for one call; code that reads many documents can keep a
// LevelDocumentReader and reuse both.
ReadResult readLevelDocument(std::string_view text, const ReadLimits& limits) {
    LevelDocumentReader reader(limits);
    return reader.read(text);
}

}  // namespace LevelData

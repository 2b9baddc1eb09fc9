#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_entries.h"
#include "server/forms/multipart.h"

namespace fuzz {

// The input's first line is the request's Content-Type, the rest its body: the boundary comes
// from the first line when it names one, else a fixed one, so both halves of the parser are
// reached.
int fuzzMultipart(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string_view contentType = input.substr(0, newline);
    const std::string_view body =
        newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

    const auto boundary = server::forms::multipartBoundary(contentType);
    if (boundary) {
        fuzzCheck(!boundary->empty() && boundary->size() <= 70, "a boundary is 1 to 70 characters");
        fuzzCheck(boundary->find_first_of("\r\n\"\\") == std::string::npos && boundary->back() != ' ',
                  "a boundary holds no line break, quote or backslash and does not end in a space");
    }
    const std::string fixed = "fuzzBoundary";
    auto parts = server::forms::parseMultipart(body, boundary ? *boundary : fixed);
    if (!parts.ok()) {
        fuzzCheck(!parts.error().message.empty(), "a refused body says why");
        return 0;
    }
    fuzzCheck(parts->size() <= server::forms::kMaxParts, "at most kMaxParts parts");
    const char* begin = body.data();
    const char* end = body.data() + body.size();
    for (const auto& part : *parts) {
        const bool inside =
            part.data.empty() || (part.data.data() >= begin && part.data.data() + part.data.size() <= end);
        fuzzCheck(inside, "a part's data lies inside the body");
    }
    return 0;
}

}  // namespace fuzz

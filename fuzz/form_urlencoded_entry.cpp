/*
 * Runs the same bytes through the form decoder and the percent decoder, requiring that whatever
 * decodes survives another encode and decode; refused input is no failure.
 */
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_entries.h"
#include "net/url_encoding.h"

namespace fuzz {

int fuzzFormUrlencoded(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto fields = net::formDecode(text)) {
        // What was read encodes into a body that reads back to the same fields.
        const auto again = net::formDecode(net::formEncode(*fields));
        fuzzCheck(again.has_value(), "an encoded form decodes");
        fuzzCheck(again && *again == *fields, "an encoded form decodes to the same fields");
    }
    for (const auto plus : {net::PlusSign::Literal, net::PlusSign::Space}) {
        const auto decoded = net::percentDecode(text, plus);
        if (!decoded) continue;
        fuzzCheck(decoded->size() <= text.size(), "decoding never grows the text");
        // The encoder isn't told the mode, so a decoded '+' must come out escaped: left bare, the
        // Space pass would read it back as a space.
        const auto again = net::percentDecode(net::percentEncode(*decoded), plus);
        fuzzCheck(again && *again == *decoded, "percent-encoding round-trips");
    }
    return 0;
}

}  // namespace fuzz

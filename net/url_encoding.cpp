/*
 * Converts between raw bytes and percent-encoded text, one byte at a time, so multi-byte
 * characters need no special handling. The form functions build on this: encoding joins encoded
 * names and values, and decoding splits on the separators before it decodes each part.
 */
#include "net/url_encoding.h"

namespace net {
namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string percentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Where char is signed, a byte above 0x7F would be negative and its shifted value would
        // index outside kHex.
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            // High half first: byte 0xE9 gives index 14, then 9, so "%E9".
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view text, PlusSign plus) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must exist: "%4" has size 2 and fails as 0 + 2 >= 2, while "%41" passes.
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out.push_back(static_cast<char>(hi * 16 + lo));
            // The loop's own step moves past the third character of the escape.
            i += 2;
        } else if (c == '+' && plus == PlusSign::Space) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string formEncode(const Fields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        // Even a field with an empty name and value writes "=", so out is empty only before the
        // first field.
        if (!out.empty()) out.push_back('&');
        out += percentEncode(name);
        out.push_back('=');
        out += percentEncode(value);
    }
    return out;
}

std::optional<Fields> formDecode(std::string_view body) {
    Fields fields;
    size_t pos = 0;
    // pos may equal the size (empty body or trailing "&"), which gives one empty piece; after the
    // last piece pos is size + 1 and the loop ends.
    while (pos <= body.size()) {
        size_t amp = body.find('&', pos);
        if (amp == std::string_view::npos) amp = body.size();
        const std::string_view piece = body.substr(pos, amp - pos);
        if (!piece.empty()) {
            const size_t eq = piece.find('=');
            // Splitting comes before decoding, so "%26" and "%3D" stay data. Only the first "="
            // splits: "a=b=c" is a with "b=c". Without "=", eq is npos and substr takes the whole
            // piece.
            auto name = percentDecode(piece.substr(0, eq), PlusSign::Space);
            auto value = eq == std::string_view::npos ? std::optional<std::string>("")
                                                      : percentDecode(piece.substr(eq + 1), PlusSign::Space);
            if (!name || !value) return std::nullopt;
            fields.emplace_back(std::move(*name), std::move(*value));
        }
        pos = amp + 1;
    }
    return fields;
}

}  // namespace net

/*
 * Reads S3's XML replies by searching for literal tags instead of building a tree. A listing goes
 * through parseS3ListPage, which cuts out one <Contents> block at a time, takes the fields from it
 * with element(), and turns key, size and time into a BlobEntry. The first bad value ends the
 * whole page with an error, so a caller never gets part of one. Keys and the continuation token
 * are unescaped on the way, since they arrive as XML text. Nothing is kept between calls.
 */
#include "server/storage/s3_listing.h"

#include <charconv>
#include <ctime>
#include <optional>

#include "base/utf8.h"

namespace server::storage {
namespace {

// The text of the first <name>...</name> in xml, or nullopt.
std::optional<std::string_view> element(std::string_view xml, std::string_view name) {
    // The closing '>' is part of the match, so "Key" does not stop at <KeyCount>; a tag with
    // attributes is not found and counts as missing. The result is still escaped and points into
    // xml, so it lives only as long as that buffer.
    const std::string open = "<" + std::string(name) + ">";
    const std::string close = "</" + std::string(name) + ">";
    const std::size_t start = xml.find(open);
    if (start == std::string_view::npos) return std::nullopt;
    const std::size_t from = start + open.size();
    const std::size_t end = xml.find(close, from);
    if (end == std::string_view::npos) return std::nullopt;
    return xml.substr(from, end - from);
}

// "2027-01-04T05:14:37.000Z" (ISO 8601 in UTC, as S3 lists times).
base::Result<std::chrono::system_clock::time_point> parseTime(std::string_view text) {
    // Each number must be followed by its separator, except the last: reading ends after the 37 of
    // the example, and the fraction and the Z are not looked at.
    std::tm tm{};
    int fields[6] = {};
    const char separators[] = {'-', '-', 'T', ':', ':'};
    std::size_t at = 0;
    for (int i = 0; i < 6; ++i) {
        const char* begin = text.data() + at;
        auto [end, ec] = std::from_chars(begin, text.data() + text.size(), fields[i]);
        if (ec != std::errc() || end == begin) return base::Error{"the store listed an unreadable time"};
        at = static_cast<std::size_t>(end - text.data());
        if (i < 5) {
            if (at >= text.size() || text[at] != separators[i]) return base::Error{"the store listed an unreadable time"};
            ++at;
        }
    }
    // std::tm counts years from 1900 and months from 0, so 2027-01 becomes 127 and 0.
    tm.tm_year = fields[0] - 1900;
    tm.tm_mon = fields[1] - 1;
    tm.tm_mday = fields[2];
    tm.tm_hour = fields[3];
    tm.tm_min = fields[4];
    tm.tm_sec = fields[5];
    // timegm takes the fields as UTC; mktime would shift them by the server's time zone.
    return std::chrono::system_clock::from_time_t(::timegm(&tm));
}

}  // namespace

base::Result<std::string> xmlUnescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out.push_back(text[i]);
            continue;
        }
        // In "a&amp;b" i is 1 and semi is 5, so entity is "amp"; i then moves to the semicolon and
        // the loop goes on at 'b'. The output is not scanned again, so "&amp;lt;" gives the text
        // "&lt;" and not '<'.
        const std::size_t semi = text.find(';', i);
        if (semi == std::string_view::npos) return base::Error{"the store sent malformed XML"};
        const std::string_view entity = text.substr(i + 1, semi - i - 1);
        if (entity == "amp") out.push_back('&');
        else if (entity == "lt") out.push_back('<');
        else if (entity == "gt") out.push_back('>');
        else if (entity == "quot") out.push_back('"');
        else if (entity == "apos") out.push_back('\'');
        else if (entity.size() > 1 && entity[0] == '#') {
            // "#x41" and "#65" both give 'A'.
            const bool hex = entity[1] == 'x' || entity[1] == 'X';
            const std::string_view digits = entity.substr(hex ? 2 : 1);
            std::uint32_t c = 0;
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), c, hex ? 16 : 10);
            // Refuses a reference with no digits, with other characters after them, or with a
            // value past the last Unicode code point.
            if (ec != std::errc() || end != digits.data() + digits.size() || c > 0x10FFFF)
                return base::Error{"the store sent malformed XML"};
            base::appendUtf8(out, static_cast<char32_t>(c));
        } else {
            return base::Error{"the store sent malformed XML"};
        }
        i = semi;
    }
    return out;
}

base::Result<S3ListPage> parseS3ListPage(std::string_view xml) {
    // The tag is matched without its '>' because the root element may carry a namespace attribute.
    // An error reply fails here instead of passing for an empty listing.
    if (xml.find("<ListBucketResult") == std::string_view::npos) return base::Error{"the store sent no listing"};
    S3ListPage page;
    // A reply without IsTruncated counts as the last page.
    page.truncated = element(xml, "IsTruncated").value_or("false") == "true";
    if (page.truncated) {
        auto token = element(xml, "NextContinuationToken");
        // Without a token the next page cannot be asked for, and ending here quietly would pass
        // off part of the listing as all of it.
        if (!token || token->empty()) return base::Error{"the store sent a truncated listing without a next token"};
        auto text = xmlUnescape(*token);
        if (!text) return text.error();
        page.nextToken = std::move(text).value();
    }
    constexpr std::string_view open = "<Contents>", close = "</Contents>";
    // The body moves at past the closing tag, so the loop's own find starts behind the block just
    // read.
    for (std::size_t at = xml.find(open); at != std::string_view::npos; at = xml.find(open, at)) {
        const std::size_t end = xml.find(close, at);
        if (end == std::string_view::npos) return base::Error{"the store sent malformed XML"};
        // Fields are looked up inside this one block, so a field missing here cannot be taken from
        // the next object.
        const std::string_view item = xml.substr(at + open.size(), end - at - open.size());
        at = end + close.size();
        auto key = element(item, "Key");
        auto size = element(item, "Size");
        auto modified = element(item, "LastModified");
        if (!key || !size || !modified) return base::Error{"the store listed an object without key, size or time"};
        BlobEntry entry;
        auto text = xmlUnescape(*key);
        if (!text) return text.error();
        entry.key = std::move(text).value();
        auto [sizeEnd, ec] = std::from_chars(size->data(), size->data() + size->size(), entry.size);
        // The whole text must be a number: "12x" is an error, not 12.
        if (ec != std::errc() || sizeEnd != size->data() + size->size())
            return base::Error{"the store listed an unreadable size"};
        auto time = parseTime(*modified);
        if (!time) return time.error();
        entry.modified = *time;
        page.entries.push_back(std::move(entry));
    }
    return page;
}

std::string s3ErrorCode(std::string_view xml) {
    auto code = element(xml, "Code");
    if (!code) return {};
    std::string out;
    // Looks at no more than 64 characters and keeps only ASCII letters and digits, so whatever the
    // body held, the result is one short word without line breaks or markup.
    for (char c : code->substr(0, 64))
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(c);
    return out;
}

}  // namespace server::storage

/*
 * Splits a form body at its delimiter lines and turns each piece into a Part. The boundary comes
 * first, taken from the request's content type; the body is then walked with one position that
 * only moves forward, and each part's header block is parsed before its data is located. Both the
 * content type and Content-Disposition go through the same parameter parser. The first error ends
 * the parse and drops the parts collected so far. Names and types are copied out, while data stays
 * a view into the body.
 */
#include "server/forms/multipart.h"

#include "base/ascii.h"

namespace server::forms {
namespace {

using base::equalsIgnoreCase;
using base::trimSpaces;

// Parameters of a header value "type; a=b; c="d"". Returns false on a malformed quoted string.
struct Param {
    std::string name;
    std::string value;
};

// At the top of each round pos stands on a ';'. The value form-data; name="a;b" gives the head
// form-data and one parameter with the value a;b, because a ';' inside quotes does not end it.
// After a false return, head and params may be partly filled.
bool parseParams(std::string_view text, std::string& head, std::vector<Param>& params) {
    std::size_t pos = text.find(';');
    head = std::string(trimSpaces(text.substr(0, pos)));
    while (pos != std::string_view::npos && pos < text.size()) {
        ++pos;  // skip ';'
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        // A trailing ';' with nothing but blanks after it is accepted.
        if (pos >= text.size()) break;
        const std::size_t eq = text.find('=', pos);
        // No '=' anywhere in the rest also fails the parse.
        if (eq == std::string_view::npos) return false;
        Param p;
        // Lower-cased so that callers can compare with plain literals such as "filename"; values
        // keep their case.
        for (char c : trimSpaces(text.substr(pos, eq - pos))) p.name.push_back(base::asciiLower(c));
        pos = eq + 1;
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        if (pos < text.size() && text[pos] == '"') {
            ++pos;
            bool closed = false;
            while (pos < text.size()) {
                const char c = text[pos++];
                // In "C:\tmp" the backslash stays, since a 't' follows it, while \" adds a bare
                // quote and does not close the string.
                if (c == '\\' && pos < text.size() && (text[pos] == '"' || text[pos] == '\\')) {
                    // Only \" and \\ are escapes: browsers send file names with bare backslashes.
                    p.value.push_back(text[pos++]);
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    p.value.push_back(c);
                }
            }
            if (!closed) return false;
            // Only blanks may stand between the closing quote and the next ';', so "a"b is
            // refused.
            while (pos < text.size() && text[pos] != ';') {
                if (text[pos] != ' ' && text[pos] != '\t') return false;
                ++pos;
            }
        } else {
            const std::size_t end = text.find(';', pos);
            p.value = std::string(trimSpaces(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos)));
            // This is npos for the last parameter, which ends the loop below once the parameter
            // has been stored.
            pos = end;
        }
        params.push_back(std::move(p));
        if (pos == std::string_view::npos) break;
    }
    return true;
}

// The space is allowed here, but multipartBoundary refuses it as the last character.
bool isBoundaryChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("'()+_,-./:=? ").find(c) != std::string_view::npos;
}

// Fills part from the header block (lines separated by CRLF, without the blank line).
base::Result<void> parsePartHeaders(std::string_view block, Part& part) {
    bool haveDisposition = false;
    std::size_t pos = 0;
    while (pos < block.size()) {
        std::size_t end = block.find("\r\n", pos);
        if (end == std::string_view::npos) end = block.size();
        const std::string_view line = block.substr(pos, end - pos);
        // On the last line end is block.size(), so this steps past the block and ends the loop;
        // pos is not used for substr again.
        pos = end + 2;
        if (line.empty()) continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return base::Error{"part header line without ':'"};
        const std::string_view name = trimSpaces(line.substr(0, colon));
        const std::string_view value = trimSpaces(line.substr(colon + 1));
        if (equalsIgnoreCase(name, "content-disposition")) {
            if (haveDisposition) return base::Error{"part has two Content-Disposition headers"};
            haveDisposition = true;
            std::string head;
            std::vector<Param> params;
            if (!parseParams(value, head, params)) return base::Error{"malformed Content-Disposition"};
            if (!equalsIgnoreCase(head, "form-data")) return base::Error{"part is not form-data"};
            // Tracks presence rather than content, so name="" is accepted. If a parameter is
            // repeated, the last one wins.
            bool haveName = false;
            for (auto& p : params) {
                if (p.name == "name") {
                    part.name = std::move(p.value);
                    haveName = true;
                } else if (p.name == "filename") {
                    part.fileName = std::move(p.value);
                }
            }
            if (!haveName) return base::Error{"part without a name"};
        } else if (equalsIgnoreCase(name, "content-type")) {
            part.contentType = std::string(value);
        }
    }
    // An empty header block also ends up here.
    if (!haveDisposition) return base::Error{"part without Content-Disposition"};
    return {};
}

}  // namespace

std::optional<std::string> multipartBoundary(std::string_view contentType) {
    std::string head;
    std::vector<Param> params;
    if (!parseParams(contentType, head, params) || !equalsIgnoreCase(head, "multipart/form-data")) return std::nullopt;
    for (const auto& p : params) {
        if (p.name != "boundary") continue;
        // The first boundary parameter decides; a later one is never looked at.
        if (p.value.empty() || p.value.size() > 70 || p.value.back() == ' ') return std::nullopt;
        for (char c : p.value)
            if (!isBoundaryChar(c)) return std::nullopt;
        return p.value;
    }
    return std::nullopt;
}

base::Result<std::vector<Part>> parseMultipart(std::string_view body, std::string_view boundary) {
    if (boundary.empty() || boundary.size() > 70) return base::Error{"invalid multipart boundary"};
    const std::string dash = "--" + std::string(boundary);
    // The CRLF before the dashes belongs to the delimiter, not to the part's data.
    const std::string delimiter = "\r\n" + dash;

    // The first delimiter may open the body directly or follow a preamble.
    std::size_t pos;
    if (body.substr(0, dash.size()) == dash) {
        pos = dash.size();
    } else {
        const std::size_t first = body.find(delimiter);
        if (first == std::string_view::npos) return base::Error{"multipart body without a boundary"};
        pos = first + delimiter.size();
    }
    std::vector<Part> parts;
    // Each round starts with pos just after a delimiter. It never exceeds body.size(), which
    // matters because substr throws beyond that. Anything after the closing "--" is ignored.
    for (;;) {
        // After a delimiter: "--" closes the body, otherwise optional spaces then CRLF open a part.
        if (body.substr(pos, 2) == "--") return parts;
        while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
        if (body.substr(pos, 2) != "\r\n") return base::Error{"malformed multipart boundary line"};
        pos += 2;
        // Checked only once another part has begun, so exactly kMaxParts parts followed by the
        // closing "--" still succeed.
        if (parts.size() >= kMaxParts) return base::Error{"too many multipart parts"};
        Part part;
        std::string_view headerBlock;
        // The blank line comes at once, so there are no headers. Searching for the double CRLF
        // here would run on into the content and take it for headers.
        if (body.substr(pos, 2) == "\r\n") {
            headerBlock = {};
            pos += 2;
        } else {
            const std::size_t headerEnd = body.find("\r\n\r\n", pos);
            if (headerEnd == std::string_view::npos) return base::Error{"multipart part headers never end"};
            if (headerEnd - pos > kMaxPartHeaderBytes) return base::Error{"multipart part headers too long"};
            headerBlock = body.substr(pos, headerEnd - pos);
            pos = headerEnd + 4;
        }
        if (auto headers = parsePartHeaders(headerBlock, part); !headers) return headers.error();
        // The search starts after the blank line, so an empty part still needs the delimiter's own
        // CRLF.
        const std::size_t next = body.find(delimiter, pos);
        if (next == std::string_view::npos) return base::Error{"multipart body ends inside a part"};
        // With boundary X and "hi\r\n--X--" left, next - pos is 2 and data is "hi"; pos then moves
        // on by the 5 delimiter bytes to the closing "--".
        part.data = body.substr(pos, next - pos);
        parts.push_back(std::move(part));
        pos = next + delimiter.size();
    }
}

}  // namespace server::forms

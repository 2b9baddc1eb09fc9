#include "server/forms/multipart.h"

namespace server::forms {
namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Parameters of a header value "type; a=b; c="d"". Returns false on a malformed quoted string.
struct Param {
    std::string name;
    std::string value;
};

bool parseParams(std::string_view text, std::string& head, std::vector<Param>& params) {
    std::size_t pos = text.find(';');
    head = std::string(trim(text.substr(0, pos)));
    while (pos != std::string_view::npos && pos < text.size()) {
        ++pos;  // skip ';'
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        if (pos >= text.size()) break;
        const std::size_t eq = text.find('=', pos);
        if (eq == std::string_view::npos) return false;
        Param p;
        for (char c : trim(text.substr(pos, eq - pos))) p.name.push_back(lowerAscii(c));
        pos = eq + 1;
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        if (pos < text.size() && text[pos] == '"') {
            ++pos;
            bool closed = false;
            while (pos < text.size()) {
                const char c = text[pos++];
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
            while (pos < text.size() && text[pos] != ';') {
                if (text[pos] != ' ' && text[pos] != '\t') return false;
                ++pos;
            }
        } else {
            const std::size_t end = text.find(';', pos);
            p.value = std::string(trim(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos)));
            pos = end;
        }
        params.push_back(std::move(p));
        if (pos == std::string_view::npos) break;
    }
    return true;
}

bool isBoundaryChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("'()+_,-./:=? ").find(c) != std::string_view::npos;
}

// Fills part from the header block (lines separated by CRLF, without the blank line).
std::string parsePartHeaders(std::string_view block, Part& part) {
    bool haveDisposition = false;
    std::size_t pos = 0;
    while (pos < block.size()) {
        std::size_t end = block.find("\r\n", pos);
        if (end == std::string_view::npos) end = block.size();
        const std::string_view line = block.substr(pos, end - pos);
        pos = end + 2;
        if (line.empty()) continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return "part header line without ':'";
        const std::string_view name = trim(line.substr(0, colon));
        const std::string_view value = trim(line.substr(colon + 1));
        if (iequals(name, "content-disposition")) {
            if (haveDisposition) return "part has two Content-Disposition headers";
            haveDisposition = true;
            std::string head;
            std::vector<Param> params;
            if (!parseParams(value, head, params)) return "malformed Content-Disposition";
            if (!iequals(head, "form-data")) return "part is not form-data";
            bool haveName = false;
            for (auto& p : params) {
                if (p.name == "name") {
                    part.name = std::move(p.value);
                    haveName = true;
                } else if (p.name == "filename") {
                    part.fileName = std::move(p.value);
                }
            }
            if (!haveName) return "part without a name";
        } else if (iequals(name, "content-type")) {
            part.contentType = std::string(value);
        }
    }
    if (!haveDisposition) return "part without Content-Disposition";
    return {};
}

}  // namespace

std::optional<std::string> multipartBoundary(std::string_view contentType) {
    std::string head;
    std::vector<Param> params;
    if (!parseParams(contentType, head, params) || !iequals(head, "multipart/form-data")) return std::nullopt;
    for (const auto& p : params) {
        if (p.name != "boundary") continue;
        if (p.value.empty() || p.value.size() > 70 || p.value.back() == ' ') return std::nullopt;
        for (char c : p.value)
            if (!isBoundaryChar(c)) return std::nullopt;
        return p.value;
    }
    return std::nullopt;
}

MultipartResult parseMultipart(std::string_view body, std::string_view boundary) {
    MultipartResult result;
    if (boundary.empty() || boundary.size() > 70) {
        result.error = "invalid multipart boundary";
        return result;
    }
    const std::string dash = "--" + std::string(boundary);
    const std::string delimiter = "\r\n" + dash;

    // The first delimiter may open the body directly or follow a preamble.
    std::size_t pos;
    if (body.substr(0, dash.size()) == dash) {
        pos = dash.size();
    } else {
        const std::size_t first = body.find(delimiter);
        if (first == std::string_view::npos) {
            result.error = "multipart body without a boundary";
            return result;
        }
        pos = first + delimiter.size();
    }
    for (;;) {
        // After a delimiter: "--" closes the body, otherwise optional spaces then CRLF open a part.
        if (body.substr(pos, 2) == "--") return result;
        while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
        if (body.substr(pos, 2) != "\r\n") {
            result.error = "malformed multipart boundary line";
            result.parts.clear();
            return result;
        }
        pos += 2;
        if (result.parts.size() >= kMaxParts) {
            result.error = "too many multipart parts";
            result.parts.clear();
            return result;
        }
        Part part;
        std::string_view headerBlock;
        if (body.substr(pos, 2) == "\r\n") {
            headerBlock = {};
            pos += 2;
        } else {
            const std::size_t headerEnd = body.find("\r\n\r\n", pos);
            if (headerEnd == std::string_view::npos || headerEnd - pos > kMaxPartHeaderBytes) {
                result.error = headerEnd == std::string_view::npos ? "multipart part headers never end"
                                                                    : "multipart part headers too long";
                result.parts.clear();
                return result;
            }
            headerBlock = body.substr(pos, headerEnd - pos);
            pos = headerEnd + 4;
        }
        if (std::string reason = parsePartHeaders(headerBlock, part); !reason.empty()) {
            result.error = reason;
            result.parts.clear();
            return result;
        }
        const std::size_t next = body.find(delimiter, pos);
        if (next == std::string_view::npos) {
            result.error = "multipart body ends inside a part";
            result.parts.clear();
            return result;
        }
        part.data = body.substr(pos, next - pos);
        result.parts.push_back(std::move(part));
        pos = next + delimiter.size();
    }
}

}  // namespace server::forms

#pragma once
// The server's view of one HTTP exchange, independent of the network library. Handlers get a
// fully read Request (body within the route's limit) and return a Response, whose body is either
// text in memory or a FileBody (an open file, or a stream from the blob store) that the listener
// sends in bounded pieces, read as the client takes them. Handlers run on the
// server's worker threads, several at once: anything they share must be thread-safe.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/file_body.h"

namespace server {

struct Request {
    std::string method;   // "GET", "POST", "PUT", "DELETE", ...
    std::string target;   // as received: path and query, still percent-encoded
    std::string path;     // the path part of target, still percent-encoded
    std::string rawQuery; // the part after "?", without it; still encoded
    std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
    std::map<std::string, std::string> headers;               // names lower-case
    std::string body;
    std::string remoteAddress;
    bool fromLoopback = false;

    // First decoded query value of name, if any.
    std::optional<std::string> queryValue(const std::string& name) const {
        for (const auto& [k, v] : query)
            if (k == name) return v;
        return std::nullopt;
    }
    // Header value (name in lower case), or empty.
    std::string header(const std::string& lowerName) const {
        auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
};

struct Response {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;  // unused when file is set
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<FileBody> file;  // the body, read from this file or stream while it is sent

    static Response text(int status, std::string body) {
        Response r;
        r.status = status;
        r.body = std::move(body);
        return r;
    }
    static Response json(int status, std::string body) {
        Response r;
        r.status = status;
        r.contentType = "application/json";
        r.body = std::move(body);
        return r;
    }
    static Response withFile(int status, std::string contentType, FileBody file) {
        Response r;
        r.status = status;
        r.contentType = std::move(contentType);
        r.file = std::move(file);
        return r;
    }
};

}  // namespace server

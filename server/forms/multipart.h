#pragma once
// Parser for multipart/form-data bodies. Input is hostile: every length is bounded, every malformed
// piece makes the whole parse fail with a one-line reason, and the parser never reads outside the
// given text. Pure functions; any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace server::forms {

struct Part {
    std::string name;                     // the "name" of Content-Disposition
    std::optional<std::string> fileName;  // the "filename", when the part is a file
    std::string contentType;              // empty when the part names none
    std::string_view data;                // points into the parsed body
};

inline constexpr std::size_t kMaxParts = 64;
inline constexpr std::size_t kMaxPartHeaderBytes = 8 * 1024;

// The boundary parameter of a "multipart/form-data; boundary=..." content type (quoted or not),
// or nullopt when the type is not multipart/form-data or the boundary is missing or invalid.
std::optional<std::string> multipartBoundary(std::string_view contentType);

// The parts of body, in body order, split at the given boundary. The parts' data views point into
// body, which must outlive them.
base::Result<std::vector<Part>> parseMultipart(std::string_view body, std::string_view boundary);

}  // namespace server::forms

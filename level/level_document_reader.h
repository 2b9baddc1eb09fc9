#pragma once
// Reads a level document written by us or by other tools into a CustomLevel.
//
// Accepted: any valid JSON text (RFC 8259, UTF-8) whose root is an object, with or without
// whitespace, keys in any order, an optional UTF-8 byte-order mark at the start. Keys are
// matched exactly (after unescaping); unknown keys are ignored (their values must still be valid
// JSON); a missing key reads as the empty string, the empty list or 0; a JSON null where a value
// stands reads as that same default (an array element that is null reads as a default object).
// When a key appears twice in one object the last one wins. Numbers may take integer, fraction
// and exponent forms and are rounded once, straight from the decimal text to the nearest 32-bit
// float; a number beyond the float range (such as 1e39) is an error, a number too small to
// represent reads as zero of its sign.
//
// Refused with a ReadError: text that is not JSON (truncated, trailing content, ill-formed UTF-8,
// bad escapes, a \u escape of a lone surrogate), a root that is not an object, a JSON type other
// than the one a key needs (a string where a number stands), a text longer than
// ReadLimits::maxBytes, arrays and objects nested deeper than ReadLimits::maxDepth (the document
// itself needs 6 levels). Expected failures are results, never exceptions (only std::bad_alloc
// escapes).
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "level/level_document.h"

namespace LevelData {

struct ReadLimits {
    std::size_t maxBytes = 16 * 1024 * 1024;  // the whole text, byte-order mark included
    std::size_t maxDepth = 64;                // nesting of arrays and objects; the root is 1
};

struct ReadError {
    std::string what;        // what is wrong, e.g. "expected a number, found a string"
    std::size_t offset = 0;  // byte offset in the given text (byte-order mark counted); for a
                             // text over the size cap, the first byte past the cap
    std::string path;        // JSON path, e.g. "ObjectsInScene.objects[3].transform"; "" = root
    // One line: what, then "at PATH", then "(byte N)".
    std::string describe() const;
};

// The level, or where and why the text was refused. The error keeps its parts (rather than one
// line) so that a caller can point at the byte or the member: plovik-level prints describe().
using ReadResult = base::Result<CustomLevel, ReadError>;

// Keeps the parser's buffers between reads, so reading many documents allocates once.
// Not thread-safe: one thread at a time per reader; use one reader per thread.
class LevelDocumentReader {
  public:
    explicit LevelDocumentReader(ReadLimits limits = {});
    ~LevelDocumentReader();
    LevelDocumentReader(const LevelDocumentReader&) = delete;
    LevelDocumentReader& operator=(const LevelDocumentReader&) = delete;

    // `text` need not be padded or NUL-terminated; it is copied into an owned padded buffer.
    ReadResult read(std::string_view text);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One-off read with a fresh reader.
ReadResult readLevelDocument(std::string_view text, const ReadLimits& limits = {});

}  // namespace LevelData

#pragma once
// Building blocks of exact compact JSON text, appended to a caller-owned string.
// Pure functions; any thread. They never fail and never throw except std::bad_alloc.
#include <string>
#include <string_view>

namespace json_writer {

// Appends `text` as a JSON string literal with its quotes. `"` and `\` are escaped, control
// characters become \b \f \n \r \t or \u00xx (lower-case hex), every other character is
// copied unchanged as UTF-8 ("/" and non-ASCII letters included).
// Bytes that are not well-formed UTF-8 are replaced by U+FFFD, one per maximal ill-formed
// subsequence (the Unicode-recommended practice), so the output is always valid UTF-8 JSON that
// strict readers accept; such text therefore does not come back byte-identical.
void appendString(std::string& out, std::string_view text);

// Appends the shortest decimal text that reads back to exactly the same 32-bit float
// (std::to_chars): 0.1f is "0.1", 1e10f is "1e+10", -0.0f is "-0". JSON has no form for NaN and
// infinities, so a non-finite value is written as 0; the document stays readable.
void appendFloat(std::string& out, float value);

// Offset of the first byte of `text` that is not part of well-formed UTF-8 (overlong forms,
// surrogates and code points above U+10FFFF are ill-formed), or std::string_view::npos.
std::size_t firstInvalidUtf8(std::string_view text);

}  // namespace json_writer

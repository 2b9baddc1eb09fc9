#pragma once
// The entry functions of the fuzz targets: each takes one input of any bytes, runs it through one
// reader of outside input and checks what holds for every input (never crash, never read outside
// the input, results that keep their own promises). A broken promise aborts through fuzzCheck.
// The libFuzzer executables (built by clang only) call them from LLVMFuzzerTestOneInput, and
// tests/fuzz feeds them every kept input of fuzz/corpus and fuzz/regressions with any compiler.
// Each entry returns 0 (libFuzzer's "keep going"). Not thread-safe: one input at a time.
#include <cstddef>
#include <cstdint>
#include <span>

namespace fuzz {

int fuzzLevelDocument(const std::uint8_t* data, std::size_t size);
int fuzzMultipart(const std::uint8_t* data, std::size_t size);
int fuzzFormUrlencoded(const std::uint8_t* data, std::size_t size);
int fuzzPng(const std::uint8_t* data, std::size_t size);
int fuzzIdToken(const std::uint8_t* data, std::size_t size);
int fuzzBackendReplies(const std::uint8_t* data, std::size_t size);
int fuzzJsonDatabase(const std::uint8_t* data, std::size_t size);
int fuzzAutomationScript(const std::uint8_t* data, std::size_t size);

struct FuzzEntry {
    const char* name;  // the target's name: fuzz/corpus/NAME, fuzz/regressions/NAME, NAME_fuzz
    int (*run)(const std::uint8_t* data, std::size_t size);
};
// Every target, in a fixed order.
std::span<const FuzzEntry> fuzzEntries();

}  // namespace fuzz

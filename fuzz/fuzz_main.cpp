// The libFuzzer executable of one target: PLOVIK_FUZZ_ENTRY names its entry function.
#include "fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::PLOVIK_FUZZ_ENTRY(data, size);
}

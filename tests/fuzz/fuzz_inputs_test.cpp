// Every kept input of the fuzz targets (the seeds of fuzz/corpus/NAME and the inputs that once
// broke a target, fuzz/regressions/NAME) through the target's entry function: an input that
// breaks a promise aborts this test, so a fixed crash stays fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz/fuzz_entries.h"

namespace fuzz {
// Test names and failures show the target's name.
void PrintTo(const FuzzEntry& entry, std::ostream* out) { *out << entry.name; }
}  // namespace fuzz

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    if (!fs::is_directory(folder)) return files;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FuzzInputs : public testing::TestWithParam<fuzz::FuzzEntry> {};

TEST_P(FuzzInputs, EveryKeptInputPasses) {
    const fuzz::FuzzEntry entry = GetParam();
    const fs::path root = PLOVIK_FUZZ_DIR;
    const auto seeds = filesIn(root / "corpus" / entry.name);
    EXPECT_GE(seeds.size(), 2u) << "a target has a few seeds in fuzz/corpus/" << entry.name;
    auto inputs = seeds;
    for (auto& f : filesIn(root / "regressions" / entry.name)) inputs.push_back(f);
    for (const auto& file : inputs) {
        // Named before it runs: a broken promise aborts the process, and this line says which input.
        std::fprintf(stderr, "%s: %s\n", entry.name, file.string().c_str());
        const std::string bytes = readAll(file);
        EXPECT_EQ(entry.run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0) << file;
    }
}

TEST(FuzzInputs, EveryCorpusAndRegressionFolderNamesATarget) {
    const fs::path root = PLOVIK_FUZZ_DIR;
    for (const char* kind : {"corpus", "regressions"}) {
        if (!fs::is_directory(root / kind)) continue;
        for (const auto& e : fs::directory_iterator(root / kind)) {
            bool known = false;
            for (const auto& entry : fuzz::fuzzEntries()) known = known || e.path().filename() == entry.name;
            EXPECT_TRUE(known) << e.path() << " is not the folder of a fuzz target";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzInputs,
                         testing::ValuesIn(fuzz::fuzzEntries().begin(), fuzz::fuzzEntries().end()),
                         [](const testing::TestParamInfo<fuzz::FuzzEntry>& target) {
                             return std::string(target.param.name);
                         });

}  // namespace

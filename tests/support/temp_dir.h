#pragma once
// A fresh temporary folder for one test, removed with everything in it when the owner goes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace testsupport {

// A new empty folder "plovik-TAG-XXXXXX" in the system's temporary folder.
inline std::filesystem::path makeTempDir(const std::string& tag) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("plovik-" + tag + "-XXXXXX")).string();
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr) << "cannot create a temporary folder";
    return pattern;
}

class TempDir {
public:
    explicit TempDir(const std::string& tag = "test") : path_(makeTempDir(tag)) {}
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace testsupport

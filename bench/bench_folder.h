#pragma once
// A fresh temporary folder for one benchmark's data, removed with what is in it when the owner
// goes. Its name is new every time ("plovik-TAG-XXXXXX"), so runs side by side never share one and
// nothing an earlier run left is measured. Exits the program (status 1) when none can be made.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

class BenchFolder {
public:
    explicit BenchFolder(const std::string& tag) {
        std::string pattern = (std::filesystem::temp_directory_path() / ("plovik-" + tag + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) {
            std::fprintf(stderr, "%s: cannot make a temporary folder\n", tag.c_str());
            std::exit(1);
        }
        path_ = pattern;
    }
    ~BenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace bench

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/engine/files.h"
#include "tests/support/engine_fixture.h"

using namespace engine;

TEST(Files, ConcurrentReaderNeverSeesAHalfReplacedFile) {
    testsupport::TempDir temp("files");
    const auto& dir = temp.path();
    const auto path = dir / "sub" / "level.json";
    // Two contents of different sizes, each uniform, so a mix or a part is easy to spot.
    const std::string a(300000, 'a');
    const std::string b(700000, 'b');
    ASSERT_TRUE(files::writeFileAtomic(path, a));
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0}, reads{0};
    std::thread reader([&] {
        while (!stop) {
            auto r = files::readFile(path);
            if (!r || !(*r == a || *r == b)) ++bad;
            ++reads;
        }
    });
    int failedWrites = 0;  // no ASSERT here: returning would leave the reader thread running
    for (int i = 0; i < 60; ++i)
        if (!files::writeFileAtomic(path, i % 2 ? a : b)) ++failedWrites;
    EXPECT_EQ(failedWrites, 0);
    while (reads.load() < 50) std::this_thread::yield();
    stop = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    // No temporary is left beside the file.
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir / "sub")) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

TEST(Files, AppendCreatesAndExtendsAndErrorsAreResults) {
    testsupport::TempDir temp("files");
    const auto& dir = temp.path();
    const auto path = dir / "mygames.txt";
    ASSERT_TRUE(files::appendFile(path, "a;x\n"));
    ASSERT_TRUE(files::appendFile(path, "b;y\n"));
    EXPECT_EQ(*files::readFile(path), "a;x\nb;y\n");
    auto missing = files::readFile(dir / "none.txt");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message.find("none.txt"), std::string::npos);
    // A folder where the file should be cannot be replaced; the result says so.
    std::filesystem::create_directories(dir / "blocked");
    std::filesystem::create_directories(dir / "blocked" / "inner");
    EXPECT_FALSE(files::writeFileAtomic(dir / "blocked", "x"));
    // A folder is not a file to read either.
    EXPECT_FALSE(files::readFile(dir / "blocked"));
}

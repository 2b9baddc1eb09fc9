// The log's stderr filter quietens what a person reads; sinks still see every line.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/log.h"

namespace {

using engine::Log;
using engine::LogCapture;
using engine::LogLevel;

TEST(LogStderrLevel, LinesBelowTheLevelStayOffStderrButReachEverySink) {
    const struct {
        LogLevel lowest;
        std::string expectedStderr;
    } cases[] = {
        {LogLevel::Info, "[info] kajamaaRunnerPlayer\n[warning] slow\n[error] broken\n"},
        {LogLevel::Warning, "[warning] slow\n[error] broken\n"},
        {LogLevel::Error, "[error] broken\n"},
    };
    for (const auto& c : cases) {
        // A fresh log and capture per case keep the count of three below exact; a shared capture
        // would hold nine lines by the last case.
        Log log;
        log.setStderrLevel(c.lowest);
        LogCapture capture(log);
        ::testing::internal::CaptureStderr();
        log.info("kajamaaRunnerPlayer");
        log.warning("slow");
        log.error("broken");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expectedStderr) << logLevelName(c.lowest);
        // The info line is the one looked for because two of the three cases keep it off stderr,
        // so finding it shows that the sink is not subject to the level.
        EXPECT_TRUE(capture.contains(LogLevel::Info, "kajamaaRunnerPlayer")) << logLevelName(c.lowest);
        EXPECT_EQ(capture.lines().size(), 3u);
    }
}

}  // namespace

#pragma once
// The debug log: plain text lines with a level, written to stderr and to any attached sinks.
// Thread-safe: any thread may write, attach or detach. Sinks are called under the log's lock, in
// the order lines were written, so a sink must not write to the log itself.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

const char* logLevelName(LogLevel level);

struct LogLine {
    LogLevel level;
    std::string text;
};

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogLine& line) = 0;
};

class Log {
public:
    // toStderr: echo every line to stderr as "[level] text". Tests usually turn it off.
    explicit Log(bool toStderr = true) : toStderr_(toStderr) {}

    void write(LogLevel level, std::string_view text);
    void info(std::string_view text) { write(LogLevel::Info, text); }
    void warning(std::string_view text) { write(LogLevel::Warning, text); }
    void error(std::string_view text) { write(LogLevel::Error, text); }

    // The log keeps a shared reference; a sink stays attached until removed.
    void addSink(std::shared_ptr<LogSink> sink);
    void removeSink(const LogSink* sink);
    void setEchoToStderr(bool on);
    // Lines below `lowest` are not echoed to stderr (Info, the start value, echoes every line).
    // Sinks receive every line whatever this says: it only quietens what a person reads.
    void setStderrLevel(LogLevel lowest);

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<LogSink>> sinks_;
    bool toStderr_;
    LogLevel stderrLevel_ = LogLevel::Info;
};

// Records every line written while it is attached. For tests: assert on the exact texts.
class LogCapture {
public:
    explicit LogCapture(Log& log);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> lines() const;
    std::vector<std::string> texts() const;
    bool contains(std::string_view text) const;                   // a line equal to text
    bool contains(LogLevel level, std::string_view text) const;   // the same, at that level
    size_t count(std::string_view text) const;                    // lines equal to text
    bool containsSubstring(std::string_view part) const;
    void clear();

private:
    struct Store;
    Log& log_;
    std::shared_ptr<Store> store_;
};

}  // namespace engine

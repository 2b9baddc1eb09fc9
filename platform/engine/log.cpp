/*
 * Fans each log line out to stderr and the attached sinks, all under one mutex, so lines from
 * different threads reach every output in the same order. LogCapture is a sink owner: its Store
 * collects lines while attached, and the query methods read them under the Store's own mutex.
 * Writers take the log's mutex first and then the Store's; readers take only the Store's.
 */
#include "platform/engine/log.h"

#include <algorithm>
#include <cstdio>

namespace engine {

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}

void Log::write(LogLevel level, std::string_view text) {
    LogLine line{level, std::string(text)};
    std::lock_guard lock(mutex_);
    // Depends on LogLevel being declared from least to most severe.
    if (toStderr_ && level >= stderrLevel_) {
        // The explicit length is needed because a string_view need not end in a null character.
        std::fprintf(stderr, "[%s] %.*s\n", logLevelName(level), static_cast<int>(text.size()), text.data());
    }
    for (auto& sink : sinks_) sink->write(line);
}

void Log::addSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(mutex_);
    sinks_.push_back(std::move(sink));
}

// Matches by address. Since write holds the same mutex while calling sinks, no call from this log
// into the sink is still running once this returns.
void Log::removeSink(const LogSink* sink) {
    std::lock_guard lock(mutex_);
    std::erase_if(sinks_, [&](const auto& s) { return s.get() == sink; });
}

void Log::setEchoToStderr(bool on) {
    std::lock_guard lock(mutex_);
    toStderr_ = on;
}

void Log::setStderrLevel(LogLevel lowest) {
    std::lock_guard lock(mutex_);
    stderrLevel_ = lowest;
}

struct LogCapture::Store : LogSink {
    mutable std::mutex mutex;
    std::vector<LogLine> lines;
    void write(const LogLine& line) override {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    }
};

LogCapture::LogCapture(Log& log) : log_(log), store_(std::make_shared<Store>()) { log_.addSink(store_); }

// Detaching needs the raw pointer only; store_ keeps the Store alive until the removal is done.
LogCapture::~LogCapture() { log_.removeSink(store_.get()); }

std::vector<LogLine> LogCapture::lines() const {
    std::lock_guard lock(store_->mutex);
    return store_->lines;
}

std::vector<std::string> LogCapture::texts() const {
    std::vector<std::string> out;
    // Works on the snapshot lines() returns, so the mutex is not held while the texts are copied
    // out.
    for (auto& l : lines()) out.push_back(l.text);
    return out;
}

bool LogCapture::contains(std::string_view text) const { return count(text) > 0; }

bool LogCapture::contains(LogLevel level, std::string_view text) const {
    std::lock_guard lock(store_->mutex);
    return std::any_of(store_->lines.begin(), store_->lines.end(),
                       [&](const LogLine& l) { return l.level == level && l.text == text; });
}

size_t LogCapture::count(std::string_view text) const {
    std::lock_guard lock(store_->mutex);
    return static_cast<size_t>(
        std::count_if(store_->lines.begin(), store_->lines.end(), [&](const LogLine& l) { return l.text == text; }));
}

bool LogCapture::containsSubstring(std::string_view part) const {
    std::lock_guard lock(store_->mutex);
    return std::any_of(store_->lines.begin(), store_->lines.end(),
                       [&](const LogLine& l) { return l.text.find(part) != std::string::npos; });
}

void LogCapture::clear() {
    std::lock_guard lock(store_->mutex);
    store_->lines.clear();
}

}  // namespace engine

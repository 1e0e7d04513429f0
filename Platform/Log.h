#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace sashwright {

// `defaultLevel` for the course of events, `error` for what failed.
enum class LogLevel { defaultLevel, error };

struct LogEntry {
    std::string subsystem;
    std::string category;
    LogLevel level = LogLevel::defaultLevel;
    // Exactly the line the program defines, without formatting markers.
    std::string message;

    friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

// Where log lines go. Must accept lines from any thread.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogEntry& entry) = 0;
};

// One component's log channel. The sink must outlive it.
class Logger {
public:
    Logger(LogSink& sink, std::string subsystem, std::string category)
        : sink_(&sink), subsystem_(std::move(subsystem)), category_(std::move(category)) {}

    void log(std::string_view message) const { write(LogLevel::defaultLevel, message); }
    void error(std::string_view message) const { write(LogLevel::error, message); }
    void write(LogLevel level, std::string_view message) const {
        sink_->write(LogEntry{subsystem_, category_, level, std::string(message)});
    }

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

private:
    LogSink* sink_;
    std::string subsystem_;
    std::string category_;
};

} // namespace sashwright

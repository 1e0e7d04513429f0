#pragma once

#include "Platform/Log.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sashwright {

// A log sink that keeps every line for assertions.
class RecordingLog : public LogSink {
public:
    void write(const LogEntry& entry) override;

    std::vector<LogEntry> entries() const;
    // The messages of every line, or of one category, in order.
    std::vector<std::string> messages() const;
    std::vector<std::string> messages(std::string_view category) const;
    // The messages logged at error level.
    std::vector<std::string> errors() const;
    // How many lines (of any category) have exactly this message.
    std::size_t count(std::string_view message) const;
    // Whether some line's message contains `fragment`.
    bool contains(std::string_view fragment) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
};

} // namespace sashwright

#pragma once

#include "Platform/Log.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

namespace sashwright {

// Log lines on standard error, one per entry, for a terminal or the user's journal:
//
//     2025-03-07 14:02:11.482 com.brindlecove.strakel session default: <message>
//
// time (local, milliseconds), subsystem, category, level, message. Control characters in any
// field are escaped (a line feed as "\n"), so a name taken from another program cannot start a
// line of its own. Lines from several threads never interleave.
class StderrLog final : public LogSink {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // Writes to `fd` (standard error by default); `clock` stands in for the time (tests).
    explicit StderrLog(int fd = 2, Clock clock = {});

    void write(const LogEntry& entry) override;

    // The line for `entry` at `time`, with its line feed.
    static std::string format(const LogEntry& entry, std::chrono::system_clock::time_point time);

private:
    int fd_;
    Clock clock_;
    std::mutex lock_;
};

} // namespace sashwright

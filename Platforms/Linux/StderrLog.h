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
// time (local, milliseconds), subsystem, category, level, message. Control characters of every
// kind in any field are escaped (a line feed as "\n", U+0085 as "\u0085", a byte that is not
// UTF-8 as "\xNN"), so a name taken from another program cannot start a line of its own, steer
// the terminal or reorder what is shown; and a field is cut short past its bound, so one window
// title cannot flood the log. Lines from several threads never interleave.
class StderrLog final : public LogSink {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // Bounds on a field once escaped; a longer one ends in "… (<n> bytes in all)". A whole line
    // then stays within what a pipe writes in one piece.
    static constexpr std::size_t maxMessageBytes = 3072;
    static constexpr std::size_t maxNameBytes = 128;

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

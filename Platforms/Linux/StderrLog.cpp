#include "Platforms/Linux/StderrLog.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <unistd.h>

namespace sashwright {

namespace {

void appendEscaped(std::string& line, std::string_view text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else if (c == '\\') {
            line += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            line += escaped;
        } else {
            line += c;
        }
    }
}

std::string timeText(std::chrono::system_clock::time_point time) {
    const auto sinceEpoch = time.time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count();
    const std::time_t whole = static_cast<std::time_t>(seconds.count());
    std::tm parts{};
    ::localtime_r(&whole, &parts);
    char text[48];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    std::snprintf(text + length, sizeof text - length, ".%03d", static_cast<int>(milliseconds));
    return text;
}

} // namespace

StderrLog::StderrLog(int fd, Clock clock) : fd_(fd), clock_(std::move(clock)) {
    if (!clock_) {
        clock_ = [] { return std::chrono::system_clock::now(); };
    }
}

std::string StderrLog::format(const LogEntry& entry, std::chrono::system_clock::time_point time) {
    std::string line = timeText(time);
    line += ' ';
    appendEscaped(line, entry.subsystem);
    line += ' ';
    appendEscaped(line, entry.category);
    line += entry.level == LogLevel::error ? " error: " : " default: ";
    appendEscaped(line, entry.message);
    line += '\n';
    return line;
}

void StderrLog::write(const LogEntry& entry) {
    const std::string line = format(entry, clock_());
    std::lock_guard guard(lock_);
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(fd_, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return; // nowhere to report a broken standard error
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace sashwright

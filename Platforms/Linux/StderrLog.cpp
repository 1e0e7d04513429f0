#include "Platforms/Linux/StderrLog.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <unistd.h>

namespace sashwright {

namespace {

// Code points that steer a terminal or a reader rather than show something: the C1 controls
// (U+0085 ends a line, U+009B starts an escape sequence), the line and paragraph separators,
// and the marks and embeddings that reorder text around them.
bool isHiddenControl(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x061C || c == 0x200E ||
           c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The length of the well-formed UTF-8 sequence at the start of `text` and its code point;
// 0 when the first byte does not begin one.
std::size_t decodeUtf8(std::string_view text, char32_t& point) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    } else {
        return 0;
    }
    static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    point = lead & (0x7F >> length);
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        point = (point << 6) | (byte(i) & 0x3F);
    }
    if (point < minimum[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// What `text` becomes in a log line: anything that could break the line, fake another one or
// change how a terminal shows what follows is written as an escape instead. Bytes that are not
// UTF-8 are escaped one by one, so a lone 0x9B cannot act as a control either.
void appendEscaped(std::string& line, std::string_view text, std::size_t limit) {
    const std::size_t start = line.size();
    char escaped[16];
    for (std::size_t index = 0; index < text.size();) {
        const std::size_t before = line.size();
        const char c = text[index];
        const auto byte = static_cast<unsigned char>(c);
        std::size_t consumed = 1;
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else if (c == '\\') {
            line += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            line += escaped;
        } else if (byte < 0x80) {
            line += c;
        } else {
            char32_t point = 0;
            consumed = decodeUtf8(text.substr(index), point);
            if (consumed == 0) {
                consumed = 1;
                std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
                line += escaped;
            } else if (isHiddenControl(point)) {
                std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(point));
                line += escaped;
            } else {
                line.append(text.substr(index, consumed));
            }
        }
        if (line.size() - start > limit) {
            line.resize(before);
            line += "\u2026 (" + std::to_string(text.size()) + " bytes in all)";
            return;
        }
        index += consumed;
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
    appendEscaped(line, entry.subsystem, maxNameBytes);
    line += ' ';
    appendEscaped(line, entry.category, maxNameBytes);
    line += entry.level == LogLevel::error ? " error: " : " default: ";
    appendEscaped(line, entry.message, maxMessageBytes);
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

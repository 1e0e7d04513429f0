/*
 * Keeps every log entry in one vector guarded by a single mutex, so the program can write from any
 * thread while tests query it. Each query takes the same lock and returns a copy, a filtered copy
 * or a count, always in write order.
 */
#include "Platforms/Simulated/RecordingLog.h"

#include <algorithm>

namespace sashwright {

void RecordingLog::write(const LogEntry& entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
}

// Returns a copy, so a caller can go through it while later writes keep arriving.
std::vector<LogEntry> RecordingLog::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<std::string> RecordingLog::messages() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    for (const auto& entry : entries_) {
        result.push_back(entry.message);
    }
    return result;
}

std::vector<std::string> RecordingLog::messages(std::string_view category) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    for (const auto& entry : entries_) {
        if (entry.category == category) {
            result.push_back(entry.message);
        }
    }
    return result;
}

std::vector<std::string> RecordingLog::errors() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    for (const auto& entry : entries_) {
        if (entry.level == LogLevel::error) {
            result.push_back(entry.message);
        }
    }
    return result;
}

// Matches only the whole message, so "saved" does not count a line reading "saved twice"; category
// and level are ignored.
std::size_t RecordingLog::count(std::string_view message) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                  [&](const LogEntry& e) { return e.message == message; }));
}

// A substring test across every line regardless of category or level.
bool RecordingLog::contains(std::string_view fragment) const {
    std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const LogEntry& e) { return e.message.find(fragment) != std::string::npos; });
}

void RecordingLog::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

} // namespace sashwright

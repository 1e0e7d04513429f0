#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sashwright {

// Replacing a file so that a reader (or a crash) sees either the old bytes or the new ones,
// never a mixture: the bytes go to a temporary file in the same directory, are flushed to
// the disk, and the temporary file is then renamed over the target. The new file is private
// to the user (mode 0600).
class AtomicFile {
public:
    // Called after the temporary file is complete and before it is renamed; returning an
    // error abandons the write. Lets tests interrupt a write at its most delicate moment.
    using BeforeRename = std::function<std::optional<std::string>(const std::filesystem::path& temporary)>;

    // Nothing on success; otherwise the reason, with the target untouched and no temporary
    // file left behind.
    static std::optional<std::string> write(const std::filesystem::path& target, std::string_view bytes,
                                           const BeforeRename& beforeRename = {});

    // Removes the temporary files that writes of `target` left behind when the program ended
    // in the middle of one: regular files of this user named like them, last changed at least
    // `minimumAge` ago (a younger one may be another copy's write in progress). Answers the
    // names removed.
    static std::vector<std::filesystem::path> removeLeftovers(const std::filesystem::path& target,
                                                             std::chrono::seconds minimumAge = defaultLeftoverAge);
    static constexpr std::chrono::seconds defaultLeftoverAge{60};
};

} // namespace sashwright

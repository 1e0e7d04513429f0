#pragma once

#include "Platforms/Linux/XdgPaths.h"

#include <filesystem>
#include <optional>

namespace sashwright {

// The claim that only one instance of the program runs for this user: an exclusive flock on
// `<runtime>/strakel.lock`, where <runtime> is $XDG_RUNTIME_DIR, or else a directory of this
// user's own under the system's temporary directory. The kernel drops the claim when the
// process ends, however it ends. Needs nothing else of the program, so the entry can claim
// before it starts anything.
class SingleInstanceLock {
public:
    explicit SingleInstanceLock(XdgPaths::Environment environment = {},
                                std::filesystem::path temporaryDirectory = "/tmp");
    // Releases the claim.
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // True when no other instance holds the claim; this one holds it from then on (claiming
    // again answers true). Where no safe place for the lock exists, answers true: starting
    // is better than never starting.
    bool claim();
    bool isHeld() const { return fd_ >= 0; }

    // The lock file; nothing when no safe place exists for it.
    std::optional<std::filesystem::path> path() const;

private:
    std::optional<std::filesystem::path> privateTemporaryDirectory() const;

    XdgPaths::Environment environment_;
    std::filesystem::path temporaryDirectory_;
    int fd_ = -1;
};

} // namespace sashwright

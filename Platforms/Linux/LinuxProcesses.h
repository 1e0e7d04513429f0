#pragma once

#include "Platform/Processes.h"
#include "Platform/RunLoop.h"
#include "Platforms/Linux/XdgPaths.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sashwright {

// This program's own process on Linux: its executable, copies of it started without a shell,
// and the single-instance claim.
//
// A child's exit status is waited for on a thread of its own and handed to the main thread
// through the run loop. A claim is an exclusive flock on `<runtime>/strakel.lock`, where
// <runtime> is $XDG_RUNTIME_DIR, or else a directory of this user's own under the system's
// temporary directory; the kernel drops it when the process ends, however it ends.
class LinuxProcesses final : public Processes {
public:
    struct Options {
        // What spawnSelf starts. The default, /proc/self/exe, is the very file this process
        // runs even if it was replaced or removed since; tests put another program here.
        std::filesystem::path executable = "/proc/self/exe";
        XdgPaths::Environment environment;
        // Where the private fallback directory goes when there is no runtime directory.
        std::filesystem::path temporaryDirectory = "/tmp";
    };

    explicit LinuxProcesses(RunLoop& runLoop) : LinuxProcesses(runLoop, Options{}) {}
    LinuxProcesses(RunLoop& runLoop, Options options);
    // Releases the claim. Children still running keep running; their status is no longer
    // reported.
    ~LinuxProcesses() override;

    LinuxProcesses(const LinuxProcesses&) = delete;
    LinuxProcesses& operator=(const LinuxProcesses&) = delete;

    // The path of the running executable (where /proc/self/exe points).
    std::optional<std::filesystem::path> ownExecutablePath() override;
    std::optional<SpawnError> spawnSelf(const std::vector<std::string>& arguments,
                                        ExitHandler onExit) override;
    bool claimSingleInstance() override;

    // The lock file of the claim; nothing when no safe place exists for it.
    std::optional<std::filesystem::path> lockPath() const;

private:
    struct Reporter;

    std::optional<std::filesystem::path> privateTemporaryDirectory() const;

    Options options_;
    std::shared_ptr<Reporter> reporter_;
    int lockFd_ = -1;
};

} // namespace sashwright

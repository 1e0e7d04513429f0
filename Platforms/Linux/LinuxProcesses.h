#pragma once

#include "Platform/Processes.h"
#include "Platform/RunLoop.h"
#include "Platforms/Linux/SingleInstanceLock.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sashwright {

// This program's own process on Linux: its executable, copies of it started without a shell,
// and the single-instance claim (a SingleInstanceLock).
//
// A child's exit status is waited for on a thread of its own and handed to the main thread
// through the run loop.
class LinuxProcesses final : public Processes {
public:
    struct Options {
        // What spawnSelf starts. The default, /proc/self/exe, is the very file this process
        // runs even if it was replaced or removed since; tests put another program here.
        std::filesystem::path executable = "/proc/self/exe";
        // The claim; one over the process environment when absent. The entry may claim it
        // before anything else exists and hand it over here.
        std::shared_ptr<SingleInstanceLock> instanceLock;
    };

    explicit LinuxProcesses(RunLoop& runLoop) : LinuxProcesses(runLoop, Options{}) {}
    LinuxProcesses(RunLoop& runLoop, Options options);
    // Children still running keep running; their status is no longer reported.
    ~LinuxProcesses() override;

    LinuxProcesses(const LinuxProcesses&) = delete;
    LinuxProcesses& operator=(const LinuxProcesses&) = delete;

    // The path of the running executable (where /proc/self/exe points).
    std::optional<std::filesystem::path> ownExecutablePath() override;
    static std::optional<std::filesystem::path> runningExecutable();
    std::optional<SpawnError> spawnSelf(const std::vector<std::string>& arguments,
                                        ExitHandler onExit) override;
    bool claimSingleInstance() override;

private:
    struct Reporter;

    Options options_;
    std::shared_ptr<Reporter> reporter_;
};

} // namespace sashwright

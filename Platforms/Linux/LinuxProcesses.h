#pragma once

#include "Platform/Processes.h"
#include "Platform/RunLoop.h"
#include "Platforms/Linux/X11ManagerSelection.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sashwright {

// This program's own process on Linux: its executable, copies of it started without a shell,
// and the claim that one copy runs per X display (an X11ManagerSelection).
//
// A child's exit status is waited for on a thread of its own and handed to the main thread
// through the run loop.
class LinuxProcesses final : public Processes {
public:
    struct Options {
        // What spawnSelf starts. The default, /proc/self/exe, is the very file this process
        // runs even if it was replaced or removed since; tests put another program here.
        std::filesystem::path executable = "/proc/self/exe";
        // The claim, when the entry made it before anything else existed; otherwise
        // claimSingleInstance claims on $DISPLAY.
        std::shared_ptr<X11ManagerSelection> instanceClaim;
        // The small executable that answers the trust check (sashwright-trust-check); none:
        // spawnTrustCheck starts a copy of the program instead.
        std::optional<std::filesystem::path> trustCheck;
    };

    // sashwright-trust-check for the running executable, when it is there and may be run: beside
    // it (a build), else where an installation puts it (`installedDirectory`, relative to the
    // executable's folder).
    static std::optional<std::filesystem::path> trustCheckExecutable();
    static std::optional<std::filesystem::path> trustCheckFor(const std::filesystem::path& executable,
                                                              const std::filesystem::path& installedDirectory);

    explicit LinuxProcesses(RunLoop& runLoop) : LinuxProcesses(runLoop, Options{}) {}
    LinuxProcesses(RunLoop& runLoop, Options options);
    // Children still running keep running; their status is no longer reported.
    ~LinuxProcesses() override;

    LinuxProcesses(const LinuxProcesses&) = delete;
    LinuxProcesses& operator=(const LinuxProcesses&) = delete;

    // The path of the running executable (where /proc/self/exe points).
    std::optional<std::filesystem::path> ownExecutablePath() override;
    static std::optional<std::filesystem::path> runningExecutable();
    // What an autostart entry should start: the installed program by its installed path when
    // `running` is that very file (links resolved), else `running` itself.
    static std::optional<std::filesystem::path>
    launchExecutable(const std::optional<std::filesystem::path>& running,
                     const std::filesystem::path& installed);
    std::optional<SpawnError> spawnSelf(const std::vector<std::string>& arguments,
                                        ExitHandler onExit) override;
    // The trust check's own executable when there is one: it loads no toolkit, so the check
    // that runs every two seconds costs next to nothing.
    std::optional<SpawnError> spawnTrustCheck(ExitHandler onExit) override;
    bool claimSingleInstance() override;

private:
    struct Reporter;

    // Starts `program` with `argv0` and `arguments`; the status goes to `onExit` on the main thread.
    std::optional<SpawnError> spawn(const std::string& program, const std::string& argv0,
                                    const std::vector<std::string>& arguments, ExitHandler onExit);

    Options options_;
    std::shared_ptr<Reporter> reporter_;
};

} // namespace sashwright

#pragma once

#include "Platform/Processes.h"
#include "Platform/RunLoop.h"
#include "Platforms/Linux/X11ManagerSelection.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sashwright {

// This program's own process on Linux: its executable, copies of it started without a shell,
// and the claim that one copy runs per X display (an X11ManagerSelection).
//
// A child's exit status is waited for on a thread of its own and handed to the main thread
// through the run loop; so is the fresh trust answer.
class LinuxProcesses final : public Processes {
public:
    struct Options {
        // What spawnSelf starts. The default, /proc/self/exe, is the very file this process
        // runs even if it was replaced or removed since; tests put another program here.
        std::filesystem::path executable = "/proc/self/exe";
        // The claim, when the entry made it before anything else existed; otherwise
        // claimSingleInstance claims on $DISPLAY.
        std::shared_ptr<X11ManagerSelection> instanceClaim;
        // The fresh trust answer (true: trusted), asked on a thread of its own for every check:
        // on X11 a new connection to the display, which is as fresh as a new process and costs a
        // small fraction of starting one. None: startTrustCheck starts a copy of the program.
        std::function<bool()> trustAnswer;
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
    // What an autostart entry should start: the installed program by its installed path when
    // `running` is that very file (links resolved), else `running` itself.
    static std::optional<std::filesystem::path>
    launchExecutable(const std::optional<std::filesystem::path>& running,
                     const std::filesystem::path& installed);
    std::optional<SpawnError> spawnSelf(const std::vector<std::string>& arguments,
                                        ExitHandler onExit) override;
    // With `trustAnswer`, the answer of a thread of its own, handed to the main thread like a
    // child's status.
    std::optional<SpawnError> startTrustCheck(ExitHandler onExit) override;
    bool claimSingleInstance() override;

private:
    struct Reporter;

    // Runs `status` on a thread of its own and hands what it answers to `onExit` on the main
    // thread; the system's reason when no thread can be started.
    std::optional<std::string> reportFromThread(std::function<std::int32_t()> status, ExitHandler onExit);
    // Starts `program` with `argv0` and `arguments`; the status goes to `onExit` on the main thread.
    std::optional<SpawnError> spawn(const std::string& program, const std::string& argv0,
                                    const std::vector<std::string>& arguments, ExitHandler onExit);

    Options options_;
    std::shared_ptr<Reporter> reporter_;
};

} // namespace sashwright

#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sashwright {

struct SpawnError {
    // The system's description of why the process could not start.
    std::string description;

    friend bool operator==(const SpawnError&, const SpawnError&) = default;
};

// Called on the main thread with the child's exit status. A child that did not exit by
// itself (killed by a signal) reports 128 plus the signal number, so it is never
// mistaken for a status the child chose.
using ExitHandler = std::function<void(std::int32_t status)>;

// This program's own process. Main thread only.
class Processes {
public:
    // The argument that makes a copy of the program only answer, by its exit status, whether it
    // may use the accessibility interface: 0 yes, 1 no.
    static constexpr const char* checkTrustArgument = "--check-trust";

    virtual ~Processes() = default;

    virtual std::optional<std::filesystem::path> ownExecutablePath() = 0;

    // Starts a new copy of this program's own executable with `arguments` (nothing else
    // can be started through here). `onExit` runs once, on the main thread, when the child
    // ends. None on success.
    virtual std::optional<SpawnError> spawnSelf(const std::vector<std::string>& arguments,
                                                ExitHandler onExit) = 0;

    // Starts the fresh trust check: an answer, by status, to whether the program may use the
    // accessibility interface (0 yes, 1 no) that owes nothing to what this process has cached.
    // By default a new copy of this program with `checkTrustArgument`; a backend whose answer is
    // as fresh from a new connection of its own gives it without starting a process. `onExit`
    // as for spawnSelf.
    virtual std::optional<SpawnError> startTrustCheck(ExitHandler onExit) {
        return spawnSelf({checkTrustArgument}, std::move(onExit));
    }

    // True when no other instance of this program runs; the claim then holds until this
    // process ends. A crashed instance does not hold it.
    virtual bool claimSingleInstance() = 0;
};

} // namespace sashwright

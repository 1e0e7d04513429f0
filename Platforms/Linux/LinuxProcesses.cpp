/*
 * Starts copies of the running executable and reports their exit statuses on the run loop. `spawn`
 * builds argv, resets the child's signal dispositions and mask, opens stdin from /dev/null, runs
 * posix_spawn and hands the wait to a detached thread. The threads report through a shared
 * Reporter whose run-loop pointer the destructor clears under its lock, so a child ending later is
 * not reported. The trust check either spawns a copy with `checkTrustArgument` or runs the
 * configured answer on a thread. `claimSingleInstance` takes or reuses an X manager selection.
 */
#include "Platforms/Linux/LinuxProcesses.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace sashwright {

namespace {

constexpr const char* selfExecutable = "/proc/self/exe";

// A normal exit gives its code and death by a signal gives 128 plus the signal number: SIGKILL (9)
// gives 137. Any other status gives -1.
std::int32_t exitStatus(int waitStatus) {
    if (WIFEXITED(waitStatus)) {
        return WEXITSTATUS(waitStatus);
    }
    if (WIFSIGNALED(waitStatus)) {
        return 128 + WTERMSIG(waitStatus);
    }
    return -1;
}

// Waits for `pid` and answers its status; -1 when it cannot be waited for (someone else
// collected it).
std::int32_t waitFor(pid_t pid) {
    int status = 0;
    // Retried when a signal interrupts the wait; any other failure, such as the child already
    // being collected, gives -1.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return exitStatus(status);
}

// Undoes what the child would otherwise inherit from this process's signal handling: ignored
// signals (SIGPIPE) stay ignored across exec, and so does a blocked mask.
struct SpawnAttributes {
    posix_spawnattr_t attributes{};
    bool ready = false;

    // If init fails, `ready` stays false and `spawn` refuses to start the child.
    SpawnAttributes() {
        if (::posix_spawnattr_init(&attributes) != 0) {
            return;
        }
        sigset_t all;
        sigset_t none;
        ::sigfillset(&all);
        ::sigemptyset(&none);
        ::posix_spawnattr_setsigdefault(&attributes, &all);
        ::posix_spawnattr_setsigmask(&attributes, &none);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        ready = true;
    }
    ~SpawnAttributes() {
        if (ready) {
            ::posix_spawnattr_destroy(&attributes);
        }
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

struct SpawnActions {
    posix_spawn_file_actions_t actions{};
    bool ready = false;

    SpawnActions() {
        if (::posix_spawn_file_actions_init(&actions) != 0) {
            return;
        }
        // The child reads nothing of this program's input.
        ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        ready = true;
    }
    ~SpawnActions() {
        if (ready) {
            ::posix_spawn_file_actions_destroy(&actions);
        }
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
};

} // namespace

// Shared with the waiting threads, which may outlive the object: they report through the run
// loop only while the object exists.
struct LinuxProcesses::Reporter {
    // Guards `runLoop`, which the destructor clears while waiting threads may be reporting.
    std::mutex lock;
    RunLoop* runLoop = nullptr;

    void report(ExitHandler onExit, std::int32_t status) {
        // The post happens under the lock, so the destructor cannot clear the run loop halfway
        // through a report.
        std::lock_guard guard(lock);
        if (runLoop != nullptr) {
            runLoop->post([onExit = std::move(onExit), status] { onExit(status); });
        }
    }
};

// The Reporter is shared so each waiting thread can hold its own reference beyond this object's
// life.
LinuxProcesses::LinuxProcesses(RunLoop& runLoop, Options options)
    : options_(std::move(options)), reporter_(std::make_shared<Reporter>()) {
    reporter_->runLoop = &runLoop;
}

LinuxProcesses::~LinuxProcesses() {
    {
        std::lock_guard guard(reporter_->lock);
        reporter_->runLoop = nullptr;
    }
}

std::optional<std::filesystem::path> LinuxProcesses::ownExecutablePath() {
    // An explicitly configured executable is used as given; only the default /proc/self/exe is
    // resolved.
    if (options_.executable != selfExecutable) {
        return options_.executable;
    }
    return runningExecutable();
}

std::optional<std::filesystem::path> LinuxProcesses::runningExecutable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink(selfExecutable, error);
    if (error) {
        return std::nullopt;
    }
    // A rebuilt or removed executable still runs; the kernel marks its old name.
    std::string text = path.string();
    constexpr std::string_view deleted = " (deleted)";
    // Example: "/opt/x/app (deleted)" becomes "/opt/x/app"; a name that is nothing but the marker
    // is left as it is.
    if (text.size() > deleted.size() && text.ends_with(deleted)) {
        text.resize(text.size() - deleted.size());
    }
    return std::filesystem::path(text);
}

std::optional<SpawnError> LinuxProcesses::spawnSelf(const std::vector<std::string>& arguments,
                                                    ExitHandler onExit) {
    // `program` goes to posix_spawn unchanged, and argv[0] is the resolved path when there is one,
    // so the child sees a real name.
    const std::string program = options_.executable.string();
    const auto name = ownExecutablePath();
    return spawn(program, name ? name->string() : program, arguments, std::move(onExit));
}

std::optional<SpawnError> LinuxProcesses::startTrustCheck(ExitHandler onExit) {
    if (!options_.trustAnswer) {
        // Without an in-process answer, a copy of the program runs with `checkTrustArgument` and
        // its exit status is reported.
        return spawnSelf({checkTrustArgument}, std::move(onExit));
    }
    // The answer runs off the main thread and is reported as status 0 when true, 1 when false.
    if (auto failure = reportFromThread([answer = options_.trustAnswer] { return answer() ? 0 : 1; },
                                        std::move(onExit))) {
        return SpawnError{"could not start a thread for the check: " + *failure};
    }
    return std::nullopt;
}

std::optional<std::string> LinuxProcesses::reportFromThread(std::function<std::int32_t()> status,
                                                            ExitHandler onExit) {
    try {
        // The thread copies `reporter_`, keeping it alive after this object is destroyed, and is
        // detached; a failure to create it is caught as system_error.
        std::thread([reporter = reporter_, status = std::move(status), onExit = std::move(onExit)]() mutable {
            reporter->report(std::move(onExit), status());
        }).detach();
    } catch (const std::system_error& error) {
        return error.what();
    }
    return std::nullopt;
}

std::optional<SpawnError> LinuxProcesses::spawn(const std::string& program, const std::string& argv0,
                                                const std::vector<std::string>& arguments, ExitHandler onExit) {
    std::vector<std::string> argumentTexts;
    argumentTexts.push_back(argv0);
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers point into `argumentTexts`, which must outlive the spawn call; posix_spawn
    // takes non-const char pointers.
    for (auto& text : argumentTexts) {
        argv.push_back(text.data());
    }
    // argv must end with a null pointer.
    argv.push_back(nullptr);

    SpawnAttributes attributes;
    SpawnActions actions;
    if (!attributes.ready || !actions.ready) {
        return SpawnError{"could not prepare the child process"};
    }
    pid_t pid = 0;
    // No shell and no PATH search: exactly this executable, with exactly these arguments.
    const int result =
        ::posix_spawn(&pid, program.c_str(), &actions.actions, &attributes.attributes, argv.data(), environ);
    if (result != 0) {
        // posix_spawn returns its error number instead of setting errno.
        return SpawnError{std::strerror(result)};
    }

    if (auto failure = reportFromThread([pid] { return waitFor(pid); }, std::move(onExit))) {
        // Without a thread to wait for it, the child would be left unreported: end it now.
        ::kill(pid, SIGKILL);
        // Reaps the killed child so it does not stay behind as a zombie.
        waitFor(pid);
        return SpawnError{"could not wait for the child process: " + *failure};
    }
    return std::nullopt;
}

std::optional<std::filesystem::path>
LinuxProcesses::launchExecutable(const std::optional<std::filesystem::path>& running,
                                 const std::filesystem::path& installed) {
    std::error_code error;
    // `installed` is chosen only when it is absolute and names the same file as the running
    // executable; an error from `equivalent`, such as a missing file, falls back to `running`.
    if (running && !installed.empty() && installed.is_absolute() &&
        std::filesystem::equivalent(*running, installed, error) && !error) {
        return installed;
    }
    return running;
}

bool LinuxProcesses::claimSingleInstance() {
    if (!options_.instanceClaim) {
        // A claim held by another client means another copy runs. No selection at all means no
        // display, which counts as success.
        auto claim = X11ManagerSelection::claim();
        if (claim.outcome == X11ManagerSelection::Outcome::heldElsewhere) {
            return false;
        }
        // Without a display there is nothing two copies could both arrange.
        if (!claim.selection) {
            return true;
        }
        // The claim is kept, so later calls only ask whether it is still owned.
        options_.instanceClaim = std::move(claim.selection);
    }
    return options_.instanceClaim->isOwner();
}

} // namespace sashwright

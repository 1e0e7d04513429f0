#include "Platforms/Linux/LinuxProcesses.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace sashwright {
namespace {

namespace fs = std::filesystem;

// A main loop reduced to its queue of posted actions: the test thread plays the main thread.
class PostQueue final : public RunLoop {
public:
    double now() const override { return 0; }
    std::shared_ptr<Timer> scheduleRepeating(double, std::function<void()>) override { return nullptr; }
    std::shared_ptr<Timer> scheduleAfter(double, std::function<void()>) override { return nullptr; }
    void post(std::function<void()> action) override {
        std::lock_guard guard(lock_);
        posted_.push_back(std::move(action));
        postedFrom_.push_back(std::this_thread::get_id());
        arrived_.notify_all();
    }
    void runConcurrently(std::vector<std::function<void()>> work) override {
        for (auto& item : work) {
            item();
        }
    }

    // Runs posted actions on this thread until `count` have run; false on time-out.
    bool run(std::size_t count, double timeoutSeconds = 10) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
        std::size_t done = 0;
        while (done < count) {
            std::unique_lock guard(lock_);
            if (!arrived_.wait_until(guard, deadline, [this] { return !posted_.empty(); })) {
                return false;
            }
            auto action = std::move(posted_.front());
            posted_.pop_front();
            guard.unlock();
            action();
            ++done;
        }
        return true;
    }

    std::vector<std::thread::id> postedFrom() {
        std::lock_guard guard(lock_);
        return postedFrom_;
    }

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> posted_;
    std::vector<std::thread::id> postedFrom_;
};

class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern = (fs::temp_directory_path() / "sashwright-proc-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

XdgPaths::Environment environmentWith(std::map<std::string, std::string> variables) {
    return [variables](const char* name) -> std::optional<std::string> {
        auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
}

LinuxProcesses::Options shell() {
    LinuxProcesses::Options options;
    options.executable = "/bin/sh";
    return options;
}

std::unique_ptr<SingleInstanceLock> lockIn(const fs::path& runtime) {
    return std::make_unique<SingleInstanceLock>(environmentWith({{"XDG_RUNTIME_DIR", runtime.string()}}));
}

TEST(LinuxProcesses, OwnExecutableIsThisTestProgram) {
    PostQueue loop;
    LinuxProcesses processes(loop);
    auto path = processes.ownExecutablePath();
    ASSERT_TRUE(path);
    EXPECT_EQ(path->filename(), "linux_tests");
    EXPECT_TRUE(path->is_absolute());
}

TEST(LinuxProcesses, ReportsEachChildsStatusOnTheMainThread) {
    PostQueue loop;
    LinuxProcesses processes(loop, shell());
    std::map<std::string, std::int32_t> statuses;
    std::vector<std::thread::id> reportedOn;
    // Arguments reach the child as they are, without a shell in between that could read them.
    const std::map<std::string, std::string> scripts = {
        {"zero", "exit 0"},
        {"one", "exit 1"},
        {"three", "exit 3"},
        {"killed", "kill -9 $$"},
        {"terminated", "kill -TERM $$"},
        {"arguments", "[ \"$1\" = '--check-trust; rm -rf /' ] && [ \"$#\" = 1 ] && exit 7"},
        {"pipe ignored here, default there", "kill -PIPE $$"},
        {"no input", "read line; exit $?"},
    };
    // A program that ignores SIGPIPE (as this one does, for its log) must not pass that on.
    auto previous = ::signal(SIGPIPE, SIG_IGN);
    for (const auto& [name, script] : scripts) {
        std::vector<std::string> arguments = {"-c", script, "sh"};
        if (name == "arguments") {
            arguments.push_back("--check-trust; rm -rf /");
        }
        auto error = processes.spawnSelf(arguments, [&, name = name](std::int32_t status) {
            statuses[name] = status;
            reportedOn.push_back(std::this_thread::get_id());
        });
        ASSERT_EQ(error, std::nullopt) << name;
    }
    ::signal(SIGPIPE, previous);
    EXPECT_TRUE(statuses.empty()) << "nothing is reported from inside spawnSelf";
    ASSERT_TRUE(loop.run(scripts.size()));

    EXPECT_EQ(statuses, (std::map<std::string, std::int32_t>{{"zero", 0},
                                                             {"one", 1},
                                                             {"three", 3},
                                                             {"killed", 128 + 9},
                                                             {"terminated", 128 + 15},
                                                             {"arguments", 7},
                                                             {"pipe ignored here, default there", 128 + 13},
                                                             {"no input", 1}}));
    for (const auto& thread : reportedOn) {
        EXPECT_EQ(thread, std::this_thread::get_id());
    }
    for (const auto& thread : loop.postedFrom()) {
        EXPECT_NE(thread, std::this_thread::get_id()) << "the status is collected off the main thread";
    }
}

TEST(LinuxProcesses, TheTrustCheckRunsItsOwnExecutableWhenThereIsOne) {
    TemporaryDirectory directory;
    // Each answers with its own status, and only when asked the one question.
    auto script = [&](const std::string& name, int status) {
        const fs::path path = directory.path() / name;
        std::ofstream(path) << "#!/bin/sh\n[ \"$#\" = 1 ] && [ \"$1\" = --check-trust ] && exit " << status
                            << "\nexit 99\n";
        fs::permissions(path, fs::perms::owner_all);
        return path;
    };
    LinuxProcesses::Options options;
    options.executable = script("program", 3);
    options.trustCheck = script("sashwright-trust-check", 4);

    PostQueue loop;
    std::vector<std::int32_t> statuses;
    {
        LinuxProcesses processes(loop, options);
        ASSERT_EQ(processes.spawnTrustCheck([&](std::int32_t status) { statuses.push_back(status); }), std::nullopt);
        ASSERT_TRUE(loop.run(1));
    }
    options.trustCheck.reset();
    {
        LinuxProcesses processes(loop, options);
        ASSERT_EQ(processes.spawnTrustCheck([&](std::int32_t status) { statuses.push_back(status); }), std::nullopt);
        ASSERT_TRUE(loop.run(1));
    }
    EXPECT_EQ(statuses, (std::vector<std::int32_t>{4, 3})) << "the small executable, else a copy of the program";
    for (const auto& thread : loop.postedFrom()) {
        EXPECT_NE(thread, std::this_thread::get_id());
    }

    // One that cannot start says why, as a copy of the program would.
    options.trustCheck = directory.path() / "missing";
    LinuxProcesses processes(loop, options);
    auto error = processes.spawnTrustCheck([](std::int32_t) {});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description, "No such file or directory");
}

TEST(LinuxProcesses, StartThatFailsAnswersTheSystemsReason) {
    PostQueue loop;
    LinuxProcesses::Options options;
    options.executable = "/nonexistent/sashwright";
    LinuxProcesses processes(loop, options);
    bool reported = false;
    auto error = processes.spawnSelf({"--check-trust"}, [&](std::int32_t) { reported = true; });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description, "No such file or directory");
    EXPECT_FALSE(loop.run(1, 0.2));
    EXPECT_FALSE(reported);
}

TEST(LinuxProcesses, ChildEndingAfterTheObjectIsGoneIsNotReported) {
    PostQueue loop;
    bool reported = false;
    {
        LinuxProcesses processes(loop, shell());
        ASSERT_EQ(processes.spawnSelf({"-c", "sleep 0.2"}, [&](std::int32_t) { reported = true; }),
                  std::nullopt);
    }
    EXPECT_FALSE(loop.run(1, 1.0));
    EXPECT_FALSE(reported);
}

TEST(SingleInstanceLock, OnlyOneInstanceHoldsTheClaimUntilItEnds) {
    TemporaryDirectory runtime;
    auto first = lockIn(runtime.path());
    auto second = lockIn(runtime.path());
    EXPECT_EQ(first->path(), runtime.path() / "strakel.lock");

    EXPECT_TRUE(first->claim());
    EXPECT_TRUE(first->claim()) << "claiming again keeps the claim";
    EXPECT_FALSE(second->claim());
    EXPECT_FALSE(second->isHeld());

    // Another process (here: a child of this test) sees the claim too.
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open((runtime.path() / "strakel.lock").c_str(), O_RDWR);
        ::_exit(::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);

    first.reset();
    EXPECT_TRUE(second->claim()) << "an instance that ended leaves the claim free";
}

TEST(SingleInstanceLock, ClaimedEarlyAndHandedToTheProcesses) {
    TemporaryDirectory runtime;
    PostQueue loop;
    std::shared_ptr<SingleInstanceLock> early = lockIn(runtime.path());
    ASSERT_TRUE(early->claim());
    LinuxProcesses::Options options;
    options.instanceLock = early;
    LinuxProcesses processes(loop, options);
    EXPECT_TRUE(processes.claimSingleInstance());
    EXPECT_FALSE(lockIn(runtime.path())->claim());
}

TEST(SingleInstanceLock, FallsBackToAPrivateTemporaryDirectory) {
    TemporaryDirectory temporary;
    SingleInstanceLock first(environmentWith({}), temporary.path());
    SingleInstanceLock second(environmentWith({{"XDG_RUNTIME_DIR", "relative/ignored"}}), temporary.path());

    const fs::path expected = temporary.path() / ("strakel-" + std::to_string(::getuid())) / "strakel.lock";
    EXPECT_EQ(first.path(), expected);
    EXPECT_TRUE(first.claim());
    EXPECT_FALSE(second.claim());
    struct stat status {};
    ASSERT_EQ(::stat(expected.parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700U);
}

TEST(SingleInstanceLock, SharedFallbackDirectoryThatIsNotPrivateIsNotUsed) {
    TemporaryDirectory temporary;
    const fs::path directory = temporary.path() / ("strakel-" + std::to_string(::getuid()));

    // Someone prepared the name: open to everyone, or a link elsewhere.
    fs::create_directory(directory);
    fs::permissions(directory, fs::perms::all);
    EXPECT_EQ(SingleInstanceLock(environmentWith({}), temporary.path()).path(), std::nullopt);
    fs::remove(directory);
    fs::create_directory_symlink(temporary.path(), directory);
    EXPECT_EQ(SingleInstanceLock(environmentWith({}), temporary.path()).path(), std::nullopt);

    // Without a safe place to detect another instance, starting wins.
    EXPECT_TRUE(SingleInstanceLock(environmentWith({}), temporary.path()).claim());
}

} // namespace
} // namespace sashwright

/*
 * Tests the Linux process adapter: starting a copy of the program with arguments, reporting each
 * child's exit status through the run loop, the trust check, and finding the program's own and
 * launch-at-login paths. Most tests set the executable to /bin/sh or a small script, so the "copy"
 * is a shell running a chosen command. PostQueue records every posted action with the id of the
 * thread that posted it, and the test thread drains them with run(). This lets a test check that
 * statuses are collected on another thread but delivered only on the test thread. Statuses follow
 * the shell rule: the exit code, or 128 plus the number of the signal that killed the child.
 */
#include "Platforms/Linux/LinuxProcesses.h"
#include "tests/support/TemporaryDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
    // The clock and timers do nothing here: time stays at 0, and any request for a timer gets a
    // null pointer back.
    double now() const override { return 0; }
    std::shared_ptr<Timer> scheduleRepeating(double, std::function<void()>) override { return nullptr; }
    std::shared_ptr<Timer> scheduleAfter(double, std::function<void()>) override { return nullptr; }
    // Stores the action and the posting thread's id together under the lock, then wakes run().
    // postedFrom_ therefore holds one id per post, in order.
    void post(std::function<void()> action) override {
        std::lock_guard guard(lock_);
        posted_.push_back(std::move(action));
        postedFrom_.push_back(std::this_thread::get_id());
        arrived_.notify_all();
    }
    // Runs the items one after another on the calling thread, so all of them are done when this
    // returns.
    void runConcurrently(std::vector<std::function<void()>> work) override {
        for (auto& item : work) {
            item();
        }
    }

    // Runs posted actions on this thread until `count` have run; false on time-out.
    bool run(std::size_t count, double timeoutSeconds = 10) {
        // The deadline is fixed once, so timeoutSeconds limits the whole run, not each wait. For
        // example, run(1, 0.2) gives up 0.2 s after the call if nothing is posted.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
        std::size_t done = 0;
        while (done < count) {
            std::unique_lock guard(lock_);
            // The predicate handles spurious wake-ups and also posts made before the wait began. A
            // false result means the deadline passed with the queue still empty.
            if (!arrived_.wait_until(guard, deadline, [this] { return !posted_.empty(); })) {
                return false;
            }
            auto action = std::move(posted_.front());
            posted_.pop_front();
            // The lock is released before the action runs, so the action or another thread can
            // post again without deadlock.
            guard.unlock();
            action();
            ++done;
        }
        return true;
    }

    // Returns a copy taken under the lock, so the caller can iterate over it while children still
    // post.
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

using testing::TemporaryDirectory;

// Makes /bin/sh stand for the program's own executable. The arguments given to spawnSelf then form
// a shell command line: "-c", the script, then $0 and any positional parameters.
LinuxProcesses::Options shell() {
    LinuxProcesses::Options options;
    options.executable = "/bin/sh";
    return options;
}

TEST(LinuxProcesses, OwnExecutableIsThisTestProgram) {
    PostQueue loop;
    LinuxProcesses processes(loop);
    auto path = processes.ownExecutablePath();
    ASSERT_TRUE(path);
    // The path must name this test binary and be absolute.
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
        // "sh" becomes $0, so any argument added after it is the script's $1.
        std::vector<std::string> arguments = {"-c", script, "sh"};
        if (name == "arguments") {
            // The "arguments" script checks both that $1 is exactly this text and that there is
            // one argument. Exit 7 therefore shows that the semicolon and the command after it
            // arrived as a single argument that was never run.
            arguments.push_back("--check-trust; rm -rf /");
        }
        auto error = processes.spawnSelf(arguments, [&, name = name](std::int32_t status) {
            statuses[name] = status;
            reportedOn.push_back(std::this_thread::get_id());
        });
        ASSERT_EQ(error, std::nullopt) << name;
    }
    ::signal(SIGPIPE, previous);
    // Callbacks run only when the test drains the loop, so none can have run yet, even if some
    // children have already ended.
    EXPECT_TRUE(statuses.empty()) << "nothing is reported from inside spawnSelf";
    // Each child produces one post, so eight scripts need eight runs.
    ASSERT_TRUE(loop.run(scripts.size()));

    // A killed child reads as 128 plus the signal number: 9 gives 137, TERM (15) gives 143, PIPE
    // (13) gives 141. The PIPE case shows the child got SIGPIPE's default action, even though it
    // was ignored here. "no input" gives 1 because read fails at once, so the child is given no
    // input to read.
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

TEST(LinuxProcesses, TheTrustCheckAsksTheFreshAnswerOffTheMainThreadElseACopyOfTheProgram) {
    TemporaryDirectory directory;
    // The copy answers with its own status, and only when asked the one question.
    const fs::path program = directory.path() / "program";
    // The script exits 3 only when it gets exactly one argument, --check-trust; otherwise it exits
    // 99. A status of 3 therefore proves the copy was asked that single question.
    std::ofstream(program) << "#!/bin/sh\n[ \"$#\" = 1 ] && [ \"$1\" = --check-trust ] && exit 3\nexit 99\n";
    // owner_all gives the owner read, write and execute permission, so the script can be run.
    fs::permissions(program, fs::perms::owner_all);

    PostQueue loop;
    std::vector<std::int32_t> statuses;
    std::vector<std::thread::id> askedOn;
    std::mutex asked;
    // Each call builds its own LinuxProcesses, starts one check and drains exactly one post.
    // statuses therefore grows by one per call, in the order of the calls.
    auto check = [&](LinuxProcesses::Options options) {
        LinuxProcesses processes(loop, std::move(options));
        ASSERT_EQ(processes.startTrustCheck([&](std::int32_t status) { statuses.push_back(status); }), std::nullopt);
        ASSERT_TRUE(loop.run(1));
    };
    LinuxProcesses::Options options;
    options.executable = program;
    for (bool answer : {true, false}) {
        // The answer records which thread called it. The lock is needed because the call happens
        // on a thread other than the test thread.
        options.trustAnswer = [&, answer] {
            std::lock_guard guard(asked);
            askedOn.push_back(std::this_thread::get_id());
            return answer;
        };
        check(options);
    }
    // With no trustAnswer set, the check falls back to running the script.
    options.trustAnswer = nullptr;
    check(options);

    EXPECT_EQ(statuses, (std::vector<std::int32_t>{0, 1, 3})) << "yes, no, and the copy's own status";
    ASSERT_EQ(askedOn.size(), 2U);
    for (const auto& thread : askedOn) {
        EXPECT_NE(thread, std::this_thread::get_id()) << "a slow display must not hold the main thread";
    }
    for (const auto& thread : loop.postedFrom()) {
        EXPECT_NE(thread, std::this_thread::get_id());
    }
}

// A missing executable fails inside spawnSelf with the system's text for a missing file. Nothing
// is ever posted, so run gives up after 0.2 s and the callback never fires.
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

// The child ends about 0.2 s after the LinuxProcesses object is destroyed. Its report must be
// dropped, so a one-second run finds nothing to do.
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

// launchExecutable returns the installed path when the running file is that installed file, even
// when it was reached through a linked folder. Otherwise it returns the running path unchanged,
// and with no running path it returns nothing.
TEST(LinuxProcesses, LaunchAtLoginStartsTheInstalledProgramByItsInstalledPath) {
    TemporaryDirectory directory;
    const fs::path installed = directory.path() / "bin/sashwright";
    const fs::path built = directory.path() / "build/sashwright";
    fs::create_directories(installed.parent_path());
    fs::create_directories(built.parent_path());
    std::ofstream(installed) << "installed";
    std::ofstream(built) << "built";
    // The running file as the system names it: links resolved, here through a linked folder.
    fs::create_directory_symlink(directory.path() / "bin", directory.path() / "linked");
    const fs::path runningInstalled = directory.path() / "linked/sashwright";

    struct Case {
        std::optional<fs::path> running;
        fs::path installed;
        std::optional<fs::path> expected;
    };
    const std::vector<Case> cases{
        {runningInstalled, installed, installed},
        {installed, installed, installed},
        {built, installed, built},                    // a build tree stays itself
        {built, directory.path() / "missing", built}, // nothing installed there
        {built, fs::path(), built},                   // no install location known
        {std::nullopt, installed, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LinuxProcesses::launchExecutable(c.running, c.installed), c.expected)
            << (c.running ? c.running->string() : "no running path") << " with " << c.installed;
    }
}

} // namespace
} // namespace sashwright

/*
 * Tests the control socket: how its path comes from the display name and the runtime directory,
 * how a server listens there, hands each connection's bounded request to a handler and writes the
 * answer back, and how the client tells no program apart from one that does not answer. The
 * ControlServerTest fixture owns a temporary directory, a PollRunLoop, a RecordingHandler and a
 * RecordingLog, and start() serves on that loop. The server moves only while the test thread turns
 * the loop, so ControlClient::exchange runs on a thread of its own. RawClient works the socket
 * directly to make stalled, deaf, oversized or unwanted connections.
 */
#include "Platforms/Linux/ControlSocket.h"

#include "tests/Linux/PollRunLoop.h"
#include "tests/support/TemporaryDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sashwright {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::PollRunLoop;

using testing::TemporaryDirectory;

// Builds a lookup from a fixed map, so path tests never read the real environment; a name missing
// from the map reads as unset (nullopt), which is not the same as being set to an empty string.
XdgPaths::Environment environmentWith(std::map<std::string, std::string> variables) {
    return [variables](const char* name) -> std::optional<std::string> {
        auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
}

// Keeps only the message of each entry; a mutex guards the vector, and lines() returns a copy so
// the test can inspect it while more lines may arrive.
class RecordingLog final : public LogSink {
public:
    void write(const LogEntry& entry) override {
        std::lock_guard guard(lock_);
        lines_.push_back(entry.message);
    }
    std::vector<std::string> lines() {
        std::lock_guard guard(lock_);
        return lines_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

// Answers every request with its length, or with a given answer.
class RecordingHandler final : public ControlHandler {
public:
    // Answers {"length":N}, where N is the request's byte count (19 for {"command":"query"}),
    // unless reply is set; only a request of exactly "quit" attaches an afterSent callback, which
    // counts into quits once the server has sent the answer.
    ControlAnswer answer(std::string_view request) override {
        requests.emplace_back(request);
        ControlAnswer answer{reply.empty() ? "{\"length\":" + std::to_string(request.size()) + "}" : reply,
                             {}};
        if (request == "quit") {
            answer.afterSent = [this] { ++quits; };
        }
        return answer;
    }

    std::vector<std::string> requests;
    // When not empty it replaces the length answer for every request; troublemakers sets it to 8
    // MiB and clears it again.
    std::string reply;
    int quits = 0;
};

// A client that connects and then does only what the test says.
class RawClient {
public:
    // The address is value-initialised and strncpy copies at most one byte less than sun_path, so
    // the path always stays terminated; a failed connect is recorded rather than asserted, so each
    // test checks connected() itself.
    explicit RawClient(const fs::path& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    bool connected() const { return connected_; }

    // MSG_NOSIGNAL makes a send to a closed peer fail instead of raising SIGPIPE; ASSERT_EQ inside
    // this void member ends only the member, not the test.
    void send(const std::string& bytes) {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // Closes only the writing side, so the server sees end of input while this client can still
    // read the answer.
    void finishSending() { ::shutdown(fd_, SHUT_WR); }

    // Whether the server has closed its end (after any answer), without waiting.
    bool closedByServer() {
        // Drains whatever is already queued, without blocking, into received_: recv returning 0 is
        // an orderly close, EAGAIN or EWOULDBLOCK means still open with nothing pending, and any
        // other error also counts as closed.
        while (true) {
            char buffer[65536];
            const ssize_t got = ::recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (got > 0) {
                received_.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        }
    }
    const std::string& received() const { return received_; }

private:
    int fd_ = -1;
    bool connected_ = false;
    std::string received_;
};

class ControlServerTest : public ::testing::Test {
protected:
    // The socket's folder does not exist yet, so listen has to create it; tests that make the
    // folder themselves first narrow it to owner-only.
    void SetUp() override { path = directory.path() / "sashwright" / "display-9.socket"; }

    // A failed listen is reported with its reason but still returns null, so the caller's
    // ASSERT_TRUE ends the test; the same PollRunLoop is passed for both loop parameters of serve.
    std::unique_ptr<ControlServer> start(ControlServer::Options options = {}) {
        std::string whyNot;
        auto server = ControlServer::listen(path, options, &whyNot);
        EXPECT_TRUE(server) << whyNot;
        if (server) {
            server->serve(loop, loop, handler, log);
        }
        return server;
    }

    // Runs the client on its own thread while this thread serves; answers its result.
    ControlClient::Result exchange(const std::string& request, double timeout = 5) {
        // The loop gets five seconds beyond the client's own timeout, so the client gives up
        // before the loop stops turning; wait_for with zero only polls the future.
        auto result = std::async(std::launch::async, [this, request, timeout] {
            return ControlClient::exchange(path, request, timeout);
        });
        loop.runUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                      timeout + 5);
        // If the loop stopped first, get() waits until the client's own timeout ends the exchange.
        return result.get();
    }

    // Declared first, so it is destroyed last, after the members that may refer to paths inside
    // it.
    TemporaryDirectory directory;
    fs::path path;
    PollRunLoop loop;
    RecordingHandler handler;
    RecordingLog log;
};

// MARK: Where the socket lives

TEST(ControlSocketPath, OneSocketPerUserAndDisplayInAPrivateFolder) {
    // The screen number after a dot is dropped (:1 and :1.0 share a socket), a unix: prefix counts
    // as local, and a host name stays in the file name; a string with no display number gives no
    // name.
    const std::vector<std::pair<std::string, std::optional<std::string>>> names{
        {":1", "display-1.socket"},
        {":1.0", "display-1.socket"},
        {"unix:1", "display-1.socket"},
        {"localhost:10.0", "display-localhost-10.socket"},
        {"remote.example.org:2", "display-remote.example.org-2.socket"},
        {"", std::nullopt},
        {"no-display-here", std::nullopt},
    };
    for (const auto& [display, expected] : names) {
        EXPECT_EQ(ControlSocketPath::fileName(display), expected) << display;
    }

    // The /tmp fallback carries the user's id, so two users on one machine get separate folders; a
    // relative XDG_RUNTIME_DIR counts as unusable, just like a missing one.
    const std::string uid = std::to_string(::getuid());
    EXPECT_EQ(ControlSocketPath::directory(environmentWith({{"XDG_RUNTIME_DIR", "/run/user/1000"}}), "/tmp"),
              fs::path("/run/user/1000/sashwright"));
    // Without a usable runtime directory the session still gets one folder of its own.
    EXPECT_EQ(ControlSocketPath::directory(environmentWith({}), "/tmp"), fs::path("/tmp/sashwright-" + uid));
    EXPECT_EQ(ControlSocketPath::directory(environmentWith({{"XDG_RUNTIME_DIR", "relative"}}), "/tmp"),
              fs::path("/tmp/sashwright-" + uid));

    std::string whyNot;
    EXPECT_EQ(ControlSocketPath::forDisplay("/run/user/1000/sashwright", ":3"),
              fs::path("/run/user/1000/sashwright/display-3.socket"));
    // sun_path holds 108 bytes on Linux, so a 121-byte folder leaves no room for the file name,
    // and the reason comes back through whyNot.
    EXPECT_FALSE(ControlSocketPath::forDisplay("/" + std::string(120, 'd'), ":3", &whyNot));
    EXPECT_THAT(whyNot, HasSubstr("too long"));
}

TEST(ControlSocketPath, AFolderThatIsNotTheUsersOwnPrivateDirectoryIsRefused) {
    TemporaryDirectory temporary;
    const fs::path made = temporary.path() / "made";
    // A missing folder is created with mode 0700 and reported as no problem; calling again on that
    // same folder must also succeed.
    EXPECT_EQ(ControlSocketPath::preparePrivateDirectory(made), std::nullopt);
    struct stat status {};
    ASSERT_EQ(::stat(made.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700U);
    EXPECT_EQ(ControlSocketPath::preparePrivateDirectory(made), std::nullopt)
        << "an existing private folder is fine";

    // Each refused folder fails in a different way: a world-writable folder, a symlink even to a
    // good private folder, a plain file, and a path whose parent is missing, which shows only one
    // level gets created.
    const fs::path open = temporary.path() / "open";
    fs::create_directory(open);
    fs::permissions(open, fs::perms::all);
    const fs::path link = temporary.path() / "link";
    fs::create_directory_symlink(made, link);
    const fs::path file = temporary.path() / "file";
    std::ofstream(file) << "planted";
    const std::vector<std::pair<fs::path, std::string>> refused{
        {open, "open to other users"},
        {link, "is not a directory"},
        {file, "is not a directory"},
        {temporary.path() / "missing/deeper", "cannot create"},
    };
    for (const auto& [path, reason] : refused) {
        const auto problem = ControlSocketPath::preparePrivateDirectory(path);
        ASSERT_TRUE(problem) << path;
        EXPECT_THAT(*problem, HasSubstr(reason));
    }
    // Only root can chown to another uid, so the foreign-owner case runs only when the test runs
    // as root.
    if (::geteuid() == 0) {
        const fs::path foreign = temporary.path() / "foreign";
        fs::create_directory(foreign);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        fs::permissions(foreign, fs::perms::owner_all, fs::perm_options::replace);
        EXPECT_THAT(ControlSocketPath::preparePrivateDirectory(foreign).value_or(""),
                    HasSubstr("belongs to another user"));
    }
}

// MARK: Serving

TEST_F(ControlServerTest, ARequestIsAnsweredOnASocketOnlyItsUserCanReach) {
    // A regular file sits where the socket goes; listen must replace it, and the new socket must
    // have mode 0600.
    fs::create_directories(path.parent_path());
    fs::permissions(path.parent_path(), fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(path) << "left by a program that crashed";
    auto server = start();
    ASSERT_TRUE(server);
    struct stat status {};
    ASSERT_EQ(::lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600U);

    auto result = exchange(R"({"command":"query"})");
    EXPECT_EQ(result.outcome, ControlClient::Outcome::answered) << result.text;
    EXPECT_EQ(result.text, R"({"length":19})");
    EXPECT_THAT(handler.requests, ElementsAre(R"({"command":"query"})"));

    // Destroying the server removes its socket; symlink_status looks at the entry itself without
    // following it.
    server.reset();
    EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << "the socket goes with its server";
}

// A second listen on the same path takes the socket over, so when the first server is destroyed it
// must leave the path alone.
TEST_F(ControlServerTest, ASocketTakenOverByAnotherCopyStaysWhenThisOneEnds) {
    auto first = start();
    ASSERT_TRUE(first);
    auto second = ControlServer::listen(path, {});
    ASSERT_TRUE(second);
    first.reset();
    EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
}

TEST_F(ControlServerTest, MalformedAndOversizedInputReachesTheHandlerBoundedAndServingGoesOn) {
    ControlServer::Options options;
    options.maxRequestBytes = 64;
    auto server = start(options);
    ASSERT_TRUE(server);

    struct Case {
        std::string sent;
        bool endSending;
        std::string handed;
    };
    // Whatever was handed over, the client must receive the length of exactly those bytes followed
    // by one newline.
    const std::vector<Case> cases{
        // Beyond the bound the server reads one byte more and stops: the handler refuses it.
        {std::string(10000, 'x'), false, std::string(65, 'x')},
        {"no line break", true, "no line break"},
        {"two\nlines\n", false, "two\nlines\n"},
        {std::string("\0\x01\xff", 3) + "\n", false, std::string("\0\x01\xff", 3)},
    };
    for (const auto& c : cases) {
        handler.requests.clear();
        RawClient client(path);
        ASSERT_TRUE(client.connected());
        client.send(c.sent);
        if (c.endSending) {
            client.finishSending();
        }
        // closedByServer is polled between turns of the loop and also collects the answer that is
        // compared next.
        ASSERT_TRUE(loop.runUntil([&] { return client.closedByServer(); }));
        EXPECT_THAT(handler.requests, ElementsAre(c.handed));
        EXPECT_EQ(client.received(), R"({"length":)" + std::to_string(c.handed.size()) + "}\n");
    }

    // A client that connects and leaves without a word costs nothing.
    handler.requests.clear();
    {
        // Connects and closes its writing side without sending anything; the handler must not be
        // called.
        RawClient client(path);
        client.finishSending();
        ASSERT_TRUE(loop.runUntil([&] { return client.closedByServer(); }));
    }
    EXPECT_TRUE(handler.requests.empty());
    // Serving still works after all of these connections.
    EXPECT_EQ(exchange("still here").outcome, ControlClient::Outcome::answered);
}

// Connects one client that stalls in the middle of its request and one that asks for a long
// answer and never reads it.
struct Troublemakers {
    explicit Troublemakers(const fs::path& path) : stalled(path), deaf(path) {}
    RawClient stalled;
    RawClient deaf;
};

// The stalled client sends half a request with no newline and never ends it; the deaf client is
// given an 8 MiB answer it never reads, so the server is left holding unsent bytes. The loop runs
// until the handler has seen one request, the deaf one, and reply is cleared so later requests get
// the length answer again.
std::unique_ptr<Troublemakers> troublemakers(const fs::path& path, PollRunLoop& loop,
                                             RecordingHandler& handler) {
    auto clients = std::make_unique<Troublemakers>(path);
    clients->stalled.send(R"({"comm)");
    handler.reply = std::string(8 * 1024 * 1024, 'a');
    clients->deaf.send("give me everything\n");
    loop.runUntil([&] { return handler.requests.size() == 1; });
    handler.reply.clear();
    return clients;
}

TEST_F(ControlServerTest, AStalledOrNonReadingClientHoldsUpNobody) {
    ControlServer::Options options;
    // Sixty seconds is far beyond the test's run, so neither troublemaker is timed out; the count
    // of 2 is the two troublemakers, since the exchange's own connection has already been closed.
    options.timeoutSeconds = 60;
    auto server = start(options);
    ASSERT_TRUE(server);
    auto clients = troublemakers(path, loop, handler);

    auto result = exchange("meanwhile");
    EXPECT_EQ(result.outcome, ControlClient::Outcome::answered);
    EXPECT_EQ(result.text, R"({"length":9})");
    EXPECT_FALSE(clients->stalled.closedByServer());
    EXPECT_EQ(server->connectionCount(), 2U);
}

TEST_F(ControlServerTest, AClientThatDoesNotFinishIsClosedWhenItsTimeIsUp) {
    ControlServer::Options options;
    // A short timeout closes both troublemakers, whether they are stalled while reading or blocked
    // while writing.
    options.timeoutSeconds = 0.2;
    auto server = start(options);
    ASSERT_TRUE(server);
    auto clients = troublemakers(path, loop, handler);

    ASSERT_TRUE(loop.runUntil([&] { return server->connectionCount() == 0; }, 10));
    EXPECT_TRUE(clients->stalled.closedByServer());
    EXPECT_TRUE(clients->deaf.closedByServer());
    // The deaf client got only part of the 8 MiB answer before it was cut off; there is one log
    // line for each of the two clients.
    EXPECT_LT(clients->deaf.received().size(), 8U * 1024 * 1024);
    EXPECT_THAT(log.lines(), ElementsAre("closed a client that did not finish within its time",
                                         "closed a client that did not finish within its time"));
}

TEST_F(ControlServerTest, OtherUsersAndClientsBeyondTheLimitAreTurnedAwayUnread) {
    ControlServer::Options options;
    // A uid that is not the test's own makes the test's connection count as another user's, so
    // even "quit" must be closed unread, with nothing answered.
    options.allowedUser = ::getuid() + 1;
    auto server = start(options);
    ASSERT_TRUE(server);
    RawClient stranger(path);
    stranger.send("quit\n");
    ASSERT_TRUE(loop.runUntil([&] { return stranger.closedByServer(); }));
    EXPECT_EQ(stranger.received(), "");
    EXPECT_TRUE(handler.requests.empty());
    EXPECT_THAT(log.lines(), ElementsAre("refused a connection from another user (uid " +
                                         std::to_string(::getuid()) + ")"));

    server.reset();
    options = {};
    options.maxConnections = 2;
    server = start(options);
    RawClient first(path);
    RawClient second(path);
    // Waits until both clients are counted; the third is then closed at once, while the first two
    // stay open.
    loop.runUntil([&] { return server->connectionCount() == 2; });
    RawClient third(path);
    ASSERT_TRUE(loop.runUntil([&] { return third.closedByServer(); }));
    EXPECT_EQ(server->connectionCount(), 2U);
    EXPECT_FALSE(first.closedByServer());
}

TEST_F(ControlServerTest, OutOfDescriptorsTheServerWaitsInsteadOfSpinningAndServesLater) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers test memory through a pipe of their own: with no descriptor left they
    // report the test's own objects as broken. The plain build runs this test.
    GTEST_SKIP() << "needs descriptors the sanitizer runtime takes for itself";
#endif
    auto server = start();
    ASSERT_TRUE(server);
    RawClient client(path);
    client.send("waiting\n");

    // Use up every descriptor the process may open.
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    rlimit lowered = original;
    // Only the soft limit is lowered, to 256, so filling it takes just a few hundred opens, and
    // the original limit can be restored afterwards.
    lowered.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<int> fillers;
    // Opens /dev/null until open fails, leaving the server no descriptor with which to accept the
    // waiting client.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
        fillers.push_back(fd);
    }
    // During these 0.3 seconds the server cannot accept; complaints counts what it logged in that
    // time.
    loop.runFor(0.3);
    const auto complaints = log.lines().size();
    for (int fd : fillers) {
        ::close(fd);
    }
    ::setrlimit(RLIMIT_NOFILE, &original);

    // A loop that spun on the waiting client would have complained thousands of times.
    EXPECT_GE(complaints, 1U);
    EXPECT_LE(complaints, 3U);
    EXPECT_THAT(log.lines().front(), HasSubstr("cannot take a client for now"));
    // Once the descriptors are freed, the pending client is accepted and answered: "waiting" is 7
    // bytes.
    ASSERT_TRUE(loop.runUntil([&] { return client.closedByServer(); }, 10));
    EXPECT_EQ(client.received(), "{\"length\":7}\n");
}

TEST_F(ControlServerTest, WhatRunsAfterAnAnswerRunsOnceItIsSent) {
    auto server = start();
    ASSERT_TRUE(server);
    RawClient client(path);
    // The answer to "quit" is 4 bytes long, and its afterSent callback must have run exactly once.
    client.send("quit\n");
    ASSERT_TRUE(loop.runUntil([&] { return client.closedByServer(); }));
    EXPECT_EQ(client.received(), "{\"length\":4}\n");
    EXPECT_EQ(handler.quits, 1);
}

// MARK: The client

TEST_F(ControlServerTest, TheClientTellsNoProgramFromNoAnswer) {
    // No file at the path counts as not running, and a regular file in its place does too.
    auto nothing = ControlClient::exchange(path, "query", 1);
    EXPECT_EQ(nothing.outcome, ControlClient::Outcome::notRunning);

    fs::create_directories(path.parent_path());
    std::ofstream(path) << "not a socket";
    EXPECT_EQ(ControlClient::exchange(path, "query", 1).outcome, ControlClient::Outcome::notRunning);

    // Listening but never served: the client gives up in time.
    fs::permissions(path.parent_path(), fs::perms::owner_all, fs::perm_options::replace);
    // The kernel accepts the connection but nobody reads it, so after 0.3 seconds the client
    // reports failure with "no answer" rather than not running.
    auto silent = ControlServer::listen(path, {});
    ASSERT_TRUE(silent);
    auto late = ControlClient::exchange(path, "query", 0.3);
    EXPECT_EQ(late.outcome, ControlClient::Outcome::failed);
    EXPECT_THAT(late.text, HasSubstr("no answer"));
}

} // namespace
} // namespace sashwright

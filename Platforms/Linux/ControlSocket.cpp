/*
 * Runs a per-user Unix-domain control socket. ControlSocketPath picks and checks a private folder
 * and a file name for each X display. ControlServer binds there and, on a run loop, answers one
 * line per connection, while ControlClient sends one line and reads one answer before a deadline.
 * The server keeps everything in a shared State that callbacks reach only through a weak pointer,
 * so a callback that fires after the server is gone does nothing. Each accepted connection moves
 * from readFrom to respond, writeTo and finish, with a timer that calls finish if the exchange
 * takes too long. listen must come before serve, and clients that connect in between wait in the
 * kernel queue.
 */
#include "Platforms/Linux/ControlSocket.h"
#include "Platforms/Linux/X11Reply.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <system_error>
#include <utility>

namespace sashwright {

namespace {

// Shared by the runtime-directory and temporary-directory forms of the socket folder.
constexpr const char* folderName = "sashwright";

// Turns an errno value into readable text for the failure messages.
std::string errorText(int error) {
    return std::generic_category().message(error);
}

// Builds the socket address for a path, or nothing when the path is empty or would not fit in
// sun_path with its terminating zero; on Linux sun_path is 108 bytes, so a 108-character path is
// refused because 108 >= 108.
std::optional<sockaddr_un> address(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.empty() || text.size() >= sizeof(address.sun_path)) {
        return std::nullopt;
    }
    // Copies the terminating zero too, hence size() + 1.
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

// The user id of the process at the other end of a connected Unix socket, as the kernel recorded
// it; nothing when the query fails or returns a short structure.
std::optional<uid_t> peerUser(int fd) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof(credentials)) {
        return std::nullopt;
    }
    return credentials.uid;
}

// Host names end up in a file name: anything but letters, digits, dots and dashes is replaced.
std::string fileSafe(std::string_view text) {
    std::string safe;
    for (char c : text) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '.' || c == '-';
        safe += allowed ? c : '_';
    }
    return safe;
}

using Clock = std::chrono::steady_clock;

// How long the server stops taking clients when the process is out of descriptors.
constexpr double acceptPause = 0.5;

// Milliseconds until the deadline, in the form poll takes: a past deadline gives 0, so poll
// returns at once, and the value is capped at 60 000, so one poll never waits longer than a minute
// and the cast to int cannot overflow.
int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    while (true) {
        // poll also counts errors and hang-ups as ready, and the caller learns of them from its
        // next send or recv.
        pollfd ready{fd, events, 0};
        const int result = ::poll(&ready, 1, millisecondsLeft(deadline));
        if (result > 0) {
            return true;
        }
        // A timeout or any poll error other than EINTR ends the wait as failure; EINTR polls again
        // with the remaining time recomputed.
        if (result == 0 || errno != EINTR) {
            return false;
        }
    }
}

} // namespace

// MARK: Where the socket lives

std::filesystem::path ControlSocketPath::directory(const XdgPaths::Environment& environment,
                                                   const std::filesystem::path& temporaryDirectory) {
    // Prefers the session's runtime directory; without one, it falls back to a per-uid name such
    // as /tmp/sashwright-1000, so users who share /tmp get separate folders.
    if (auto runtime = XdgPaths::runtimeDirectory(environment)) {
        return *runtime / folderName;
    }
    return temporaryDirectory / (std::string(folderName) + "-" + std::to_string(::getuid()));
}

std::optional<std::string> ControlSocketPath::fileName(const std::string& display) {
    char* host = nullptr;
    int number = 0;
    int screen = 0;
    // xcb_parse_display returns 0 for a name it cannot read. The screen number is parsed but does
    // not enter the file name, so ":1" and ":1.0" map to the same socket.
    if (display.empty() || xcb_parse_display(display.c_str(), &host, &number, &screen) == 0) {
        return std::nullopt;
    }
    // Wraps the host string that xcb_parse_display allocates for the caller.
    const X11Reply<char> owned(host);
    std::string hostName = host != nullptr ? host : "";
    // ":1" and "unix:1" are the same local display.
    if (hostName == "unix") {
        hostName.clear();
    }
    // Example: "remote-box:2" gives display-remote-box-2.socket, while ":2" gives
    // display-2.socket.
    const std::string prefix = hostName.empty() ? "display-" : "display-" + fileSafe(hostName) + "-";
    return prefix + std::to_string(number) + ".socket";
}

std::optional<std::filesystem::path> ControlSocketPath::forDisplay(const std::filesystem::path& directory,
                                                                   const std::string& display,
                                                                   std::string* whyNot) {
    // Stores the reason only when the caller asked for one, then yields no path.
    auto fail = [whyNot](std::string reason) -> std::optional<std::filesystem::path> {
        if (whyNot != nullptr) {
            *whyNot = std::move(reason);
        }
        return std::nullopt;
    };
    const auto name = fileName(display);
    if (!name) {
        return fail("\"" + display + "\" is not an X display name");
    }
    const auto path = directory / *name;
    // Checks the full length now, so a display that cannot be served is reported before anything
    // is created.
    if (!address(path)) {
        return fail("the socket path " + path.string() + " is too long");
    }
    return path;
}

std::optional<std::string>
ControlSocketPath::preparePrivateDirectory(const std::filesystem::path& directory) {
    // The umask can only remove bits from 0700, so a new directory comes out no looser. Only the
    // last component is created, and a missing parent makes mkdir fail. An existing entry (EEXIST)
    // is accepted here and judged by the checks below.
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        return "cannot create " + directory.string() + ": " + errorText(errno);
    }
    // Whatever is there now must be this user's own directory that nobody else can enter:
    // otherwise someone else could read the socket's traffic or put their own socket in its
    // place.
    struct stat status {};
    // lstat rather than stat: a symbolic link at this name is seen as a link, fails S_ISDIR and is
    // refused instead of followed.
    if (::lstat(directory.c_str(), &status) != 0) {
        return "cannot examine " + directory.string() + ": " + errorText(errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        return directory.string() + " is not a directory";
    }
    if (status.st_uid != ::getuid()) {
        return directory.string() + " belongs to another user";
    }
    // Any group or other permission bit fails this check: for mode 0750, 0750 & 077 is 050, which
    // is not zero.
    if ((status.st_mode & 077) != 0) {
        return directory.string() + " is open to other users (it must have mode 0700)";
    }
    return std::nullopt;
}

// MARK: Server

struct ControlServer::State {
    // One client's progress: the bytes read so far, the answer and how much of it has gone out,
    // the action to run afterwards, and the watches and timer that end must invalidate.
    struct Connection {
        int fd = -1;
        std::string input;
        std::string output;
        // Offset of the first unsent byte of output; writeTo resumes from here once the socket is
        // writable again.
        std::size_t sent = 0;
        // Taken from the handler's answer. finish runs it after closing the descriptor, whether or
        // not the whole answer went out; close does not run it.
        std::function<void()> afterSent;
        std::shared_ptr<FileWatch> reading;
        std::shared_ptr<FileWatch> writing;
        std::shared_ptr<Timer> deadline;
    };

    // The bound socket, owned here, or -1 once close has run.
    int listening = -1;
    Options options;
    RunLoop* runLoop = nullptr;
    FileWatcher* files = nullptr;
    ControlHandler* handler = nullptr;
    // Set by serve; acceptAll and the timers use it, and they only run after serve.
    std::optional<Logger> log;
    std::shared_ptr<FileWatch> accepting;
    // Listening again after a pause for want of descriptors.
    std::shared_ptr<Timer> resume;
    // Keyed by an id that is never reused, so a late callback for a finished connection finds
    // nothing instead of another client's entry.
    std::map<std::uint64_t, std::unique_ptr<Connection>> connections;
    std::uint64_t nextID = 1;
    // Callbacks hold the state weakly through this.
    std::weak_ptr<State> self;

    // close already ran from ControlServer's destructor; each step checks and resets its member,
    // so this second run does nothing.
    ~State() { close(); }

    void close() {
        if (accepting) {
            accepting->invalidate();
            accepting.reset();
        }
        if (resume) {
            resume->invalidate();
            resume.reset();
        }
        // The program is going: nothing more runs for the connections still open.
        for (auto& [id, connection] : connections) {
            end(*connection);
        }
        connections.clear();
        if (listening >= 0) {
            ::close(listening);
            listening = -1;
        }
    }

    // Releases a connection's run-loop hooks and its descriptor, and leaves the map entry and
    // afterSent to the caller.
    static void end(Connection& connection) {
        for (auto* watch : {&connection.reading, &connection.writing}) {
            if (*watch) {
                (*watch)->invalidate();
            }
        }
        if (connection.deadline) {
            connection.deadline->invalidate();
        }
        if (connection.fd >= 0) {
            ::close(connection.fd);
            connection.fd = -1;
        }
    }

    // Callbacks look the connection up again by id, because finish may have removed it in the
    // meantime.
    Connection* find(std::uint64_t id) {
        auto found = connections.find(id);
        return found != connections.end() ? found->second.get() : nullptr;
    }

    template <typename Action>
    auto later(std::uint64_t id, Action action) {
        // Keeps only a weak reference and the id: once State is destroyed the callback does
        // nothing, and the actions here look the id up themselves.
        return [weak = self, id, action] {
            if (auto state = weak.lock()) {
                action(*state, id);
            }
        };
    }

    void acceptAll() {
        // Drains the whole queue in one call, so clients that arrived together are all taken; it
        // stops at EAGAIN.
        while (true) {
            // Non-blocking, to match the MSG_DONTWAIT reads and writes below, and closed on exec.
            const int fd = ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) {
                    continue;
                }
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    // Out of descriptors or memory: the waiting client stays queued and would
                    // wake the loop again at once. Listen again a little later.
                    log->error("cannot take a client for now: " + errorText(errno));
                    pauseAccepting();
                }
                return;
            }
            const auto user = peerUser(fd);
            // Without an allowedUser option, only this process's own user is served.
            const uid_t allowed = options.allowedUser.value_or(::getuid());
            if (!user || *user != allowed) {
                log->error("refused a connection from another user (" +
                           (user ? "uid " + std::to_string(*user) : std::string("unknown")) + ")");
                ::close(fd);
                continue;
            }
            // Counted before the new client is added: with maxConnections 8, a ninth client at the
            // same time is closed at once.
            if (connections.size() >= options.maxConnections) {
                log->error("turned a client away: " + std::to_string(connections.size()) +
                           " are being served");
                ::close(fd);
                continue;
            }
            // Ids start at 1 and grow by one for each accepted client.
            const std::uint64_t id = nextID++;
            auto connection = std::make_unique<Connection>();
            connection->fd = fd;
            connection->reading = files->watchReadable(
                fd, later(id, [](State& state, std::uint64_t which) { state.readFrom(which); }));
            // One timer covers the whole exchange from acceptance. end invalidates it, so it fires
            // only for a connection still present after timeoutSeconds.
            connection->deadline = runLoop->scheduleAfter(
                options.timeoutSeconds, later(id, [](State& state, std::uint64_t which) {
                    state.log->error("closed a client that did not finish within its time");
                    state.finish(which);
                }));
            connections.emplace(id, std::move(connection));
        }
    }

    // serve and the resume timer both call this; serve first invalidates any earlier watch.
    void watchListening() {
        accepting = files->watchReadable(listening, [weak = self] {
            if (auto state = weak.lock()) {
                state->acceptAll();
            }
        });
    }

    // Stops watching the listening socket for acceptPause (half a second) and then watches it
    // again, unless close has set listening to -1 by then.
    void pauseAccepting() {
        accepting->invalidate();
        resume = runLoop->scheduleAfter(acceptPause, [weak = self] {
            if (auto state = weak.lock(); state && state->listening >= 0) {
                state->watchListening();
            }
        });
    }

    void readFrom(std::uint64_t id) {
        Connection* connection = find(id);
        if (connection == nullptr) {
            return;
        }
        // Reads until the socket has nothing more for now, a line break arrives, the bound is
        // passed, or the peer closes.
        char buffer[4096];
        while (true) {
            const ssize_t got = ::recv(connection->fd, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (got > 0) {
                // One byte beyond the bound is enough to tell that the request is too long.
                const std::size_t room = options.maxRequestBytes + 1 - connection->input.size();
                // room never underflows because input holds at most maxRequestBytes + 1 bytes.
                // With the bound at 4096 and 4000 bytes held, room is 97, which brings input to
                // 4097 at most, and that size sends the request to respond as it is.
                connection->input.append(buffer, std::min(static_cast<std::size_t>(got), room));
                // The first line break or the overflow ends reading; respond stops the read watch,
                // so nothing more is read from this client.
                if (connection->input.find('\n') != std::string::npos ||
                    connection->input.size() > options.maxRequestBytes) {
                    respond(id);
                    return;
                }
                continue;
            }
            if (got == 0) {
                // The client said all it had to say without a line break.
                if (connection->input.empty()) {
                    finish(id);
                } else {
                    respond(id);
                }
                return;
            }
            if (errno == EINTR) {
                continue;
            }
            // Any other error drops the client without an answer. EAGAIN leaves the read watch in
            // place to wait for more bytes.
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                finish(id);
            }
            return;
        }
    }

    void respond(std::uint64_t id) {
        Connection* connection = find(id);
        // Reading stops before the handler runs, so one connection yields at most one request.
        connection->reading->invalidate();
        std::string request = std::move(connection->input);
        // One line is one request; anything after the line break makes it no request at all.
        if (const auto end = request.find('\n'); end != std::string::npos && end + 1 == request.size()) {
            // Example: "ping\n" reaches the handler as "ping", while "ping\nx" and an overlong
            // request reach it as they are.
            request.pop_back();
        }
        auto answer = handler->answer(request);
        // The connection is looked up again after the handler returns, and the answer is dropped
        // if the connection is gone by then.
        connection = find(id);
        if (connection == nullptr) {
            return;
        }
        // Every answer ends in one line break, which the client strips.
        connection->output = std::move(answer.text) + "\n";
        connection->afterSent = std::move(answer.afterSent);
        writeTo(id);
    }

    void writeTo(std::uint64_t id) {
        Connection* connection = find(id);
        if (connection == nullptr) {
            return;
        }
        while (connection->sent < connection->output.size()) {
            const ssize_t written =
                ::send(connection->fd, connection->output.data() + connection->sent,
                       connection->output.size() - connection->sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (written > 0) {
                connection->sent += static_cast<std::size_t>(written);
                continue;
            }
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // The client reads slowly (or not at all): go on when it has made room.
                if (!connection->writing) {
                    connection->writing = files->watchWritable(
                        connection->fd,
                        later(id, [](State& state, std::uint64_t which) { state.writeTo(which); }));
                }
                return;
            }
            // A zero-byte send or any other error gives up on sending; finish still runs
            // afterSent.
            break;
        }
        finish(id);
    }

    // Removes the map entry first and keeps the Connection alive locally, so afterSent runs with
    // the descriptor closed and the id already gone from connections.
    void finish(std::uint64_t id) {
        auto found = connections.find(id);
        if (found == connections.end()) {
            return;
        }
        auto connection = std::move(found->second);
        connections.erase(found);
        end(*connection);
        if (connection->afterSent) {
            connection->afterSent();
        }
    }
};

ControlServer::ControlServer(std::filesystem::path path, int fd, Options options, dev_t device, ino_t inode)
    : path_(std::move(path)), device_(device), inode_(inode), state_(std::make_shared<State>()) {
    state_->listening = fd;
    state_->options = std::move(options);
    // Every callback captures self, so it must be set before serve. device and inode identify the
    // bound socket file for the destructor.
    state_->self = state_;
}

std::unique_ptr<ControlServer> ControlServer::listen(const std::filesystem::path& path, Options options,
                                                     std::string* whyNot) {
    auto fail = [whyNot](std::string reason) -> std::unique_ptr<ControlServer> {
        if (whyNot != nullptr) {
            *whyNot = std::move(reason);
        }
        return nullptr;
    };
    // The length is checked before anything is created or removed.
    const auto socketAddress = address(path);
    if (!socketAddress) {
        return fail("the socket path " + path.string() + " is too long");
    }
    // The parent folder must pass the private-directory checks before the unlink below removes
    // anything in it.
    if (auto problem = ControlSocketPath::preparePrivateDirectory(path.parent_path())) {
        return fail(*problem);
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return fail("cannot make a socket: " + errorText(errno));
    }
    // A socket file outlives a program that crashed; the directory is this user's own.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        const int error = errno;
        ::close(fd);
        return fail("cannot replace " + path.string() + ": " + errorText(error));
    }
    // The file is made private from the start, not only once chmod comes.
    const mode_t previous = ::umask(0177);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&*socketAddress), sizeof(sockaddr_un));
    // Saved at once, so the error reported is bind's and not one from the umask call that follows.
    const int bindError = errno;
    ::umask(previous);
    if (bound != 0) {
        ::close(fd);
        return fail("cannot bind " + path.string() + ": " + errorText(bindError));
    }
    struct stat status {};
    // lstat records the device and inode of the socket file just bound, for the destructor. A
    // failure in any of the three steps closes the descriptor and removes that file.
    if (::chmod(path.c_str(), 0600) != 0 || ::lstat(path.c_str(), &status) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return fail("cannot listen on " + path.string() + ": " + errorText(error));
    }
    // Uses new rather than make_unique because the constructor is private.
    return std::unique_ptr<ControlServer>(
        new ControlServer(path, fd, std::move(options), status.st_dev, status.st_ino));
}

ControlServer::~ControlServer() {
    state_->close();
    // Another copy may have taken the name over meanwhile; its socket stays.
    struct stat status {};
    if (::lstat(path_.c_str(), &status) == 0 && status.st_dev == device_ && status.st_ino == inode_) {
        ::unlink(path_.c_str());
    }
}

void ControlServer::serve(RunLoop& runLoop, FileWatcher& files, ControlHandler& handler, LogSink& log) {
    auto& state = *state_;
    state.runLoop = &runLoop;
    state.files = &files;
    state.handler = &handler;
    // The log exists only from here on; nothing that writes to it runs before serve.
    state.log.emplace(log, "com.brindlecove.strakel", "control");
    // A second serve call replaces the earlier listening watch instead of adding one beside it.
    if (state.accepting) {
        state.accepting->invalidate();
    }
    state.watchListening();
}

std::size_t ControlServer::connectionCount() const {
    return state_->connections.size();
}

// MARK: Client

ControlClient::Result ControlClient::exchange(const std::filesystem::path& path, const std::string& request,
                                              double timeoutSeconds) {
    // One steady-clock deadline covers sending the request and reading the answer together; a
    // timeout of 2.5 becomes 2 500 ms, unaffected by changes to the wall clock.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(timeoutSeconds));
    auto failed = [](std::string text) { return Result{Outcome::failed, std::move(text)}; };
    const auto socketAddress = address(path);
    if (!socketAddress) {
        return failed("the socket path " + path.string() + " is too long");
    }
    // Non-blocking: when the server's queue is full, connect fails at once with EAGAIN instead of
    // waiting.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return failed("cannot make a socket: " + errorText(errno));
    }
    // Closes the descriptor on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*socketAddress), sizeof(sockaddr_un)) != 0) {
        const int error = errno;
        // No socket file, nobody listening on it, or a missing folder all mean that no server is
        // running for this display.
        if (error == ENOENT || error == ECONNREFUSED || error == ENOTDIR) {
            return Result{Outcome::notRunning, errorText(error)};
        }
        if (error == EAGAIN) {
            return failed("the running program is too busy to take the request");
        }
        return failed("cannot connect to " + path.string() + ": " + errorText(error));
    }
    // Only the user's own program may hear the request and be believed.
    if (peerUser(fd) != ::getuid()) {
        return failed(path.string() + " is served by another user");
    }

    const std::string line = request + "\n";
    std::size_t sent = 0;
    while (sent < line.size()) {
        // The socket is non-blocking, so a full buffer returns EAGAIN and the wait is then bounded
        // by the deadline.
        const ssize_t written = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (written > 0) {
            sent += static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLOUT, deadline)) {
                return failed("the running program did not take the request in time");
            }
        } else {
            return failed("the running program closed the connection: " + errorText(errno));
        }
    }
    ::shutdown(fd, SHUT_WR);

    // The write side is half-closed before this point, so the server also sees end of stream for
    // its read. The answer is read until the server closes its end, not up to a line break.
    std::string answer;
    char buffer[65536];
    while (true) {
        const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
        if (got > 0) {
            answer.append(buffer, static_cast<std::size_t>(got));
            // Checked after each append, so up to one buffer (64 KiB) beyond maxAnswerBytes can be
            // held before giving up.
            if (answer.size() > maxAnswerBytes) {
                return failed("the running program's answer is too long");
            }
            continue;
        }
        if (got == 0) {
            break;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return failed("the connection broke: " + errorText(errno));
        }
        if (!waitFor(fd, POLLIN, deadline)) {
            // The cast truncates: a 2.5-second timeout is reported as 2 seconds.
            return failed("no answer from the running program within " +
                          std::to_string(static_cast<int>(timeoutSeconds)) + " seconds");
        }
    }
    // A served request always gets at least a line break, so an empty answer counts as failure.
    if (answer.empty()) {
        return failed("the running program closed the connection without an answer");
    }
    // Strips one trailing line break only: "ok\n" becomes "ok".
    if (answer.back() == '\n') {
        answer.pop_back();
    }
    return Result{Outcome::answered, std::move(answer)};
}

} // namespace sashwright

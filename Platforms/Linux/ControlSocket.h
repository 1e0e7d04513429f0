#pragma once

#include "Platform/ControlHandler.h"
#include "Platform/FileWatch.h"
#include "Platform/Log.h"
#include "Platform/RunLoop.h"
#include "Platforms/Linux/XdgPaths.h"

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace sashwright {

// Where the control socket of this user and X display lives: `display-<n>.socket` (or
// `display-<host>-<n>.socket`) in `$XDG_RUNTIME_DIR/sashwright`, or, where the session has no
// runtime directory, in `/tmp/sashwright-<uid>`. The folder must be this user's own real
// directory that nobody else may enter (0700); the program makes it so when it creates it and
// refuses to use one that is not.
struct ControlSocketPath {
    // The folder for this user's sockets.
    static std::filesystem::path directory(const XdgPaths::Environment& environment,
                                           const std::filesystem::path& temporaryDirectory = "/tmp");

    // The file name for an X display name ("display-1.socket" for ":1", ":1.0" or "unix:1");
    // none when the name cannot be read.
    static std::optional<std::string> fileName(const std::string& display);

    // The socket for `display` in `directory`; none when the display name cannot be read or
    // the path would be too long for a socket address, with the reason in `whyNot`.
    static std::optional<std::filesystem::path> forDisplay(const std::filesystem::path& directory,
                                                           const std::string& display,
                                                           std::string* whyNot = nullptr);

    // Creates the folder (0700) when it is missing; answers why it cannot be used, if it
    // cannot: not a directory, a symbolic link, another user's, or open to others.
    static std::optional<std::string> preparePrivateDirectory(const std::filesystem::path& directory);
};

// The listening end: requests of this user's processes, served on the main loop.
//
// Each connection carries one request (one line, at most `maxRequestBytes`) and one answer,
// and is served on its own: it is read and written only when the socket is ready, so a client
// that stalls, sends slowly or never reads its answer holds up nothing but itself, and is
// closed once its time is up. Connections from other users are closed unread (the kernel's
// peer credentials say who connected).
class ControlServer {
public:
    struct Options {
        std::size_t maxRequestBytes = 4096;
        // From acceptance to the last byte of the answer.
        double timeoutSeconds = 5.0;
        // Further clients are turned away while this many are served.
        std::size_t maxConnections = 8;
        // The only user whose processes are served; this process's user when absent.
        std::optional<uid_t> allowedUser;
    };

    // Binds the socket at `path` (mode 0600, in a private folder it prepares) and listens,
    // so clients are queued from now on; serving starts with `serve`. A file left at `path`
    // by an earlier run is replaced: only the holder of the display's instance claim binds.
    // Nothing on failure, with the reason in `whyNot`.
    static std::unique_ptr<ControlServer> listen(const std::filesystem::path& path, Options options,
                                                 std::string* whyNot = nullptr);

    // Stops serving, closes every connection, and removes the socket file if it is still
    // this server's.
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Serves on the run loop. The handler, the log and the run loop must outlive the server.
    void serve(RunLoop& runLoop, FileWatcher& files, ControlHandler& handler, LogSink& log);

    const std::filesystem::path& path() const { return path_; }
    // Clients being served now.
    std::size_t connectionCount() const;

private:
    struct State;

    ControlServer(std::filesystem::path path, int fd, Options options, dev_t device, ino_t inode);

    std::filesystem::path path_;
    dev_t device_;
    ino_t inode_;
    std::shared_ptr<State> state_;
};

// The other end, for `sashwright msg` and a second start: one request, one answer.
struct ControlClient {
    enum class Outcome { answered, notRunning, failed };
    struct Result {
        Outcome outcome = Outcome::failed;
        // The answer line (without its line break), or what went wrong.
        std::string text;
    };

    // The longest answer read.
    static constexpr std::size_t maxAnswerBytes = 16 * 1024 * 1024;

    // Sends `request` and waits, at most `timeoutSeconds` in all, for the answer. Only a
    // server run by this user is believed.
    static Result exchange(const std::filesystem::path& path, const std::string& request,
                           double timeoutSeconds);
};

} // namespace sashwright

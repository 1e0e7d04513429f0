#pragma once

// A child process for tests: started with its own argument list and environment, its standard
// input and output as pipes (optional), its standard error in a log file. Stopped by its pid
// when the object goes away. Header-only so every test folder can use it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace sashwright::testing {

struct ChildOptions {
    std::vector<std::string> arguments;   // arguments[0] is the program, looked up in PATH
    std::vector<std::string> environment; // "NAME=value" entries added to (or replacing) the parent's
    std::filesystem::path log;            // standard error (and output when not piped); empty: /dev/null
    bool pipeInput = false;
    bool pipeOutput = false;
    int passFd = -1; // a descriptor the child inherits as descriptor 3 (e.g. for -displayfd)
};

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }
    ChildProcess& operator=(ChildProcess&& other) noexcept {
        if (this != &other) {
            stop();
            pid_ = std::exchange(other.pid_, -1);
            input_ = std::exchange(other.input_, -1);
            output_ = std::exchange(other.output_, -1);
            buffer_ = std::move(other.buffer_);
            status_ = other.status_;
        }
        return *this;
    }
    ~ChildProcess() { stop(); }

    // nullopt when the program cannot be started.
    static std::optional<ChildProcess> start(const ChildOptions& options) {
        if (options.arguments.empty()) {
            return std::nullopt;
        }
        // A child that dies must not take the test down with it on the next write.
        ::signal(SIGPIPE, SIG_IGN);
        int inPipe[2] = {-1, -1};
        int outPipe[2] = {-1, -1};
        int execPipe[2] = {-1, -1}; // closed by exec: reports a failed exec to the parent
        if ((options.pipeInput && ::pipe2(inPipe, O_CLOEXEC) != 0) ||
            (options.pipeOutput && ::pipe2(outPipe, O_CLOEXEC) != 0) || ::pipe2(execPipe, O_CLOEXEC) != 0) {
            closeAll({inPipe[0], inPipe[1], outPipe[0], outPipe[1], execPipe[0], execPipe[1]});
            return std::nullopt;
        }

        // Everything the child needs is prepared before fork: after it only exec-safe calls run.
        std::vector<std::string> environment = mergedEnvironment(options.environment);
        std::vector<char*> argv = pointers(options.arguments);
        std::vector<char*> envp = pointers(environment);
        const std::string logPath = options.log.empty() ? std::string("/dev/null") : options.log.string();

        const pid_t pid = ::fork();
        if (pid < 0) {
            closeAll({inPipe[0], inPipe[1], outPipe[0], outPipe[1], execPipe[0], execPipe[1]});
            return std::nullopt;
        }
        if (pid == 0) {
            ::setpgid(0, 0);
            const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            const int devNull = ::open("/dev/null", O_RDONLY);
            ::dup2(options.pipeInput ? inPipe[0] : devNull, 0);
            ::dup2(options.pipeOutput ? outPipe[1] : log, 1);
            ::dup2(log, 2);
            if (options.passFd >= 0) {
                if (options.passFd == 3) {
                    ::fcntl(3, F_SETFD, 0);
                } else {
                    ::dup2(options.passFd, 3);
                }
            }
            ::execvpe(argv[0], argv.data(), envp.data());
            const int error = errno;
            [[maybe_unused]] auto written = ::write(execPipe[1], &error, sizeof(error));
            ::_exit(127);
        }

        closeAll({inPipe[0], outPipe[1], execPipe[1]});
        int execError = 0;
        ssize_t got;
        do {
            got = ::read(execPipe[0], &execError, sizeof(execError));
        } while (got < 0 && errno == EINTR);
        ::close(execPipe[0]);
        ChildProcess child;
        child.pid_ = pid;
        child.input_ = inPipe[1];
        child.output_ = outPipe[0];
        if (got > 0) {
            child.wait(5);
            return std::nullopt;
        }
        return child;
    }

    pid_t pid() const { return pid_; }

    bool writeLine(const std::string& line) {
        if (input_ < 0) {
            return false;
        }
        std::string data = line + "\n";
        const char* at = data.data();
        std::size_t left = data.size();
        while (left > 0) {
            const ssize_t written = ::write(input_, at, left);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return false;
            }
            at += written;
            left -= static_cast<std::size_t>(written);
        }
        return true;
    }

    void closeInput() {
        if (input_ >= 0) {
            ::close(input_);
            input_ = -1;
        }
    }

    // The next line of the child's standard output, without its line break; nullopt at the end
    // of output or when none arrives within the time-out.
    std::optional<std::string> readLine(double timeoutSeconds) {
        const auto deadline = std::chrono::steady_clock::now() + toDuration(timeoutSeconds);
        while (true) {
            if (auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            if (output_ < 0) {
                return std::nullopt;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return std::nullopt;
            }
            pollfd watch{output_, POLLIN, 0};
            const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready <= 0) {
                return std::nullopt;
            }
            char chunk[4096];
            const ssize_t got = ::read(output_, chunk, sizeof(chunk));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                ::close(output_);
                output_ = -1;
                continue;
            }
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }

    bool running() {
        if (pid_ < 0) {
            return false;
        }
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            status_ = status;
            pid_ = -1;
            return false;
        }
        return done == 0;
    }

    // Waits for the child to end by itself; its exit status, or nullopt after the time-out
    // (the child keeps running) or when it was killed by a signal.
    std::optional<int> wait(double timeoutSeconds) {
        const auto deadline = std::chrono::steady_clock::now() + toDuration(timeoutSeconds);
        while (running()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (status_ && WIFEXITED(*status_)) {
            return WEXITSTATUS(*status_);
        }
        return std::nullopt;
    }

    // SIGTERM, then SIGKILL if it has not ended within `graceSeconds`; to the child and to
    // whatever it started in its process group (a wrapper's own children end with it).
    void stop(double graceSeconds = 2) {
        closeInput();
        if (running()) {
            ::kill(-pid_, SIGTERM);
            if (!wait(graceSeconds) && running()) {
                ::kill(-pid_, SIGKILL);
                int status = 0;
                ::waitpid(pid_, &status, 0);
                status_ = status;
                pid_ = -1;
            }
        }
        if (output_ >= 0) {
            ::close(output_);
            output_ = -1;
        }
    }

private:
    static std::chrono::steady_clock::duration toDuration(double seconds) {
        return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(seconds));
    }

    static void closeAll(std::initializer_list<int> fds) {
        for (int fd : fds) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    static std::vector<char*> pointers(std::vector<std::string>& texts) {
        std::vector<char*> result;
        for (std::string& text : texts) {
            result.push_back(text.data());
        }
        result.push_back(nullptr);
        return result;
    }
    static std::vector<char*> pointers(const std::vector<std::string>& texts) {
        std::vector<char*> result;
        for (const std::string& text : texts) {
            result.push_back(const_cast<char*>(text.c_str()));
        }
        result.push_back(nullptr);
        return result;
    }

    static std::vector<std::string> mergedEnvironment(const std::vector<std::string>& overrides) {
        std::vector<std::string> result;
        auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
            std::string text(*entry);
            bool replaced = false;
            for (const std::string& override : overrides) {
                replaced = replaced || nameOf(override) == nameOf(text);
            }
            if (!replaced) {
                result.push_back(std::move(text));
            }
        }
        result.insert(result.end(), overrides.begin(), overrides.end());
        return result;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffer_;
    std::optional<int> status_;
};

} // namespace sashwright::testing

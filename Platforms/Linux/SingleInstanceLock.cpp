#include "Platforms/Linux/SingleInstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sashwright {

namespace {

constexpr const char* lockName = "strakel.lock";

} // namespace

SingleInstanceLock::SingleInstanceLock(XdgPaths::Environment environment,
                                       std::filesystem::path temporaryDirectory)
    : environment_(std::move(environment)), temporaryDirectory_(std::move(temporaryDirectory)) {
    if (!environment_) {
        environment_ = XdgPaths::processEnvironment();
    }
}

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::optional<std::filesystem::path> SingleInstanceLock::privateTemporaryDirectory() const {
    const std::filesystem::path directory = temporaryDirectory_ / ("strakel-" + std::to_string(::getuid()));
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::nullopt;
    }
    // A shared directory: use it only when it is this user's own, private, real directory, so
    // nobody else can hold or replace the lock file.
    struct stat status {};
    if (::lstat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid() ||
        (status.st_mode & 077) != 0) {
        return std::nullopt;
    }
    return directory;
}

std::optional<std::filesystem::path> SingleInstanceLock::path() const {
    if (auto runtime = XdgPaths::runtimeDirectory(environment_)) {
        return *runtime / lockName;
    }
    if (auto directory = privateTemporaryDirectory()) {
        return *directory / lockName;
    }
    return std::nullopt;
}

bool SingleInstanceLock::claim() {
    if (fd_ >= 0) {
        return true;
    }
    const auto file = path();
    if (!file) {
        return true;
    }
    // Not inherited by children: a child outliving this process must not keep the claim.
    const int fd = ::open(file->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        fd_ = fd;
        return true;
    }
    const bool heldElsewhere = errno == EWOULDBLOCK;
    ::close(fd);
    return !heldElsewhere;
}

} // namespace sashwright

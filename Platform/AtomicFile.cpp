#include "Platform/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace sashwright {

namespace {

std::string failure(const std::string& what, const std::filesystem::path& path, int error) {
    return what + " " + path.string() + ": " + std::strerror(error);
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Makes the rename itself durable. Best effort: some file systems refuse to sync a
// directory, and the data is already safe in either name.
void syncDirectory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::optional<std::string> AtomicFile::write(const std::filesystem::path& target, std::string_view bytes,
                                            const BeforeRename& beforeRename) {
    const auto directory = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const std::string pattern = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> temporaryName(pattern.begin(), pattern.end());
    temporaryName.push_back('\0');

    const int fd = ::mkostemp(temporaryName.data(), O_CLOEXEC);
    if (fd < 0) {
        return failure("could not create a temporary file in", directory, errno);
    }
    const std::filesystem::path temporary(temporaryName.data());
    auto abandon = [&](std::string error) {
        ::unlink(temporary.c_str());
        return std::optional<std::string>(std::move(error));
    };

    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return abandon(failure("could not write", temporary, error));
    }
    if (::close(fd) != 0) {
        return abandon(failure("could not write", temporary, errno));
    }
    if (beforeRename) {
        if (auto error = beforeRename(temporary)) {
            return abandon(std::move(*error));
        }
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        return abandon(failure("could not replace", target, errno));
    }
    syncDirectory(directory);
    return std::nullopt;
}

} // namespace sashwright

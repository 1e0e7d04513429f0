/*
 * Replaces a file all at once: write creates a temporary file beside the target, writes and fsyncs
 * the bytes, closes it, lets the optional hook veto, renames it over the target and syncs the
 * directory. Any failure before the rename unlinks the temporary, so the target keeps its old
 * bytes. removeLeftovers looks in the same directory for files that follow the temporary-name
 * pattern and deletes those that are old enough and owned by this user.
 */
#include "Platform/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace sashwright {

namespace {

// Produces messages such as "could not write dir/.a.Ab12Cd: No space left on device".
std::string failure(const std::string& what, const std::filesystem::path& path, int error) {
    return what + " " + path.string() + ": " + std::strerror(error);
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // write may accept fewer bytes than asked; the loop drops what was written and retries the
        // rest (100 of 300 bytes leaves 200). An interrupted call is retried.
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

// The name pattern of write's temporary files: "." + name + "." + six characters of mkstemp.
bool isTemporaryOf(const std::string& candidate, const std::string& name) {
    const std::string prefix = "." + name + ".";
    // For the name "config.json" the prefix ".config.json." has 13 characters, so only
    // 19-character names can match.
    if (candidate.size() != prefix.size() + 6 || !candidate.starts_with(prefix)) {
        return false;
    }
    for (std::size_t index = prefix.size(); index < candidate.size(); ++index) {
        const char c = candidate[index];
        // mkstemp fills the suffix with letters and digits only, so any other character marks an
        // unrelated file.
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<std::filesystem::path> AtomicFile::removeLeftovers(const std::filesystem::path& target,
                                                               std::chrono::seconds minimumAge) {
    std::vector<std::filesystem::path> removed;
    const auto directory = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const std::string name = target.filename().string();
    std::error_code error;
    // The error_code overload makes an unreadable directory yield an empty list instead of
    // throwing.
    std::filesystem::directory_iterator entries(directory, error);
    if (error) {
        return removed;
    }
    const auto now = std::chrono::system_clock::now();
    for (const auto& entry : entries) {
        const auto& path = entry.path();
        if (!isTemporaryOf(path.filename().string(), name)) {
            continue;
        }
        struct stat status {};
        // lstat does not follow links, so a symlink named like a temporary is not regular and is
        // kept.
        if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
            continue;
        }
        const auto changed = std::chrono::system_clock::time_point(
            std::chrono::seconds(status.st_mtim.tv_sec) +
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
        // A modification time in the future gives a negative age and the file is kept.
        if (now - changed < minimumAge) {
            continue;
        }
        // A file that cannot be unlinked is left out of the returned list.
        if (::unlink(path.c_str()) == 0) {
            removed.push_back(path);
        }
    }
    return removed;
}

std::optional<std::string> AtomicFile::write(const std::filesystem::path& target, std::string_view bytes,
                                            const BeforeRename& beforeRename) {
    const auto directory = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    // The temporary sits in the target's directory, so the rename stays within one file system.
    const std::string pattern = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkostemp overwrites the X's in place, which needs a writable, NUL-terminated buffer.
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
        // errno is saved first because close may overwrite it.
        const int error = errno;
        ::close(fd);
        return abandon(failure("could not write", temporary, error));
    }
    // close can report a write error that was deferred until then, so its failure also abandons
    // the write.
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
    // From here the write counts as done even if the directory sync fails.
    syncDirectory(directory);
    return std::nullopt;
}

} // namespace sashwright

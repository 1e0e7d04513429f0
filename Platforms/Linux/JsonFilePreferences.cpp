/*
 * Keeps preferences in a JSON file and rereads it whenever the file's identity (device, inode,
 * size, modification and change times) differs from the last load, so edits by other processes
 * show on the next call. Each public call takes the lock and calls refresh. It then works from
 * unwritten_ when an earlier write failed, and from snapshot_ otherwise. A write serializes the
 * whole dictionary and either replaces the file or, when the path is a symbolic link, rewrites the
 * target in place; a file that could not be parsed is first kept aside under a timestamped name.
 * After each write the file is loaded again.
 */
#include "Platforms/Linux/JsonFilePreferences.h"

#include "Platform/AtomicFile.h"
#include "Platforms/Linux/PropertyListJson.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace sashwright {

namespace {

bool sameTime(const std::timespec& a, const std::timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Renames `from` to `to` unless `to` exists. 0 or the error number.
int renameNew(const std::filesystem::path& from, const std::string& to) {
    // RENAME_NOREPLACE checks and renames in one step; EINVAL or ENOSYS means the file system or
    // kernel lacks it.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A file system without that kind of rename: check the name is free, then rename.
    struct stat status {};
    if (::lstat(to.c_str(), &status) == 0) {
        return EEXIST;
    }
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Copies the bytes of `from` into a new file `to` (never an existing one). 0 or the error
// number; a partial copy is removed.
int copyNew(const std::filesystem::path& from, const std::string& to) {
    // O_NONBLOCK keeps open from waiting on a FIFO, and O_NOCTTY keeps a terminal from becoming
    // the controlling one.
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (source < 0) {
        return errno;
    }
    // O_EXCL fails with EEXIST when the name is taken, which keepAside uses to try the next name.
    const int copy = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (copy < 0) {
        const int error = errno;
        ::close(source);
        return error;
    }
    int error = 0;
    char buffer[16384];
    while (error == 0) {
        const ssize_t count = ::read(source, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            error = count < 0 ? errno : 0;
            break;
        }
        // Writes the whole chunk, retrying after EINTR.
        for (ssize_t done = 0; done < count && error == 0;) {
            const ssize_t written = ::write(copy, buffer + done, static_cast<std::size_t>(count - done));
            if (written < 0 && errno != EINTR) {
                error = errno;
            } else if (written > 0) {
                done += written;
            }
        }
    }
    // Synced before closing, so the kept copy is on disk before the caller goes on.
    if (error == 0 && ::fsync(copy) != 0) {
        error = errno;
    }
    ::close(source);
    ::close(copy);
    if (error != 0) {
        ::unlink(to.c_str());
    }
    return error;
}

std::string utcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    // The text is 16 characters: date digits, a T, time digits and a trailing Z, which fits the
    // 32-byte buffer.
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

} // namespace

bool JsonFilePreferences::FileIdentity::operator==(const FileIdentity& other) const {
    // All five fields must match, so a same-size rewrite within one second still differs in
    // nanoseconds or in the change time.
    return device == other.device && inode == other.inode && size == other.size &&
           sameTime(modified, other.modified) && sameTime(changed, other.changed);
}

JsonFilePreferences::JsonFilePreferences(std::filesystem::path file, LogSink* log) : file_(std::move(file)) {
    // Without a log sink, logError does nothing.
    if (log != nullptr) {
        log_.emplace(*log, "com.brindlecove.strakel", "preferences");
    }
}

std::optional<std::filesystem::path>
JsonFilePreferences::standardPath(const XdgPaths::Environment& environment) {
    auto config = XdgPaths::configHome(environment);
    if (!config) {
        return std::nullopt;
    }
    return *config / "Strakel" / "preferences.json";
}

std::optional<PropertyValue> JsonFilePreferences::object(const std::string& key) const {
    std::lock_guard guard(lock_);
    refresh();
    // A value that could not be written stays visible to readers until the file changes on disk.
    const auto& values = unwritten_ ? unwritten_->values : snapshot_.values;
    auto found = values.find(key);
    if (found == values.end()) {
        return std::nullopt;
    }
    return found->second;
}

PropertyDictionary JsonFilePreferences::values() const {
    std::lock_guard guard(lock_);
    refresh();
    return unwritten_ ? unwritten_->values : snapshot_.values;
}

void JsonFilePreferences::set(const std::string& key, PropertyValue value) {
    std::lock_guard guard(lock_);
    refresh();
    PropertyDictionary values = unwritten_ ? unwritten_->values : snapshot_.values;
    auto found = values.find(key);
    // Setting a key to the value it already has writes nothing.
    if (found != values.end() && found->second == value) {
        return;
    }
    values.insert_or_assign(key, std::move(value));
    write(values);
}

void JsonFilePreferences::remove(const std::string& key) {
    std::lock_guard guard(lock_);
    refresh();
    PropertyDictionary values = unwritten_ ? unwritten_->values : snapshot_.values;
    // Removing a key that is not there writes nothing.
    if (values.erase(key) == 0) {
        return;
    }
    write(values);
}

void JsonFilePreferences::refresh() const {
    struct stat status {};
    // stat follows a link, so the identity is the target's, and an edit to the linked file is
    // noticed too.
    if (::stat(file_.c_str(), &status) == 0) {
        const FileIdentity identity{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
        if (snapshot_.identity && *snapshot_.identity == identity) {
            return;
        }
    } else if (!snapshot_.identity && snapshot_.statError == errno) {
        return; // still absent, or still out of reach for the same reason
    }
    // The current values are passed as the fallback, so an unreadable file leaves the settings in
    // use unchanged.
    snapshot_ = load(snapshot_.values);
    // The file changed on disk: what it says now wins over a value that could not be written.
    unwritten_.reset();
    if (snapshot_.state == FileState::invalid) {
        logError("could not read the preferences file " + file_.string() + snapshot_.problem +
                 "; the settings in use stay as they were");
    }
}

JsonFilePreferences::Snapshot JsonFilePreferences::load(const PropertyDictionary& lastGood) const {
    Snapshot result;
    // Each failure keeps lastGood as the values but records why; the invalid state makes the next
    // write keep the file aside first.
    auto invalid = [&](std::string problem) {
        result.state = FileState::invalid;
        result.values = lastGood;
        result.problem = std::move(problem);
        return result;
    };

    struct stat status {};
    if (::stat(file_.c_str(), &status) != 0) {
        result.statError = errno;
        struct stat link {};
        // ENOENT with no entry even for lstat means the file is simply missing; ENOENT with an
        // entry there means a dangling link, which counts as invalid.
        if (result.statError == ENOENT && ::lstat(file_.c_str(), &link) != 0) {
            result.state = FileState::absent;
            return result;
        }
        return invalid(result.statError == ENOENT ? std::string(": it links to a file that does not exist")
                                                  : ": " + std::string(std::strerror(result.statError)));
    }
    // The identity is recorded even for an invalid file, so refresh does not load it again until
    // it changes.
    result.identity = FileIdentity{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
    // Anything but a regular file is not opened at all: opening a device can have effects.
    if (!S_ISREG(status.st_mode)) {
        return invalid(": it is not a regular file");
    }
    if (static_cast<std::size_t>(status.st_size) > maxFileSize) {
        return invalid(": it is larger than " + std::to_string(maxFileSize) + " bytes");
    }
    const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return invalid(": " + std::string(std::strerror(errno)));
    }
    // Replaced since the look above: what was opened counts.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return invalid(": it is not a regular file");
    }
    // Taken from the descriptor, so the identity belongs to the file actually opened and read.
    result.identity = FileIdentity{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
    std::string text;
    char buffer[16384];
    while (true) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            const int error = errno;
            ::close(fd);
            return invalid(": " + std::string(std::strerror(error)));
        }
        if (count == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
        // Checked while reading as well, because the file can grow after fstat.
        if (text.size() > maxFileSize) {
            ::close(fd);
            return invalid(": it is larger than " + std::to_string(maxFileSize) + " bytes");
        }
    }
    ::close(fd);

    PropertyListJson::Failure failure;
    auto values = PropertyListJson::parseDomain(text, &failure);
    if (!values) {
        return invalid(" at line " + std::to_string(failure.line) + ", column " + std::to_string(failure.column) +
                       ": " + failure.reason);
    }
    result.state = FileState::valid;
    result.values = std::move(*values);
    return result;
}

bool JsonFilePreferences::keepAside() {
    const std::string base = file_.string() + ".invalid-" + utcStamp();
    struct stat status {};
    // Through a link the target is copied rather than renamed, so the link and the file it points
    // to stay where they are.
    const bool throughLink = ::lstat(file_.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
    // Names tried are base, base-1 and so on up to base-99; only a name that is already taken
    // moves on to the next.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string aside = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        // Neither way replaces an existing name, so an older kept copy cannot be lost.
        const int result = throughLink ? copyNew(file_, aside) : renameNew(file_, aside);
        if (result == 0) {
            logError("the preferences file " + file_.string() + " could not be read; kept " +
                     (throughLink ? "a copy of it" : "it") + " as " + aside);
            return true;
        }
        if (result != EEXIST) {
            logError("could not keep the unreadable preferences file " + file_.string() +
                     " aside: " + std::strerror(result));
            return false;
        }
    }
    logError("could not keep the unreadable preferences file " + file_.string() + " aside");
    return false;
}

void JsonFilePreferences::write(const PropertyDictionary& values) {
    // Lays the wanted values over the freshly loaded snapshot in unwritten_, so reads return them
    // until the file changes.
    auto keepInMemory = [&] {
        Snapshot kept = snapshot_;
        kept.values = values;
        unwritten_ = std::move(kept);
    };

    struct stat status {};
    const bool throughLink = ::lstat(file_.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
    const std::string bytes = PropertyListJson::serialize(values);
    std::optional<std::string> failure = throughLink ? writeThroughLink(bytes) : replaceOwnFile(bytes);
    if (failure) {
        logError(*failure);
        // A kept-aside file is gone from the path: read what is there now.
        const PropertyDictionary lastGood = snapshot_.values;
        snapshot_ = load(lastGood);
        keepInMemory();
        return;
    }
    // Read back rather than assumed: should someone have replaced the file in between, theirs
    // wins, as it would a moment later anyway.
    snapshot_ = load(values);
    unwritten_.reset();
}

std::optional<std::string> JsonFilePreferences::replaceOwnFile(const std::string& bytes) {
    struct stat status {};
    // Only a missing file or a regular file owned by the effective user is replaced; anything else
    // at the path is refused.
    if (::lstat(file_.c_str(), &status) == 0 && (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid())) {
        return "did not write the preferences: " + file_.string() +
               " is not a regular file owned by this user, so it is left alone";
    }
    // An unreadable file is moved aside first, so its contents are not lost when the new file
    // takes its name.
    if (snapshot_.state == FileState::invalid && !keepAside()) {
        return "did not write the preferences: the unreadable file " + file_.string() + " is still in the way";
    }
    std::error_code error;
    if (file_.has_parent_path()) {
        std::filesystem::create_directories(file_.parent_path(), error);
        if (error) {
            return "could not write the preferences: could not create " + file_.parent_path().string() + ": " +
                   error.message();
        }
    }
    // AtomicFile::write answers with a failure text, or with nothing on success.
    if (auto failure = AtomicFile::write(file_, bytes)) {
        return "could not write the preferences: " + *failure;
    }
    return std::nullopt;
}

std::optional<std::string> JsonFilePreferences::writeThroughLink(const std::string& bytes) {
    std::error_code ignored;
    // Used only in the messages; on error the result is empty.
    const std::string target = std::filesystem::weakly_canonical(file_, ignored).string();
    const std::string refused = "did not write the preferences: " + file_.string() + " links to " + target +
                                ", which is not a regular file owned by this user, so it is left alone";
    struct stat status {};
    // stat follows the link: the target must be a regular file owned by this user.
    if (::stat(file_.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        return refused;
    }
    if (snapshot_.state == FileState::invalid && !keepAside()) {
        return "did not write the preferences: could not keep a copy of the unreadable " + target;
    }
    // The file is written where it is rather than replaced, so that it stays the one the link
    // and its owner (a dotfile manager, a repository) know. What is opened must still be the
    // file checked above.
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return "could not write the preferences: could not open " + target + ": " + std::strerror(errno);
    }
    struct stat opened {};
    // The same device and inode as the stat above, so a target swapped between the check and the
    // open is refused.
    if (::fstat(fd, &opened) != 0 || opened.st_dev != status.st_dev || opened.st_ino != status.st_ino ||
        !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid()) {
        ::close(fd);
        return refused;
    }
    std::string_view rest = bytes;
    off_t offset = 0;
    while (!rest.empty()) {
        // pwrite at explicit offsets starting from 0 overwrites the old text in place.
        const ssize_t written = ::pwrite(fd, rest.data(), rest.size(), offset);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A zero-byte write is reported as EIO, so the loop ends instead of spinning.
            const int error = written < 0 ? errno : EIO;
            ::close(fd);
            return "could not write the preferences: could not write " + target + ": " + std::strerror(error);
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
        offset += written;
    }
    // Cut only after the new text is in place: a shorter file never ends up empty.
    if (::ftruncate(fd, offset) != 0 || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return "could not write the preferences: could not write " + target + ": " + std::strerror(error);
    }
    ::close(fd);
    return std::nullopt;
}

void JsonFilePreferences::logError(const std::string& message) const {
    if (log_) {
        log_->error(message);
    }
}

} // namespace sashwright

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

std::string utcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

} // namespace

bool JsonFilePreferences::FileIdentity::operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           sameTime(modified, other.modified) && sameTime(changed, other.changed);
}

JsonFilePreferences::JsonFilePreferences(std::filesystem::path file, LogSink* log) : file_(std::move(file)) {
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
    if (values.erase(key) == 0) {
        return;
    }
    write(values);
}

void JsonFilePreferences::refresh() const {
    FileIdentity identity;
    struct stat status {};
    const bool exists = ::stat(file_.c_str(), &status) == 0;
    if (exists) {
        identity = FileIdentity{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
    }
    const bool unchanged = exists ? (snapshot_.identity && *snapshot_.identity == identity)
                                  : (snapshot_.state == FileState::absent && errno == ENOENT);
    if (unchanged) {
        return;
    }
    snapshot_ = load(file_);
    // The file changed on disk: what it says now wins over a value that could not be written.
    unwritten_.reset();
}

JsonFilePreferences::Snapshot JsonFilePreferences::load(const std::filesystem::path& file) const {
    Snapshot result;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Absent reads as empty; anything else there that cannot be opened must not be lost.
        struct stat status {};
        result.state =
            (errno == ENOENT && ::lstat(file.c_str(), &status) != 0) ? FileState::absent : FileState::invalid;
        return result;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        result.state = FileState::invalid;
        return result;
    }
    result.identity =
        FileIdentity{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
    result.state = FileState::invalid;
    if (!S_ISREG(status.st_mode) || static_cast<std::size_t>(status.st_size) > maxFileSize) {
        ::close(fd);
        return result;
    }

    std::string text;
    char buffer[16384];
    while (true) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            ::close(fd);
            return result;
        }
        if (count == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
        if (text.size() > maxFileSize) {
            ::close(fd);
            return result;
        }
    }
    ::close(fd);

    if (auto values = PropertyListJson::parseDomain(text)) {
        result.state = FileState::valid;
        result.values = std::move(*values);
    }
    return result;
}

std::filesystem::path JsonFilePreferences::writeTarget() const {
    std::error_code error;
    if (std::filesystem::is_symlink(file_, error)) {
        auto resolved = std::filesystem::weakly_canonical(file_, error);
        if (!error) {
            return resolved;
        }
    }
    return file_;
}

bool JsonFilePreferences::keepAside(const std::filesystem::path& target) {
    const std::string base = target.string() + ".invalid-" + utcStamp();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string aside = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        // Never replaces an existing name, so an older kept copy cannot be lost.
        int result = ::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without that kind of rename: check the name is free, then rename.
            struct stat status {};
            if (::lstat(aside.c_str(), &status) == 0) {
                continue;
            }
            result = ::rename(target.c_str(), aside.c_str());
        }
        if (result == 0) {
            logError("the preferences file " + target.string() + " could not be read; kept it as " + aside);
            return true;
        }
        if (errno == EEXIST) {
            continue;
        }
        logError("could not keep the unreadable preferences file " + target.string() +
                 " aside: " + std::strerror(errno));
        return false;
    }
    logError("could not keep the unreadable preferences file " + target.string() + " aside");
    return false;
}

void JsonFilePreferences::write(const PropertyDictionary& values) {
    const auto target = writeTarget();
    auto keepInMemory = [&] { unwritten_ = Snapshot{snapshot_.state, snapshot_.identity, values}; };

    if (snapshot_.state == FileState::invalid && !keepAside(target)) {
        keepInMemory();
        return;
    }
    std::error_code error;
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), error);
        if (error) {
            logError("could not create " + target.parent_path().string() + ": " + error.message());
            keepInMemory();
            return;
        }
    }
    if (auto failure = AtomicFile::write(target, PropertyListJson::serialize(values))) {
        logError("could not write the preferences: " + *failure);
        // The kept-aside file is gone from the target: the domain now reads as absent on disk.
        snapshot_ = load(file_);
        keepInMemory();
        return;
    }
    // Read back rather than assumed: should someone have replaced the file in between, theirs
    // wins, as it would a moment later anyway.
    snapshot_ = load(file_);
    unwritten_.reset();
}

void JsonFilePreferences::logError(const std::string& message) const {
    if (log_) {
        log_->error(message);
    }
}

} // namespace sashwright

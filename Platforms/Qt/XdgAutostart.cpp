/*
 * Manages a single XDG autostart desktop entry for one program. entryPath derives the file
 * location from the id and configuration folder, entryText builds the entry's lines with an Exec
 * value from execValue, and registerItem writes that text to a temporary file in the autostart
 * folder and renames it into place. status reads the file back through readDesktopEntry and counts
 * it as enabled unless it is missing, unreadable, Hidden=true or has
 * X-GNOME-Autostart-enabled=false; unregisterItem deletes it. Register and unregister report
 * failure as a message and success as none.
 */
#include "Platforms/Qt/XdgAutostart.h"

#include "Platform/DesktopEntry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace sashwright {

namespace {

// Only letters, digits, '.', '-' and '_' are allowed, with no leading '.' or '-': the id cannot
// hold a slash, so the entry path stays inside the autostart folder, and names such as ".." or
// hidden files cannot be formed.
bool isValidID(const std::string& id) {
    if (id.empty() || id.front() == '.' || id.front() == '-') {
        return false;
    }
    for (char c : id) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

// Desktop entries are line-based: a newline or other control character in a value would break the
// key's line or add new ones.
bool hasControlCharacter(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

// A string value of a desktop entry: backslashes are doubled.
std::string escapedValue(const std::string& text) {
    std::string result;
    for (char c : text) {
        if (c == '\\') {
            result += "\\\\";
        } else {
            result += c;
        }
    }
    return result;
}

std::string errorText(int error) {
    return std::generic_category().message(error);
}

} // namespace

XdgAutostart::XdgAutostart(std::string id, std::string displayName, std::filesystem::path executable,
                           std::optional<std::filesystem::path> configHome)
    : id_(std::move(id)), displayName_(std::move(displayName)), executable_(std::move(executable)),
      configHome_(std::move(configHome)) {}

std::optional<std::filesystem::path> XdgAutostart::entryPath() const {
    if (!isValidID(id_) || !configHome_) {
        return std::nullopt;
    }
    // For an id "tiler" this is <config>/autostart/tiler.desktop.
    return *configHome_ / "autostart" / (id_ + ".desktop");
}

// Three layers are applied in order: shell-style double quoting, doubling of '%' so no field code
// is formed, and finally the entry's string escaping, which readers undo first. A path /opt/$x
// becomes "/opt/\$x" when quoted and "/opt/\\$x" in the entry.
std::optional<std::string> XdgAutostart::execValue(const std::filesystem::path& executable) {
    std::string path = executable.string();
    if (!executable.is_absolute() || hasControlCharacter(path)) {
        return std::nullopt;
    }
    // Quoted as one argument: inside double quotes ", `, $ and \ take a backslash.
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    // A percent sign would start a field code.
    std::string fieldSafe;
    for (char c : quoted) {
        fieldSafe += c;
        if (c == '%') {
            fieldSafe += '%';
        }
    }
    return escapedValue(fieldSafe);
}

std::optional<std::string> XdgAutostart::entryText() const {
    auto exec = execValue(executable_);
    // The Exec value comes back already escaped, while the display name is escaped here; a control
    // character in either means no entry.
    if (!exec || hasControlCharacter(displayName_)) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << "[Desktop Entry]\n"
         << "Type=Application\n"
         << "Name=" << escapedValue(displayName_) << "\n"
         << "Exec=" << *exec << "\n"
         << "Terminal=false\n"
         << "X-GNOME-Autostart-enabled=true\n";
    return text.str();
}

LoginItemStatus XdgAutostart::status() const {
    auto path = entryPath();
    if (!path) {
        return LoginItemStatus::notRegistered;
    }
    // An entry that does not exist or does not read counts as not registered; Exec and the other
    // keys are not checked.
    const auto entry = readDesktopEntry(*path);
    if (!entry) {
        return LoginItemStatus::notRegistered;
    }
    const auto hidden = entry->find("Hidden");
    const auto enabled = entry->find("X-GNOME-Autostart-enabled");
    if ((hidden != entry->end() && hidden->second == "true") ||
        (enabled != entry->end() && enabled->second == "false")) {
        return LoginItemStatus::notRegistered;
    }
    return LoginItemStatus::enabled;
}

std::optional<std::string> XdgAutostart::registerItem() {
    auto path = entryPath();
    if (!path) {
        return std::string("There is no configuration folder to put the autostart entry in.");
    }
    auto text = entryText();
    if (!text) {
        return "The program\u2019s location cannot be written into an autostart entry: " +
               executable_.string();
    }
    std::error_code error;
    std::filesystem::create_directories(path->parent_path(), error);
    if (error) {
        return "Could not create " + path->parent_path().string() + ": " + error.message();
    }
    // Written beside the entry and renamed over it, so the entry is never half written.
    std::string temporary = (path->parent_path() / ("." + id_ + ".desktop.XXXXXX")).string();
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        return "Could not write " + path->string() + ": " + errorText(errno);
    }
    // mkstemp makes the file private; an autostart entry is ordinarily readable.
    (void)fchmod(fd, 0644);
    const char* data = text->data();
    std::size_t left = text->size();
    // write may store only part of the text, so the loop continues from where it stopped and
    // retries calls interrupted by a signal; any other failure removes the temporary file.
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            int failure = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            return "Could not write " + path->string() + ": " + errorText(failure);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // fsync puts the contents on disk before the rename makes them the entry; its errno is kept at
    // once because close may overwrite it.
    int synced = ::fsync(fd);
    int syncError = errno;
    int closed = ::close(fd);
    if (synced != 0 || closed != 0) {
        int failure = synced != 0 ? syncError : errno;
        ::unlink(temporary.c_str());
        return "Could not write " + path->string() + ": " + errorText(failure);
    }
    // rename within the same folder replaces any existing entry in one step, so readers see the
    // old file or the new one.
    if (std::rename(temporary.c_str(), path->c_str()) != 0) {
        int failure = errno;
        ::unlink(temporary.c_str());
        return "Could not write " + path->string() + ": " + errorText(failure);
    }
    return std::nullopt;
}

std::optional<std::string> XdgAutostart::unregisterItem() {
    auto path = entryPath();
    // Without a place for the entry there is nothing to remove, which counts as success.
    if (!path) {
        return std::nullopt;
    }
    std::error_code error;
    // With an error_code, removing a file that is not there is no error, so unregistering twice
    // succeeds.
    std::filesystem::remove(*path, error);
    if (error) {
        return "Could not remove " + path->string() + ": " + error.message();
    }
    return std::nullopt;
}

} // namespace sashwright

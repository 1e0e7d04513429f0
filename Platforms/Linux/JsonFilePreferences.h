#pragma once

#include "Platform/Log.h"
#include "Platform/Preferences.h"
#include "Platforms/Linux/XdgPaths.h"

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace sashwright {

// The program's preferences domain as one JSON object in a file the user may edit by hand.
//
// Every read looks at the file again (a stat; the text is parsed only when the file changed),
// so an edit made with a text editor takes effect on the next read. Every write reads the file
// first, so keys edited by hand meanwhile survive.
//
// A file that cannot be read as a JSON object (a typo, too deep, too large, not a regular file,
// unreadable) changes nothing in the running program: the last values read well stay (none
// when there never were any), and one error line names the file and, where the text is at
// fault, the line and column. The file is left as the user wrote it until the program must
// store something; then it is kept aside as `<name>.invalid-<UTC time>` and the write goes
// ahead with the values in use. When a write fails, the program keeps seeing the value it
// stored until the file changes on disk.
//
// Writes replace the program's own path atomically. When that path is a symbolic link (as
// dotfile managers make them), the link stays and the file it points to is written in place:
// nothing but the program's own path is ever renamed or replaced, and nothing is written that
// is not a regular file owned by this user.
//
// Safe to use from any thread.
class JsonFilePreferences final : public Preferences {
public:
    // Files larger than this are not preferences; they read as invalid.
    static constexpr std::size_t maxFileSize = 4 * 1024 * 1024;

    // `log` (optional) receives error lines, category "preferences": a file that does not read,
    // a write that fails or is refused, a file kept aside.
    explicit JsonFilePreferences(std::filesystem::path file, LogSink* log = nullptr);

    // `<config>/Strakel/preferences.json`, where <config> is $XDG_CONFIG_HOME or ~/.config;
    // nothing when neither is usable.
    static std::optional<std::filesystem::path> standardPath(const XdgPaths::Environment& environment);

    std::optional<PropertyValue> object(const std::string& key) const override;
    void set(const std::string& key, PropertyValue value) override;
    void remove(const std::string& key) override;

    // The whole domain as it reads now.
    PropertyDictionary values() const;

    const std::filesystem::path& path() const { return file_; }

private:
    // What tells one version of the file from another without reading it.
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::timespec modified{};
        std::timespec changed{};

        bool operator==(const FileIdentity& other) const;
    };

    enum class FileState { absent, valid, invalid };

    struct Snapshot {
        FileState state = FileState::absent;
        std::optional<FileIdentity> identity;
        // For an invalid file: the values last read well.
        PropertyDictionary values;
        // For an invalid file: what a person needs to find the fault.
        std::string problem;
        // Why the path could not be looked at (ENOENT: absent); 0 when it could.
        int statError = 0;
    };

    // Brings the snapshot up to date with the file. Caller holds lock_.
    void refresh() const;
    // Reads the file; an invalid one carries `lastGood` as its values.
    Snapshot load(const PropertyDictionary& lastGood) const;
    // Stores `values` as the whole domain. Caller holds lock_.
    void write(const PropertyDictionary& values);
    // Replaces the program's own file. Nothing on success, else the reason.
    std::optional<std::string> replaceOwnFile(const std::string& bytes);
    // Writes into the regular file a symbolic link at the program's path points to.
    std::optional<std::string> writeThroughLink(const std::string& bytes);
    bool keepAside();
    void logError(const std::string& message) const;

    std::filesystem::path file_;
    std::optional<Logger> log_;
    mutable std::mutex lock_;
    mutable Snapshot snapshot_;
    // Set after a failed write: the values the program stored, shown while the file stays as
    // it was.
    mutable std::optional<Snapshot> unwritten_;
};

} // namespace sashwright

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
// first, so keys edited by hand meanwhile survive, and replaces it atomically.
//
// A file that cannot be read as a JSON object (malformed, too deep, too large, unreadable)
// reads as an empty domain. It is never overwritten: before the first write it is renamed
// aside to `<name>.invalid-<UTC time>` and the write goes ahead with a fresh file. When a
// write fails, the program keeps seeing the value it stored until the file changes on disk.
//
// Safe to use from any thread.
class JsonFilePreferences final : public Preferences {
public:
    // Files larger than this are not preferences; they read as invalid.
    static constexpr std::size_t maxFileSize = 4 * 1024 * 1024;

    // `log` (optional) receives an error line, category "preferences", when the file cannot be
    // written or kept aside.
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
        PropertyDictionary values;
    };

    // Brings the snapshot up to date with the file. Caller holds lock_.
    void refresh() const;
    Snapshot load(const std::filesystem::path& file) const;
    // Stores `values` as the whole domain. Caller holds lock_.
    void write(const PropertyDictionary& values);
    // The file writes go to: the target of a symbolic link rather than the link itself.
    std::filesystem::path writeTarget() const;
    bool keepAside(const std::filesystem::path& target);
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

#pragma once

#include "Platform/AtomicFile.h"
#include "Platform/Result.h"
#include "SashwrightCore/Geometry.h"
#include "SashwrightStore/StoreError.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <cstdint>
#include <cstddef>

namespace sashwright {

// The minimum window sizes learned per application (by bundle identifier), kept in a small
// JSON file. Every change rewrites it whole. Queries answer from memory while the file is
// the one read last (same file, size and modification time, and old enough that a change in
// the same clock tick cannot hide), and read it afresh otherwise, so edits made while the
// program runs are seen at once and two stores on the same file agree.
class MinimumSizeStore {
public:
    // Where the file lives under the per-user state directory.
    static constexpr const char* relativePath = "Strakel/minimum-sizes.json";
    // Appended to the file name of a file that could not be read when it is kept aside.
    static constexpr const char* unreadableSuffix = ".unreadable";

    // One application's learned minimum. A dimension of 0 means nothing was learned for it.
    struct Entry {
        double width = 0;
        double height = 0;
        // The application's display name when the size was learned.
        std::optional<std::string> name;

        // Both finite and at least 0, and at least one of them above 0.
        bool isValid() const;
        std::optional<Size> size() const;

        friend bool operator==(const Entry&, const Entry&) = default;
    };
    using Entries = std::map<std::string, Entry>;

    explicit MinimumSizeStore(std::filesystem::path url);

    // The store kept under the per-user state directory the platform names, at
    // `relativePath`; a temporary file left by an interrupted write there is removed.
    static MinimumSizeStore standard(const std::filesystem::path& stateDirectory);

    const std::filesystem::path& url() const { return url_; }

    std::optional<Size> minimum(const std::string& bundleID) const;
    std::map<std::string, Size> all() const;
    // The name of every entry that has one (an empty name counts).
    std::map<std::string, std::string> names() const;

    // Merges a newly observed minimum into the stored one and gives the merged minimum. A
    // learned minimum never shrinks; a dimension given as 0 keeps what was learned before.
    Result<Size, StoreError> learn(Size size, const std::string& bundleID,
                                   const std::optional<std::string>& name = std::nullopt) const;
    // Removes the application's entry. Nothing when it succeeded (or there was nothing to
    // remove), else why the file could not be rewritten.
    std::optional<StoreError> forget(const std::string& bundleID) const;

    // The file format. Decoding gives nothing when the text is not a well-formed file; the
    // result keeps invalid entries (callers drop them). Encoding writes sorted, indented JSON.
    static std::optional<Entries> decode(std::string_view bytes);
    static std::string encode(const Entries& entries);

    // How many times the file was read (queries answered from memory do not count).
    std::size_t fileReads() const;
    // The wall clock in nanoseconds, for tests that cannot wait for a file to age.
    void setClockForTesting(std::function<std::int64_t()> now);

    // Lets tests interrupt the replacement of the file (see AtomicFile).
    void setBeforeRenameForTesting(AtomicFile::BeforeRename hook) { beforeRename_ = std::move(hook); }

    friend bool operator==(const MinimumSizeStore& a, const MinimumSizeStore& b) { return a.url_ == b.url_; }

private:
    struct Contents;
    struct Cache;

    // The file's contents, from memory while it is the one read last.
    Contents load() const;
    Contents read() const;
    Entries entries() const;
    std::optional<StoreError> write(const Contents& previous, const Entries& entries) const;
    std::optional<StoreError> keepUnreadableFile() const;

    std::filesystem::path url_;
    AtomicFile::BeforeRename beforeRename_;
    // What the file held when last read; copies of a store share it.
    std::shared_ptr<Cache> cache_;
};

} // namespace sashwright

/*
 * Keeps the largest window size observed for each application, with an optional name, in one JSON
 * file. Every query goes through load, which stats the file and reuses the cached contents while
 * the device, inode, size and times still match; otherwise it reads and decodes the file again.
 * learn and forget change a copy of the loaded entries and pass it to write. write creates the
 * directory, sets aside an unreadable old file under another name, and replaces the file
 * atomically with encode's output. The cache sits behind a shared_ptr, so copies of a store share
 * it.
 */
#include "SashwrightStore/MinimumSizeStore.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include <sys/stat.h>
#include <time.h>

namespace sashwright {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct MinimumSizeStore::Contents {
    // missing means there is no file or it is empty. unreadable means it is present but not a
    // regular file, too large, unreadable or undecodable, and write sets it aside before replacing
    // it.
    enum class State { missing, decoded, unreadable };

    State state = State::missing;
    // Valid entries only.
    Entries entries;
};

// Which file was read, and what it held.
struct MinimumSizeStore::Cache {
    // Stat fields that together identify the file as last read; any difference forces a fresh
    // read.
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t modified = 0; // nanoseconds
        std::int64_t changed = 0;

        friend bool operator==(const Identity&, const Identity&) = default;
    };
    // Empty whenever the next load must read the file again, for instance when the last read came
    // too soon after a change.
    std::optional<Identity> identity;
    Contents contents;
    // Counts reads that went past the cache; fileReads reports it.
    std::size_t reads = 0;
    // Replacement clock in nanoseconds from setClockForTesting; when empty, load uses the
    // real-time clock.
    std::function<std::int64_t()> now;
};

namespace {

// The file holds one short entry per application; anything this large is not that file,
// and reading it whole could exhaust memory.
constexpr std::uintmax_t maximumFileSize = 16 * 1024 * 1024;

// Written as the file's "version". decode only requires that field to be an integer, not this
// value.
constexpr std::int64_t fileVersion = 1;

// ---- Reading ----

std::optional<double> jsonNumber(const Json& value) {
    if (!value.is_number()) {
        return std::nullopt;
    }
    // Integers and floats are both accepted and converted to double.
    return value.get<double>();
}

bool isJsonInteger(const Json& value) {
    if (value.is_number_unsigned()) {
        // Unsigned values above INT64_MAX do not count as integers, so a version of 2^63 fails
        // decoding.
        return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX);
    }
    if (value.is_number_integer()) {
        return true;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // A float must be whole and within the int64 range: 1.0 passes, while 1.5 and 1e19 do not.
        return std::isfinite(number) && std::trunc(number) == number && number >= -9223372036854775808.0 &&
               number < 9223372036854775808.0;
    }
    return false;
}

std::optional<MinimumSizeStore::Entry> decodeEntry(const Json& object) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    MinimumSizeStore::Entry entry;
    auto width = object.find("width");
    auto height = object.find("height");
    // Width and height are both required; name is optional.
    if (width == object.end() || height == object.end()) {
        return std::nullopt;
    }
    auto widthNumber = jsonNumber(*width);
    auto heightNumber = jsonNumber(*height);
    if (!widthNumber || !heightNumber) {
        return std::nullopt;
    }
    // No validity check here: read drops invalid entries afterwards, so sizes such as (0, 0) still
    // decode.
    entry.width = *widthNumber;
    entry.height = *heightNumber;
    // A null name reads like an absent one. Any other non-string name rejects the entry, and with
    // it decode of the whole file.
    if (auto name = object.find("name"); name != object.end() && !name->is_null()) {
        if (!name->is_string()) {
            return std::nullopt;
        }
        entry.name = name->get<std::string>();
    }
    return entry;
}

// ---- Writing ----

void appendNumber(std::string& out, double number) {
    // Whole numbers without a fraction ("640", not "640.0"); below 2^53 every whole double
    // is exactly an integer.
    if (std::trunc(number) == number && std::fabs(number) < 9007199254740992.0) {
        // 640.0 is written as "640"; 640.5 falls through to to_chars, which writes "640.5".
        out += std::to_string(static_cast<std::int64_t>(number));
        return;
    }
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
    // encode only writes valid entries, so the number reaching here is finite.
    out.append(buffer, error == std::errc() ? end : buffer);
}

// Length of the valid UTF-8 sequence at the start of `text`, or 0 when it is not one.
std::size_t utf8SequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(0);
    std::size_t length = 0;
    std::uint32_t codePoint = 0;
    // Precondition: text is not empty, which appendString's loop ensures. A byte below 0x80 is a
    // whole ASCII character.
    if (first < 0x80) {
        return 1;
    } else if ((first & 0xE0) == 0xC0) {
        length = 2;
        codePoint = first & 0x1F;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3;
        codePoint = first & 0x0F;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4;
        codePoint = first & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is invalid.
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below the two-byte minimum 0x80), values past
    // U+10FFFF, and surrogates.
    static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < smallest[length] || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// A JSON string. Names and identifiers come from other programs and need not be valid
// UTF-8; a byte that is not is written as U+FFFD so that the file always reads back.
void appendString(std::string& out, std::string_view text) {
    out += '"';
    while (!text.empty()) {
        const char c = text.front();
        const std::size_t length = utf8SequenceLength(text);
        if (length == 0) {
            // Only the one bad byte is replaced and decoding resumes at the next byte, so E2 41
            // becomes U+FFFD followed by 'A'.
            out += "\xEF\xBF\xBD";
            text.remove_prefix(1);
            continue;
        }
        if (length > 1) {
            // Valid multibyte characters are copied unescaped, which JSON allows.
            out.append(text.substr(0, length));
            text.remove_prefix(length);
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += "\\/";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                static constexpr char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[(c >> 4) & 0xF];
                out += hex[c & 0xF];
            } else {
                out += c;
            }
        }
        text.remove_prefix(1);
    }
    out += '"';
}

// ---- Files ----

std::optional<std::string> readWholeFile(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    // Only a hard read failure counts; running out of bytes is the normal end of the loop above.
    if (stream.bad()) {
        return std::nullopt;
    }
    return bytes;
}

StoreError fileError(const std::string& what, const fs::path& path, const std::error_code& error) {
    return StoreError{what + " " + path.string() + ": " + error.message()};
}

} // namespace

// At least one side must be positive and both finite and non-negative: (0, 400) is valid, while
// (0, 0), (-1, 5) and NaN are not.
bool MinimumSizeStore::Entry::isValid() const {
    return std::isfinite(width) && std::isfinite(height) && width >= 0 && height >= 0 &&
           (width > 0 || height > 0);
}

std::optional<Size> MinimumSizeStore::Entry::size() const {
    if (!isValid()) {
        return std::nullopt;
    }
    return Size{width, height};
}

std::optional<MinimumSizeStore::Entries> MinimumSizeStore::decode(std::string_view bytes) {
    // With exceptions off, malformed input yields a discarded value instead of throwing.
    const Json file = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (file.is_discarded() || !file.is_object()) {
        return std::nullopt;
    }
    auto version = file.find("version");
    if (version == file.end() || !isJsonInteger(*version)) {
        return std::nullopt;
    }
    auto apps = file.find("apps");
    if (apps == file.end() || !apps->is_object()) {
        return std::nullopt;
    }
    Entries entries;
    // One bad entry rejects the whole file, which then reads as unreadable and is set aside on the
    // next write.
    for (const auto& [bundleID, object] : apps->items()) {
        auto entry = decodeEntry(object);
        if (!entry) {
            return std::nullopt;
        }
        entries.emplace(bundleID, std::move(*entry));
    }
    return entries;
}

std::string MinimumSizeStore::encode(const Entries& entries) {
    // Keys are sorted by their written form; a key that only differs in invalid UTF-8 from
    // an earlier one would be a duplicate and is left out.
    std::map<std::string, const Entry*> apps;
    for (const auto& [bundleID, entry] : entries) {
        // Invalid entries are left out of the written file.
        if (entry.isValid()) {
            std::string key;
            appendString(key, bundleID);
            apps.emplace(std::move(key), &entry);
        }
    }

    // Fixed layout: two-space indents, " : " separators, sorted keys, and fields in alphabetical
    // order (height, name, width), with version after apps.
    std::string out = "{\n  \"apps\" : {";
    bool first = true;
    for (const auto& [key, entry] : apps) {
        out += first ? "\n" : ",\n";
        first = false;
        out += "    " + key + " : {\n      \"height\" : ";
        appendNumber(out, entry->height);
        if (entry->name) {
            out += ",\n      \"name\" : ";
            appendString(out, *entry->name);
        }
        out += ",\n      \"width\" : ";
        appendNumber(out, entry->width);
        out += "\n    }";
    }
    // An empty apps object comes out as "{}" on one line.
    out += apps.empty() ? "}" : "\n  }";
    out += ",\n  \"version\" : " + std::to_string(fileVersion) + "\n}";
    return out;
}

MinimumSizeStore MinimumSizeStore::standard(const std::filesystem::path& stateDirectory) {
    // The file lives at relativePath under the given state directory.
    MinimumSizeStore store(stateDirectory / relativePath);
    // A write cut short by a crash leaves its temporary file behind; nothing else will.
    AtomicFile::removeLeftovers(store.url());
    return store;
}

MinimumSizeStore::MinimumSizeStore(std::filesystem::path url)
    : url_(std::move(url)), cache_(std::make_shared<Cache>()) {}

namespace {

std::int64_t nanoseconds(const timespec& time) {
    // 1 s and 500 ns give 1000000500.
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// A file changed within this long of being read may change again within the same tick of
// the file system's clock without its modification time showing it.
constexpr std::int64_t racyWindow = 2'000'000'000;

} // namespace

MinimumSizeStore::Contents MinimumSizeStore::load() const {
    struct stat info {};
    // With no regular file, the cache is dropped and read reports missing or unreadable. That
    // result is neither cached nor counted in reads.
    if (::stat(url_.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        cache_->identity.reset();
        return read();
    }
    const Cache::Identity identity{info.st_dev, info.st_ino, info.st_size, nanoseconds(info.st_mtim),
                                   nanoseconds(info.st_ctim)};
    // Same identity: the cached contents are returned without opening the file.
    if (cache_->identity == identity) {
        return cache_->contents;
    }
    std::int64_t now = 0;
    if (cache_->now) {
        now = cache_->now();
    } else {
        timespec clock{};
        ::clock_gettime(CLOCK_REALTIME, &clock);
        now = nanoseconds(clock);
    }
    auto contents = read();
    ++cache_->reads;
    // A file just written (by anyone) is read again next time, until it has aged past the
    // tick in which another change could hide.
    const bool settled = now - std::max(identity.modified, identity.changed) > racyWindow;
    cache_->identity = settled ? std::optional<Cache::Identity>(identity) : std::nullopt;
    cache_->contents = contents;
    return contents;
}

std::size_t MinimumSizeStore::fileReads() const {
    return cache_->reads;
}

void MinimumSizeStore::setClockForTesting(std::function<std::int64_t()> now) {
    cache_->now = std::move(now);
}

MinimumSizeStore::Contents MinimumSizeStore::read() const {
    Contents contents;
    std::error_code error;
    const auto status = fs::status(url_, error);
    if (!fs::exists(status)) {
        return contents;
    }
    contents.state = Contents::State::unreadable;
    if (!fs::is_regular_file(status)) {
        return contents;
    }
    const auto size = fs::file_size(url_, error);
    // Files above 16 MiB are treated as unreadable, so write sets them aside rather than
    // overwriting them.
    if (error || size > maximumFileSize) {
        return contents;
    }
    // An empty file counts as missing, so a write replaces it without keeping a copy.
    if (size == 0) {
        // Nothing in it to lose: it may simply be replaced.
        contents.state = Contents::State::missing;
        return contents;
    }
    auto bytes = readWholeFile(url_);
    if (!bytes) {
        return contents;
    }
    auto decoded = decode(*bytes);
    if (!decoded) {
        return contents;
    }
    contents.state = Contents::State::decoded;
    // Invalid entries, such as (0, 0), are dropped while the file still counts as decoded.
    for (auto& [bundleID, entry] : *decoded) {
        if (entry.isValid()) {
            contents.entries.emplace(bundleID, std::move(entry));
        }
    }
    return contents;
}

MinimumSizeStore::Entries MinimumSizeStore::entries() const {
    return load().entries;
}

std::optional<Size> MinimumSizeStore::minimum(const std::string& bundleID) const {
    // Each call goes through load, so it sees changes other processes made to the file once the
    // cache check notices them.
    auto current = entries();
    auto found = current.find(bundleID);
    if (found == current.end()) {
        return std::nullopt;
    }
    // Loaded entries are all valid, so size() yields a value here.
    return found->second.size();
}

std::map<std::string, Size> MinimumSizeStore::all() const {
    std::map<std::string, Size> sizes;
    for (const auto& [bundleID, entry] : entries()) {
        sizes.emplace(bundleID, Size{entry.width, entry.height});
    }
    return sizes;
}

std::map<std::string, std::string> MinimumSizeStore::names() const {
    std::map<std::string, std::string> result;
    for (const auto& [bundleID, entry] : entries()) {
        if (entry.name) {
            result.emplace(bundleID, *entry.name);
        }
    }
    return result;
}

Result<Size, StoreError> MinimumSizeStore::learn(Size size, const std::string& bundleID,
                                                 const std::optional<std::string>& name) const {
    // The new observation is merged with the stored entry: width and height each keep the larger
    // value, so a stored size only grows.
    auto current = load();
    std::optional<Entry> old;
    if (auto found = current.entries.find(bundleID); found != current.entries.end()) {
        old = found->second;
    }

    Entry merged{size.width, size.height, std::nullopt};
    if (old) {
        // Written so that a NaN observation stays NaN (and is then rejected as invalid).
        merged.width = old->width >= merged.width ? old->width : merged.width;
        merged.height = old->height >= merged.height ? old->height : merged.height;
    }
    // An empty or absent name keeps the stored one.
    merged.name = (name && !name->empty()) ? name : (old ? old->name : std::nullopt);

    if (!merged.isValid()) {
        // An invalid merge writes nothing. It returns the old size, which is always valid since
        // loaded entries are, or, with no old entry, the rejected observation as given.
        return old ? *old->size() : Size{merged.width, merged.height};
    }
    const Size result{merged.width, merged.height};
    // An unchanged entry causes no write, so repeated equal observations leave the file alone.
    if (old && merged == *old) {
        return result;
    }
    auto entries = current.entries;
    entries[bundleID] = std::move(merged);
    // write receives the loaded contents so it knows whether the old file was unreadable.
    if (auto error = write(current, entries)) {
        return std::move(*error);
    }
    return result;
}

std::optional<StoreError> MinimumSizeStore::forget(const std::string& bundleID) const {
    auto current = load();
    auto entries = current.entries;
    // An absent identifier writes nothing and reports no error.
    if (entries.erase(bundleID) == 0) {
        return std::nullopt;
    }
    return write(current, entries);
}

std::optional<StoreError> MinimumSizeStore::write(const Contents& previous, const Entries& entries) const {
    const auto directory = url_.parent_path();
    // A bare file name has no parent directory to create.
    if (!directory.empty()) {
        std::error_code error;
        fs::create_directories(directory, error);
        if (error) {
            return fileError("could not create the directory", directory, error);
        }
    }
    // A file that could not be read may still hold sizes a person wants back (one bad
    // line is enough to make it unreadable); it is kept beside the new one, never replaced.
    if (previous.state == Contents::State::unreadable) {
        // If the unreadable file cannot be set aside, the write is abandoned and the old file
        // stays in place.
        if (auto error = keepUnreadableFile()) {
            return error;
        }
    }
    if (auto failure = AtomicFile::write(url_, encode(entries), beforeRename_)) {
        return StoreError{std::move(*failure)};
    }
    return std::nullopt;
}

std::optional<StoreError> MinimumSizeStore::keepUnreadableFile() const {
    constexpr int attempts = 100;
    // Names are tried in turn: the file name plus unreadableSuffix, then the same with ".2" up to
    // ".100"; the first free name is used.
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        auto kept = url_;
        kept += unreadableSuffix;
        if (attempt > 1) {
            kept += "." + std::to_string(attempt);
        }
        // A hard link keeps the old bytes under the new name without copying them, and
        // like the copy below it never replaces a file kept earlier.
        std::error_code error;
        fs::create_hard_link(url_, kept, error);
        if (!error) {
            return std::nullopt;
        }
        if (error == std::errc::file_exists) {
            continue;
        }
        if (error == std::errc::no_such_file_or_directory) {
            return std::nullopt; // gone in the meantime: nothing left to keep
        }
        // Any other link failure falls back to copying the bytes.
        error.clear();
        // copy_options::none makes the copy fail with file_exists instead of overwriting a file
        // kept earlier, so the loop moves on to the next name.
        fs::copy_file(url_, kept, fs::copy_options::none, error);
        if (!error) {
            return std::nullopt;
        }
        if (error == std::errc::file_exists) {
            continue;
        }
        // Any other copy error abandons the write.
        return fileError("could not keep the unreadable file", url_, error);
    }
    return StoreError{"could not keep the unreadable file " + url_.string() +
                      ": too many files kept already"};
}

} // namespace sashwright

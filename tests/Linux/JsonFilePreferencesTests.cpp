/*
 * Tests PropertyListJson, which turns property dictionaries into JSON and back, and
 * JsonFilePreferences, a preferences domain stored in one JSON file. The parser tests settle which
 * texts are accepted and how JSON numbers become integers or doubles. The file tests compare
 * against InMemoryPreferences and check that: reads follow edits made on disk; unreadable files
 * are kept aside under a ".invalid-" name before being overwritten; writes go through symbolic
 * links but never into devices, pipes or other users' files; and concurrent writers lose nothing.
 * Problems are observed through a RecordingSink passed as the log.
 */
#include "Platform/InMemoryPreferences.h"
#include "Platforms/Linux/JsonFilePreferences.h"
#include "Platforms/Linux/PropertyListJson.h"
#include "tests/support/TemporaryDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace sashwright {
namespace {

namespace fs = std::filesystem;

// Reads in binary, so the bytes come back unchanged, including text that is not UTF-8.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Truncates and rewrites the same file, as an editor that saves in place does, so the file keeps
// its inode.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Lists the copies kept aside for file: entries in the same folder whose names start with the file
// name followed by ".invalid-". The order is the directory's, so tests that expect two copies
// compare them unordered.
std::vector<fs::path> keptAside(const fs::path& file) {
    std::vector<fs::path> result;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().starts_with(file.filename().string() + ".invalid-")) {
            result.push_back(entry.path());
        }
    }
    return result;
}

// Keeps whole entries, so tests can check their level and category as well as their message.
class RecordingSink : public LogSink {
public:
    void write(const LogEntry& entry) override {
        std::lock_guard guard(lock_);
        entries_.push_back(entry);
    }
    std::vector<LogEntry> entries() {
        std::lock_guard guard(lock_);
        return entries_;
    }

private:
    std::mutex lock_;
    std::vector<LogEntry> entries_;
};

using testing::TemporaryDirectory;

TEST(PropertyListJson, KeepsBooleansIntegersAndDoublesApart) {
    auto domain = PropertyListJson::parseDomain(
        R"({"flag": true, "one": 1, "onePointZero": 1.0, "big": 18446744073709551615, "negative": -7,
            "text": "caf\u00e9", "list": [1, false, null, "x"], "nested": {"a": {"b": []}}, "gone": null})");
    ASSERT_TRUE(domain);
    const PropertyDictionary expected{
        {"flag", true},
        {"one", std::int64_t{1}},
        {"onePointZero", 1.0},
        {"big", 18446744073709551615.0},
        {"negative", std::int64_t{-7}},
        {"text", "caf\xC3\xA9"},
        {"list", PropertyArray{std::int64_t{1}, false, "x"}},
        {"nested", PropertyDictionary{{"a", PropertyDictionary{{"b", PropertyArray{}}}}}},
    };
    EXPECT_EQ(*domain, expected);

    // What is written reads back as the same values, doubles included.
    EXPECT_EQ(PropertyListJson::parseDomain(PropertyListJson::serialize(expected)), expected);
}

TEST(PropertyListJson, RejectsAnythingButOneObjectWithinTheDepthLimit) {
    // maxDepth - 1 brackets inside the top-level object reach exactly the limit; the third case
    // adds one bracket more. The rejected cases also cover texts that are not an object, a
    // trailing comma, trailing text, a number too large for a double, bytes that are not UTF-8,
    // and a comment.
    const std::string deepest(PropertyListJson::maxDepth - 1, '[');
    const std::string closing(PropertyListJson::maxDepth - 1, ']');
    const std::map<std::string, bool> cases = {
        {"{}", true},
        {"{\"a\": " + deepest + closing + "}", true},
        {"{\"a\": [" + deepest + closing + "]}", false},
        {std::string(100000, '['), false},
        {"[]", false},
        {"null", false},
        {"3", false},
        {"", false},
        {"{\"a\": 1,}", false},
        {"{\"a\": 1} {}", false},
        {"{\"a\": 1e999}", false},
        {"{\"a\": \"\xFF\"}", false},
        {"{\"a\": 1} // note", false},
    };
    for (const auto& [text, readable] : cases) {
        // Only the first 80 characters go into a failure message, which keeps the 100000-byte case
        // readable.
        EXPECT_EQ(PropertyListJson::parseDomain(text).has_value(), readable) << text.substr(0, 80);
    }
}

TEST(PropertyListJson, LeavesOutWhatJsonCannotHold) {
    // NaN and infinity have no JSON form, so the NaN's key and the infinite array element are left
    // out; bytes that are not UTF-8 come back as U+FFFD, encoded as EF BF BD.
    const PropertyDictionary values{{"nan", std::nan("")},
                                    {"list", PropertyArray{1.5, std::numeric_limits<double>::infinity()}},
                                    {"latin1", "\xE9t\xE9"}};
    auto back = PropertyListJson::parseDomain(PropertyListJson::serialize(values));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back,
              (PropertyDictionary{{"list", PropertyArray{1.5}}, {"latin1", "\xEF\xBF\xBDt\xEF\xBF\xBD"}}));
}

class JsonFilePreferencesTest : public ::testing::Test {
protected:
    // The file sits in a subfolder that does not exist yet, so the first write must create it.
    fs::path file() const { return directory.path() / "Strakel" / "preferences.json"; }

    TemporaryDirectory directory;
    RecordingSink log;
};

TEST_F(JsonFilePreferencesTest, StandardPathFollowsTheConfigHome) {
    auto environment = [](std::map<std::string, std::string> variables) {
        return [variables](const char* name) -> std::optional<std::string> {
            auto found = variables.find(name);
            return found == variables.end() ? std::nullopt : std::optional<std::string>(found->second);
        };
    };
    // An absolute XDG_CONFIG_HOME is used as it is, a relative one gives way to HOME/.config, and
    // an empty one with no HOME gives no path.
    EXPECT_EQ(JsonFilePreferences::standardPath(environment({{"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}})),
              fs::path("/c/Strakel/preferences.json"));
    EXPECT_EQ(JsonFilePreferences::standardPath(environment({{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/h"}})),
              fs::path("/h/.config/Strakel/preferences.json"));
    EXPECT_EQ(JsonFilePreferences::standardPath(environment({{"XDG_CONFIG_HOME", ""}})), std::nullopt);
}

TEST_F(JsonFilePreferencesTest, StoresAndReadsLikeTheInMemoryDomain) {
    JsonFilePreferences preferences(file(), &log);
    InMemoryPreferences reference;
    // Reading a missing file gives no value and must not create the file.
    EXPECT_EQ(preferences.object("gap"), std::nullopt);
    EXPECT_FALSE(fs::exists(file())) << "reading creates nothing";

    // The second write of "gap" replaces the integer 12 with the double 8.0, and integer("gap")
    // still reads 8.
    const std::vector<std::pair<std::string, PropertyValue>> writes = {
        {"gap", std::int64_t{12}},
        {"paused", true},
        {"sideFraction", 0.6},
        {"layout", "side"},
        {"excludedApps", PropertyArray{"org.example.a", "org.example.b"}},
        {"displayLayouts", PropertyDictionary{{"display-1", PropertyDictionary{{"layout", "rows"}}}}},
        {"gap", 8.0},
    };
    for (const auto& [key, value] : writes) {
        preferences.set(key, value);
        reference.set(key, value);
    }
    preferences.remove("paused");
    reference.remove("paused");
    // Removing a key that was never set must not log anything.
    preferences.remove("never-there");

    EXPECT_EQ(preferences.values(), reference.values());
    // A fresh reader of the file sees the same domain, with its types.
    EXPECT_EQ(JsonFilePreferences(file()).values(), reference.values());
    EXPECT_EQ(preferences.integer("gap"), 8);
    EXPECT_EQ(preferences.string("layout"), "side");
    EXPECT_TRUE(log.entries().empty());

    struct stat status {};
    ASSERT_EQ(::stat(file().c_str(), &status), 0);
    // The file is written with mode 0600, and no temporary file is left beside it.
    EXPECT_EQ(status.st_mode & 0777, 0600U);
    std::vector<std::string> leftovers;
    for (const auto& entry : fs::directory_iterator(file().parent_path())) {
        leftovers.push_back(entry.path().filename().string());
    }
    EXPECT_THAT(leftovers, ::testing::ElementsAre("preferences.json"));
}

TEST_F(JsonFilePreferencesTest, SeesHandEditsAtTheNextReadAndKeepsThemOnWrite) {
    JsonFilePreferences preferences(file(), &log);
    preferences.set("gap", std::int64_t{10});

    // An editor that rewrites in place, then one that replaces the file.
    writeText(file(), R"({"gap": 20, "border": "thin"})");
    // The in-place rewrite is seen at the next read; the rename below replaces the file, and that
    // is seen too.
    EXPECT_EQ(preferences.object("gap"), PropertyValue(std::int64_t{20}));
    const fs::path replacement = directory.path() / "new.json";
    writeText(replacement, R"({"gap": 30, "border": "thin", "appearance": "dark"})");
    fs::rename(replacement, file());
    EXPECT_EQ(preferences.object("gap"), PropertyValue(std::int64_t{30}));

    // The write merges onto the file's current contents, so the hand-edited keys survive next to
    // the new one.
    preferences.set("paused", false);
    EXPECT_EQ(JsonFilePreferences(file()).values(),
              (PropertyDictionary{
                  {"gap", std::int64_t{30}}, {"border", "thin"}, {"appearance", "dark"}, {"paused", false}}));

    // Once the file is deleted, the domain reads empty.
    fs::remove(file());
    EXPECT_TRUE(preferences.values().empty());
}

TEST_F(JsonFilePreferencesTest, SameSizeEditInPlaceIsSeen) {
    JsonFilePreferences preferences(file());
    preferences.set("layout", "grid");
    const std::string before = readText(file());
    std::string after = before;
    // "grid" and "rows" are the same length, so the edit keeps the file's size.
    after.replace(after.find("grid"), 4, "rows");
    // Wait for the next tick of the file system's clock, as a person editing would.
    struct stat status {};
    ::stat(file().c_str(), &status);
    const auto written = status.st_mtim;
    // Rewrites the file up to 1000 times, 2 ms apart, until its modification time differs from the
    // first write's; a reader that compared only the time could otherwise miss an edit made within
    // the same tick.
    for (int i = 0; i < 1000; ++i) {
        writeText(file(), after);
        ::stat(file().c_str(), &status);
        if (status.st_mtim.tv_sec != written.tv_sec || status.st_mtim.tv_nsec != written.tv_nsec) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(preferences.string("layout"), "rows");
}

TEST_F(JsonFilePreferencesTest, InvalidFileReadsEmptyAndIsKeptAsideBeforeTheFirstWrite) {
    // The texts are a cut-off object, an array, bytes that are not UTF-8, and 64 nested braces,
    // which is past the 32-level limit.
    const std::vector<std::string> invalid = {"{\"gap\": 12,", "[1, 2]", "\xFF\xFE", std::string(64, '{')};
    for (const auto& text : invalid) {
        fs::create_directories(file().parent_path());
        writeText(file(), text);
        JsonFilePreferences preferences(file(), &log);
        EXPECT_TRUE(preferences.values().empty());
        // Removing a key from an empty domain changes nothing, so the file is neither written nor
        // kept aside.
        preferences.remove("gap");
        EXPECT_EQ(readText(file()), text) << "a write that changes nothing leaves the file alone";
        EXPECT_TRUE(keptAside(file()).empty());

        // The first real write keeps the broken text aside and logs an error in the "preferences"
        // category that names where the copy went.
        preferences.set("gap", std::int64_t{6});
        EXPECT_EQ(JsonFilePreferences(file()).values(), (PropertyDictionary{{"gap", std::int64_t{6}}}));
        const auto aside = keptAside(file());
        ASSERT_EQ(aside.size(), 1U) << text;
        EXPECT_EQ(readText(aside.front()), text);
        ASSERT_FALSE(log.entries().empty());
        EXPECT_EQ(log.entries().back().category, "preferences");
        EXPECT_EQ(log.entries().back().level, LogLevel::error);
        EXPECT_THAT(log.entries().back().message, ::testing::HasSubstr(aside.front().string()));
        // Removes the whole folder so each text starts with no file and no kept copy.
        fs::remove_all(file().parent_path());
    }
}

TEST_F(JsonFilePreferencesTest, ABrokenEditKeepsTheLastGoodValuesAndSaysWhere) {
    struct Case {
        std::string text;
        std::string where;
    };
    // Columns count characters from 1, and line breaks start a new line. "{\"gap\": 20," is 11
    // characters, so the end of text is column 12. In the third case é counts as one character, so
    // x is column 18. In the last case the 32nd bracket, at column 37, would be the 33rd level.
    const std::vector<Case> cases = {
        {"{\n  \"gap\": 20,\n  \"layout\": \"rows\"\n  \"border\": \"active\"\n}\n", "at line 4, column 10: "},
        {"{\"gap\": 20,", "at line 1, column 12: "},
        {"{\"name\": \"caf\xC3\xA9\", x}", "at line 1, column 18: "},
        {"\n\n  [1, 2]", "at line 3, column 3: the text is not one JSON object"},
        {"{\"a\":" + std::string(40, '['), "at line 1, column 37: nested deeper than 32 levels"},
    };
    fs::create_directories(file().parent_path());
    writeText(file(), R"({"gap": 12, "layout": "side"})");
    JsonFilePreferences preferences(file(), &log);
    const PropertyDictionary good{{"gap", std::int64_t{12}}, {"layout", "side"}};
    ASSERT_EQ(preferences.values(), good);

    for (const auto& c : cases) {
        // Values are read twice for each broken text, yet there must be exactly one new log line.
        const std::size_t before = log.entries().size();
        writeText(file(), c.text);
        // While the file is broken the last good values stay in use, and the file is left as
        // written, with nothing kept aside.
        EXPECT_EQ(preferences.values(), good) << c.text;
        EXPECT_EQ(preferences.integer("gap"), 12);
        EXPECT_EQ(readText(file()), c.text) << "left as the user wrote it";
        (void)preferences.values();
        const auto entries = log.entries();
        ASSERT_EQ(entries.size(), before + 1) << "one line per broken version: " << c.text;
        EXPECT_EQ(entries.back().level, LogLevel::error);
        EXPECT_THAT(entries.back().message, ::testing::StartsWith("could not read the preferences file " +
                                                                  file().string() + " " + c.where));
    }

    // Fixing the file takes effect; the values then are the file's.
    writeText(file(), R"({"gap": 30})");
    EXPECT_EQ(preferences.values(), (PropertyDictionary{{"gap", std::int64_t{30}}}));
    EXPECT_TRUE(keptAside(file()).empty());
}

TEST_F(JsonFilePreferencesTest, AWriteOverABrokenFileKeepsItAsideAndStoresTheValuesInUse) {
    fs::create_directories(file().parent_path());
    writeText(file(), R"({"gap": 12, "layout": "side"})");
    JsonFilePreferences preferences(file(), &log);
    ASSERT_EQ(preferences.integer("gap"), 12);
    writeText(file(), R"({"gap": 14, "layout": "rows",)");
    // The write keeps the broken text aside and stores the last good values plus the new key, not
    // the broken file's gap of 14.
    preferences.set("border", "active");

    EXPECT_EQ(JsonFilePreferences(file()).values(),
              (PropertyDictionary{{"gap", std::int64_t{12}}, {"layout", "side"}, {"border", "active"}}));
    const auto aside = keptAside(file());
    ASSERT_EQ(aside.size(), 1U);
    EXPECT_EQ(readText(aside.front()), R"({"gap": 14, "layout": "rows",)");
}

TEST_F(JsonFilePreferencesTest, SecondInvalidFileDoesNotReplaceTheFirstKeptCopy) {
    fs::create_directories(file().parent_path());
    JsonFilePreferences preferences(file(), &log);
    // The file is broken after the domain was created; each set keeps a separate copy, so the
    // second copy must not overwrite the first.
    writeText(file(), "first broken");
    preferences.set("gap", std::int64_t{1});
    writeText(file(), "second broken");
    preferences.set("gap", std::int64_t{2});

    std::vector<std::string> texts;
    for (const auto& path : keptAside(file())) {
        texts.push_back(readText(path));
    }
    EXPECT_THAT(texts, ::testing::UnorderedElementsAre("first broken", "second broken"));
    EXPECT_EQ(preferences.values(), (PropertyDictionary{{"gap", std::int64_t{2}}}));
}

TEST_F(JsonFilePreferencesTest, FailedWriteKeepsTheValueForThisRunAndLogs) {
    // A name so long that no temporary file can be made beside it: the write fails even for
    // root, while the name itself is still a valid file.
    const fs::path longName = directory.path() / std::string(250, 'p');
    JsonFilePreferences preferences(longName, &log);

    // The value is kept in memory for this run, the file is never created, and there is exactly
    // one log line.
    preferences.set("gap", std::int64_t{16});
    EXPECT_EQ(preferences.object("gap"), PropertyValue(std::int64_t{16}));
    EXPECT_FALSE(fs::exists(longName));
    ASSERT_EQ(log.entries().size(), 1U);
    EXPECT_THAT(log.entries().front().message, ::testing::StartsWith("could not write the preferences: "));

    // An edit on disk wins over the value that could not be stored.
    writeText(longName, R"({"gap": 24})");
    EXPECT_EQ(preferences.object("gap"), PropertyValue(std::int64_t{24}));
}

// Sorted, so folder listings compare regardless of directory order.
std::vector<std::string> namesIn(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(JsonFilePreferencesTest, WritesThroughASymbolicLinkIntoTheSameFile) {
    const fs::path real = directory.path() / "dotfiles" / "preferences.json";
    fs::create_directories(real.parent_path());
    fs::create_directories(file().parent_path());
    writeText(real, R"({"layout": "rows"})");
    ::chmod(real.c_str(), 0644);
    fs::create_symlink(real, file());
    struct stat before {};
    ASSERT_EQ(::stat(real.c_str(), &before), 0);

    JsonFilePreferences preferences(file(), &log);
    EXPECT_EQ(preferences.string("layout"), "rows");
    // The set and remove go to the link's target in place: its inode stays the same, and neither
    // folder gains a temporary file.
    preferences.set("gap", std::int64_t{3});
    preferences.remove("layout");

    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_EQ(JsonFilePreferences(real).values(), (PropertyDictionary{{"gap", std::int64_t{3}}}));
    struct stat after {};
    ASSERT_EQ(::stat(real.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file itself is written, not replaced";
    EXPECT_EQ(after.st_mode & 0777, 0644U);
    EXPECT_THAT(namesIn(real.parent_path()), ::testing::ElementsAre("preferences.json"));
    EXPECT_THAT(namesIn(file().parent_path()), ::testing::ElementsAre("preferences.json"));
    EXPECT_TRUE(log.entries().empty());

    // A broken target: a copy is kept beside the link, the target is written where it is.
    writeText(real, "{ broken");
    preferences.set("gap", std::int64_t{4});
    EXPECT_EQ(JsonFilePreferences(real).values(), (PropertyDictionary{{"gap", std::int64_t{4}}}));
    const auto aside = keptAside(file());
    ASSERT_EQ(aside.size(), 1U);
    EXPECT_EQ(readText(aside.front()), "{ broken");
    EXPECT_FALSE(fs::is_symlink(aside.front()));
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_THAT(namesIn(real.parent_path()), ::testing::ElementsAre("preferences.json"));
}

TEST_F(JsonFilePreferencesTest, NeverWritesWhatIsNotARegularFileOfThisUser) {
    fs::create_directories(file().parent_path());
    const fs::path others = directory.path() / "others";
    fs::create_directories(others);
    const fs::path fifo = others / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path foreign = others / "shadow";
    // A file with fixed content and mode 0640 that must come through unchanged when it is reached
    // through a link.
    writeText(foreign, "root:*:19000:0:99999:7:::\n");
    ::chmod(foreign.c_str(), 0640);
    // chown to another uid succeeds only with privilege; without it, the other-user case is not
    // added.
    const bool canChown = ::chown(foreign.c_str(), ::geteuid() + 1, ::getegid()) == 0;

    struct Case {
        std::string name;
        std::function<void()> make;
        std::function<void()> check;
    };
    auto unchangedShadow = [&] {
        EXPECT_EQ(readText(foreign), "root:*:19000:0:99999:7:::\n");
        struct stat status {};
        ASSERT_EQ(::stat(foreign.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0640U);
    };
    std::vector<Case> cases = {
        {"a link to a device", [&] { fs::create_symlink("/dev/null", file()); },
         [&] { EXPECT_TRUE(fs::is_character_file("/dev/null")); }},
        {"a link to a pipe", [&] { fs::create_symlink(fifo, file()); },
         [&] { EXPECT_TRUE(fs::is_fifo(fifo)); }},
        {"a link to nothing", [&] { fs::create_symlink(others / "missing", file()); },
         [&] { EXPECT_FALSE(fs::exists(others / "missing")); }},
        {"a pipe of its own", [&] { ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0); },
         [&] { EXPECT_TRUE(fs::is_fifo(file())); }},
    };
    if (canChown) {
        cases.push_back({"a link to another user's file", [&] { fs::create_symlink(foreign, file()); }, unchangedShadow});
    }
    // In every case the domain reads empty, the set keeps its value in memory, the others folder
    // gains no file, nothing is kept aside, and the refusal is logged.
    for (const auto& c : cases) {
        fs::remove(file());
        c.make();
        const auto othersBefore = namesIn(others);
        JsonFilePreferences preferences(file(), &log);
        EXPECT_TRUE(preferences.values().empty()) << c.name;
        const std::size_t before = log.entries().size();

        preferences.set("gap", std::int64_t{5});
        EXPECT_EQ(preferences.integer("gap"), 5) << "kept for this run: " << c.name;
        c.check();
        EXPECT_EQ(namesIn(others), othersBefore) << c.name;
        EXPECT_TRUE(keptAside(file()).empty()) << c.name;
        ASSERT_GT(log.entries().size(), before) << c.name;
        EXPECT_THAT(log.entries().back().message, ::testing::StartsWith("did not write the preferences: ")) << c.name;
    }
}

// Four threads each set 10 distinct keys and read between writes; the file must end up holding all
// 40, so no write may be based on an outdated copy of the file.
TEST_F(JsonFilePreferencesTest, ConcurrentWritersLoseNoKey) {
    JsonFilePreferences preferences(file());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&preferences, t] {
            for (int i = 0; i < 10; ++i) {
                preferences.set("key" + std::to_string(t) + "-" + std::to_string(i), std::int64_t{i});
                (void)preferences.values();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(JsonFilePreferences(file()).values().size(), 40U);
}

} // namespace
} // namespace sashwright

/*
 * Tests MinimumSizeStore, a JSON file at "Strakel/minimum-sizes.json" under a given directory that
 * maps app identifiers to learned minimum sizes and optional names. learn merges a new size into
 * the stored one and rewrites the file only when the result changes, writing through AtomicFile as
 * a temporary file renamed over the target. A file that cannot be parsed is first moved aside
 * under a numbered ".unreadable" name. Queries answer from memory until the file changes. Test
 * hooks replace the clock and fail the rename step, so the tests can count reads and simulate
 * interrupted writes.
 */
#include "Platform/AtomicFile.h"
#include "SashwrightStore/MinimumSizeStore.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <unistd.h>

namespace sashwright {
namespace {

namespace fs = std::filesystem;

// Sizes with a NaN or infinite dimension count as invalid in the cases below.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

using testing::TemporaryDirectory;

// Returns empty text when the file cannot be opened, because inserting a streambuf that yields
// nothing leaves the string empty.
std::string readText(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Creates the parent directories first, so a test can plant a file before the store has written
// anything. Binary mode keeps the bytes exact.
void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Files in a directory other than the given ones: leftovers of a write.
std::vector<std::string> fileNames(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(directory)) {
        names.push_back(item.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Members initialise in declaration order: url is built from temporary and store from url, so
// reordering them would use a path that does not exist yet. Each test gets a fresh directory.
class MinimumSizeStoreTest : public ::testing::Test {
protected:
    TemporaryDirectory temporary;
    fs::path url = temporary.path() / "Strakel" / "minimum-sizes.json";
    MinimumSizeStore store{url};
};

TEST_F(MinimumSizeStoreTest, WithoutAFileNothingIsKnownAndForgetWritesNothing) {
    EXPECT_EQ(store.minimum("com.example.app"), std::nullopt);
    EXPECT_TRUE(store.all().empty());
    EXPECT_TRUE(store.names().empty());
    // Forgetting an unknown app is not an error, and it neither writes the file nor creates the
    // directory.
    EXPECT_EQ(store.forget("com.example.app"), std::nullopt);
    EXPECT_FALSE(fs::exists(url.parent_path()));
}

TEST_F(MinimumSizeStoreTest, FirstLearnCreatesTheDirectoryAndTheExactFile) {
    // One dimension may be zero as long as the size is otherwise valid.
    auto learned = store.learn({640, 0}, "com.example.editor");
    ASSERT_TRUE(learned) << learned.error().description;
    EXPECT_EQ(*learned, (Size{640, 0}));
    // The exact format has two-space indentation, " : " between key and value, keys sorted,
    // integral values without a decimal point, and no final newline.
    EXPECT_EQ(readText(url), "{\n"
                             "  \"apps\" : {\n"
                             "    \"com.example.editor\" : {\n"
                             "      \"height\" : 0,\n"
                             "      \"width\" : 640\n"
                             "    }\n"
                             "  },\n"
                             "  \"version\" : 1\n"
                             "}");
    EXPECT_EQ(store.minimum("com.example.editor"), (Size{640, 0}));
}

TEST_F(MinimumSizeStoreTest, FileTextSortsKeysEscapesAndWritesFractions) {
    ASSERT_TRUE(store.learn({500.5, 300}, "org.b/app", "Tools / \"B\"\n"));
    // An empty name leaves the entry nameless, so names() omits "Org.upper".
    ASSERT_TRUE(store.learn({1e20, 2}, "Org.upper", "")); // an empty name is not recorded
    ASSERT_TRUE(store.learn({0.25, 0}, "org.a", "Caf\xC3\xA9"));
    // Byte order puts "Org.upper" before "org.a". "/" is escaped as "\/", 1e20 is written as
    // 1e+20, and UTF-8 text passes through unescaped.
    EXPECT_EQ(readText(url), "{\n"
                             "  \"apps\" : {\n"
                             "    \"Org.upper\" : {\n"
                             "      \"height\" : 2,\n"
                             "      \"width\" : 1e+20\n"
                             "    },\n"
                             "    \"org.a\" : {\n"
                             "      \"height\" : 0,\n"
                             "      \"name\" : \"Caf\xC3\xA9\",\n"
                             "      \"width\" : 0.25\n"
                             "    },\n"
                             "    \"org.b\\/app\" : {\n"
                             "      \"height\" : 300,\n"
                             "      \"name\" : \"Tools \\/ \\\"B\\\"\\n\",\n"
                             "      \"width\" : 500.5\n"
                             "    }\n"
                             "  },\n"
                             "  \"version\" : 1\n"
                             "}");
    EXPECT_EQ(store.names(), (std::map<std::string, std::string>{{"org.a", "Caf\xC3\xA9"},
                                                                 {"org.b/app", "Tools / \"B\"\n"}}));
}

TEST_F(MinimumSizeStoreTest, LearnMergesAndRewritesOnlyOnChange) {
    ASSERT_TRUE(store.learn({500, 300}, "app", "App"));
    // The merge takes the larger value in each dimension: {500, 300} with {400, 350} gives {500,
    // 350}.
    auto merged = store.learn({400, 350}, "app", "App");
    ASSERT_TRUE(merged);
    EXPECT_EQ(*merged, (Size{500, 350}));
    EXPECT_EQ(store.minimum("app"), (Size{500, 350}));

    // Unchanged results must not touch the file: make any write fail and look for errors.
    store.setBeforeRenameForTesting(
        [](const fs::path&) { return std::optional<std::string>("unexpected write"); });
    // Each of these leaves the stored size and name unchanged, so no write is attempted and learn
    // succeeds despite the failing hook. An invalid size also drops the accompanying name, as the
    // NaN case with "Other" shows.
    struct {
        const char* name;
        Size size;
        std::optional<std::string> givenName;
        Size expected;
    } unchanged[] = {
        {"same size, same name", {500, 350}, "App", {500, 350}},
        {"same size, empty name", {500, 350}, "", {500, 350}},
        {"same size, no name", {500, 350}, std::nullopt, {500, 350}},
        {"smaller size", {10, 10}, std::nullopt, {500, 350}},
        {"zero size", {0, 0}, std::nullopt, {500, 350}},
        {"not-a-number width", {nan, 400}, "Other", {500, 350}},
        {"infinite height", {100, infinity}, std::nullopt, {500, 350}},
        {"negative width is outweighed", {-5, 10}, std::nullopt, {500, 350}},
    };
    for (const auto& c : unchanged) {
        SCOPED_TRACE(c.name);
        auto result = store.learn(c.size, "app", c.givenName);
        ASSERT_TRUE(result) << result.error().description;
        EXPECT_EQ(*result, c.expected);
    }
    EXPECT_EQ(store.names(), (std::map<std::string, std::string>{{"app", "App"}}));

    // A new name is a change.
    auto renamed = store.learn({500, 350}, "app", "Renamed");
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error().description, "unexpected write");
    // An empty hook restores normal writing.
    store.setBeforeRenameForTesting({});
    ASSERT_TRUE(store.learn({500, 350}, "app", "Renamed"));
    EXPECT_EQ(store.names(), (std::map<std::string, std::string>{{"app", "Renamed"}}));
}

TEST_F(MinimumSizeStoreTest, InvalidSizesForANewApplicationComeBackUnchanged) {
    struct {
        const char* name;
        Size size;
    } cases[] = {
        {"zero", {0, 0}},
        {"negative", {-1, 200}},
        {"not a number", {nan, 200}},
        {"infinite", {200, infinity}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = store.learn(c.size, "app");
        ASSERT_TRUE(result);
        const Size returned = *result;
        // NaN never equals itself, so NaN widths are compared with isnan.
        EXPECT_TRUE(returned.width == c.size.width ||
                    (std::isnan(returned.width) && std::isnan(c.size.width)));
        EXPECT_EQ(returned.height, c.size.height);
        // An invalid size for an unknown app is returned as given and creates no file.
        EXPECT_FALSE(fs::exists(url));
    }
}

TEST_F(MinimumSizeStoreTest, ForgetRemovesTheEntry) {
    ASSERT_TRUE(store.learn({300, 200}, "a"));
    ASSERT_TRUE(store.learn({100, 0}, "b"));
    EXPECT_EQ(store.forget("a"), std::nullopt);
    EXPECT_EQ(store.all(), (std::map<std::string, Size>{{"b", {100, 0}}}));
    EXPECT_EQ(store.forget("b"), std::nullopt);
    // Removing the last entry still writes the file, with an empty "apps" object.
    EXPECT_EQ(readText(url), "{\n  \"apps\" : {},\n  \"version\" : 1\n}");
    EXPECT_TRUE(store.all().empty());
}

TEST_F(MinimumSizeStoreTest, TwoStoresOnOneFileSeeEachOther) {
    MinimumSizeStore other(url);
    ASSERT_TRUE(store.learn({300, 200}, "a"));
    EXPECT_EQ(other.minimum("a"), (Size{300, 200}));
    EXPECT_EQ(other.forget("a"), std::nullopt);
    // Both stores reread the shared file after it changes, so neither answers from a stale copy.
    EXPECT_EQ(store.minimum("a"), std::nullopt);
}

// Queries answer from memory while the file is the one read last; any change to it, by this
// program or from outside, is seen at the next query. (A file read within a moment of being
// written is read again each time: the clock here says everything has long settled.)
TEST_F(MinimumSizeStoreTest, AnUnchangedFileIsReadOnceAndAnOutsideEditIsSeenAtOnce) {
    // A clock far beyond any file's timestamp makes every file look long settled, so caching is
    // allowed.
    store.setClockForTesting([] { return std::int64_t{1} << 62; });
    MinimumSizeStore other(url);
    other.setClockForTesting([] { return std::int64_t{1} << 62; });
    ASSERT_TRUE(store.learn({300, 200}, "a"));

    EXPECT_EQ(other.minimum("a"), (Size{300, 200}));
    // fileReads counts actual reads of the file, so an unchanged count proves the answer came from
    // memory.
    const auto reads = other.fileReads();
    EXPECT_EQ(other.minimum("a"), (Size{300, 200}));
    EXPECT_EQ(other.all().size(), 1U);
    EXPECT_EQ(other.fileReads(), reads) << "nothing changed: answered from memory";

    // Rewritten in place by hand, to the same length and the same modification time.
    const auto modified = fs::last_write_time(url);
    std::string text = readText(url);
    const auto at = text.find("300");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 3, "310");
    std::ofstream(url, std::ios::binary | std::ios::trunc) << text;
    // Size and modification time are restored to their old values, yet the edit is still seen.
    // Change detection therefore does not rest on those two alone.
    fs::last_write_time(url, modified);
    EXPECT_EQ(other.minimum("a"), (Size{310, 200}));

    // Replaced by another program.
    ASSERT_TRUE(store.learn({400, 0}, "b"));
    EXPECT_EQ(other.minimum("b"), (Size{400, 0}));
    fs::remove(url);
    EXPECT_EQ(other.minimum("a"), std::nullopt);
}

struct DecodeCase {
    const char* name;
    const char* text;
    std::map<std::string, Size> expected;
};

// Most faults anywhere reject the whole file: a missing or non-integer version, a wrong type, a
// missing field, trailing text, invalid UTF-8. Entries that are well formed but have invalid sizes
// (negative, or both zero) are dropped one by one. A version of 1.0 counts as an integer, and
// unknown keys and a null name are ignored.
TEST_F(MinimumSizeStoreTest, ReadingRules) {
    const DecodeCase cases[] = {
        {"any integer version",
         R"({"version": 7, "apps": {"a": {"width": 10, "height": 20}}})",
         {{"a", {10, 20}}}},
        {"version written as 1.0",
         R"({"version": 1.0, "apps": {"a": {"width": 10, "height": 20}}})",
         {{"a", {10, 20}}}},
        {"an empty stored name counts",
         R"({"version": 1, "apps": {"a": {"width": 1, "height": 2, "name": ""}}})",
         {{"a", {1, 2}}}},
        {"unknown keys and a null name",
         R"({"version": 1, "extra": [1], "apps": {"a": {"width": 1.5, "height": 0, "name": null, "x": {}}}})",
         {{"a", {1.5, 0}}}},
        {"invalid entries are ignored",
         R"({"version": 1, "apps": {"bad": {"width": -5, "height": 300}, "zero": {"width": 0, "height": 0},
             "good": {"width": 0, "height": 300}}})",
         {{"good", {0, 300}}}},
        {"no version", R"({"apps": {"a": {"width": 10, "height": 20}}})", {}},
        {"fractional version", R"({"version": 1.5, "apps": {}})", {}},
        {"text version", R"({"version": "1", "apps": {}})", {}},
        {"boolean version", R"({"version": true, "apps": {}})", {}},
        {"apps not an object", R"({"version": 1, "apps": []})", {}},
        {"entry without height",
         R"({"version": 1, "apps": {"a": {"width": 10, "height": 20}, "b": {"width": 5}}})",
         {}},
        {"width as text", R"({"version": 1, "apps": {"a": {"width": "10", "height": 20}}})", {}},
        {"width as boolean", R"({"version": 1, "apps": {"a": {"width": true, "height": 20}}})", {}},
        {"name as number", R"({"version": 1, "apps": {"a": {"width": 10, "height": 20, "name": 3}}})", {}},
        {"entry not an object", R"({"version": 1, "apps": {"a": [10, 20]}})", {}},
        {"top level array", R"([1])", {}},
        {"trailing garbage", R"({"version": 1, "apps": {}} x)", {}},
        {"not JSON", "width=10", {}},
        {"empty file", "", {}},
        {"invalid UTF-8", "{\"version\": 1, \"apps\": {\"\xFF\": {\"width\": 1, \"height\": 1}}}", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(url, c.text);
        EXPECT_EQ(store.all(), c.expected);
    }

    writeText(url, R"({"version": 1, "apps": {"a": {"width": 1, "height": 2, "name": ""}, "b": {"width": 1,
                       "height": 2, "name": null}, "c": {"width": 0, "height": 0, "name": "C"}}})");
    // Only valid entries whose name is a string are listed, and an empty string counts as a name.
    // "b" has a null name, and "c" is invalid because both dimensions are zero.
    EXPECT_EQ(store.names(), (std::map<std::string, std::string>{{"a", ""}}));
}

TEST_F(MinimumSizeStoreTest, InvalidStoredEntryIsDroppedByTheNextWrite) {
    writeText(
        url,
        R"({"version": 1, "apps": {"bad": {"width": -5, "height": 300}, "a": {"width": 1, "height": 2}}})");
    // The rewrite is built from the valid entries alone, so "bad" disappears, and no temporary
    // file is left behind.
    ASSERT_TRUE(store.learn({10, 10}, "b"));
    EXPECT_EQ(store.all(), (std::map<std::string, Size>{{"a", {1, 2}}, {"b", {10, 10}}}));
    EXPECT_EQ(readText(url).find("bad"), std::string::npos);
    EXPECT_EQ(fileNames(url.parent_path()), std::vector<std::string>{"minimum-sizes.json"});
}

TEST_F(MinimumSizeStoreTest, AnUnreadableFileIsKeptAsideBeforeItIsReplaced) {
    const std::string broken =
        R"({"version": 1, "apps": {"a": {"width": 640, "height": 480}, "b": {"width": 5}}})";
    writeText(url, broken);
    EXPECT_TRUE(store.all().empty());
    // With nothing to change, the broken file is neither moved nor rewritten.
    EXPECT_EQ(store.forget("a"), std::nullopt); // nothing to remove: nothing written, nothing moved
    EXPECT_EQ(fileNames(url.parent_path()), std::vector<std::string>{"minimum-sizes.json"});

    ASSERT_TRUE(store.learn({300, 200}, "c"));
    EXPECT_EQ(store.all(), (std::map<std::string, Size>{{"c", {300, 200}}}));
    // The broken file is kept byte for byte under ".unreadable", and its entries are lost; only
    // "c" survives.
    EXPECT_EQ(readText(url.string() + ".unreadable"), broken);

    // Further writes of a good file keep nothing more.
    ASSERT_TRUE(store.learn({400, 200}, "c"));
    EXPECT_EQ(fileNames(url.parent_path()),
              (std::vector<std::string>{"minimum-sizes.json", "minimum-sizes.json.unreadable"}));

    // A second broken file never replaces the first one kept.
    writeText(url, "not json");
    // ".unreadable" is already taken, so the next free name, ".unreadable.2", is used.
    ASSERT_TRUE(store.learn({1, 1}, "d"));
    EXPECT_EQ(readText(url.string() + ".unreadable"), broken);
    EXPECT_EQ(readText(url.string() + ".unreadable.2"), "not json");
    EXPECT_EQ(store.all(), (std::map<std::string, Size>{{"d", {1, 1}}}));

    // An empty file holds nothing worth keeping.
    writeText(url, "");
    // An empty file is replaced without being kept, so the listing stays at three names.
    ASSERT_TRUE(store.learn({2, 2}, "e"));
    EXPECT_EQ(fileNames(url.parent_path()),
              (std::vector<std::string>{"minimum-sizes.json", "minimum-sizes.json.unreadable",
                                        "minimum-sizes.json.unreadable.2"}));
}

TEST_F(MinimumSizeStoreTest, ADirectoryInThePlaceOfTheFileIsReportedNotReplaced) {
    // A directory in the file's place cannot be read, kept aside or replaced: the store
    // reports the failure and changes nothing.
    fs::create_directories(url);
    EXPECT_TRUE(store.all().empty());
    auto result = store.learn({300, 200}, "c");
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().description.find("could not keep the unreadable file"), std::string::npos)
        << result.error().description;
    EXPECT_TRUE(fs::is_directory(url));
}

TEST_F(MinimumSizeStoreTest, AnInterruptedWriteLeavesTheOldFile) {
    ASSERT_TRUE(store.learn({300, 200}, "a"));
    const std::string before = readText(url);

    bool temporaryWasComplete = false;
    // The hook runs after the temporary file is fully written and before it is renamed over the
    // target. The text it returns becomes the error description, and the temporary file is cleaned
    // up.
    store.setBeforeRenameForTesting([&](const fs::path& temporary) {
        temporaryWasComplete = readText(temporary).find("\"b\"") != std::string::npos;
        return std::optional<std::string>("interrupted");
    });
    auto result = store.learn({100, 100}, "b");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().description, "interrupted");
    EXPECT_TRUE(temporaryWasComplete);
    EXPECT_EQ(readText(url), before);
    EXPECT_EQ(fileNames(url.parent_path()), std::vector<std::string>{"minimum-sizes.json"});

    // forget writes through the same hook, so it fails the same way and leaves the file as it was.
    EXPECT_EQ(store.forget("a"), StoreError{"interrupted"});
    EXPECT_EQ(readText(url), before);
}

TEST_F(MinimumSizeStoreTest, AReadOnlyDirectoryFailsTheWriteAndKeepsTheOldFile) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the super-user";
    }
    ASSERT_TRUE(store.learn({300, 200}, "a"));
    const std::string before = readText(url);
    // Read and execute but no write permission, so no temporary file can be created in the
    // directory.
    fs::permissions(url.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    auto result = store.learn({100, 100}, "b");
    // Permissions are restored before any assertion can abort the test, so the temporary directory
    // can still be removed.
    fs::permissions(url.parent_path(), fs::perms::owner_all);
    ASSERT_FALSE(result);
    EXPECT_EQ(readText(url), before);
}

TEST_F(MinimumSizeStoreTest, DirectoryThatCannotBeCreatedFailsTheLearn) {
    // A regular file named "Strakel" blocks creation of the store's directory.
    writeText(temporary.path() / "Strakel", "a file in the way");
    auto result = store.learn({300, 200}, "a");
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().description.find("could not create the directory"), std::string::npos);
    EXPECT_EQ(store.minimum("a"), std::nullopt);
}

// encode and decode are static and work without a file. Invalid UTF-8 in keys and names becomes
// U+FFFD (bytes EF BF BD). The two bytes C0 80 give two replacement characters, and the control
// character 0x01 survives the trip.
TEST(MinimumSizeStoreCodingTest, EncodedTextDecodesToTheValidEntries) {
    MinimumSizeStore::Entries entries{
        {"a", {1, 2, std::nullopt}},
        {"b", {-1, 2, std::nullopt}},                            // invalid: left out
        {"c\xFF", {3, 4, std::string("bad \xC0\x80 utf8\x01")}}, // sanitised, still readable
        {"d", {0.1, 1e-7, std::string("\t\\")}},
    };
    auto decoded = MinimumSizeStore::decode(MinimumSizeStore::encode(entries));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), 3u);
    EXPECT_EQ(decoded->at("a"), entries.at("a"));
    EXPECT_EQ(decoded->at("d"), entries.at("d"));
    EXPECT_EQ(decoded->at("c\xEF\xBF\xBD").name, "bad \xEF\xBF\xBD\xEF\xBF\xBD utf8\x01");
}

TEST(MinimumSizeStoreLocationTest, StandardStoreLivesUnderTheStateDirectoryItIsHanded) {
    TemporaryDirectory temporary;
    // The store works on a const object, and a second store built from the same directory finds
    // the learned entry.
    const auto store = MinimumSizeStore::standard(temporary.path());
    EXPECT_EQ(store.url(), temporary.path() / "Strakel" / "minimum-sizes.json");
    ASSERT_TRUE(store.learn({640, 0}, "app"));
    EXPECT_EQ(MinimumSizeStore::standard(temporary.path()).minimum("app"), (Size{640, 0}));
}

TEST(AtomicFileTest, ReplacesWholeOrNotAtAll) {
    TemporaryDirectory temporary;
    const auto target = temporary.path() / "file.json";
    // write returns no value on success and an error text on failure.
    EXPECT_EQ(AtomicFile::write(target, "first"), std::nullopt);
    EXPECT_EQ(readText(target), "first");
    EXPECT_EQ(AtomicFile::write(target, "second"), std::nullopt);
    EXPECT_EQ(readText(target), "second");

    // The hook receives a temporary file in the target's own directory that already holds the full
    // new text. Returning an error stops the rename and removes the temporary file.
    auto error = AtomicFile::write(target, "third", [&](const fs::path& temporaryFile) {
        EXPECT_EQ(temporaryFile.parent_path(), temporary.path());
        EXPECT_EQ(readText(temporaryFile), "third");
        return std::optional<std::string>("power cut");
    });
    EXPECT_EQ(error, "power cut");
    EXPECT_EQ(readText(target), "second");
    EXPECT_EQ(fileNames(temporary.path()), std::vector<std::string>{"file.json"});

    // write does not create missing directories; it fails when creating the temporary file.
    auto missing = AtomicFile::write(temporary.path() / "absent" / "file.json", "x");
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->find("could not create a temporary file"), std::string::npos);
}

// Only regular files named "." + the target's name + "." + exactly six characters, as mkstemp
// makes them, are removed, and only when older than some age between 5 and 61 seconds. Other
// targets' leftovers, wrong lengths, names without the leading dot, directories and symbolic links
// are all kept.
TEST(AtomicFileTest, RemovesOnlyItsOwnOldLeftovers) {
    TemporaryDirectory temporary;
    const auto target = temporary.path() / "minimum-sizes.json";
    writeText(target, "{}");
    auto make = [&](const std::string& name, int ageSeconds) {
        const auto path = temporary.path() / name;
        writeText(path, "partial");
        // Sets both the access time and the modification time to the given number of seconds ago.
        const timespec times[2] = {{::time(nullptr) - ageSeconds, 0}, {::time(nullptr) - ageSeconds, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        return path;
    };
    make(".minimum-sizes.json.a1B2c3", 3600);
    make(".minimum-sizes.json.Zz9yY8", 61);
    make(".minimum-sizes.json.young1", 5);        // perhaps another copy writing right now
    make(".preferences.json.a1B2c3", 3600);       // another file's
    make(".minimum-sizes.json.a1B2c3d", 3600);    // not a name mkstemp makes
    make("minimum-sizes.json.a1B2c3", 3600);
    fs::create_directory(temporary.path() / ".minimum-sizes.json.dir123");
    fs::create_symlink(target, temporary.path() / ".minimum-sizes.json.link12");

    const auto removed = AtomicFile::removeLeftovers(target);
    std::vector<std::string> names;
    for (const auto& path : removed) {
        names.push_back(path.filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".minimum-sizes.json.Zz9yY8", ".minimum-sizes.json.a1B2c3"}));
    EXPECT_EQ(fileNames(temporary.path()),
              (std::vector<std::string>{".minimum-sizes.json.a1B2c3d", ".minimum-sizes.json.dir123",
                                        ".minimum-sizes.json.link12", ".minimum-sizes.json.young1",
                                        ".preferences.json.a1B2c3", "minimum-sizes.json",
                                        "minimum-sizes.json.a1B2c3"}));
    EXPECT_EQ(readText(target), "{}");
    // A directory that does not exist yields an empty list rather than an error.
    EXPECT_TRUE(AtomicFile::removeLeftovers(temporary.path() / "absent" / "x.json").empty());
}

} // namespace
} // namespace sashwright

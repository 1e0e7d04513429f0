/*
 * Exercises the autostart service against a throwaway config folder. Each test gets a fresh
 * directory from mkdtemp and builds services whose config home points into it, then checks the
 * desktop-entry file they write, read and remove. The cases cover the full register, status and
 * unregister cycle, a missing config home, and entries switched off by the user. They also cover
 * how the Exec value is quoted and escaped, and inputs the service must refuse without writing
 * anything.
 */
#include "Platforms/Qt/XdgAutostart.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace sashwright {
namespace {

namespace fs = std::filesystem;

class XdgAutostartTest : public ::testing::Test {
protected:
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern is a mutable std::string
    // passed through data(); a null return stops the test before root is set. configHome is only a
    // path under root and is never created here, so the service itself has to create
    // config/autostart.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "sashwright-autostart-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        configHome = root / "config";
    }

    // Removes everything the tests wrote, including entries left behind when an expectation failed
    // midway.
    void TearDown() override { fs::remove_all(root); }

    // Reads configHome at call time, so a test that resets configHome first gets a service with no
    // config folder at all.
    XdgAutostart service(fs::path executable = "/usr/bin/sashwright", std::string id = "com.example.tiler") {
        return XdgAutostart(std::move(id), "Sashwright", std::move(executable), configHome);
    }

    static std::string read(const fs::path& path) {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    fs::path root;
    // Optional so a test can reset it to model an environment with no config home.
    std::optional<fs::path> configHome;
};

TEST_F(XdgAutostartTest, RegisterWritesTheEntryAndUnregisterRemovesIt) {
    auto autostart = service();
    // The entry is named after the id plus .desktop, under config/autostart.
    fs::path entry = root / "config/autostart/com.example.tiler.desktop";
    EXPECT_EQ(autostart.entryPath(), entry);
    EXPECT_EQ(autostart.status(), LoginItemStatus::notRegistered);

    // A nullopt result means success; a failure comes back as a message string.
    EXPECT_EQ(autostart.registerItem(), std::nullopt);
    EXPECT_EQ(autostart.status(), LoginItemStatus::enabled);
    // The Exec path is wrapped in double quotes, and the file ends with a newline after the last
    // key.
    EXPECT_EQ(read(entry), "[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=Sashwright\n"
                           "Exec=\"/usr/bin/sashwright\"\n"
                           "Terminal=false\n"
                           "X-GNOME-Autostart-enabled=true\n");
    struct stat info {};
    ASSERT_EQ(stat(entry.c_str(), &info), 0);
    // Masking with 0777 drops the file-type bits, leaving the owner-writable, world-readable 0644
    // permissions.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    // Nothing but the entry is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(entry.parent_path()), fs::directory_iterator()), 1);

    // Registering again rewrites the same entry.
    EXPECT_EQ(autostart.registerItem(), std::nullopt);
    EXPECT_EQ(autostart.status(), LoginItemStatus::enabled);

    EXPECT_EQ(autostart.unregisterItem(), std::nullopt);
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(autostart.status(), LoginItemStatus::notRegistered);
    // Unregistering when no entry exists also succeeds, so removal can be repeated.
    EXPECT_EQ(autostart.unregisterItem(), std::nullopt);
}

TEST_F(XdgAutostartTest, WithoutAConfigFolderThereIsNoEntry) {
    EXPECT_EQ(service().entryPath(), root / "config/autostart/com.example.tiler.desktop");
    // Resetting configHome affects only services built from here on.
    configHome.reset();
    auto homeless = service();
    EXPECT_EQ(homeless.entryPath(), std::nullopt);
    // With nowhere to write, registering reports an error instead of succeeding.
    EXPECT_NE(homeless.registerItem(), std::nullopt);
    EXPECT_EQ(homeless.status(), LoginItemStatus::notRegistered);
}

TEST_F(XdgAutostartTest, EntriesTheUserSwitchedOffCountAsNotRegistered) {
    auto autostart = service();
    fs::path entry = *autostart.entryPath();
    fs::create_directories(entry.parent_path());
    // Only the [Desktop Entry] group counts. Hidden=true or X-GNOME-Autostart-enabled=false there
    // makes the entry read as not registered, and spaces around the equals sign are tolerated. The
    // same key under another group is ignored.
    const std::vector<std::pair<std::string, LoginItemStatus>> cases = {
        {"[Desktop Entry]\nExec=x\nHidden=true\n", LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n", LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nExec=x\nHidden = true\n", LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nExec=x\nHidden=false\n", LoginItemStatus::enabled},
        {"[Desktop Entry]\nExec=x\n[Other Group]\nHidden=true\n", LoginItemStatus::enabled},
    };
    for (const auto& [text, expected] : cases) {
        // The temporary ofstream closes at the end of this statement, so the text is flushed
        // before status() reads it.
        std::ofstream(entry) << text;
        EXPECT_EQ(autostart.status(), expected) << text;
    }
}

TEST_F(XdgAutostartTest, ExecQuotesAndEscapesThePath) {
    // Expected Exec values as they appear in the file. A percent sign is doubled to %%. A relative
    // path, or one holding a newline or tab, gets no value at all.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"/usr/bin/sashwright", "\"/usr/bin/sashwright\""},
        {"/opt/my apps/sashwright", "\"/opt/my apps/sashwright\""},
        // $ ` " and \ take a backslash inside the quotes, which the value escaping doubles.
        {"/opt/$HOME/a`b", "\"/opt/\\\\$HOME/a\\\\`b\""},
        {"/opt/a\"b\\c", "\"/opt/a\\\\\"b\\\\\\\\c\""},
        {"/opt/100%/x", "\"/opt/100%%/x\""},
        {"relative/sashwright", std::nullopt},
        {"/opt/evil\nExec=rm", std::nullopt},
        {"/opt/tab\there", std::nullopt},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(XdgAutostart::execValue(path), expected) << path;
    }
}

TEST_F(XdgAutostartTest, RefusesToWriteWhatCannotBeExpressedSafely) {
    // The newline would start a new key line in the entry, so registering fails and no file is
    // created.
    auto newline = service("/opt/evil\nX-Injected=1");
    auto error = newline.registerItem();
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(fs::exists(root / "config/autostart/com.example.tiler.desktop"));

    // Ids that are empty, start with a dot or contain a slash get no entry path. The check on
    // config/escape.desktop confirms ../escape did not lead to a file outside the autostart
    // folder.
    for (std::string id : {"../escape", "", ".hidden", "a/b"}) {
        auto bad = service("/usr/bin/sashwright", id);
        EXPECT_EQ(bad.entryPath(), std::nullopt) << id;
        EXPECT_TRUE(bad.registerItem().has_value()) << id;
    }
    EXPECT_FALSE(fs::exists(root / "config/escape.desktop"));
}

TEST_F(XdgAutostartTest, ReportsAFolderThatCannotBeCreated) {
    // A plain file at config blocks creating config/autostart; the returned error must name that
    // folder.
    std::ofstream(root / "config") << "a file where the folder should be";
    auto autostart = service();
    auto error = autostart.registerItem();
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find((root / "config/autostart").string()), std::string::npos) << *error;
    EXPECT_EQ(autostart.status(), LoginItemStatus::notRegistered);
}

} // namespace
} // namespace sashwright

/*
 * Runs Entry::main against a simulated desktop to check how the entry chooses between answering a
 * trust query by exit status, ending quietly when another copy runs, and starting the menu-bar
 * program. A test callback stands for the event loop. The argument helpers asksForTrustCheck,
 * trustCheckStatus and arguments are also checked on their own.
 */
#include "SashwrightApp/Entry.h"

#include "Platforms/Simulated/SimulatedDesktop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace sashwright {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class EntryTest : public ::testing::Test {
protected:
    EntryTest() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sashwright-entry-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            directory = pattern;
        }
        desktop.addDisplay({0, 0, 1440, 900});
    }
    ~EntryTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    // Runs the entry; the event loop lets two seconds of the program's life pass.
    int run(const std::vector<std::string>& arguments) {
        AppDelegate::Options options;
        options.minimums = MinimumSizeStore(directory / "minimum-sizes.json");
        // The loop callback counts its calls, lets two seconds pass, notes whether a session
        // exists and returns 7, so a status of 7 shows the loop ran and its result became the
        // entry's.
        return Entry::main(arguments, desktop.platform(), options, [this](AppDelegate& delegate) {
            ++loops;
            desktop.advance(2.0);
            sessionRan = delegate.session() != nullptr;
            return 7;
        });
    }

    // Nothing of the running program appeared.
    void expectNothingShown() {
        // These cover every visible trace of start-up: accessory mode, status items, windows, the
        // main menu, activation, spawned processes and log lines.
        EXPECT_EQ(loops, 0);
        EXPECT_FALSE(desktop.shell().isAccessory());
        EXPECT_THAT(desktop.shell().statusItems(), IsEmpty());
        EXPECT_THAT(desktop.shell().windows(), IsEmpty());
        EXPECT_FALSE(desktop.shell().mainMenu());
        EXPECT_FALSE(desktop.shell().isActive());
        EXPECT_THAT(desktop.spawns(), IsEmpty());
        EXPECT_THAT(desktop.log().messages(), IsEmpty());
    }

    std::filesystem::path directory;
    SimulatedDesktop desktop;
    int loops = 0;
    bool sessionRan = false;
};

TEST_F(EntryTest, TheTrustSwitchOnlyAnswersByTheExitStatus) {
    struct Case {
        std::vector<std::string> arguments;
        bool trusted;
        int status;
    };
    const std::vector<Case> cases{
        {{"sashwright", "--check-trust"}, true, 0},
        {{"sashwright", "--check-trust"}, false, 1},
        {{"sashwright", "--check-trust", "--more"}, true, 0},
        {{"sashwright", "--check-trust", "--more"}, false, 1},
    };
    // One desktop serves all four cases, so each expectNothingShown also shows that the earlier
    // cases left nothing behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.size() == 2 ? "alone" : "with a further argument");
        desktop.setTrusted(c.trusted);
        // Even another running instance does not stop the answer.
        desktop.setAnotherInstanceRunning(true);
        EXPECT_EQ(run(c.arguments), c.status);
        expectNothingShown();
    }
}

TEST_F(EntryTest, TheTrustSwitchCountsOnlyAsTheFirstArgument) {
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"sashwright", "--verbose", "--check-trust"},
                                               {"sashwright", "--check-trust=yes"},
                                               {"sashwright"}}) {
        // The switch counts only at index 1 and exactly as written; a later position, a value
        // attached with =, or no switch at all gives no trust-check status.
        EXPECT_FALSE(Entry::asksForTrustCheck(arguments));
        EXPECT_EQ(Entry::trustCheckStatus(arguments, [] { return true; }), std::nullopt);
    }
    EXPECT_FALSE(Entry::asksForTrustCheck({}));
    // Index 0 is the program's own path, so a lone "--check-trust" there is not the switch.
    EXPECT_FALSE(Entry::asksForTrustCheck({"--check-trust"}));

    bool asked = false;
    // The trust query is not even called when the switch is absent.
    EXPECT_EQ(Entry::trustCheckStatus({"sashwright"}, [&asked] { return asked = true; }), std::nullopt);
    EXPECT_FALSE(asked);

    // With the switch out of place the program starts normally, and its loop's 7 comes back.
    EXPECT_EQ(run({"sashwright", "--verbose", "--check-trust"}), 7);
    EXPECT_EQ(loops, 1);
}

TEST_F(EntryTest, ASecondCopyEndsQuietly) {
    desktop.setAnotherInstanceRunning(true);

    // Another running copy makes the entry return 0 before any hot key is registered.
    EXPECT_EQ(run({"sashwright"}), 0);

    expectNothingShown();
    EXPECT_THAT(desktop.hotKeys().registered(), IsEmpty());
}

TEST_F(EntryTest, AFirstCopyRunsAsAMenuBarProgram) {
    desktop.setTrusted(true);

    EXPECT_EQ(run({"/usr/local/bin/sashwright"}), 7);

    EXPECT_EQ(loops, 1);
    EXPECT_TRUE(desktop.shell().isAccessory());
    EXPECT_EQ(desktop.shell().statusItems().size(), 1U);
    EXPECT_TRUE(desktop.shell().mainMenu());
    EXPECT_TRUE(sessionRan);
    EXPECT_EQ(desktop.log().messages("trust").front(), "start: trusted=true");
}

TEST_F(EntryTest, TheCommandLineIsTakenAsGiven) {
    const char* argv[] = {"sashwright", "--check-trust", nullptr};
    // Exactly argc entries are copied, leaving out argv's closing null; a count of zero with a
    // null argv gives an empty list.
    EXPECT_THAT(Entry::arguments(2, argv), ElementsAre("sashwright", "--check-trust"));
    EXPECT_THAT(Entry::arguments(0, nullptr), IsEmpty());
}

} // namespace
} // namespace sashwright

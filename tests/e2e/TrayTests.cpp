// The tray and the guidance window on a display with no window manager, where the program may
// not arrange anything: the guidance shows, centred, the tray menu opens on a click, and
// nothing re-creates the guidance window; once a window manager starts, the guidance goes away
// by itself. A screen reader reads the guidance and presses its button.

#include "tests/e2e/EndToEndTest.h"
#include "tests/e2e/ScreenReader.h"
#include "tests/e2e/Tray.h"

#include "Platform/PlatformTexts.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace sashwright::testing {
namespace {

class NoWindowManagerTest : public EndToEndTest {
protected:
    XvfbOptions desktopOptions() const override {
        XvfbOptions options = EndToEndTest::desktopOptions();
        options.windowManagerAtStart = false;
        return options;
    }
    bool startsProgramAtOnce() const override { return false; }
    // Whether the program runs with a screen reader listening.
    virtual bool readsTheScreen() const { return false; }

    void SetUp() override {
        if (!programInstalled("tint2")) {
            GTEST_SKIP() << "tint2 is needed (scripts/setup installs it)";
        }
        if (auto missing = readsTheScreen() ? ScreenReader::missingTools() : std::nullopt) {
            GTEST_SKIP() << *missing;
        }
        EndToEndTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        if (readsTheScreen()) {
            std::string whyNot;
            reader = ScreenReader::start(*desktop, &whyNot);
            ASSERT_TRUE(reader) << whyNot;
        }
        ASSERT_TRUE(startTrayPanel(*desktop));
#ifdef SASHWRIGHT_EXECUTABLE
        ChildOptions options;
        options.arguments = {SASHWRIGHT_EXECUTABLE};
        options.environment = {"QT_QPA_PLATFORM=xcb"};
        if (reader) {
            const auto bus = reader->environment();
            options.environment.insert(options.environment.end(), bus.begin(), bus.end());
            options.environment.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
        } else {
            options.environment.push_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
            options.environment.push_back("NO_AT_BRIDGE=1");
        }
        program = desktop->launch(options, "sashwright");
        ASSERT_TRUE(program) << "sashwright did not start";
        ASSERT_TRUE(expectLogLine("start: trusted=false", 30));
#endif
    }

    // The program's mapped ordinary windows straight on the root (no window manager frames
    // them), which here is only the guidance window.
    std::vector<xcb_window_t> shownWindows() {
        std::vector<xcb_window_t> shown;
        for (xcb_window_t window : programTopLevels(*desktop, *x)) {
            if (x->title(window) == "Sashwright" && viewable(*desktop, window, false)) {
                shown.push_back(window);
            }
        }
        return shown;
    }

    void clickTrayIcon() {
        std::optional<XFrame> icon;
        ASSERT_TRUE(eventually(
            [&] {
                icon = embeddedTrayIcon(*desktop, *x);
                return icon.has_value();
            },
            60))
            << "the tray icon was never embedded in the panel";
        xdotool({"mousemove", std::to_string(icon->x + icon->width / 2), std::to_string(icon->y + icon->height / 2),
                 "click", "1"});
    }

    std::unique_ptr<ScreenReader> reader;
};

class GuidanceScreenReaderTest : public NoWindowManagerTest {
protected:
    bool readsTheScreen() const override { return true; }
};

TEST_F(NoWindowManagerTest, TheTrayMenuOpensAndTheGuidanceWindowStaysTheSame) {
    ASSERT_TRUE(eventually([&] { return shownWindows().size() == 1; }, 30)) << "no guidance window";
    const xcb_window_t guidance = shownWindows().front();
    const auto frame = x->frame(guidance);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 460);
    EXPECT_NEAR(frame->x + frame->width / 2.0, 800, 2) << "centred on the 1600-point screen";
    EXPECT_NEAR(frame->y + frame->height / 2.0, 500, 2);

    for (int round = 0; round < 3; ++round) {
        ASSERT_NO_FATAL_FAILURE(clickTrayIcon());
        ASSERT_TRUE(eventually([&] { return trayMenuShown(*desktop, *x); }, patience))
            << "the tray menu did not open on click " << round + 1;
        EXPECT_EQ(shownWindows(), std::vector<xcb_window_t>{guidance}) << "click " << round + 1;
        key("Escape");
        ASSERT_TRUE(eventually([&] { return !trayMenuShown(*desktop, *x); }, patience));
    }
    EXPECT_EQ(shownWindows(), std::vector<xcb_window_t>{guidance});

    // A window manager makes the desktop usable: access arrives and the guidance goes away.
    ASSERT_TRUE(desktop->startWindowManager());
    ASSERT_TRUE(expectLogLine("trusted=true", 30));
    EXPECT_TRUE(eventually([&] { return !viewable(*desktop, guidance, false); }, patience))
        << "the guidance window stayed after access arrived";
}

TEST_F(GuidanceScreenReaderTest, AScreenReaderReadsTheGuidanceAndPressesItsButton) {
    const PlatformTexts texts = PlatformTexts::x11();
    ASSERT_TRUE(reader->waitFor("Allow Sashwright to arrange windows", "heading")) << reader->tree().dump(1);
    const auto tree = reader->tree();
    EXPECT_TRUE(ScreenReader::find(tree, texts.guidanceInstruction)) << tree.dump(1);
    ASSERT_TRUE(ScreenReader::find(tree, texts.guidanceButton, "push button")) << tree.dump(1);

    // Pressed, it has access checked again; the answer (still no window manager) gives the
    // button back, ready for another try.
    ASSERT_TRUE(reader->act(texts.guidanceButton, "push button", "Press")) << reader->lastReply().dump();
    EXPECT_TRUE(reader->waitFor(texts.guidanceButton, "push button", [](const nlohmann::json& node) {
        return ScreenReader::hasState(node, "enabled");
    })) << reader->tree().dump(1);

    // With a window manager access arrives (a press asks at once) and the window goes.
    ASSERT_TRUE(desktop->startWindowManager());
    reader->act(texts.guidanceButton, "push button", "Press");
    ASSERT_TRUE(expectLogLine("trusted=true", 30));
    EXPECT_TRUE(eventually([&] { return !ScreenReader::find(reader->tree(), texts.guidanceButton); }, patience))
        << "the guidance window stayed after access arrived";
}

} // namespace
} // namespace sashwright::testing

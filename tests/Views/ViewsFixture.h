#pragma once

// The settings window as the program makes it (controller, model, real key recorder, Qt
// shell window), over an in-memory preferences domain and a learned-sizes file in a
// temporary directory. Tests click and type with QTest and read what the widgets show.

#include "Platform/InMemoryForeignPreferences.h"
#include "Platform/InMemoryPreferences.h"
#include "SashwrightStore/ShortcutBindings.h"
#include "SashwrightUI/Views/GapSlider.h"
#include "SashwrightUI/Views/GeneralTab.h"
#include "SashwrightUI/Views/RecorderField.h"
#include "SashwrightUI/Views/ResetButton.h"
#include "SashwrightUI/Views/SegmentedPicker.h"
#include "SashwrightUI/Views/SettingsLayout.h"
#include "SashwrightUI/Views/SettingsView.h"
#include "SashwrightUI/Views/SettingsWindowController.h"
#include "SashwrightUI/Views/ShortcutsTab.h"
#include "SashwrightUI/Views/WarningRow.h"
#include "tests/Qt/EventLoop.h"
#include "tests/SashwrightUI/SettingsModelFixture.h"

#include "Platforms/Qt/QtKeyEvents.h"
#include "Platforms/Qt/QtShell.h"
#include "Platforms/Qt/QtShellWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace sashwright::testing {

class SettingsWindowTest : public ::testing::Test {
protected:
    InMemoryPreferences defaults;
    InMemoryForeignPreferences foreign;
    FakeWorkspace workspace;
    TemporaryDirectory directory;
    MinimumSizeStore minimumStore{directory.path() / "Strakel" / "minimum-sizes.json"};
    QtShell shell{shellOptions()};
    QtKeyEvents keyEvents;
    std::function<bool(const KeyCombo&)> canRegister = [](const KeyCombo&) { return true; };

    int changes = 0;
    std::vector<bool> recordingReports;
    std::unique_ptr<SettingsWindowController> controller;

    static QtShell::Options shellOptions() {
        QtShell::Options options;
        options.appID = "com.example.tiler";
        options.displayName = "Sashwright";
        // The look of the session the tests run in must not reach them.
        options.followDesktop = false;
        return options;
    }

    SettingsStore store() { return SettingsStore(defaults); }

    // Makes the controller the way the delegate does, and shows its window.
    SettingsWindowController& open() {
        SettingsWindow::Context context{
            store(),
            minimumStore,
            [this] { ++changes; },
            [this](const KeyCombo& combo) { return canRegister(combo); },
            [this](bool recording) { recordingReports.push_back(recording); },
        };
        controller = std::make_unique<SettingsWindowController>(
            SettingsWindowController::Services{shell, keyEvents, workspace, foreign}, std::move(context));
        controller->reload();
        controller->window().makeKeyAndOrderFront();
        EXPECT_TRUE(runUntil([&] { return widget().isActiveWindow(); }))
            << "the settings window never got focus";
        return *controller;
    }

    void TearDown() override {
        controller.reset();
        // Widgets deleted later go now, before the next test makes new ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QWidget& widget() { return dynamic_cast<QtShellWindow&>(controller->window()).widget(); }
    SettingsModel& model() { return controller->model(); }
    SettingsView& view() { return *controller->view(); }
    GeneralTab& general() { return view().generalTab(); }
    ShortcutsTab& shortcutsTab() { return view().shortcutsTab(); }
    ShortcutRow& row(const ShortcutAction& action) { return shortcutsTab().row(action); }

    void learn(const std::string& bundleID, Size size, std::optional<std::string> name = std::nullopt) {
        ASSERT_TRUE(minimumStore.learn(size, bundleID, name).ok());
    }

    // Types a combination the way a keyboard would: the Qt key that makes its key code, with
    // its modifiers, into the window's focused widget.
    void type(const KeyCombo& combo) {
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &widget();
        const auto key = qtKey(combo.keyCode);
        ASSERT_TRUE(key) << "no Qt key makes key code " << combo.keyCode;
        QTest::keyClick(target, *key, qtModifiers(combo.modifiers));
    }

    static std::optional<Qt::Key> qtKey(int keyCode) {
        std::vector<int> candidates = {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Left,  Qt::Key_Right,
                                       Qt::Key_Up,     Qt::Key_Down,   Qt::Key_Space, Qt::Key_Tab};
        for (int key = Qt::Key_0; key <= Qt::Key_9; ++key) {
            candidates.push_back(key);
        }
        for (int key = Qt::Key_A; key <= Qt::Key_Z; ++key) {
            candidates.push_back(key);
        }
        for (int key = Qt::Key_F1; key <= Qt::Key_F12; ++key) {
            candidates.push_back(key);
        }
        for (int key : candidates) {
            const QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
            if (QtKeyEvents::virtualKeyCode(event) == keyCode) {
                return static_cast<Qt::Key>(key);
            }
        }
        return std::nullopt;
    }

    static Qt::KeyboardModifiers qtModifiers(ShortcutModifiers modifiers) {
        Qt::KeyboardModifiers result;
        if (modifiers.contains(ShortcutModifiers::control)) {
            result |= Qt::ControlModifier;
        }
        if (modifiers.contains(ShortcutModifiers::option)) {
            result |= Qt::AltModifier;
        }
        if (modifiers.contains(ShortcutModifiers::command)) {
            result |= Qt::MetaModifier;
        }
        if (modifiers.contains(ShortcutModifiers::shift)) {
            result |= Qt::ShiftModifier;
        }
        return result;
    }

    static QPoint centre(const QWidget& widget) { return widget.rect().center(); }
};

} // namespace sashwright::testing

#pragma once

// The whole running program on a simulated desktop: one 1440 × 900 display with a 25-point
// menu bar (usable area (0, 25, 1440, 875) in the global space), preferences in the
// desktop's domain, learned sizes in a fresh temporary directory, and a recording settings
// window. Tests play the user, the applications and the system, and let virtual time run.

#include "Platforms/Simulated/SimulatedDesktop.h"
#include "SashwrightApp/AppDelegate.h"
#include "SashwrightApp/SettingsWindow.h"
#include "SashwrightStore/ShortcutAction.h"
#include "tests/SashwrightApp/ShortcutPrinters.h"
#include "tests/SashwrightCore/Printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace sashwright {

// What the delegate did to its settings window, and the callbacks it gave it.
struct SettingsWindowRecord {
    std::optional<SettingsWindow::Context> context;
    // The calls in order: "layer", "reload", "reloadSettings", "endShortcutEditing",
    // "showRefused".
    std::vector<std::string> calls;
    std::vector<std::unordered_set<ShortcutAction>> refused;
    int made = 0;
};

class RecordingSettingsWindow : public SettingsWindow {
public:
    RecordingSettingsWindow(std::shared_ptr<SettingsWindowRecord> record, std::unique_ptr<ShellWindow> window)
        : record_(std::move(record)), window_(std::move(window)) {}

    ShellWindow& window() override { return *window_; }
    void layer() override { record_->calls.push_back("layer"); }
    void reload() override { record_->calls.push_back("reload"); }
    void reloadSettings() override { record_->calls.push_back("reloadSettings"); }
    void endShortcutEditing() override { record_->calls.push_back("endShortcutEditing"); }
    void showRefused(const std::unordered_set<ShortcutAction>& refused) override {
        record_->calls.push_back("showRefused");
        record_->refused.push_back(refused);
    }

private:
    std::shared_ptr<SettingsWindowRecord> record_;
    std::unique_ptr<ShellWindow> window_;
};

// An item of a menu (submenus included) by title; null when there is none.
inline const MenuItem* findItem(const std::vector<MenuItem>& items, std::string_view title) {
    for (const auto& item : items) {
        if (item.title == title) {
            return &item;
        }
        if (const auto* inner = findItem(item.submenu, title)) {
            return inner;
        }
    }
    return nullptr;
}

class DelegateTest : public ::testing::Test {
protected:
    static constexpr const char* editorID = "com.example.editor";
    static constexpr const char* viewerID = "com.example.viewer";
    // The tiles of one and two windows in the grid on the usable area, with a gap of 8.
    static constexpr Rect whole{8, 33, 1424, 859};
    static constexpr Rect left{8, 33, 708, 859};
    static constexpr Rect right{724, 33, 708, 859};
    // Control + option in the hot-key service's modifier mask, as the default bindings use.
    static constexpr std::uint32_t controlOption = 0x1000 | 0x800;

    DelegateTest() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "sashwright-delegate-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            directory = pattern;
        }
        desktop.addDisplay({0, 0, 1440, 900}).visibleFrame({0, 0, 1440, 875});
    }

    ~DelegateTest() override {
        delegate.reset();
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    AppDelegate::Options options() {
        AppDelegate::Options options;
        options.minimums = MinimumSizeStore(directory / "minimum-sizes.json");
        auto record = settingsWindowRecord;
        auto& shell = desktop.shell();
        options.settingsWindow = [record, &shell](SettingsWindow::Context context) {
            record->context = std::move(context);
            ++record->made;
            return std::make_unique<RecordingSettingsWindow>(record, shell.makeSettingsWindow());
        };
        return options;
    }

    // Starts the program as the process entry does, and delivers what start-up posted.
    AppDelegate& launch(bool trusted = true) {
        desktop.setTrusted(trusted);
        delegate = std::make_unique<AppDelegate>(desktop.platform(), options());
        desktop.shell().becomeAccessory();
        delegate->applicationDidFinishLaunching();
        desktop.advance(0);
        return *delegate;
    }

    void advance(double seconds) { desktop.advance(seconds); }

    // Access granted or revoked while the program runs: the next trust poll (at most one
    // second away) notices it and a fresh copy of the program confirms it.
    void setTrusted(bool trusted) {
        desktop.setTrusted(trusted);
        advance(1.1);
    }

    void setStageManager(bool on) {
        desktop.foreignPreferences().set("com.apple.WindowManager", "GloballyEnabled", on);
    }

    // The status item as shown last.
    const StatusItemModel& statusItem() {
        const auto* shown = desktop.shell().statusItems().back()->current();
        EXPECT_NE(shown, nullptr);
        static const StatusItemModel none;
        return shown != nullptr ? *shown : none;
    }
    const MenuItem& menuItem(std::string_view title) {
        const auto* item = findItem(statusItem().menu.items, title);
        EXPECT_NE(item, nullptr) << "no menu item " << title;
        static const MenuItem none;
        return item != nullptr ? *item : none;
    }
    // The title of the menu's section header.
    std::string header() {
        for (const auto& item : statusItem().menu.items) {
            if (item.kind == MenuItemKind::sectionHeader) {
                return item.title;
            }
        }
        return {};
    }
    std::vector<std::string> checkedLayouts() {
        std::vector<std::string> checked;
        for (const char* title : {"Grid", "Columns", "Rows", "Side", "50%", "60%", "67%"}) {
            if (menuItem(title).state == MenuItemState::on) {
                checked.emplace_back(title);
            }
        }
        return checked;
    }

    std::shared_ptr<RecordedWindow> guidanceWindow() { return desktop.shell().window("guidance"); }
    bool guidanceShown() {
        auto window = guidanceWindow();
        return window && window->visible;
    }

    std::vector<std::string> lines(const std::string& category) { return desktop.log().messages(category); }

    // How many hot keys the program holds now.
    std::size_t hotKeyCount() { return desktop.hotKeys().registered().size(); }

    std::optional<PropertyValue> stored(const std::string& key) { return desktop.preferences().object(key); }

    std::filesystem::path directory;
    SimulatedDesktop desktop;
    std::shared_ptr<SettingsWindowRecord> settingsWindowRecord = std::make_shared<SettingsWindowRecord>();
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace sashwright

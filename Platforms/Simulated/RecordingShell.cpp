/*
 * Implements the shell's status items, overlays, windows and login items by writing each call into
 * shared records that the shell keeps too, so tests can inspect them after the program drops its
 * object; each destructor marks its record not alive. The test-facing methods (choosing menu
 * items, opening the status menu, making a window key, reopening) call back into the handlers the
 * program registered. Each handler is copied before it runs, so it can replace or clear its own
 * slot without destroying the function being executed.
 */
#include "Platforms/Simulated/RecordingShell.h"

namespace sashwright {

namespace {

// Both this object and the shell's list share the record, so the record outlives this object, and
// lookups skip it once the destructor has left alive false.
class RecordingStatusItem : public StatusItem {
public:
    explicit RecordingStatusItem(std::shared_ptr<RecordedStatusItem> record) : record_(std::move(record)) {}
    ~RecordingStatusItem() override { record_->alive = false; }

    // Appends each model rather than keeping only the latest, so tests can see every update in
    // order.
    void show(const StatusItemModel& model) override { record_->shown.push_back(model); }
    void setOnChoose(std::function<void(const MenuItem&)> action) override {
        record_->onChoose = std::move(action);
    }
    void setOnWillOpen(std::function<void()> action) override { record_->onWillOpen = std::move(action); }

private:
    std::shared_ptr<RecordedStatusItem> record_;
};

class RecordingOverlayWindow : public OverlayWindow {
public:
    explicit RecordingOverlayWindow(std::shared_ptr<RecordedOverlay> record) : record_(std::move(record)) {}
    ~RecordingOverlayWindow() override { record_->alive = false; }

    Rect frame() const override { return record_->frame; }
    void setFrame(const Rect& frame) override { record_->frame = frame; }
    void setStyle(const OutlineStyle& style) override { record_->style = style; }
    void setLevel(int level) override { record_->level = level; }
    bool isVisible() const override { return record_->visible; }
    // Counts every call, including calls made while the overlay is already visible.
    void orderFront() override {
        record_->visible = true;
        ++record_->orderFronts;
    }
    void orderOut() override { record_->visible = false; }

private:
    std::shared_ptr<RecordedOverlay> record_;
};

class RecordingShellWindow : public ShellWindow {
public:
    explicit RecordingShellWindow(std::shared_ptr<RecordedWindow> record) : record_(std::move(record)) {}
    ~RecordingShellWindow() override { record_->alive = false; }

    OwnWindowID id() const override { return record_->id; }
    void showChecking(bool checking) override { record_->checking = checking; }
    int level() const override { return record_->level; }
    void setLevel(int level) override { record_->level = level; }
    bool isVisible() const override { return record_->visible; }
    void makeKeyAndOrderFront() override {
        record_->visible = true;
        ++record_->makeKeyCount;
    }
    void orderFrontRegardless() override {
        record_->visible = true;
        ++record_->orderFrontRegardlessCount;
    }
    void orderOut() override { record_->visible = false; }
    void setOnBecomeKey(std::function<void()> action) override { record_->onBecomeKey = std::move(action); }

private:
    std::shared_ptr<RecordedWindow> record_;
};

// Depth-first through submenus: separators and other non-item kinds never match but their submenus
// are still searched. Without a represented object, the first item with that action in menu order
// wins. The result points into `items`, which is why callers copy it before running any handler
// that might change the menu.
const MenuItem* find(const std::vector<MenuItem>& items, const std::string& action,
                     const std::optional<std::string>& representedObject) {
    for (const auto& item : items) {
        if (item.kind == MenuItemKind::item && item.action == action &&
            (!representedObject || item.representedObject == *representedObject)) {
            return &item;
        }
        if (const auto* found = find(item.submenu, action, representedObject)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

class RecordingShell::LoginItems : public LoginItemService {
public:
    explicit LoginItems(std::shared_ptr<RecordedLoginItems> record) : record_(std::move(record)) {}

    LoginItemStatus status() const override { return record_->status; }
    // Counts every call; the status becomes enabled only when no error is queued, and a queued
    // error is returned on every call rather than used up.
    std::optional<std::string> registerItem() override {
        ++record_->registerCalls;
        if (!record_->registerError) {
            record_->status = LoginItemStatus::enabled;
        }
        return record_->registerError;
    }
    std::optional<std::string> unregisterItem() override {
        ++record_->unregisterCalls;
        if (!record_->unregisterError) {
            record_->status = LoginItemStatus::notRegistered;
        }
        return record_->unregisterError;
    }
    void openSystemSettings() override { ++record_->openSystemSettingsCalls; }

private:
    std::shared_ptr<RecordedLoginItems> record_;
};

void RecordingShell::activate() {
    setActive(true);
}

void RecordingShell::setMainMenu(const Menu& menu, std::function<void(const MenuItem&)> onChoose) {
    mainMenu_ = menu;
    onMainMenuChoose_ = std::move(onChoose);
}

std::unique_ptr<StatusItem> RecordingShell::makeStatusItem() {
    statusItems_.push_back(std::make_shared<RecordedStatusItem>());
    return std::make_unique<RecordingStatusItem>(statusItems_.back());
}

std::unique_ptr<OverlayWindow> RecordingShell::makeOverlayWindow() {
    overlays_.push_back(std::make_shared<RecordedOverlay>());
    return std::make_unique<RecordingOverlayWindow>(overlays_.back());
}

std::unique_ptr<ShellWindow> RecordingShell::makeSettingsWindow() {
    auto record = std::make_shared<RecordedWindow>();
    record->id = OwnWindowID{nextWindow_++};
    record->kind = "settings";
    windows_.push_back(record);
    return std::make_unique<RecordingShellWindow>(record);
}

std::unique_ptr<ShellWindow> RecordingShell::makeGuidanceWindow(std::function<void()> openSettings) {
    auto record = std::make_shared<RecordedWindow>();
    record->id = OwnWindowID{nextWindow_++};
    record->kind = "guidance";
    record->openSettings = std::move(openSettings);
    windows_.push_back(record);
    return std::make_unique<RecordingShellWindow>(record);
}

// Queued answers are handed out in order; once they run out every alert answers 0.
std::size_t RecordingShell::runAlert(const Alert& alert) {
    alerts_.push_back(alert);
    if (alertAnswers_.empty()) {
        return 0;
    }
    auto answer = alertAnswers_.front();
    alertAnswers_.pop_front();
    return answer;
}

// Built on first use over the same loginItems_ record, so later calls return the same service.
LoginItemService& RecordingShell::loginItems() {
    if (!loginItemService_) {
        loginItemService_ = std::make_unique<LoginItems>(loginItems_);
    }
    return *loginItemService_;
}

// Records the URL and always reports success.
bool RecordingShell::openURL(const std::string& url) {
    openedURLs_.push_back(url);
    return true;
}

// Only a real change is posted, so repeating the current value notifies nobody. The handler runs
// later on the run loop, not inside this call, and is read when the task runs. The weak pointer to
// alive_ makes the task do nothing once the shell is gone, since `this` would then dangle.
void RecordingShell::setActive(bool active) {
    if (active_ == active) {
        return;
    }
    active_ = active;
    std::weak_ptr<bool> alive = alive_;
    runLoop_.post([this, alive, active] {
        if (!alive.expired() && onActiveChanged_) {
            auto action = onActiveChanged_;
            action(active);
        }
    });
}

void RecordingShell::reopen() {
    if (onReopen_) {
        auto action = onReopen_;
        action();
    }
}

bool RecordingShell::chooseStatusMenuItem(const std::string& action,
                                          const std::optional<std::string>& representedObject) {
    // The newest status item decides: the first one that is alive and has shown something is the
    // only one tried. If its menu lacks the item, or the item is disabled or hidden, the result is
    // false without falling back to older items.
    for (auto it = statusItems_.rbegin(); it != statusItems_.rend(); ++it) {
        const auto& record = **it;
        if (!record.alive || !record.current()) {
            continue;
        }
        const auto* item = find(record.current()->menu.items, action, representedObject);
        if (!item || !item->enabled || item->hidden) {
            return false;
        }
        auto chosen = *item;
        // Quitting is only counted; onChoose never sees the terminate action.
        if (chosen.action == MenuItem::terminateAction) {
            ++terminations_;
        } else if (record.onChoose) {
            auto onChoose = record.onChoose;
            onChoose(chosen);
        }
        return true;
    }
    return false;
}

void RecordingShell::openStatusMenu() {
    // Opens only the newest alive status item; older ones never get onWillOpen.
    for (auto it = statusItems_.rbegin(); it != statusItems_.rend(); ++it) {
        if ((*it)->alive) {
            if ((*it)->onWillOpen) {
                auto action = (*it)->onWillOpen;
                action();
            }
            return;
        }
    }
}

// Unlike the status menu, hidden items here can still be chosen.
bool RecordingShell::chooseMainMenuItem(const std::string& action) {
    if (!mainMenu_) {
        return false;
    }
    const auto* item = find(mainMenu_->items, action, std::nullopt);
    if (!item || !item->enabled) {
        return false;
    }
    auto chosen = *item;
    if (chosen.action == MenuItem::terminateAction) {
        ++terminations_;
    } else if (chosen.action != MenuItem::closeWindowAction && onMainMenuChoose_) {
        auto onChoose = onMainMenuChoose_;
        onChoose(chosen);
    }
    return true;
}

void RecordingShell::becomeKey(OwnWindowID window) {
    // Every alive record with this id gets its handler run; dead records are skipped.
    for (const auto& record : windows_) {
        if (record->id == window && record->alive && record->onBecomeKey) {
            auto action = record->onBecomeKey;
            action();
        }
    }
}

// Searches newest first and does not check alive, so the latest window of that kind is returned
// even after it was destroyed; nullptr when none was ever made.
std::shared_ptr<RecordedWindow> RecordingShell::window(const std::string& kind) const {
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        if ((*it)->kind == kind) {
            return *it;
        }
    }
    return nullptr;
}

} // namespace sashwright

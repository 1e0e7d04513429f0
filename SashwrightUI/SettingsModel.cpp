/*
 * Runs the settings window's model. Each change ends any shortcut editing, reads the store afresh,
 * changes and writes it, then re-reads it and publishes the result through the private setters,
 * which notify observers. A recording runs through the KeyRecording. Its capture callback reaches
 * the model only through a weak token and hands the combo to propose. propose either stores the
 * binding or parks a PendingShortcut until confirmPending or cancelPending. Rows of learned
 * minimums join stored sizes with names from the appName callback or the minimum store.
 */
#include "SashwrightUI/SettingsModel.h"

#include "Platform/NameOrder.h"
#include "SashwrightStore/SystemShortcuts.h"
#include "TestWindowsProtocol/TestWindowsChannel.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>
#include <variant>

namespace sashwright {

namespace {

// An empty name counts as none, so the caller falls back to a stored name and then to the bundle
// ID.
std::optional<std::string> nonEmpty(std::optional<std::string> text) {
    if (text && text->empty()) {
        return std::nullopt;
    }
    return text;
}

// Only an exact, case-sensitive ending is dropped: "Notes.app" becomes "Notes", while "Notes.APP"
// stays as it is.
std::string withoutAppSuffix(std::string name) {
    constexpr std::string_view suffix = ".app";
    if (name.size() >= suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        name.erase(name.size() - suffix.size());
    }
    return name;
}

} // namespace

// The published settings and bindings start as the store holds them. The window callback answers
// none until setWindow replaces it, so no recording can start before then.
SettingsModel::SettingsModel(SettingsStore store, MinimumSizeStore minimumStore,
                             std::unique_ptr<KeyRecording> recorder, Callbacks callbacks,
                             ShortcutWording wording)
    : settings_(store.read()), shortcuts_(store.shortcuts()), window_([] { return std::nullopt; }),
      store_(store), minimumStore_(std::move(minimumStore)), recorder_(std::move(recorder)),
      callbacks_(std::move(callbacks)), wording_(std::move(wording)), self_(this) {}

SettingsModel::~SettingsModel() {
    // The recorder may hold on to the window's key input; a model that goes away releases it.
    if (recording_ && recorder_) {
        recorder_->stop();
    }
}

// ---- Observation ----

Subscription SettingsModel::observe(std::function<void(Property)> observer) {
    return observers_.connect(std::move(observer));
}

void SettingsModel::notify(Property property) {
    observers_.publish(property);
}

// An equal value is dropped, so observers hear only real changes. setPending and setMinimums,
// below, publish every assignment.
void SettingsModel::setSettings(SashwrightSettings settings) {
    if (settings == settings_) {
        return;
    }
    settings_ = std::move(settings);
    notify(Property::settings);
}

void SettingsModel::setShortcuts(ShortcutBindings shortcuts) {
    if (shortcuts == shortcuts_) {
        return;
    }
    shortcuts_ = std::move(shortcuts);
    notify(Property::shortcuts);
}

void SettingsModel::setTab(SettingsTab tab) {
    if (tab == tab_) {
        return;
    }
    tab_ = tab;
    notify(Property::tab);
    // Runs after the tab is published, so observers see the new tab before recording and pending
    // are cleared.
    endEditing();
}

void SettingsModel::setRecording(std::optional<ShortcutAction> recording) {
    if (recording == recording_) {
        return;
    }
    recording_ = std::move(recording);
    notify(Property::recording);
}

void SettingsModel::setPending(std::optional<PendingShortcut> pending) {
    pending_ = std::move(pending);
    notify(Property::pending);
}

void SettingsModel::setMinimums(std::vector<LearnedMinimum> minimums) {
    minimums_ = std::move(minimums);
    notify(Property::minimums);
}

void SettingsModel::showRefused(const ActionSet& refused) {
    if (refused == refused_) {
        return;
    }
    refused_ = refused;
    notify(Property::refused);
}

// ---- Reading ----

void SettingsModel::reload() {
    reloadSettings();
    setMinimums(learnedMinimums());
}

void SettingsModel::reloadSettings() {
    setSettings(store_.read());
    setShortcuts(store_.shortcuts());
}

std::vector<LearnedMinimum> SettingsModel::learnedMinimums() const {
    const auto sizes = minimumStore_.all();
    const auto storedNames = minimumStore_.names();
    std::vector<LearnedMinimum> rows;
    rows.reserve(sizes.size());
    for (const auto& [bundleID, size] : sizes) {
        // A missing callback or an empty answer falls back to the stored name, then to the bundle
        // ID itself.
        auto name = callbacks_.appName ? nonEmpty(callbacks_.appName(bundleID)) : std::nullopt;
        if (!name) {
            // A name stored empty would leave the row without a label.
            auto stored = storedNames.find(bundleID);
            if (stored != storedNames.end() && !stored->second.empty()) {
                name = stored->second;
            }
        }
        rows.push_back(LearnedMinimum::make(bundleID, name.value_or(bundleID), size));
    }

    // Names that look alike to the user say which application they are.
    std::map<std::string, int> lookAlikes;
    // Counted on NameOrder's lowercase form, so "Mail" and "mail" make a count of 2 and both rows
    // get their bundle ID as detail.
    for (const auto& row : rows) {
        ++lookAlikes[NameOrder::lowercased(row.name)];
    }
    for (auto& row : rows) {
        if (lookAlikes[NameOrder::lowercased(row.name)] >= 2) {
            row.detail = row.bundleID;
        }
    }

    // Rows whose names compare equal are ordered by bundle ID, so the list comes out in the same
    // order on every rebuild.
    std::sort(rows.begin(), rows.end(), [](const LearnedMinimum& a, const LearnedMinimum& b) {
        if (int order = NameOrder::compare(a.name, b.name); order != 0) {
            return order < 0;
        }
        return a.bundleID < b.bundleID;
    });
    return rows;
}

// ---- General settings ----

void SettingsModel::changed() const {
    if (callbacks_.onChange) {
        callbacks_.onChange();
    }
}

// Editing ends first. The change is applied to a fresh read, not to settings_, and what the store
// returns afterwards is published, so a value the store clamped shows as stored.
void SettingsModel::changeSettings(const std::function<void(SashwrightSettings&)>& change) {
    endEditing();
    auto settings = store_.read();
    change(settings);
    store_.write(settings);
    setSettings(store_.read());
    changed();
}

void SettingsModel::update(const std::function<void(SashwrightSettings&)>& change) {
    changeSettings(change);
}

void SettingsModel::setAppearance(Appearance appearance) {
    changeSettings([appearance](SashwrightSettings& settings) { settings.appearance = appearance; });
}

void SettingsModel::setBorderOn(bool on) {
    changeSettings([on](SashwrightSettings& settings) {
        settings.border = on ? BorderStyle::active : BorderStyle::none;
    });
}

RGBA SettingsModel::color() const {
    const auto& color = settings_.borderColor;
    return RGBA{color.red(), color.green(), color.blue(), 1};
}

void SettingsModel::setColor(const RGBA& color) {
    // A non-finite component returns before editing ends or the store is touched.
    if (!std::isfinite(color.red) || !std::isfinite(color.green) || !std::isfinite(color.blue)) {
        return;
    }
    const BorderColor borderColor(color.red, color.green, color.blue);
    changeSettings([borderColor](SashwrightSettings& settings) { settings.borderColor = borderColor; });
}

void SettingsModel::clear(const std::string& bundleID) {
    endEditing();
    // Whether or not the file could be rewritten, the list shows what it now holds.
    (void)minimumStore_.forget(bundleID);
    reload();
}

// ---- Shortcuts ----

void SettingsModel::stopRecording() {
    // The recorder is stopped even when nothing is recording; onRecording(false) is sent only when
    // a recording was published.
    if (recorder_) {
        recorder_->stop();
    }
    if (recording_) {
        setRecording(std::nullopt);
        if (callbacks_.onRecording) {
            callbacks_.onRecording(false);
        }
    }
}

void SettingsModel::endEditing() {
    stopRecording();
    setPending(std::nullopt);
}

void SettingsModel::endShortcutEditing() {
    endEditing();
}

void SettingsModel::cancelPending() {
    setPending(std::nullopt);
}

void SettingsModel::toggleRecording(const ShortcutAction& action) {
    // Read before endEditing clears recording_, so a second toggle on the same action only stops
    // it.
    const bool wasRecordingThis = recording_ == action;
    endEditing();
    if (wasRecordingThis) {
        return;
    }
    // Without a window from the controller or without a recorder, the call only ends editing.
    const auto window = window_ ? window_() : std::nullopt;
    if (!window || !recorder_) {
        return;
    }
    setRecording(action);
    if (callbacks_.onRecording) {
        callbacks_.onRecording(true);
    }
    // The callback holds a weak reference, so a capture that arrives after the model is gone is
    // dropped. Recording stops before the proposal, so any pending warning appears with recording
    // already ended.
    recorder_->start(*window, [weakSelf = self_.weak(), action](const KeyCapture& capture) {
        auto* self = weakSelf.get();
        if (!self) {
            return;
        }
        SettingsModel& model = *self;
        model.stopRecording();
        // A capture without a combo only ends the recording.
        if (auto combo = capture.capturedCombo()) {
            model.propose(*combo, action);
        }
    });
}

void SettingsModel::reset(const ShortcutAction& action) {
    endEditing();
    // Goes through propose like a recorded combo, so a conflicting default becomes pending instead
    // of being bound.
    propose(ShortcutBindings::defaults()[action], action);
}

void SettingsModel::propose(const KeyCombo& combo, const ShortcutAction& action) {
    const auto bindings = store_.shortcuts();
    const auto system =
        callbacks_.systemShortcuts ? callbacks_.systemShortcuts() : std::vector<SystemShortcut>{};
    const auto proposal = bindings.propose(combo, action, system, callbacks_.canRegister);
    // Apply stores the combo at once. A conflict waits as pending and is announced. Any other
    // alternative changes nothing here.
    if (std::holds_alternative<ShortcutProposal::Apply>(proposal.value)) {
        storeBinding(combo, action);
    } else if (const auto* conflict = std::get_if<ShortcutConflict>(&proposal.value)) {
        setPending(PendingShortcut{action, combo, *conflict});
        if (callbacks_.announce) {
            callbacks_.announce(pending_->spokenWarning(wording_));
        }
    }
}

// Re-reads before binding, writes the bindings, then publishes what the store returns and reports
// the change.
void SettingsModel::storeBinding(const KeyCombo& combo, const ShortcutAction& action) {
    auto bindings = store_.shortcuts();
    bindings.bind(combo, action);
    store_.setShortcuts(bindings);
    setShortcuts(store_.shortcuts());
    changed();
}

void SettingsModel::confirmPending() {
    if (!pending_ || !pending_->canConfirm()) {
        return;
    }
    // The copy is taken before setPending destroys the pending value it reads from.
    const auto confirmed = *pending_;
    setPending(std::nullopt);
    // Binding a combo another action holds hands that action this one's old combo.
    storeBinding(confirmed.combo, confirmed.action);
}

// ---- Platform answers ----

std::optional<std::string> SettingsModel::appName(const std::string& bundleID, Workspace& workspace) {
    if (bundleID == TestWindowsChannel::bundleID) {
        return std::string(TestWindowsChannel::displayName);
    }
    // Only the first running application with the identifier counts. If its name is missing or
    // empty, the search stops and falls through to the installed display name.
    for (const auto& application : workspace.runningApplications()) {
        if (application.bundleIdentifier == bundleID) {
            if (application.localizedName && !application.localizedName->empty()) {
                return application.localizedName;
            }
            break;
        }
    }
    auto installed = workspace.applicationDisplayName(bundleID);
    if (!installed) {
        return std::nullopt;
    }
    return withoutAppSuffix(std::move(*installed));
}

std::function<std::optional<std::string>(const std::string&)>
SettingsModel::appNamesFrom(Workspace& workspace) {
    // The workspace is captured by reference, which is why it must outlive the callback.
    return [&workspace](const std::string& bundleID) { return appName(bundleID, workspace); };
}

std::function<std::vector<SystemShortcut>()>
SettingsModel::systemShortcutsFrom(ForeignPreferences& preferences, ShortcutWording wording) {
    return
        [&preferences, wording = std::move(wording)] { return SystemShortcuts::read(preferences, wording); };
}

} // namespace sashwright

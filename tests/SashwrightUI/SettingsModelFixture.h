#pragma once

#include "Platform/InMemoryPreferences.h"
#include "Platform/Workspace.h"
#include "SashwrightUI/SettingsModel.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace sashwright::testing {

namespace fs = std::filesystem;


// Plays the key recorder: remembers where a recording listens and lets the test type the
// combination (or cancel) as the user would. The model owns the recorder; the test keeps
// the state they share.
class FakeRecorder {
public:
    struct State {
        std::optional<OwnWindowID> window;
        std::function<void(const KeyCapture&)> onCapture;
        int starts = 0;
        int stops = 0;
    };

    std::unique_ptr<KeyRecording> recorder() { return std::make_unique<Recording>(state_); }

    bool isRecording() const { return static_cast<bool>(state_->onCapture); }
    const State& state() const { return *state_; }

    // The user types a combination (or cancels, with none). The recorder ends its recording
    // before it reports, as the real one does.
    void capture(const std::optional<KeyCombo>& combo) {
        auto onCapture = std::move(state_->onCapture);
        state_->onCapture = nullptr;
        state_->window.reset();
        ASSERT_TRUE(onCapture) << "nothing is being recorded";
        onCapture(combo ? KeyCapture::combo(*combo) : KeyCapture::cancelled());
    }

    // The callback of the running recording, kept as a recorder that outlives its model would.
    std::function<void(const KeyCapture&)> heldCallback() const { return state_->onCapture; }

private:
    class Recording : public KeyRecording {
    public:
        explicit Recording(std::shared_ptr<State> state) : state_(std::move(state)) {}
        void start(OwnWindowID window, std::function<void(const KeyCapture&)> onCapture) override {
            ++state_->starts;
            state_->window = window;
            state_->onCapture = std::move(onCapture);
        }
        void stop() override {
            ++state_->stops;
            state_->window.reset();
            state_->onCapture = nullptr;
        }

    private:
        std::shared_ptr<State> state_;
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Running and installed applications, nothing else.
class FakeWorkspace : public Workspace {
public:
    std::vector<RunningApplication> running;
    std::map<std::string, std::string> installed;

    std::vector<RunningApplication> runningApplications() override { return running; }
    std::optional<RunningApplication> application(ProcessID pid) override {
        for (const auto& app : running) {
            if (app.pid == pid) {
                return app;
            }
        }
        return std::nullopt;
    }
    std::optional<RunningApplication> frontmostApplication() override { return std::nullopt; }
    ProcessID ownProcessIdentifier() override { return 1; }
    std::optional<std::string> ownBundleIdentifier() override { return std::nullopt; }
    Subscription observe(WorkspaceNotification, WorkspaceHandler) override { return {}; }
    bool open(const std::string&) override { return false; }
    std::optional<std::string> applicationDisplayName(const std::string& bundleIdentifier) override {
        auto found = installed.find(bundleIdentifier);
        if (found == installed.end()) {
            return std::nullopt;
        }
        return found->second;
    }
};

// A model over an in-memory preferences domain and a learned-sizes file in a temporary
// directory, recording everything it tells the rest of the program.
class SettingsModelTest : public ::testing::Test {
protected:
    using Property = SettingsModel::Property;

    InMemoryPreferences defaults;
    TemporaryDirectory directory;
    MinimumSizeStore minimumStore{directory.path() / "Strakel" / "minimum-sizes.json"};
    FakeRecorder recorder;
    FakeWorkspace workspace;
    std::vector<SystemShortcut> systemShortcuts;
    std::function<bool(const KeyCombo&)> canRegister = [](const KeyCombo&) { return true; };
    std::optional<OwnWindowID> window = OwnWindowID{7};

    int changes = 0;
    std::vector<bool> recordingReports;
    std::vector<std::string> announcements;
    std::vector<Property> published;

    std::unique_ptr<SettingsModel> model;
    Subscription observation;

    SettingsStore store() { return SettingsStore(defaults); }

    SettingsModel& make() {
        SettingsModel::Callbacks callbacks;
        callbacks.onChange = [this] { ++changes; };
        callbacks.canRegister = [this](const KeyCombo& combo) { return canRegister(combo); };
        callbacks.onRecording = [this](bool recording) { recordingReports.push_back(recording); };
        callbacks.systemShortcuts = [this] { return systemShortcuts; };
        callbacks.appName = SettingsModel::appNamesFrom(workspace);
        callbacks.announce = [this](const std::string& text) { announcements.push_back(text); };
        model = std::make_unique<SettingsModel>(store(), minimumStore, recorder.recorder(),
                                                std::move(callbacks), ShortcutWording::macOS());
        model->setWindow([this] { return window; });
        observation = model->observe([this](Property property) { published.push_back(property); });
        return *model;
    }

    void learn(const std::string& bundleID, Size size, std::optional<std::string> name = std::nullopt) {
        ASSERT_TRUE(minimumStore.learn(size, bundleID, name).ok());
    }
};

} // namespace sashwright::testing

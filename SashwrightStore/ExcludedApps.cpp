#include "SashwrightStore/ExcludedApps.h"

#include <algorithm>

namespace sashwright {

const std::vector<std::vector<std::string_view>>& ExcludedApps::defaultAppsByVersion() {
    static const std::vector<std::vector<std::string_view>> lists{
        {
            "com.apple.ScreenContinuity",
            "com.apple.calculator",
            "com.apple.Stickies",
            "com.apple.clock",
            "com.apple.PhotoBooth",
            "com.apple.QuickTimePlayerX",
            "com.apple.DigitalColorMeter",
            "com.apple.screenshot.launcher",
            "com.apple.archiveutility",
            "com.apple.installer",
            "com.apple.MigrateAssistant",
            "com.apple.CaptiveNetworkAssistant",
            "com.apple.ProblemReporter",
            "com.apple.iphonesimulator",
        },
        {
            "com.wiheads.paste-direct",
        },
        // X11 applications, by the class of their WM_CLASS (compared exactly, like any
        // identifier): clocks, screenshot tools, colour pickers, sticky notes and on-screen
        // keyboards, which are meant to float.
        {
            "XClock",
            "Gnome-screenshot",
            "Xfce4-screenshooter",
            "flameshot",
            "spectacle",
            "Gpick",
            "kcolorchooser",
            "Xpad",
            "xpad",
            "Onboard",
        },
    };
    return lists;
}

std::vector<std::string_view> ExcludedApps::defaultApps() {
    std::vector<std::string_view> apps;
    for (const auto& list : defaultAppsByVersion()) {
        apps.insert(apps.end(), list.begin(), list.end());
    }
    return apps;
}

std::set<std::string> ExcludedApps::all() const {
    std::set<std::string> apps;
    for (const auto& element : defaults_->array(key).value_or(PropertyArray{})) {
        if (const auto* text = element.as<std::string>()) {
            apps.insert(*text);
        }
    }
    return apps;
}

bool ExcludedApps::contains(const std::string& bundleID) const {
    return all().count(bundleID) > 0;
}

void ExcludedApps::set(const std::string& bundleID, bool excluded) {
    auto apps = all();
    if (excluded) {
        apps.insert(bundleID);
    } else {
        apps.erase(bundleID);
    }
    store(apps);
}

void ExcludedApps::seedDefaults() {
    const std::int64_t seeded = defaults_->integer(seededKey);
    if (seeded >= defaultsVersion) {
        return;
    }
    // Only the versions not merged yet: an identifier the user removed after an earlier
    // seeding stays removed.
    auto apps = all();
    const auto& lists = defaultAppsByVersion();
    for (std::int64_t version = std::max<std::int64_t>(seeded, 0) + 1; version <= defaultsVersion;
         ++version) {
        for (auto app : lists[static_cast<std::size_t>(version - 1)]) {
            apps.emplace(app);
        }
    }
    store(apps);
    defaults_->set(seededKey, defaultsVersion);
}

void ExcludedApps::store(const std::set<std::string>& apps) {
    // std::set orders UTF-8 texts bytewise, which is the order of their code points.
    PropertyArray array(apps.begin(), apps.end());
    defaults_->set(key, std::move(array));
}

} // namespace sashwright

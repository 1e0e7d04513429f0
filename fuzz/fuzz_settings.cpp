// Stored preferences of any shape: the settings, layout preferences, excluded apps and the
// Stage Manager switch are read from a domain built from the fuzz input (JSON). Every read
// must fall back field by field, and writing what was read must read back the same.

#include "Platform/InMemoryForeignPreferences.h"
#include "Platform/InMemoryPreferences.h"
#include "PropertyJson.h"
#include "SashwrightStore/ExcludedApps.h"
#include "SashwrightStore/LayoutPreference.h"
#include "SashwrightStore/SettingsStore.h"
#include "SashwrightStore/StageManager.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace sashwright;

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

const char* const keys[] = {"gap",
                            "border",
                            "borderColor",
                            "appearance",
                            "paused",
                            "shortcuts",
                            "layout",
                            "sideFraction",
                            "displayLayouts",
                            "excludedApps",
                            "excludedAppsSeededVersion"};

// A dictionary becomes the whole domain; any other value is stored under every key.
InMemoryPreferences domainFrom(const PropertyValue& value) {
    if (const auto* dictionary = value.as<PropertyDictionary>()) {
        return InMemoryPreferences(*dictionary);
    }
    InMemoryPreferences domain;
    for (const char* key : keys) {
        domain.set(key, value);
    }
    return domain;
}

void checkSettings(InMemoryPreferences& domain) {
    SettingsStore store(domain);
    const auto settings = store.read();
    require(SashwrightSettings::gapRange.contains(settings.gap));
    store.write(settings);
    require(store.read() == settings);
    store.shortcuts();
}

void checkLayouts(InMemoryPreferences& domain) {
    std::vector<std::string> displays{"A", ""};
    if (auto stored = domain.dictionary(LayoutPreference::displaysKey)) {
        for (const auto& [display, member] : *stored) {
            displays.push_back(display);
        }
    }
    LayoutPreference::latest(domain);
    for (const auto& display : displays) {
        const auto loaded = LayoutPreference::load(display, domain);
        // Loading pins the display: the next load agrees without writing.
        const int writes = domain.writeCount();
        require(LayoutPreference::load(display, domain) == loaded);
        require(domain.writeCount() == writes);
        loaded.save(display, domain);
        require(LayoutPreference::load(display, domain) == loaded);
        require(LayoutPreference::latest(domain) == loaded);
    }
}

void checkExcludedApps(InMemoryPreferences& domain) {
    ExcludedApps apps(domain);
    const auto before = apps.all();
    apps.seedDefaults();
    const auto seeded = apps.all();
    for (const auto& app : before) {
        require(seeded.count(app) == 1);
    }
    require(domain.integer(ExcludedApps::seededKey) >= ExcludedApps::defaultsVersion);
    apps.seedDefaults();
    require(apps.all() == seeded);
    apps.set("org.example.fuzz", true);
    require(apps.contains("org.example.fuzz"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto value = fuzzing::propertyFromJsonBytes(data, size);
    if (!value) {
        return 0;
    }
    auto settingsDomain = domainFrom(*value);
    checkSettings(settingsDomain);
    auto layoutDomain = domainFrom(*value);
    checkLayouts(layoutDomain);
    auto excludedDomain = domainFrom(*value);
    checkExcludedApps(excludedDomain);

    InMemoryForeignPreferences foreign;
    foreign.set(StageManager::domain, StageManager::key, *value);
    StageManager::isOn(foreign);
    return 0;
}

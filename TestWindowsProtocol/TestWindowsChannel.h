#pragma once

#include <string_view>

namespace sashwright {

// The identity of the test-windows application and the names its driver uses to reach it.
struct TestWindowsChannel {
    TestWindowsChannel() = delete;

    static constexpr std::string_view bundleID = "com.brindlecove.strakel.testwindows";
    static constexpr std::string_view displayName = "Sashwright Test Windows";
    static constexpr std::string_view executable = "SashwrightTestWindows";
    static constexpr std::string_view requestNotification = "com.brindlecove.sashwright.testwindows.request";
    static constexpr std::string_view requestKey = "request";
    static constexpr std::string_view stateArgument = "--state";
};

} // namespace sashwright

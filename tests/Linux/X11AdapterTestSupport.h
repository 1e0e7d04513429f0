#pragma once

// A fixture with the X11 adapters (X11Desktop) on the test's display, pumped by a PollRunLoop.

#include "Platform/AXNames.h"
#include "Platforms/Linux/X11Desktop.h"
#include "tests/Linux/PollRunLoop.h"
#include "tests/Linux/X11TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace sashwright::testing {

class X11AdapterTest : public X11Test {
public:
    static std::optional<std::string> text(const AXUIElement& element, std::string_view attribute) {
        auto value = element.copyAttributeValue(attribute);
        if (!value.ok() || !value.value()->is<std::string>()) {
            return std::nullopt;
        }
        return *value.value()->as<std::string>();
    }

protected:
    void SetUp() override {
        X11Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        adapters = std::make_unique<X11Desktop>(*x11, loop, loop, pixelsPerPoint());
    }

    // The desktop's scale the adapters count points with.
    virtual double pixelsPerPoint() const { return 1; }

    void TearDown() override {
        adapters.reset();
        X11Test::TearDown();
    }

    bool pumpUntil(const std::function<bool()>& condition, double timeoutSeconds = 5) {
        return loop.runUntil(condition, timeoutSeconds);
    }

    static std::vector<AXUIElement> windowList(const AXUIElement& application) {
        auto value = application.copyAttributeValue(ax::windows);
        if (!value.ok() || !value.value()->is<std::vector<AXUIElement>>()) {
            return {};
        }
        return *value.value()->as<std::vector<AXUIElement>>();
    }

    // The element of a test window, found by its title in its application's window list.
    std::optional<AXUIElement> elementOf(const TestWindowsClient& client, std::int64_t id) {
        const AXUIElement application = adapters->accessibility().applicationElement(client.pid());
        const std::string suffix = " " + std::to_string(id);
        std::optional<AXUIElement> found;
        pumpUntil([&] {
            for (const AXUIElement& window : windowList(application)) {
                auto title = text(window, ax::title);
                if (title && title->size() > suffix.size() && title->ends_with(suffix)) {
                    found = window;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    PollRunLoop loop;
    std::unique_ptr<X11Desktop> adapters;
};

} // namespace sashwright::testing

#pragma once

// A screen reader's view of the program for the end-to-end tests: a private D-Bus session with
// the accessibility bus on it, and a client (atspi-client.py, over AT-SPI) that lists what the
// program exposes and operates its controls by name, as assistive technology does.

#include "tests/support/XvfbFixture.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sashwright::testing {

class ScreenReader {
public:
    // What it needs beyond the X tools: why not, or none when everything is installed.
    static std::optional<std::string> missingTools() {
        for (const char* tool : {"dbus-daemon", "dbus-send"}) {
            if (!programInstalled(tool)) {
                return std::string(tool) + " is needed (scripts/setup installs it)";
            }
        }
        if (!std::filesystem::exists(launcher)) {
            return std::string(launcher) + " is needed (at-spi2-core; scripts/setup installs it)";
        }
        ChildOptions probe;
        probe.arguments = {python, "-c", "import pyatspi"};
        auto child = ChildProcess::start(probe);
        if (!child || child->wait(startupPatience) != 0) {
            return std::string("python3-pyatspi is needed (scripts/setup installs it)");
        }
        return std::nullopt;
    }

    // Starts the session bus and the accessibility bus on `desktop`. nullptr on failure, with
    // the reason in `whyNot`.
    static std::unique_ptr<ScreenReader> start(XvfbDesktop& desktop, std::string* whyNot) {
        std::unique_ptr<ScreenReader> reader(new ScreenReader(desktop));
        const std::filesystem::path socket = desktop.directory() / "session-bus";
        ChildOptions bus;
        bus.arguments = {"dbus-daemon", "--session", "--nofork", "--nopidfile",
                         "--address=unix:path=" + socket.string()};
        if (desktop.launch(bus, "dbus") == nullptr ||
            !waitUntil([&] { return std::filesystem::exists(socket); }, startupPatience)) {
            *whyNot = "the session bus did not start";
            return nullptr;
        }
        reader->address_ = "unix:path=" + socket.string();

        ChildOptions accessibility;
        accessibility.arguments = {launcher, "--launch-immediately"};
        accessibility.environment = reader->environment();
        if (desktop.launch(accessibility, "at-spi-bus") == nullptr ||
            !waitUntil([&] { return reader->busAnswers(); }, startupPatience)) {
            *whyNot = "the accessibility bus did not start; see " +
                      (desktop.directory() / "at-spi-bus.log").string();
            return nullptr;
        }
        return reader;
    }

    // What a program on the bus needs; the program also needs QT_LINUX_ACCESSIBILITY_ALWAYS_ON.
    std::vector<std::string> environment() const { return {"DBUS_SESSION_BUS_ADDRESS=" + address_}; }

    // ---- the client ----------------------------------------------------------------------------

    // Sends one request to the client (started on first use) and answers its reply.
    std::optional<nlohmann::json> ask(nlohmann::json request) {
        if (client_ == nullptr) {
            ChildOptions options;
            options.arguments = {python, SASHWRIGHT_ATSPI_CLIENT};
            options.environment = environment();
            options.pipeInput = true;
            options.pipeOutput = true;
            client_ = desktop_.launch(options, "atspi-client");
            if (client_ == nullptr) {
                return std::nullopt;
            }
        }
        request["app"] = application;
        if (!client_->writeLine(request.dump())) {
            return std::nullopt;
        }
        auto line = client_->readLine(60);
        if (!line) {
            return std::nullopt;
        }
        auto reply = nlohmann::json::parse(*line, nullptr, false);
        if (reply.is_discarded()) {
            return std::nullopt;
        }
        lastReply_ = reply;
        return reply;
    }

    // The program's showing windows with everything in them; empty when it cannot be read.
    nlohmann::json tree() {
        auto reply = ask({{"op", "tree"}});
        return reply && reply->value("ok", false) ? (*reply)["tree"] : nlohmann::json::array();
    }

    // The first showing element with this name (and role name, when given), depth first.
    static std::optional<nlohmann::json> find(const nlohmann::json& nodes, const std::string& name,
                                              const std::string& role = {}) {
        for (const auto& node : nodes) {
            if (node.value("name", "") == name && (role.empty() || node.value("role", "") == role)) {
                return node;
            }
            if (auto found = find(node["children"], name, role)) {
                return found;
            }
        }
        return std::nullopt;
    }

    // Waits until an element with this name and role shows and satisfies `condition`; the
    // element, or none after `timeout` seconds.
    std::optional<nlohmann::json> waitFor(const std::string& name, const std::string& role,
                                          const std::function<bool(const nlohmann::json&)>& condition,
                                          double timeout = patience) {
        std::optional<nlohmann::json> seen;
        waitUntil(
            [&] {
                auto found = find(tree(), name, role);
                if (found && condition(*found)) {
                    seen = found;
                    return true;
                }
                return false;
            },
            timeout);
        return seen;
    }
    std::optional<nlohmann::json> waitFor(const std::string& name, const std::string& role = {},
                                          double timeout = patience) {
        return waitFor(
            name, role, [](const nlohmann::json&) { return true; }, timeout);
    }

    // Runs the element's action (for example "Press" or "Toggle").
    bool act(const std::string& name, const std::string& role, const std::string& action) {
        auto reply = ask({{"op", "action"}, {"name", name}, {"role", role}, {"action", action}});
        return reply && reply->value("ok", false);
    }

    bool setValue(const std::string& name, const std::string& role, double value) {
        auto reply = ask({{"op", "value"}, {"name", name}, {"role", role}, {"value", value}});
        return reply && reply->value("ok", false);
    }

    const nlohmann::json& lastReply() const { return lastReply_; }

    static bool hasState(const nlohmann::json& node, const std::string& state) {
        for (const auto& entry : node["states"]) {
            if (entry == state) {
                return true;
            }
        }
        return false;
    }

    // The middle of an element on the screen.
    static std::pair<int, int> centre(const nlohmann::json& node) {
        const auto& e = node["extents"];
        return {e[0].get<int>() + e[2].get<int>() / 2, e[1].get<int>() + e[3].get<int>() / 2};
    }

    static constexpr const char* application = "Sashwright";

private:
    static constexpr const char* launcher = "/usr/libexec/at-spi-bus-launcher";
    // Debian's own interpreter: the binding is installed for it.
    static constexpr const char* python = "/usr/bin/python3";

    explicit ScreenReader(XvfbDesktop& desktop) : desktop_(desktop) {}

    bool busAnswers() {
        ChildOptions options;
        options.arguments = {"dbus-send",     "--session",     "--dest=org.a11y.Bus",
                             "--print-reply", "/org/a11y/bus", "org.a11y.Bus.GetAddress"};
        options.environment = desktop_.environment();
        for (const auto& entry : environment()) {
            options.environment.push_back(entry);
        }
        auto child = ChildProcess::start(options);
        return child && child->wait(patience) == 0;
    }

    XvfbDesktop& desktop_;
    std::string address_;
    ChildProcess* client_ = nullptr;
    nlohmann::json lastReply_;
};

} // namespace sashwright::testing

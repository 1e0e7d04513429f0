#include "SashwrightApp/WindowController.h"

#include "Platform/AXNames.h"
#include "SashwrightApp/AXElement.h"

#include <cmath>
#include <map>
#include <mutex>
#include <string>

namespace sashwright {

namespace {

bool within(double a, double b) {
    return std::abs(a - b) <= 1.0;
}

// Spans are compared in the clock's own unit, whole nanoseconds, so a span it measured as
// exactly one second cannot read as a hair less after the subtraction of two instants.
std::int64_t nanoseconds(double seconds) {
    return std::llround(seconds * 1e9);
}

} // namespace

WindowController::WindowController(WindowRegistry& registry, const Platform& platform)
    : registry_(registry), runLoop_(platform.runLoop), workspace_(platform.workspace),
      log_(platform.log, "com.brindlecove.strakel", "controller"),
      self_(std::make_shared<WindowController*>(this)) {}

WindowController::~WindowController() = default;

bool WindowController::matches(const Rect& a, const Rect& b) {
    return within(a.minX(), b.minX()) && within(a.minY(), b.minY()) && within(a.width(), b.width()) &&
           within(a.height(), b.height());
}

bool WindowController::shortByAStep(double shown, double asked) {
    const double shortfall = asked - shown;
    return shortfall > 0 && shortfall < resizeStepSlack;
}

bool WindowController::holds(const Rect& asked, const Rect& actual) {
    const auto length = [](double shown, double asked) {
        return within(shown, asked) || shortByAStep(shown, asked);
    };
    return within(actual.minX(), asked.minX()) && within(actual.minY(), asked.minY()) &&
           length(actual.width(), asked.width()) && length(actual.height(), asked.height());
}

std::int64_t WindowController::milliseconds(double seconds) {
    if (!(seconds > 0)) {
        return 0;
    }
    return nanoseconds(seconds) / 1'000'000;
}

void WindowController::apply(const std::vector<FrameCommand>& commands) {
    if (commands.empty()) {
        return;
    }
    for (const auto& command : commands) {
        auto [entry, inserted] = targets_.try_emplace(command.window, Target{command.frame, std::nullopt});
        if (!inserted) {
            entry->second.frame = command.frame;
        }
    }
    const auto generation = ++this->generation;
    const double started = runLoop_.now();

    auto [results, slowest] = place(commands);

    log_.log("placed " + std::to_string(results.size()) + " of " + std::to_string(commands.size()) +
             " frame(s) in " + std::to_string(milliseconds(runLoop_.now() - started)) + " ms; slowest app " +
             bundleIdentifier(slowest) + " took " + std::to_string(slowest ? slowest->milliseconds : 0) +
             " ms");

    std::unordered_map<WindowID, Rect> before;
    for (const auto& [window, frame] : results) {
        if (frame) {
            before.emplace(window, *frame);
        }
    }
    scheduleVerify(commands, std::move(before), generation, retries, started);
}

bool WindowController::isAtTarget(WindowID id, const Rect& frame) const {
    auto found = targets_.find(id);
    return found != targets_.end() && matches(frame, found->second.frame);
}

bool WindowController::placedRecently(WindowID id, double seconds) const {
    auto found = targets_.find(id);
    if (found == targets_.end() || !found->second.placedAt) {
        return false;
    }
    return nanoseconds(runLoop_.now() - *found->second.placedAt) < nanoseconds(seconds);
}

std::vector<WindowController::Group>
WindowController::placements(const std::vector<FrameCommand>& commands) const {
    // Groups in order of their first command; nothing depends on the order.
    std::vector<Group> groups;
    std::map<ProcessID, std::size_t> groupOf;
    for (const auto& command : commands) {
        auto element = registry_.tiledElement(command.window);
        auto pid = registry_.pid(command.window);
        if (!element || !pid) {
            continue;
        }
        auto [slot, inserted] = groupOf.try_emplace(*pid, groups.size());
        if (inserted) {
            groups.emplace_back();
        }
        groups[slot->second].push_back(Placement{command.window, *pid, *element, command.frame});
    }
    return groups;
}

std::pair<WindowController::Results, std::optional<WindowController::Slowest>>
WindowController::place(const std::vector<FrameCommand>& commands) {
    const Body<std::optional<Rect>> body =
        [](const Placement& placement) -> std::optional<std::optional<Rect>> {
        const AXElement element(placement.element);
        auto current = element.frame();
        if (current && matches(*current, placement.frame)) {
            return std::nullopt; // already there: neither written nor counted
        }
        element.setFrame(placement.frame, current);
        return current;
    };
    auto outcome = perApp(placements(commands), body);

    const double now = runLoop_.now();
    for (const auto& [window, before] : outcome.first) {
        if (auto target = targets_.find(window); target != targets_.end()) {
            target->second.placedAt = now;
        }
    }
    return outcome;
}

template <typename Result>
std::pair<std::unordered_map<WindowID, Result>, std::optional<WindowController::Slowest>>
WindowController::perApp(const std::vector<Group>& groups, const Body<Result>& body) {
    std::mutex mutex;
    std::unordered_map<WindowID, Result> results;
    std::optional<Slowest> slowest;

    std::vector<std::function<void()>> work;
    work.reserve(groups.size());
    for (const auto& group : groups) {
        work.emplace_back([&, group = &group] {
            const double start = runLoop_.now();
            for (const auto& placement : *group) {
                if (auto result = body(placement)) {
                    std::lock_guard lock(mutex);
                    results.insert_or_assign(placement.id, std::move(*result));
                }
            }
            const auto took = milliseconds(runLoop_.now() - start);
            std::lock_guard lock(mutex);
            // Ties go to the group that gets here later.
            if (!slowest || took >= slowest->milliseconds) {
                slowest = Slowest{group->front().pid, took};
            }
        });
    }
    runLoop_.runConcurrently(std::move(work));
    return {std::move(results), slowest};
}

std::unordered_map<WindowID, Rect> WindowController::frames(const std::vector<FrameCommand>& commands) {
    const Body<Rect> body = [](const Placement& placement) -> std::optional<Rect> {
        const AXElement element(placement.element);
        auto frame = element.frame();
        // A window on its way into the Dock or into full screen reports passing frames that
        // say nothing about whether its application kept the one asked for.
        if (frame && !holds(placement.frame, *frame) &&
            (element.boolean(ax::minimized) == true || element.boolean(ax::fullScreen) == true)) {
            return std::nullopt;
        }
        return frame;
    };
    return perApp(placements(commands), body).first;
}

void WindowController::scheduleVerify(std::vector<FrameCommand> commands,
                                      std::unordered_map<WindowID, Rect> before, std::int64_t generation,
                                      int retriesLeft, double started) {
    std::weak_ptr<WindowController*> weak = self_;
    runLoop_.scheduleAfter(verificationDelay, [weak, commands = std::move(commands),
                                               before = std::move(before), generation, retriesLeft, started] {
        if (auto self = weak.lock()) {
            (*self)->verify(commands, before, generation, retriesLeft, started);
        }
    });
}

void WindowController::verify(const std::vector<FrameCommand>& commands,
                              const std::unordered_map<WindowID, Rect>& before, std::int64_t generation,
                              int retriesLeft, double started) {
    if (this->generation != generation) {
        return; // a newer placement, or a pause, has superseded this one
    }
    const auto current = frames(commands);

    std::vector<FrameCommand> misses;
    for (const auto& command : commands) {
        auto found = current.find(command.window);
        // A frame that could not be read back proves nothing either way.
        if (found != current.end() && !holds(command.frame, found->second)) {
            misses.push_back(command);
        }
    }

    if (misses.empty()) {
        if (retriesLeft < retries) {
            log_.log("frames held after " + std::to_string(milliseconds(runLoop_.now() - started)) + " ms");
        }
        return;
    }

    if (retriesLeft > 0) {
        log_.log("re-applying " + std::to_string(misses.size()) + " frame(s) an app changed");
        place(misses);
        scheduleVerify(std::move(misses), before, generation, retriesLeft - 1, started);
        return;
    }

    const auto elapsed = milliseconds(runLoop_.now() - started);
    const std::weak_ptr<WindowController*> alive = self_;
    for (const auto& miss : misses) {
        const auto& actual = current.at(miss.window);
        log_.error(toString(miss.window) + " missed " + toString(miss.frame) + ", at " + toString(actual) +
                   " after " + std::to_string(elapsed) + " ms");
        std::optional<Rect> was;
        if (auto found = before.find(miss.window); found != before.end()) {
            was = found->second;
        }
        auto handler = missed; // the handler may replace itself or end this controller
        if (handler) {
            handler(miss.window, miss.frame, actual, was);
        }
        if (alive.expired()) {
            return;
        }
    }
}

std::string WindowController::bundleIdentifier(const std::optional<Slowest>& slowest) const {
    if (!slowest) {
        return "none";
    }
    auto application = workspace_.application(slowest->pid);
    if (!application || !application->bundleIdentifier) {
        return "none";
    }
    return *application->bundleIdentifier;
}

} // namespace sashwright

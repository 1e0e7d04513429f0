/*
 * Moves windows to frames from the tiling core and then checks that they stayed there. `apply`
 * records each window's target, puts first-time windows first, bumps `generation` and writes
 * through `place`. `place` groups commands by process and either reads and writes each application
 * concurrently (`perApp`) or reads every window in one request (`inline_`). A delayed `verify`
 * reads the frames back through `frames`, re-writes misses a limited number of times, keeps
 * waiting on windows still settling, and hands the remaining misses to `missed` through `report`.
 * `targets_` holds, per window, the frame last asked for, the frame last written and when; any
 * chain of checks ends once `generation` moves on.
 */
#include "SashwrightApp/WindowController.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <utility>

namespace sashwright {

namespace {

bool within(double a, double b) {
    // One point of slack either way: 100.4 and 101.2 match, 100 and 101.5 do not.
    return std::abs(a - b) <= 1.0;
}

// Spans are compared in the clock's own unit, whole nanoseconds, so a span it measured as
// exactly one second cannot read as a hair less after the subtraction of two instants.
std::int64_t nanoseconds(double seconds) {
    // Rounds rather than truncates: 0.9999999999 s and 1.0 s both give 1000000000 ns.
    return std::llround(seconds * 1e9);
}

} // namespace

WindowController::WindowController(WindowRegistry& registry, const Platform& platform)
    : registry_(registry), windows_(platform.windows), runLoop_(platform.runLoop),
      workspace_(platform.workspace), log_(platform.log, "com.brindlecove.strakel", "controller"),
      self_(this) {}

WindowController::~WindowController() = default;

bool WindowController::matches(const Rect& a, const Rect& b) {
    // A strict match, used to decide whether a write is needed; `holds` is the looser test used
    // when verifying.
    return within(a.minX(), b.minX()) && within(a.minY(), b.minY()) && within(a.width(), b.width()) &&
           within(a.height(), b.height());
}

Size WindowController::stepsOf(const WindowInfo& info) {
    // NaN, infinite, zero and negative increments become 0, which `shortByAStep` treats as no
    // allowance.
    const auto step = [](double length) { return std::isfinite(length) && length > 0 ? length : 0.0; };
    if (!info.hints.increment) {
        return {};
    }
    return Size{step(info.hints.increment->width), step(info.hints.increment->height)};
}

bool WindowController::shortByAStep(double shown, double asked, double step) {
    const double shortfall = asked - shown;
    // Example: asked 800 with step 7, a shown 796 is short by 4 and passes; 793 is short by 7 and
    // fails; 801 is not short and is left to `within`.
    return step > 0 && shortfall > 0 && shortfall < step;
}

bool WindowController::holds(const Rect& asked, const Rect& actual, const Size& steps) {
    const auto length = [](double shown, double asked, double step) {
        return within(shown, asked) || shortByAStep(shown, asked, step);
    };
    // The origin must match within a point; each length may also fall short by less than one
    // resize step, for a window that grows only in whole steps.
    return within(actual.minX(), asked.minX()) && within(actual.minY(), asked.minY()) &&
           length(actual.width(), asked.width(), steps.width) &&
           length(actual.height(), asked.height(), steps.height);
}

std::int64_t WindowController::milliseconds(double seconds) {
    // `!(seconds > 0)` also catches NaN, which gives 0.
    if (!(seconds > 0)) {
        return 0;
    }
    // Integer division truncates: 0.0123456 s is 12345600 ns and reads as 12 ms.
    return nanoseconds(seconds) / 1'000'000;
}

void WindowController::apply(const std::vector<FrameCommand>& commands) {
    // An empty batch leaves `generation` alone, so checks already scheduled keep running.
    if (commands.empty()) {
        return;
    }
    // A window placed for the first time goes first: it is the one the user waits for, and a
    // window manager carries out requests in the order they come.
    for (const auto& command : commands) {
        // A new entry starts with nothing written and no placement time; an existing one only gets
        // its target frame updated.
        auto [entry, inserted] =
            targets_.try_emplace(command.window, Target{command.frame, std::nullopt, std::nullopt});
        if (!inserted) {
            entry->second.frame = command.frame;
        }
    }
    std::vector<FrameCommand> ordered = commands;
    // `stable_partition` keeps batch order within each half: never-placed windows first, then the
    // rest.
    std::stable_partition(ordered.begin(), ordered.end(), [this](const FrameCommand& command) {
        return !targets_.at(command.window).placedAt;
    });
    // Bumping the generation ends every verify chain scheduled by earlier batches.
    const auto generation = ++this->generation;
    const double started = runLoop_.now();

    auto [results, slowest] = place(ordered);

    log_.log("placed " + std::to_string(results.size()) + " of " + std::to_string(commands.size()) +
             " frame(s) in " + std::to_string(milliseconds(runLoop_.now() - started)) + " ms; slowest app " +
             bundleIdentifier(slowest) + " took " + std::to_string(slowest ? slowest->milliseconds : 0) +
             " ms");

    // Only written windows whose read succeeded have a frame before; this is what `missed` gets as
    // `before`.
    std::unordered_map<WindowID, Rect> before;
    for (const auto& [window, frame] : results) {
        if (frame) {
            before.emplace(window, *frame);
        }
    }
    Chain chain;
    chain.before = std::move(before);
    chain.generation = generation;
    chain.started = started;
    // Verification covers every command, including windows skipped as already in place.
    scheduleVerify(commands, std::move(chain));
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
    // A window with a target but never written reports false.
    return nanoseconds(runLoop_.now() - *found->second.placedAt) < nanoseconds(seconds);
}

std::vector<WindowController::Group>
WindowController::placements(const std::vector<FrameCommand>& commands) const {
    // Groups in order of their first command; nothing depends on the order.
    std::vector<Group> groups;
    // Maps each process to its group's index, so one application's windows form one group in
    // command order.
    std::map<ProcessID, std::size_t> groupOf;
    for (const auto& command : commands) {
        auto window = registry_.tiledWindow(command.window);
        auto pid = registry_.pid(command.window);
        // Windows the registry no longer tiles or cannot tie to a process are dropped here, so
        // they are neither written nor verified.
        if (!window || !pid) {
            continue;
        }
        auto [slot, inserted] = groupOf.try_emplace(*pid, groups.size());
        if (inserted) {
            groups.emplace_back();
        }
        groups[slot->second].push_back(Placement{command.window, *pid, *window, command.frame});
    }
    return groups;
}

std::pair<WindowController::Results, std::optional<WindowController::Slowest>>
WindowController::place(const std::vector<FrameCommand>& commands) {
    // The frame a window shows while the window manager is still carrying out an earlier
    // request is about to change: what counts then is what was asked last.
    auto write = [this](const Placement& placement,
                        const WindowRead& read) -> std::optional<std::optional<Rect>> {
        std::optional<Rect> current;
        // An unreadable window is written anyway, with no frame before it.
        if (read) {
            current = read->frame;
            const auto target = targets_.find(placement.id);
            const auto asked = target != targets_.end() ? target->second.written : std::nullopt;
            // A maximised window is on its way to fill the display, wherever it is now.
            const bool there = !read->maximized && (read->settling ? asked && matches(*asked, placement.frame)
                                                                   : matches(*current, placement.frame));
            if (there) {
                return std::nullopt; // already there, or on its way: neither written nor counted
            }
        }
        windows_.setFrame(placement.window, placement.frame);
        // A present result means written; its inner value is the frame seen before, empty when the
        // read failed.
        return current;
    };
    const auto groups = placements(commands);
    // Calls that may block run per application on separate work items; otherwise all reads go out
    // as one request.
    auto outcome =
        windows_.callsMayBlock()
            ? perApp<std::optional<Rect>>(groups,
                                          [this, &write](const Placement& placement) {
                                              return write(placement, windows_.read(placement.window));
                                          })
            : inline_<std::optional<Rect>>(groups, write);
    windows_.flush();

    const double now = runLoop_.now();
    // Only written windows get a new placement time and `written` frame; skipped ones keep their
    // old values.
    for (const auto& [window, before] : outcome.first) {
        if (auto target = targets_.find(window); target != targets_.end()) {
            target->second.placedAt = now;
        }
    }
    for (const auto& command : commands) {
        if (outcome.first.contains(command.window)) {
            // `at` relies on each written window having an entry, which `apply` creates before
            // placing.
            targets_.at(command.window).written = command.frame;
        }
    }
    return outcome;
}

template <typename Result>
std::pair<std::unordered_map<WindowID, Result>, std::optional<WindowController::Slowest>>
WindowController::perApp(const std::vector<Group>& groups, const Body<Result>& body) {
    // Guards `results` and `slowest`, shared by all work items.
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
                // `front()` is defined because `placements` creates each group with a placement
                // already in it.
                slowest = Slowest{group->front().pid, took};
            }
        });
    }
    // The items capture locals by reference, so every one must have run by the time this call
    // returns.
    runLoop_.runConcurrently(std::move(work));
    return {std::move(results), slowest};
}

template <typename Result>
std::pair<std::unordered_map<WindowID, Result>, std::optional<WindowController::Slowest>>
WindowController::inline_(const std::vector<Group>& groups, const ReadBody<Result>& body) {
    // One read of every window, asked for all at once; then each group in turn.
    std::vector<WindowHandle> handles;
    for (const auto& group : groups) {
        for (const auto& placement : group) {
            handles.push_back(placement.window);
        }
    }
    // Reads come back in the order of `handles`, which walks groups and placements exactly as the
    // loop below does; `next` depends on that.
    const auto reads = windows_.read(std::span<const WindowHandle>(handles));

    std::unordered_map<WindowID, Result> results;
    std::optional<Slowest> slowest;
    std::size_t next = 0;
    for (const auto& group : groups) {
        const double start = runLoop_.now();
        for (const auto& placement : group) {
            if (auto result = body(placement, reads[next++])) {
                results.insert_or_assign(placement.id, std::move(*result));
            }
        }
        const auto took = milliseconds(runLoop_.now() - start);
        if (!slowest || took >= slowest->milliseconds) {
            slowest = Slowest{group.front().pid, took};
        }
    }
    return {std::move(results), slowest};
}

std::unordered_map<WindowID, WindowController::Seen>
WindowController::frames(const std::vector<FrameCommand>& commands) {
    auto seen = [](const Placement& placement, const WindowRead& read) -> std::optional<Seen> {
        if (!read) {
            return std::nullopt;
        }
        // A window on its way into the Dock or into full screen reports passing frames that
        // say nothing about whether its application kept the one asked for.
        const Size steps = stepsOf(*read);
        // Example: a window asked for (0,0,800,600) that reads (0,0,400,300) while minimised is
        // left out; one that reads the asked frame is kept even while minimised.
        if (!holds(placement.frame, read->frame, steps) && (read->minimized || read->fullScreen)) {
            return std::nullopt;
        }
        // Settling is carried along so `verify` waits on the window instead of counting a miss.
        return Seen{read->frame, read->settling, steps};
    };
    const auto groups = placements(commands);
    if (windows_.callsMayBlock()) {
        return perApp<Seen>(groups,
                            [this, &seen](const Placement& placement) {
                                return seen(placement, windows_.read(placement.window));
                            })
            .first;
    }
    return inline_<Seen>(groups, seen).first;
}

void WindowController::scheduleVerify(std::vector<FrameCommand> commands, Chain chain) {
    WeakOwner<WindowController> weak = self_.weak();
    runLoop_.scheduleAfter(verificationDelay,
                           [weak, commands = std::move(commands), chain = std::move(chain)]() mutable {
                               if (auto* self = weak.get()) {
                                   self->verify(commands, std::move(chain));
                               }
                           });
}

void WindowController::verify(const std::vector<FrameCommand>& commands, Chain chain) {
    if (this->generation != chain.generation) {
        return; // a newer placement, or a pause, has superseded this one
    }
    const auto current = frames(commands);

    std::vector<FrameCommand> misses;
    std::vector<FrameCommand> settling;
    for (const auto& command : commands) {
        auto found = current.find(command.window);
        // A frame that could not be read back proves nothing either way.
        if (found == current.end()) {
            continue;
        }
        // Settling wins over the frame test: a window mid-request is never a miss this round.
        if (found->second.settling) {
            settling.push_back(command);
        } else if (!holds(command.frame, found->second.frame, found->second.steps)) {
            misses.push_back(command);
        }
    }
    // True only on the check right after `apply`.
    const bool firstCheck = std::exchange(chain.firstCheck, false);

    if (misses.empty() && settling.empty()) {
        // A chain that needed a retry or a wait logs how long the frames took to hold; one that
        // held at first sight logs nothing.
        if (!firstCheck) {
            log_.log("frames held after " + std::to_string(milliseconds(runLoop_.now() - chain.started)) +
                     " ms");
        }
        return;
    }

    std::vector<FrameCommand> next;
    // Misses are re-written while retries remain and reported only after that; retried windows are
    // checked again next round.
    if (!misses.empty() && chain.retriesLeft > 0) {
        log_.log("re-applying " + std::to_string(misses.size()) + " frame(s) an app changed");
        // Re-placing leaves `generation` alone, so this chain continues; it does update `written`
        // and `placedAt`.
        place(misses);
        --chain.retriesLeft;
        next = misses;
    } else if (!misses.empty()) {
        const WeakOwner<WindowController> alive = self_.weak();
        // The handler may destroy this controller or bump `generation`; either ends the chain.
        // Reported misses are not checked again.
        report(misses, current, chain);
        if (alive.expired() || this->generation != chain.generation) {
            return;
        }
    }

    if (!settling.empty()) {
        // Settling windows join the retries for another check, at most `settlingLeft` more times.
        if (chain.settlingLeft > 0) {
            --chain.settlingLeft;
            next.insert(next.end(), settling.begin(), settling.end());
        } else {
            // The request stays with the window manager, which carries it out in the end.
            log_.log(std::to_string(settling.size()) + " frame(s) still being carried out after " +
                     std::to_string(milliseconds(runLoop_.now() - chain.started)) +
                     " ms; left to the window manager");
        }
    }
    if (!next.empty()) {
        // With no retry and no settling window left, the chain ends here.
        scheduleVerify(std::move(next), std::move(chain));
    }
}

void WindowController::report(const std::vector<FrameCommand>& misses,
                              const std::unordered_map<WindowID, Seen>& current, const Chain& chain) {
    // Measured from the first placement of the chain, not from the latest retry.
    const auto elapsed = milliseconds(runLoop_.now() - chain.started);
    const WeakOwner<WindowController> alive = self_.weak();
    for (const auto& miss : misses) {
        const auto& seen = current.at(miss.window);
        const auto actual = seen.frame;
        log_.error(toString(miss.window) + " missed " + toString(miss.frame) + ", at " + toString(actual) +
                   " after " + std::to_string(elapsed) + " ms");
        std::optional<Rect> was;
        // `before` holds the frame read at the chain's first write; later re-writes do not change
        // it.
        if (auto found = chain.before.find(miss.window); found != chain.before.end()) {
            was = found->second;
        }
        auto handler = missed; // the handler may replace itself or end this controller
        if (handler) {
            handler(miss.window, miss.frame, actual, was, seen.steps);
        }
        // If a handler destroyed the controller, the remaining misses go unreported.
        if (alive.expired()) {
            return;
        }
    }
}

std::string WindowController::bundleIdentifier(const std::optional<Slowest>& slowest) const {
    // The log says "none" both when no group was placed and when the slowest application has no
    // bundle identifier.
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

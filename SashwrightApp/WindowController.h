#pragma once

#include "Platform/Log.h"
#include "Platform/Platform.h"
#include "Platform/ProcessID.h"
#include "Platform/WeakOwner.h"
#include "Platform/WindowAccess.h"
#include "SashwrightApp/WindowRegistry.h"
#include "SashwrightCore/Geometry.h"
#include "SashwrightCore/Identifiers.h"
#include "SashwrightCore/TilingEvent.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sashwright {

// Turns frame commands into frame requests on other applications' windows and checks, a
// moment later, whether they were kept.
//
// Where a call into an application blocks until it answers, the writes are grouped per
// application and the groups run on parallel workers while the main thread waits: a pass
// costs as much as its slowest application, not the sum of all. Where nothing blocks (on
// X11 the server answers), the pass reads every window at once, writes inline and sends
// everything in one flush. 150 ms after a pass the frames are read back; windows that moved
// away are written again, at most twice, and the ones that still miss are handed to
// `missed`. A window whose frame request the window manager is still carrying out proves
// nothing yet: it is checked again, without a re-write, until it has been carried out, so a
// frame seen half way is never taken for a refusal. A window that came out a step short
// where it was put (it sizes in steps) kept its frame as well as it can. Every `apply`
// starts a new generation, and a pending check that finds a newer one gives up: only the
// latest placement is verified.
//
// Main thread only, except the per-application workers inside a blocking pass, which touch
// only their own group's windows and one mutex-guarded result map. Not copyable or movable:
// pending checks refer to it and give up once it is gone.
class WindowController {
public:
    // Reported once per window whose frame did not hold after the last re-write: the
    // window, the frame asked for, the frame read back, the frame it had before the first
    // write (none when that could not be read), and the steps it sizes in (`stepsOf`).
    using MissedHandler = std::function<void(WindowID window, const Rect& asked, const Rect& actual,
                                             const std::optional<Rect>& before, const Size& steps)>;

    // The last frame asked for one window, and when the program last wrote that window.
    struct Target {
        Rect frame;
        // Seconds on the run loop's clock; none while the program has not written it.
        std::optional<double> placedAt;
        // The frame of that write.
        std::optional<Rect> written;

        friend bool operator==(const Target&, const Target&) = default;
    };

    // One window to write, prepared on the main thread.
    struct Placement {
        WindowID id;
        ProcessID pid = 0;
        WindowHandle window;
        Rect frame;

        friend bool operator==(const Placement&, const Placement&) = default;
    };

    // The slowest application group of one pass.
    struct Slowest {
        ProcessID pid = 0;
        std::int64_t milliseconds = 0;

        friend bool operator==(const Slowest&, const Slowest&) = default;
    };

    // Seconds between a pass and the check of its frames.
    static constexpr double verificationDelay = 0.150;
    // Re-writes after the first pass; a frame thus gets at most three checks that can fail.
    static constexpr int retries = 2;
    // Checks of windows whose frame request is still being carried out, beyond those: a
    // window manager catching up with hundreds of new windows may take seconds.
    static constexpr int settlingChecks = 40;

    WindowController(WindowRegistry& registry, const Platform& platform);
    ~WindowController();
    WindowController(const WindowController&) = delete;
    WindowController& operator=(const WindowController&) = delete;

    // Set by the tiling session right after creation; does nothing until then.
    MissedHandler missed = [](WindowID, const Rect&, const Rect&, const std::optional<Rect>&, const Size&) {};

    // Incremented by every non-empty `apply`, and by the shell when tiling pauses: a
    // pending check that finds it changed gives up silently. Only ever grows.
    std::int64_t generation = 0;

    // Places the frames (inline, or per application in parallel with the main thread
    // waiting) and schedules their check; returns before the check runs. An empty list does
    // nothing.
    void apply(const std::vector<FrameCommand>& commands);

    // Whether `frame` is within 1 point, in each of x, y, width and height, of the last
    // frame asked for the window.
    bool isAtTarget(WindowID id, const Rect& frame) const;

    // Whether the program wrote the window's frame less than `seconds` ago.
    bool placedRecently(WindowID id, double seconds) const;

    // The last frame asked for each window, and when it was last written. Entries are
    // never removed.
    const std::unordered_map<WindowID, Target>& targets() const { return targets_; }

    // Two frames match when x, y, width and height each differ by at most 1 point.
    static bool matches(const Rect& a, const Rect& b);

    // Some windows size in steps (a terminal's character cells) and round every length they
    // are asked for down to a whole step; their size hints say how long a step is. The step
    // lengths of a read, 0 in a dimension without steps.
    static Size stepsOf(const WindowInfo& info);

    // Whether a length came out short of the asked one by less than one `step` (0: the window
    // does not size in steps, and no shortfall is a rounding). Such a rounding is no refusal:
    // writing it again can only give the same step, and taking it for a maximum would cap
    // the window's tile at that step.
    static bool shortByAStep(double shown, double asked, double step);

    // Whether a window showing `actual` kept the frame `asked`: at the asked origin (within
    // 1 point), and in each dimension within 1 point of the asked length or a step short
    // of it. A window larger than asked, moved, or shorter by more did not.
    static bool holds(const Rect& asked, const Rect& actual, const Size& steps = {});

    // Whole milliseconds in a span of seconds (truncated, never negative).
    static std::int64_t milliseconds(double seconds);

private:
    using Group = std::vector<Placement>;
    // A window that was written, mapped to the frame it had just before (none when that
    // could not be read).
    using Results = std::unordered_map<WindowID, std::optional<Rect>>;
    // What a check saw of one window.
    struct Seen {
        Rect frame;
        bool settling = false;
        Size steps;
    };
    // Runs on a worker: whatever it yields is stored under the placement's window.
    template <typename Result>
    using Body = std::function<std::optional<Result>(const Placement&)>;
    // Runs inline on what one read of every placement's window gave.
    template <typename Result>
    using ReadBody = std::function<std::optional<Result>(const Placement&, const WindowRead&)>;

    // How far one chain of checks has come.
    struct Chain {
        std::unordered_map<WindowID, Rect> before;
        std::int64_t generation = 0;
        int retriesLeft = retries;
        int settlingLeft = settlingChecks;
        bool firstCheck = true;
        double started = 0;
    };

    std::vector<Group> placements(const std::vector<FrameCommand>& commands) const;
    std::pair<Results, std::optional<Slowest>> place(const std::vector<FrameCommand>& commands);
    template <typename Result>
    std::pair<std::unordered_map<WindowID, Result>, std::optional<Slowest>>
    perApp(const std::vector<Group>& groups, const Body<Result>& body);
    template <typename Result>
    std::pair<std::unordered_map<WindowID, Result>, std::optional<Slowest>>
    inline_(const std::vector<Group>& groups, const ReadBody<Result>& body);
    std::unordered_map<WindowID, Seen> frames(const std::vector<FrameCommand>& commands);
    void scheduleVerify(std::vector<FrameCommand> commands, Chain chain);
    void verify(const std::vector<FrameCommand>& commands, Chain chain);
    void report(const std::vector<FrameCommand>& misses, const std::unordered_map<WindowID, Seen>& current,
                const Chain& chain);

    std::string bundleIdentifier(const std::optional<Slowest>& slowest) const;

    WindowRegistry& registry_;
    WindowAccess& windows_;
    RunLoop& runLoop_;
    Workspace& workspace_;
    Logger log_;
    std::unordered_map<WindowID, Target> targets_;
    // Pending checks hold this weakly; it dies with the controller.
    OwnerToken<WindowController> self_;
};

} // namespace sashwright

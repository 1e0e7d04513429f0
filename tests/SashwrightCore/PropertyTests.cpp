// Random event sequences against the invariants of the tiling state.
//
// SASHWRIGHT_PROPERTY_EVENTS sets how many events to run in total (default 5000) and
// SASHWRIGHT_PROPERTY_SEED the first seed (default 1); each sequence of up to 120 events
// uses the next seed, so a failure names the one seed that reproduces it.

#include "tests/SashwrightCore/CoreTestSupport.h"
#include "tests/SashwrightCore/MixedStream.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <set>

namespace sashwright {
namespace {

using namespace testing_support;

std::uint64_t environmentNumber(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return fallback;
    }
    return std::strtoull(text, nullptr, 10);
}

// Landscape and portrait displays, some with a second, changed usable area.
const std::vector<Display> displayPool{
    display("A", Rect(0, 25, 1440, 875)),      display("A", Rect(0, 25, 1440, 800)),
    display("B", Rect(1440, 0, 1080, 1920)),   display("B", Rect(1440, 0, 1080, 1850)),
    display("C", Rect(-1280, 100, 1280, 800)), display("D", Rect(0, 900, 1440, 900)),
};
const char* const displayIds[] = {"A", "B", "C", "D", "A", "B", "unknown"};
constexpr std::uint64_t windowPool = 14;

class EventGenerator {
public:
    explicit EventGenerator(std::uint64_t seed) : random_(seed) {}

    std::vector<Display> displays(std::size_t minimum) {
        std::vector<Display> result;
        const std::size_t count = minimum + pick(4 - minimum);
        for (std::size_t i = 0; i < count; ++i) {
            result.push_back(displayPool[pick(displayPool.size())]);
        }
        return result;
    }

    TilingEvent event(const TilingState& state) {
        switch (pick(12)) {
        case 0:
            return TilingEvent::windowOpened(openedWindow(state));
        case 1: {
            std::vector<OpenedWindow> list;
            for (std::size_t n = 1 + pick(5); n > 0; --n) {
                list.push_back(openedWindow(state));
            }
            return TilingEvent::windowsOpened(list);
        }
        case 2:
            return TilingEvent::windowClosed(window(state));
        case 3:
            return TilingEvent::windowFocused(window(state));
        case 4: {
            const std::optional<SideFraction> fraction =
                chance(0.5) ? std::optional(allSideFractions[pick(3)]) : std::nullopt;
            return TilingEvent::layoutChosen(allLayouts[pick(4)], displayId(), fraction);
        }
        case 5:
            switch (pick(3)) {
            case 0:
                return TilingEvent::swapRequested(window(state), allDirections[pick(4)]);
            case 1:
                return TilingEvent::swapRequested(window(state),
                                                  Point{number(-1400, 2600), number(-50, 1950)});
            default:
                return TilingEvent::mainRequested(window(state));
            }
        case 6:
            return TilingEvent::focusToggled(window(state));
        case 7:
            return TilingEvent::displaySetChanged(displays(chance(0.1) ? 0 : 1));
        case 8:
            return TilingEvent::frameRefused(refusal(state));
        case 9: {
            ExclusionChange change;
            change.excluded = chance(0.5);
            for (std::size_t n = 1 + pick(3); n > 0; --n) {
                const WindowID w = window(state);
                change.windows.push_back(w);
                if (chance(0.7)) {
                    change.frames[w] = frame();
                }
            }
            return TilingEvent::exclusionChanged(change);
        }
        case 10:
            return TilingEvent::pauseChanged(chance(0.3));
        default: {
            const double gaps[] = {0, 4, 7.5, 8, 10, 23, -3};
            return TilingEvent::settingsChanged({gaps[pick(7)]});
        }
        }
    }

private:
    std::size_t pick(std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
    }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
    double number(double low, double high) {
        return std::round(std::uniform_real_distribution<double>(low, high)(random_));
    }
    WindowID window() { return WindowID(1 + pick(windowPool)); }
    // Mostly a managed window, so that most events have something to act on.
    WindowID window(const TilingState& state) {
        const std::vector<WindowID> managed = state.order();
        return managed.empty() || chance(0.25) ? window() : managed[pick(managed.size())];
    }
    // Mostly a window that is not managed yet.
    WindowID newWindow(const TilingState& state) {
        const WindowID w = window();
        return chance(0.75) && state.displayIndexContaining(w) ? window() : w;
    }
    DisplayID displayId() { return DisplayID(displayIds[pick(std::size(displayIds))]); }
    Size size(double low, double high) { return Size{number(low, high), number(low, high)}; }
    Rect frame() {
        return Rect(number(-1500, 2600), number(-100, 1900), number(100, 1600), number(100, 1200));
    }

    // Limits are mostly unknown, sometimes modest and sometimes larger than any tile.
    std::optional<Size> limit() {
        if (chance(0.6)) {
            return std::nullopt;
        }
        Size s = size(200, chance(0.3) ? 2000 : 900);
        if (chance(0.3)) {
            s.width = 0;
        } else if (chance(0.3)) {
            s.height = 0;
        }
        return s;
    }

    OpenedWindow openedWindow(const TilingState& state) {
        const std::optional<Rect> f = chance(0.6) ? std::optional(frame()) : std::nullopt;
        const std::optional<Size> s = chance(0.2) ? std::optional(size(100, 1600)) : std::nullopt;
        return OpenedWindow(newWindow(state), displayId(), limit(), limit(), s, f, chance(0.1));
    }

    // Mostly reactions to a frame the core asked for: larger, smaller in place, or moved.
    FrameRefusal refusal(const TilingState& state) {
        std::vector<FrameCommand> asked;
        for (std::size_t i = 0; i < state.displays.size(); ++i) {
            const std::vector<FrameCommand> display = state.retile(i);
            asked.insert(asked.end(), display.begin(), display.end());
        }
        if (asked.empty() || chance(0.15)) {
            return chance(0.5) ? FrameRefusal(window(), size(50, 1800)) : FrameRefusal(window(), frame());
        }
        const FrameCommand& c = asked[pick(asked.size())];
        Rect shown = c.frame;
        switch (pick(4)) {
        case 0:
            shown.size.width += number(0, 900);
            shown.size.height += number(0, 300);
            break;
        case 1:
            shown.size.width = number(50, shown.size.width);
            shown.size.height = number(50, shown.size.height);
            break;
        case 2:
            shown.origin.x += number(-50, 50);
            break;
        default:
            break;
        }
        return chance(0.3) ? FrameRefusal(c.window, shown.size) : FrameRefusal(c.window, shown);
    }

    std::mt19937_64 random_;
};

// Checks on one reducer step beyond the state invariants; empty when they hold.
std::string stepViolations(const TilingState& before, const TilingEvent& event, const TilingResult& result) {
    std::ostringstream problems;
    if (!(TilingCore::handle(event, before) == result)) {
        problems << "the same event on the same state gave another result\n";
    }
    if (result.state.paused && !result.commands.empty()) {
        problems << "commands while paused\n";
    }
    std::set<std::uint64_t> commanded;
    for (const FrameCommand& c : result.commands) {
        if (!commanded.insert(c.window.rawValue).second) {
            problems << "two commands for " << toString(c.window) << "\n";
        }
        if (!result.state.displayIndexContaining(c.window)) {
            problems << "command for unmanaged " << toString(c.window) << "\n";
        }
        const Rect& f = c.frame;
        if (!std::isfinite(f.minX()) || !std::isfinite(f.minY()) || !(f.width() >= 0) || !(f.height() >= 0)) {
            problems << "bad frame " << toString(c) << "\n";
        }
    }
    return problems.str();
}

// Runs one seeded sequence; returns the hash of every state it went through.
std::size_t runSequence(std::uint64_t seed, std::size_t events) {
    EventGenerator generate(seed);
    const std::vector<Display> initial = generate.displays(1);
    TilingState state(initial, allLayouts[seed % 4], allSideFractions[seed % 3], TilingSettings{8});
    std::size_t trace = std::hash<TilingState>{}(state);
    for (std::size_t i = 0; i < events; ++i) {
        const TilingEvent event = generate.event(state);
        const TilingResult result = TilingCore::handle(event, state);
        const std::string problems = invariantViolations(result.state) + stepViolations(state, event, result);
        if (!problems.empty()) {
            ADD_FAILURE() << "seed " << seed << ", event " << i << " (" << event.caseName() << "):\n"
                          << problems << "before:\n"
                          << describe(state) << "\nafter:\n"
                          << describe(result.state);
            return trace;
        }
        state = result.state;
        trace = detail::hashCombine(trace, std::hash<TilingState>{}(state));
        for (const FrameCommand& c : result.commands) {
            trace = detail::hashCombine(trace, std::hash<FrameCommand>{}(c));
        }
    }
    return trace;
}

TEST(PropertyTest, RandomEventsKeepEveryInvariant) {
    const std::uint64_t total = environmentNumber("SASHWRIGHT_PROPERTY_EVENTS", 5000);
    const std::uint64_t firstSeed = environmentNumber("SASHWRIGHT_PROPERTY_SEED", 1);
    constexpr std::uint64_t sequenceLength = 120;
    std::uint64_t seed = firstSeed;
    for (std::uint64_t done = 0; done < total && !HasFailure(); done += sequenceLength, ++seed) {
        runSequence(seed, static_cast<std::size_t>(std::min(sequenceLength, total - done)));
    }
    std::cout << "property test: seeds " << firstSeed << " to " << seed - 1 << ", " << total << " events\n";
}

// FNV-1a over the exact bits of every state and command list the reducer produced, so that
// work on the reducer's speed can show it changed no result at all. It reads the fields
// itself rather than relying on std::hash, whose values the standard leaves open.
class OutputDigest {
public:
    std::uint64_t value() const { return value_; }

    void add(const TilingResult& result) {
        add(result.state);
        add(result.commands.size());
        for (const FrameCommand& c : result.commands) {
            add(c.window);
            add(c.frame);
        }
    }

private:
    void addBytes(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            value_ = (value_ ^ bytes[i]) * 0x100000001b3ULL;
        }
    }
    void add(std::uint64_t number) { addBytes(&number, sizeof number); }
    void add(double number) { add(std::bit_cast<std::uint64_t>(number)); }
    void add(bool flag) { add(std::uint64_t{flag ? 1U : 0U}); }
    void add(int number) { add(static_cast<std::uint64_t>(static_cast<std::int64_t>(number))); }
    void add(WindowID window) { add(window.rawValue); }
    void add(const Size& size) {
        add(size.width);
        add(size.height);
    }
    void add(const Rect& rect) {
        add(rect.origin.x);
        add(rect.origin.y);
        add(rect.size);
    }
    void add(const std::optional<WindowID>& window) {
        add(window.has_value());
        add(window.value_or(WindowID(0)));
    }
    void add(const std::vector<WindowID>& windows) {
        add(windows.size());
        for (const WindowID w : windows) {
            add(w);
        }
    }
    void add(const FlatMap<WindowID, Size>& sizes) {
        add(sizes.size());
        for (const auto& [w, size] : sizes) {
            add(w);
            add(size);
        }
    }
    void add(const TilingState& state) {
        add(state.settings.gap);
        add(state.displays.size());
        for (const DisplayState& d : state.displays) {
            add(d.display.id.rawValue.size());
            addBytes(d.display.id.rawValue.data(), d.display.id.rawValue.size());
            add(d.display.usableArea);
            add(static_cast<int>(d.layout));
            add(static_cast<int>(d.sideFraction));
            add(d.windows);
            add(d.stack.size());
            for (const StackedWindow& entry : d.stack) {
                add(entry.window);
                add(entry.slot);
            }
            add(d.floating);
            add(d.active);
            add(d.focusModeWindow);
        }
        add(static_cast<int>(state.initialLayout));
        add(static_cast<int>(state.initialSideFraction));
        add(state.minimums);
        add(state.maximums);
        add(state.excluded.size());
        for (const WindowID w : state.excluded) {
            add(w);
        }
        add(state.paused);
    }

    std::uint64_t value_ = 0xcbf29ce484222325ULL;
};

std::uint64_t digestOfSequences(std::uint64_t firstSeed, std::uint64_t sequences, std::size_t length) {
    OutputDigest digest;
    for (std::uint64_t seed = firstSeed; seed < firstSeed + sequences; ++seed) {
        EventGenerator generate(seed);
        TilingState state(generate.displays(1), allLayouts[seed % 4], allSideFractions[seed % 3],
                          TilingSettings{8});
        for (std::size_t i = 0; i < length; ++i) {
            const TilingEvent event = generate.event(state);
            TilingResult result = TilingCore::handle(event, std::move(state));
            digest.add(result);
            state = std::move(result.state);
        }
    }
    return digest.value();
}

std::uint64_t digestOfMixedStream(std::size_t count) {
    OutputDigest digest;
    TilingState state(mixedStreamDisplays(), Layout::grid, SideFraction::half, TilingSettings{8});
    for (const TilingEvent& event : mixedStream(count)) {
        TilingResult result = TilingCore::handle(event, std::move(state));
        digest.add(result);
        state = std::move(result.state);
    }
    return digest.value();
}

// Prints the digest and checks it when `count` is one of the recorded counts.
void expectRecorded(const char* stream, std::uint64_t count, std::uint64_t digest,
                    const std::map<std::uint64_t, std::uint64_t>& recorded) {
    std::cout << "output digest of " << stream << ", " << count << ": 0x" << std::hex << digest << std::dec
              << "\n";
    if (const auto expected = recorded.find(count); expected != recorded.end()) {
        EXPECT_EQ(digest, expected->second) << stream << ", " << count;
    }
}

// The outputs of long seeded streams, recorded from the reducer as it stands: a change to
// how the reducer computes its results must not change a single one of them. A change that
// means to alter results records new values here, with the reason in its commit. The
// streams come from the standard library's random distributions, so the values belong to
// the GNU library the project builds with.
// SASHWRIGHT_DIGEST_SEQUENCES (sequences of 1000 random events) and
// SASHWRIGHT_DIGEST_MIXED_EVENTS (events of the benchmarked stream) run other lengths and
// print their digests; the longer recorded ones are checked by hand, they take seconds.
TEST(PropertyTest, LongStreamsGiveTheRecordedOutputs) {
    const std::uint64_t sequences = environmentNumber("SASHWRIGHT_DIGEST_SEQUENCES", 100);
    expectRecorded("random sequences", sequences, digestOfSequences(1, sequences, 1000),
                   {{100, 0x860df696442c2177ULL}, {1000, 0xb7f711e8e39e5598ULL}});
    const std::uint64_t events = environmentNumber("SASHWRIGHT_DIGEST_MIXED_EVENTS", 20000);
    expectRecorded("mixed stream", events, digestOfMixedStream(static_cast<std::size_t>(events)),
                   {{20000, 0xf8eb2dbcbd61a232ULL}, {200000, 0xb5058a0cdf7c9e52ULL}});
}

TEST(PropertyTest, TheSameSequenceAlwaysGivesTheSameOutput) {
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
        EXPECT_EQ(runSequence(seed, 200), runSequence(seed, 200)) << "seed " << seed;
    }
}

} // namespace
} // namespace sashwright

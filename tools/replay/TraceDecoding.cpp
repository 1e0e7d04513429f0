/*
 * Turns parsed JSON documents into the replay tool's inputs: a trace header, a layout query, or a
 * single event decoded on demand. Each decoder takes a value along with a dotted path such as
 * "events[3].swapRequested.window", and every mismatch throws DecodeError with a message that
 * starts with that path. Objects are read through ObjectReader, which records the members it has
 * read so that finish() can reject any member left over. For this reason each object decoder reads
 * all of its optional members before calling finish(). Numbers are bounded in magnitude, window
 * ids must be non-negative integers, and enumerations are looked up by their string names.
 */
#include "tools/replay/TraceDecoding.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

namespace sashwright::replay {

using nlohmann::json;

namespace {

// Every decoding error passes through here, so each message has the form "path: problem".
[[noreturn]] void fail(const std::string& path, const std::string& problem) {
    throw DecodeError(path + ": " + problem);
}

std::string inQuotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The members of one JSON object, read by name; whatever was not read is an error.
class ObjectReader {
public:
    // Only a reference to the JSON is kept, so the value must outlive the reader; a value that is
    // not an object fails at construction.
    ObjectReader(const json& value, std::string path) : value_(value), path_(std::move(path)) {
        if (!value_.is_object()) {
            fail(path_, "expected an object");
        }
    }

    const std::string& path() const { return path_; }
    std::string pathOf(std::string_view name) const { return path_ + "." + std::string(name); }

    // Returns a pointer into the JSON, or null when the member is absent. A member that is found
    // counts as read even if decoding it fails later.
    const json* optional(std::string_view name) {
        const auto it = value_.find(name);
        if (it == value_.end()) {
            return nullptr;
        }
        read_.insert(std::string(name));
        return &*it;
    }

    // A missing member is reported against the object's path, since the member has no path of its
    // own.
    const json& required(std::string_view name) {
        if (const json* member = optional(name)) {
            return *member;
        }
        fail(path_, "missing required member " + inQuotes(name));
    }

    // Call once every known member has been read.
    void finish() const {
        // The first member not found in `read_`, in the JSON object's own iteration order, is the
        // one that gets reported.
        for (const auto& [name, member] : value_.items()) {
            if (!read_.contains(name)) {
                fail(path_, "unknown member " + inQuotes(name));
            }
        }
    }

private:
    const json& value_;
    std::string path_;
    // Names of the members fetched through optional() or required(); finish() compares them
    // against the object's members.
    std::set<std::string, std::less<>> read_;
};

// Far beyond any screen, yet small enough that sums of a few lengths stay exact whole
// numbers; larger values would only overflow into results that are not numbers.
constexpr double largestMagnitude = 1e12;

// Integers and floats are both accepted. The bound is tested in negated form, so any value that
// fails the comparison (for example a NaN) is also rejected.
double number(const json& value, const std::string& path) {
    if (!value.is_number()) {
        fail(path, "expected a number");
    }
    const auto result = value.get<double>();
    if (!(std::fabs(result) <= largestMagnitude)) {
        fail(path, "expected a number of magnitude at most 1e12");
    }
    return result;
}

bool boolean(const json& value, const std::string& path) {
    if (!value.is_boolean()) {
        fail(path, "expected true or false");
    }
    return value.get<bool>();
}

std::string string(const json& value, const std::string& path) {
    if (!value.is_string()) {
        fail(path, "expected a string");
    }
    return value.get<std::string>();
}

// Requires an array of exactly `count` elements, and each element gets its own path, for example
// usableArea[2].
std::vector<double> numbers(const json& value, const std::string& path, std::size_t count,
                            std::string_view what) {
    if (!value.is_array() || value.size() != count) {
        fail(path, "expected " + std::string(what));
    }
    std::vector<double> result;
    for (std::size_t i = 0; i < count; ++i) {
        result.push_back(number(value[i], path + "[" + std::to_string(i) + "]"));
    }
    return result;
}

// The array order is x, y, width, height.
Rect rect(const json& value, const std::string& path) {
    const auto v = numbers(value, path, 4, "a rectangle [x, y, width, height]");
    return Rect(v[0], v[1], v[2], v[3]);
}

Size size(const json& value, const std::string& path) {
    const auto v = numbers(value, path, 2, "a size [width, height]");
    return Size{v[0], v[1]};
}

Point point(const json& value, const std::string& path) {
    const auto v = numbers(value, path, 2, "a point [x, y]");
    return Point{v[0], v[1]};
}

// Only JSON values stored as unsigned integers qualify, so -1 and 5.0 are both rejected.
WindowID windowID(const json& value, const std::string& path) {
    if (!value.is_number_unsigned()) {
        fail(path, "expected a window id (a non-negative integer)");
    }
    return WindowID(value.get<std::uint64_t>());
}

// Object keys that name windows: decimal digits without a sign or leading zeros.
WindowID windowIDKey(const std::string& key, const std::string& path) {
    // from_chars accepts only digits here, with no sign or spaces, and reports overflow past 64
    // bits. `stop != end` rejects trailing text such as "12a", and the leading-zero rule keeps
    // "07" from naming the same window as "7", while "0" itself is allowed.
    std::uint64_t raw = 0;
    const char* end = key.data() + key.size();
    const auto [stop, error] = std::from_chars(key.data(), end, raw);
    const bool canonical = !key.empty() && (key == "0" || key.front() != '0');
    if (error != std::errc() || stop != end || !canonical) {
        fail(path, "expected a window id as key (decimal digits), got " + inQuotes(key));
    }
    return WindowID(raw);
}

std::vector<WindowID> windowIDs(const json& value, const std::string& path) {
    if (!value.is_array()) {
        fail(path, "expected an array of window ids");
    }
    std::vector<WindowID> ids;
    for (std::size_t i = 0; i < value.size(); ++i) {
        ids.push_back(windowID(value[i], path + "[" + std::to_string(i) + "]"));
    }
    return ids;
}

// The value must be a string. The lookup returns nothing for unknown names, and `choices` is used
// only in the error message.
template <typename Enum>
Enum enumeration(const json& value, const std::string& path, std::optional<Enum> (*lookup)(std::string_view),
                 std::string_view choices) {
    const auto raw = string(value, path);
    if (const auto found = lookup(raw)) {
        return *found;
    }
    fail(path, "expected one of " + std::string(choices) + ", got " + inQuotes(raw));
}

Layout layout(const json& value, const std::string& path) {
    return enumeration(value, path, &layoutFromRawValue, R"("grid", "columns", "rows", "side")");
}

SideFraction sideFraction(const json& value, const std::string& path) {
    return enumeration(value, path, &sideFractionFromRawValue, R"("half", "threeFifths", "twoThirds")");
}

Direction direction(const json& value, const std::string& path) {
    return enumeration(value, path, &directionFromRawValue, R"("left", "right", "up", "down")");
}

// Both "id" and "usableArea" are required, and no other member is allowed.
Display display(const json& value, const std::string& path) {
    ObjectReader reader(value, path);
    Display result{string(reader.required("id"), reader.pathOf("id")),
                   rect(reader.required("usableArea"), reader.pathOf("usableArea"))};
    reader.finish();
    return result;
}

std::vector<Display> displays(const json& value, const std::string& path) {
    if (!value.is_array()) {
        fail(path, "expected an array of displays");
    }
    std::vector<Display> result;
    for (std::size_t i = 0; i < value.size(); ++i) {
        result.push_back(display(value[i], path + "[" + std::to_string(i) + "]"));
    }
    return result;
}

// "id" and "display" are required. The sizes and "frame" stay empty when absent, and "excluded"
// defaults to false.
OpenedWindow openedWindow(const json& value, const std::string& path) {
    ObjectReader reader(value, path);
    const auto id = windowID(reader.required("id"), reader.pathOf("id"));
    DisplayID on(string(reader.required("display"), reader.pathOf("display")));
    // Reading through `reader` marks the member as read, so finish() does not report it as
    // unknown.
    const auto optionalSize = [&](std::string_view name) -> std::optional<Size> {
        const json* member = reader.optional(name);
        return member ? std::optional(size(*member, reader.pathOf(name))) : std::nullopt;
    };
    const auto minimumSize = optionalSize("minimumSize");
    const auto maximumSize = optionalSize("maximumSize");
    const auto currentSize = optionalSize("size");
    std::optional<Rect> frame;
    if (const json* member = reader.optional("frame")) {
        frame = rect(*member, reader.pathOf("frame"));
    }
    bool excluded = false;
    if (const json* member = reader.optional("excluded")) {
        excluded = boolean(*member, reader.pathOf("excluded"));
    }
    reader.finish();
    return OpenedWindow(id, std::move(on), minimumSize, maximumSize, currentSize, frame, excluded);
}

std::vector<OpenedWindow> openedWindows(const json& value, const std::string& path) {
    if (!value.is_array()) {
        fail(path, "expected an array of opened windows");
    }
    std::vector<OpenedWindow> result;
    for (std::size_t i = 0; i < value.size(); ++i) {
        result.push_back(openedWindow(value[i], path + "[" + std::to_string(i) + "]"));
    }
    return result;
}

LayoutChoice layoutChoice(const json& value, const std::string& path) {
    ObjectReader reader(value, path);
    LayoutChoice choice;
    choice.layout = layout(reader.required("layout"), reader.pathOf("layout"));
    choice.display = DisplayID(string(reader.required("display"), reader.pathOf("display")));
    if (const json* member = reader.optional("sideFraction")) {
        choice.sideFraction = sideFraction(*member, reader.pathOf("sideFraction"));
    }
    reader.finish();
    return choice;
}

// All three possible targets are fetched before finish() so none of them counts as unknown, and
// then exactly one must be present. For example, {"window": 1, "drop": [5, 5]} is a drop swap,
// while "main" is accepted only as true.
SwapRequest swapRequest(const json& value, const std::string& path) {
    ObjectReader reader(value, path);
    const auto window = windowID(reader.required("window"), reader.pathOf("window"));
    const json* neighbor = reader.optional("neighbor");
    const json* drop = reader.optional("drop");
    const json* main = reader.optional("main");
    reader.finish();
    if ((neighbor ? 1 : 0) + (drop ? 1 : 0) + (main ? 1 : 0) != 1) {
        fail(path, R"(expected exactly one target: "neighbor", "drop" or "main")");
    }
    if (neighbor) {
        return SwapRequest{window, SwapTarget::neighbor(direction(*neighbor, reader.pathOf("neighbor")))};
    }
    if (drop) {
        return SwapRequest{window, SwapTarget::drop(point(*drop, reader.pathOf("drop")))};
    }
    if (!boolean(*main, reader.pathOf("main"))) {
        fail(reader.pathOf("main"), "expected true");
    }
    return SwapRequest{window, SwapTarget::main()};
}

// At least one of "size" and "frame" is required. When both are present the refusal is built from
// the size and the frame is attached afterwards; the frame is decoded first, so a bad frame is
// reported before a bad size.
FrameRefusal frameRefusal(const json& value, const std::string& path) {
    ObjectReader reader(value, path);
    const auto window = windowID(reader.required("window"), reader.pathOf("window"));
    const json* sizeMember = reader.optional("size");
    const json* frameMember = reader.optional("frame");
    reader.finish();
    std::optional<Rect> frame;
    if (frameMember) {
        frame = rect(*frameMember, reader.pathOf("frame"));
    }
    if (!sizeMember) {
        if (!frame) {
            fail(path, R"(expected "size", "frame" or both)");
        }
        return FrameRefusal(window, *frame);
    }
    FrameRefusal refusal(window, size(*sizeMember, reader.pathOf("size")));
    refusal.frame = frame;
    return refusal;
}

// "frames" maps window-id keys to rectangles, and each key is checked by windowIDKey with a path
// such as exclusionChanged.frames.7.
ExclusionChange exclusionChange(const json& value, const std::string& path) {
    ObjectReader reader(value, path);
    ExclusionChange change;
    change.windows = windowIDs(reader.required("windows"), reader.pathOf("windows"));
    change.excluded = boolean(reader.required("excluded"), reader.pathOf("excluded"));
    if (const json* frames = reader.optional("frames")) {
        const auto framesPath = reader.pathOf("frames");
        if (!frames->is_object()) {
            fail(framesPath, "expected an object of frames by window id");
        }
        for (const auto& [key, frame] : frames->items()) {
            const auto memberPath = framesPath + "." + key;
            change.frames[windowIDKey(key, memberPath)] = rect(frame, memberPath);
        }
    }
    reader.finish();
    return change;
}

// The only setting read is "gap", which is required.
TilingSettings settings(const json& value, const std::string& path) {
    ObjectReader reader(value, path);
    TilingSettings result{number(reader.required("gap"), reader.pathOf("gap"))};
    reader.finish();
    return result;
}

SizeLimits sizeLimits(const json& value, const std::string& path) {
    ObjectReader reader(value, path);
    SizeLimits limits;
    if (const json* member = reader.optional("minimum")) {
        limits.minimum = size(*member, reader.pathOf("minimum"));
    }
    if (const json* member = reader.optional("maximum")) {
        limits.maximum = size(*member, reader.pathOf("maximum"));
    }
    reader.finish();
    return limits;
}

// The outer index is the slot, and the inner array holds one SizeLimits per entry; an empty inner
// array gives an empty SlotLimits for that slot.
std::vector<SlotLimits> slotLimits(const json& value, const std::string& path) {
    if (!value.is_array()) {
        fail(path, "expected an array with the limits of each slot");
    }
    std::vector<SlotLimits> result;
    for (std::size_t slot = 0; slot < value.size(); ++slot) {
        const auto slotPath = path + "[" + std::to_string(slot) + "]";
        if (!value[slot].is_array()) {
            fail(slotPath, "expected an array of size limits");
        }
        SlotLimits occupants;
        for (std::size_t i = 0; i < value[slot].size(); ++i) {
            occupants.push_back(sizeLimits(value[slot][i], slotPath + "[" + std::to_string(i) + "]"));
        }
        result.push_back(std::move(occupants));
    }
    return result;
}

// The value must be an integer within ±1,000,000, so the cast to int keeps its value; negative
// counts pass through unchanged.
int count(const json& value, const std::string& path) {
    if (!value.is_number_integer() || value.get<std::int64_t>() < -1'000'000 ||
        value.get<std::int64_t>() > 1'000'000) {
        fail(path, "expected an integer count");
    }
    return static_cast<int>(value.get<std::int64_t>());
}

} // namespace

// The presence of "tiles" alone decides; decodeTilesQuery then rejects any other top-level member.
bool isTilesQuery(const json& document) {
    return document.is_object() && document.contains("tiles");
}

// Top-level paths are bare names such as "gap". Absent layout, sideFraction and gap keep the
// defaults from Trace. Events stay raw JSON and are only checked to be an array here, so a
// malformed event is found when the replay reaches it.
Trace decodeTrace(const json& document) {
    ObjectReader reader(document, "document");
    Trace trace;
    trace.displays = displays(reader.required("displays"), "displays");
    if (const json* member = reader.optional("layout")) {
        trace.layout = layout(*member, "layout");
    }
    if (const json* member = reader.optional("sideFraction")) {
        trace.sideFraction = sideFraction(*member, "sideFraction");
    }
    if (const json* member = reader.optional("gap")) {
        trace.settings.gap = number(*member, "gap");
    }
    trace.events = reader.required("events");
    if (!trace.events.is_array()) {
        fail("events", "expected an array of events");
    }
    reader.finish();
    return trace;
}

// outer.finish() runs before the query members are read, so a stray top-level member fails first.
// Every member except "limits" is required.
TilesQuery decodeTilesQuery(const json& document) {
    ObjectReader outer(document, "document");
    ObjectReader reader(outer.required("tiles"), "tiles");
    outer.finish();
    TilesQuery query;
    query.layout = layout(reader.required("layout"), reader.pathOf("layout"));
    query.sideFraction = sideFraction(reader.required("sideFraction"), reader.pathOf("sideFraction"));
    query.count = count(reader.required("count"), reader.pathOf("count"));
    query.area = rect(reader.required("area"), reader.pathOf("area"));
    query.gap = number(reader.required("gap"), reader.pathOf("gap"));
    if (const json* member = reader.optional("limits")) {
        query.limits = slotLimits(*member, reader.pathOf("limits"));
    }
    reader.finish();
    return query;
}

// Each event is an object with a single member: the key selects the event type and the value is
// its payload. For example, {"windowClosed": 4} becomes windowClosed(4), while an object with a
// second member fails the size check before its name is looked at.
TilingEvent decodeEvent(const json& event, std::size_t index) {
    const std::string path = "events[" + std::to_string(index) + "]";
    if (!event.is_object() || event.size() != 1) {
        fail(path, "expected an object with exactly one member, named after the event");
    }
    const auto member = event.begin();
    const std::string& name = member.key();
    const json& payload = member.value();
    const std::string at = path + "." + name;
    if (name == "windowOpened") {
        return TilingEvent::windowOpened(openedWindow(payload, at));
    }
    if (name == "windowsOpened") {
        return TilingEvent::windowsOpened(openedWindows(payload, at));
    }
    if (name == "windowClosed") {
        return TilingEvent::windowClosed(windowID(payload, at));
    }
    if (name == "windowFocused") {
        return TilingEvent::windowFocused(windowID(payload, at));
    }
    if (name == "focusToggled") {
        return TilingEvent::focusToggled(windowID(payload, at));
    }
    if (name == "layoutChosen") {
        return TilingEvent::layoutChosen(layoutChoice(payload, at));
    }
    if (name == "swapRequested") {
        return TilingEvent::swapRequested(swapRequest(payload, at));
    }
    if (name == "displaySetChanged") {
        return TilingEvent::displaySetChanged(displays(payload, at));
    }
    if (name == "frameRefused") {
        return TilingEvent::frameRefused(frameRefusal(payload, at));
    }
    if (name == "exclusionChanged") {
        return TilingEvent::exclusionChanged(exclusionChange(payload, at));
    }
    if (name == "pauseChanged") {
        return TilingEvent::pauseChanged(boolean(payload, at));
    }
    if (name == "settingsChanged") {
        return TilingEvent::settingsChanged(settings(payload, at));
    }
    fail(path, "unknown event " + inQuotes(name));
}

} // namespace sashwright::replay

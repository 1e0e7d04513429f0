// sashwright-replay: runs the tiling reducer over an event trace, or answers one layout
// query, and prints the results as JSON lines.

#include "SashwrightCore/LayoutEngine.h"
#include "SashwrightCore/TilingCore.h"
#include "tools/replay/TraceDecoding.h"
#include "tools/replay/TraceEncoding.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

namespace {

using namespace sashwright;
using namespace sashwright::replay;

// Shared by usage errors, unreadable files, invalid JSON and decode errors; status 1 is returned
// by main for failures the document did not cause.
constexpr int invalidInput = 2;

constexpr std::string_view usage = R"(usage: sashwright-replay [FILE]

Reads one JSON document from FILE, or from standard input, and writes JSON lines.

An event trace {"displays": [...], "layout": ..., "sideFraction": ..., "gap": ...,
"events": [...]} prints one line per event: the frame commands and the state after it.
A layout query {"tiles": {"layout": ..., "sideFraction": ..., "count": ..., "area": ...,
"gap": ..., "limits": ...}} prints one line with the slot rectangles.

Exit status: 0 on success, 2 when the document is not valid JSON or does not match.
)";

// dump(-1) writes the whole value on one line with no spaces, so each result is exactly one output
// line. The replace handler substitutes invalid UTF-8 in strings instead of throwing.
void print(const OrderedJSON& line) {
    std::cout << line.dump(-1, ' ', false, OrderedJSON::error_handler_t::replace) << '\n';
}

// Standard output is flushed before the message is written, so any lines already printed are
// complete ahead of the error.
int reject(const std::string& message) {
    std::cout.flush();
    std::cerr << "sashwright-replay: " << message << '\n';
    return invalidInput;
}

// The state is moved into the reducer and the result's state is moved back. Each event is printed
// before the next one is decoded, so a bad event 3 leaves lines for events 0 to 2 and exits with
// "event 3: events[3]...".
int replay(const Trace& trace) {
    TilingState state(trace.displays, trace.layout, trace.sideFraction, trace.settings);
    for (std::size_t index = 0; index < trace.events.size(); ++index) {
        TilingEvent event;
        try {
            event = decodeEvent(trace.events[index], index);
        } catch (const DecodeError& error) {
            return reject("event " + std::to_string(index) + ": " + error.what());
        }
        auto result = TilingCore::handle(event, std::move(state));
        print(encodeStep(result.commands, result.state));
        state = std::move(result.state);
    }
    return 0;
}

int run(std::istream& input) {
    // The whole input is read into memory before it is parsed.
    const std::string text((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        return reject(std::string("invalid JSON: ") + error.what());
    }
    try {
        // A layout query is checked for first; any other document is decoded as a trace, which
        // reports what it is missing.
        if (isTilesQuery(document)) {
            const auto query = decodeTilesQuery(document);
            print(encodeTiles(LayoutEngine::tiles(query.layout, query.sideFraction, query.count, query.area,
                                                  query.gap, query.limits)));
            return 0;
        }
        return replay(decodeTrace(document));
    } catch (const DecodeError& error) {
        return reject(error.what());
    }
}

// No argument or "-" reads standard input. "-h" or "--help" prints the usage to standard output
// with status 0, and more than one argument prints it to standard error with status 2.
int runWithArguments(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << usage;
        return invalidInput;
    }
    const std::string_view argument = argc == 2 ? argv[1] : "-";
    if (argument == "-h" || argument == "--help") {
        std::cout << usage;
        return 0;
    }
    if (argument == "-") {
        return run(std::cin);
    }
    std::ifstream file{std::string(argument), std::ios::binary};
    if (!file) {
        return reject("cannot read " + std::string(argument));
    }
    return run(file);
}

} // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    try {
        return runWithArguments(argc, argv);
    } catch (const std::exception& error) {
        // Not the document's fault (out of memory, a failing output stream).
        std::cerr << "sashwright-replay: " << error.what() << '\n';
        // Status 1 keeps these failures apart from the invalid-input status 2.
        return 1;
    }
}

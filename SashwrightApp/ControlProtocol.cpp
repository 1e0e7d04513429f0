/*
 * Reads and writes the one-line JSON of the control socket, and turns command-line words into the
 * same request. Both `fromWords` and `parse` use one table of commands, which gives each command's
 * word, the kind of argument it takes and whether a display may follow. Both fill a
 * `ControlRequest` through `setArgument` and `setDisplay`, so a name or value is checked the same
 * way whichever path it came in by. `text` writes a request back out, and `okAnswer`,
 * `errorAnswer` and `reply` build and read the answer line. All JSON output goes through `dump`.
 */
#include "SashwrightApp/ControlProtocol.h"

#include <algorithm>
#include <array>
#include <set>

namespace sashwright {

namespace {

using Command = ControlRequest::Command;

// What a command takes besides its name.
enum class Argument { none, layout, fraction, direction, app };

// One row of the command table. `word` is both the command-line word and the value of "command" in
// a request.
struct CommandInfo {
    Command command;
    std::string_view word;
    Argument argument;
    // Takes an optional display name after its argument.
    bool takesDisplay;
};

// Holds one row for each of the 15 `Command` values, so `info(Command)` always finds its entry. A
// new command needs a row here, or that lookup dereferences the end of the array.
constexpr std::array<CommandInfo, 15> commands{{
    {Command::layout, "layout", Argument::layout, true},
    {Command::sideWidth, "side-width", Argument::fraction, true},
    {Command::swap, "swap", Argument::direction, false},
    {Command::makeMain, "make-main", Argument::none, false},
    {Command::focus, "focus", Argument::none, false},
    {Command::pause, "pause", Argument::none, false},
    {Command::resume, "resume", Argument::none, false},
    {Command::togglePause, "toggle-pause", Argument::none, false},
    {Command::exclude, "exclude", Argument::app, false},
    {Command::include, "include", Argument::app, false},
    {Command::forget, "forget", Argument::app, false},
    {Command::settings, "settings", Argument::none, false},
    {Command::quit, "quit", Argument::none, false},
    {Command::reopen, "reopen", Argument::none, false},
    {Command::query, "query", Argument::none, false},
}};

// Member names of the request object. The argument's member name comes from `key`.
constexpr std::string_view commandKey = "command";
constexpr std::string_view displayKey = "display";

// Looks a word up in the table by plain comparison, so case matters: "Layout" is unknown. Answers
// null for a word that names no command.
const CommandInfo* info(std::string_view word) {
    const auto* found = std::find_if(commands.begin(), commands.end(),
                                     [word](const CommandInfo& entry) { return entry.word == word; });
    return found != commands.end() ? found : nullptr;
}

// Answers the table row of a command, with no end check, because every enumerator has a row.
const CommandInfo& info(Command command) {
    return *std::find_if(commands.begin(), commands.end(),
                         [command](const CommandInfo& entry) { return entry.command == command; });
}

// The member that carries the argument in a request.
std::string_view key(Argument argument) {
    switch (argument) {
    case Argument::layout:
        return "layout";
    case Argument::fraction:
        return "fraction";
    case Argument::direction:
        return "direction";
    case Argument::app:
        return "app";
    case Argument::none:
        break;
    }
    return {};
}

// Joins raw values into an English list for error texts: three values give "a, b or c", two give
// "a or b", and one gives just "a".
template <typename Value, std::size_t count>
std::string listed(const std::array<Value, count>& values) {
    std::string text;
    for (std::size_t index = 0; index < count; ++index) {
        if (index > 0) {
            text += index + 1 == count ? " or " : ", ";
        }
        text += rawValue(values[index]);
    }
    return text;
}

// What the argument may be, for error texts.
std::string choices(Argument argument) {
    switch (argument) {
    case Argument::layout:
        return "a layout: " + listed(allLayouts);
    case Argument::fraction:
        return "a side width: " + listed(allSideFractions);
    case Argument::direction:
        return "a direction: " + listed(allDirections);
    case Argument::app:
        return "an application";
    case Argument::none:
        break;
    }
    return {};
}

// Wraps a word in single quotes for error texts, such as 'layout'.
std::string inQuotes(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// nlohmann::json's default `dump` throws on invalid UTF-8, so a dump that succeeds proves the text
// is valid.
bool isUTF8(std::string_view text) {
    try {
        (void)nlohmann::json(std::string(text)).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

// Names come from the user or a script and end up in files and log lines.
std::optional<std::string> nameProblem(std::string_view what, std::string_view name) {
    const bool control = std::any_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
    if (name.empty() || name.size() > ControlProtocol::maxNameBytes || control || !isUTF8(name)) {
        return std::string(what) + " name must be 1 to " + std::to_string(ControlProtocol::maxNameBytes) +
               " bytes of UTF-8 text without control characters";
    }
    return std::nullopt;
}

// Sets the command's argument from its text; answers the problem, if any.
std::optional<std::string> setArgument(ControlRequest& request, const CommandInfo& command,
                                       std::string_view value) {
    auto unknown = [&](std::string_view what) {
        return "unknown " + std::string(what) + " " + inQuotes(value) + " (" + inQuotes(command.word) +
               " takes " + choices(command.argument) + ")";
    };
    switch (command.argument) {
    case Argument::layout:
        request.layout = layoutFromRawValue(value);
        return request.layout ? std::nullopt : std::optional(unknown("layout"));
    case Argument::fraction:
        request.fraction = sideFractionFromRawValue(value);
        return request.fraction ? std::nullopt : std::optional(unknown("side width"));
    case Argument::direction:
        request.direction = directionFromRawValue(value);
        return request.direction ? std::nullopt : std::optional(unknown("direction"));
    case Argument::app:
        if (auto problem = nameProblem("an application", value)) {
            return problem;
        }
        request.app = std::string(value);
        return std::nullopt;
    case Argument::none:
        break;
    }
    return std::nullopt;
}

// Applies the name rules to a display name and stores it. No check is made here that the display
// exists.
std::optional<std::string> setDisplay(ControlRequest& request, std::string_view value) {
    if (auto problem = nameProblem("a display", value)) {
        return problem;
    }
    request.display = std::string(value);
    return std::nullopt;
}

// A failed parse: no request, only the reason.
ControlParse failure(std::string error) {
    return ControlParse{std::nullopt, std::move(error)};
}

std::string missingArgument(const CommandInfo& command) {
    return inQuotes(command.word) + " needs " + choices(command.argument);
}

} // namespace

std::string_view ControlProtocol::word(Command command) {
    return info(command).word;
}

// Reads words in a fixed order: command, then its argument if it takes one, then an optional
// display if it takes one. For example, `layout columns left` gives layout=columns and
// display=left, and `swap sideways left` fails as too many arguments, because swap takes no
// display.
ControlParse ControlProtocol::fromWords(const std::vector<std::string>& words) {
    if (words.empty()) {
        return failure("no command given");
    }
    const CommandInfo* command = info(words.front());
    if (command == nullptr) {
        return failure("unknown command " + inQuotes(words.front()));
    }
    ControlRequest request;
    request.command = command->command;
    std::size_t next = 1;
    if (command->argument != Argument::none) {
        // A command that takes an argument fails here when no word follows it, before any display
        // is read.
        if (words.size() <= next) {
            return failure(missingArgument(*command));
        }
        if (auto problem = setArgument(request, *command, words[next])) {
            return failure(*problem);
        }
        ++next;
    }
    if (command->takesDisplay && words.size() > next) {
        if (auto problem = setDisplay(request, words[next])) {
            return failure(*problem);
        }
        ++next;
    }
    if (words.size() > next) {
        return failure("too many arguments for " + inQuotes(command->word));
    }
    return ControlParse{request, {}};
}

ControlParse ControlProtocol::parse(std::string_view text) {
    // The length is checked before parsing, so an oversized request is never parsed.
    if (text.size() > maxRequestBytes) {
        return failure("the request is longer than " + std::to_string(maxRequestBytes) + " bytes");
    }
    // nlohmann::json keeps only one value of a repeated key. The parse callback records every
    // top-level key (depth 1) to catch a member that is given twice.
    std::set<std::string> seen;
    std::optional<std::string> repeated;
    const auto noteKeys = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (event == nlohmann::json::parse_event_t::key && depth == 1 && parsed.is_string() &&
            !seen.insert(parsed.get<std::string>()).second) {
            repeated = parsed.get<std::string>();
        }
        return true;
    };
    // With exceptions off, text that is not JSON gives a discarded value instead of throwing. The
    // callback answers true, so it never drops a member.
    const auto json = nlohmann::json::parse(text.begin(), text.end(), noteKeys, false);
    if (json.is_discarded()) {
        return failure("the request is not JSON");
    }
    if (!json.is_object()) {
        return failure("the request must be a JSON object");
    }
    // A repeated key is reported only after the request is known to be an object, so the first
    // problem found decides the message.
    if (repeated) {
        return failure("the request gives " + inQuotes(*repeated) + " twice");
    }
    const auto name = json.find(commandKey);
    if (name == json.end()) {
        return failure("the request names no command");
    }
    if (!name->is_string()) {
        return failure("'command' must be a text");
    }
    const CommandInfo* command = info(name->get<std::string>());
    if (command == nullptr) {
        return failure("unknown command " + inQuotes(name->get<std::string>()));
    }
    ControlRequest request;
    request.command = command->command;
    bool argumentGiven = false;
    // Every member other than "command" must be this command's argument or its display, and must
    // be text. An unknown member fails, even one that another command takes.
    for (const auto& [member, value] : json.items()) {
        if (member == commandKey) {
            continue;
        }
        const bool isArgument = command->argument != Argument::none && member == key(command->argument);
        const bool isDisplay = command->takesDisplay && member == displayKey;
        if (!isArgument && !isDisplay) {
            return failure(inQuotes(command->word) + " takes no " + inQuotes(member));
        }
        if (!value.is_string()) {
            return failure(inQuotes(member) + " must be a text");
        }
        const auto& given = value.get_ref<const std::string&>();
        auto problem = isArgument ? setArgument(request, *command, given) : setDisplay(request, given);
        if (problem) {
            return failure(*problem);
        }
        argumentGiven = argumentGiven || isArgument;
    }
    // The display may be left out, but the argument may not.
    if (command->argument != Argument::none && !argumentGiven) {
        return failure(missingArgument(*command));
    }
    return ControlParse{request, {}};
}

// Whichever argument optional is set is written under the member name of this command's argument
// kind, and the display goes under "display". For example, a swap request with direction sideways
// becomes {"command":"swap","direction":"sideways"}.
std::string ControlProtocol::text(const ControlRequest& request) {
    nlohmann::json json = nlohmann::json::object();
    json[std::string(commandKey)] = std::string(word(request.command));
    const auto& command = info(request.command);
    const std::string argument(key(command.argument));
    if (request.layout) {
        json[argument] = std::string(rawValue(*request.layout));
    }
    if (request.fraction) {
        json[argument] = std::string(rawValue(*request.fraction));
    }
    if (request.direction) {
        json[argument] = std::string(rawValue(*request.direction));
    }
    if (request.app) {
        json[argument] = *request.app;
    }
    if (request.display) {
        json[std::string(displayKey)] = *request.display;
    }
    return dump(json);
}

// A `members` value that is not an object is ignored, leaving only {"ok":true}.
std::string ControlProtocol::okAnswer(const nlohmann::json& members) {
    nlohmann::json answer = {{"ok", true}};
    if (members.is_object()) {
        answer.update(members);
    }
    return dump(answer);
}

std::string ControlProtocol::errorAnswer(std::string_view message) {
    return dump(nlohmann::json{{"ok", false}, {"error", std::string(message)}});
}

// An answer that is not JSON, not an object or has no boolean "ok" comes back as not ok, with a
// fixed message. A refusal without text in "error" gets a general message. The whole object is
// kept in `body` for callers that read more members, such as the state.
ControlReply ControlProtocol::reply(std::string_view text) {
    ControlReply reply;
    auto json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("ok") || !json["ok"].is_boolean()) {
        reply.error = "the running program gave an answer that cannot be read";
        return reply;
    }
    reply.ok = json["ok"].get<bool>();
    if (!reply.ok) {
        const auto error = json.find("error");
        reply.error = error != json.end() && error->is_string() ? error->get<std::string>()
                                                                : std::string("the command failed");
    }
    reply.body = std::move(json);
    return reply;
}

std::string ControlProtocol::dump(const nlohmann::json& value, int indent) {
    return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace sashwright

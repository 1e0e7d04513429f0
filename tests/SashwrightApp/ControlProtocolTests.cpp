/*
 * Checks the control path from both ends. fromWords turns the words typed after `sashwright msg`
 * into a ControlRequest. text writes that request as one JSON line, and parse reads it back; both
 * steps must yield the same request. Bad words and bad socket text must yield no request and an
 * error that names the problem, while okAnswer and errorAnswer are read back through reply. The
 * CommandLine tests feed argument lists to parse and drive runControl and reopenRunning through an
 * exchange callback, so exit statuses and printed text are checked without a running program.
 */
#include "SashwrightApp/CommandLine.h"
#include "SashwrightApp/ControlProtocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace sashwright {
namespace {

using Command = ControlRequest::Command;
using ::testing::HasSubstr;

// Only the command is set and every other field keeps its default. Cases that need an argument
// copy this value and set one more field.
ControlRequest request(Command command) {
    ControlRequest built;
    built.command = command;
    return built;
}

// MARK: Requests

TEST(ControlProtocol, EveryCommandGoesFromWordsToTheSocketAndBackUnchanged) {
    // Each request that takes an argument is built on its own, so the table can compare against a
    // value holding exactly the fields its words should set.
    auto layout = request(Command::layout);
    layout.layout = Layout::columns;
    // The layout request plus a display, to show that the optional third word fills `display` and
    // leaves the rest alone.
    auto layoutOnDisplay = layout;
    layoutOnDisplay.display = "HDMI-1";
    auto side = request(Command::sideWidth);
    side.fraction = SideFraction::twoThirds;
    auto swap = request(Command::swap);
    swap.direction = Direction::up;
    auto exclude = request(Command::exclude);
    exclude.app = "org.gnome.Calculator";
    auto forget = request(Command::forget);
    forget.app = "XTerm";

    const std::vector<std::pair<std::vector<std::string>, ControlRequest>> cases{
        {{"layout", "columns"}, layout},
        {{"layout", "columns", "HDMI-1"}, layoutOnDisplay},
        {{"side-width", "twoThirds"}, side},
        {{"swap", "up"}, swap},
        {{"make-main"}, request(Command::makeMain)},
        {{"focus"}, request(Command::focus)},
        {{"pause"}, request(Command::pause)},
        {{"resume"}, request(Command::resume)},
        {{"toggle-pause"}, request(Command::togglePause)},
        {{"exclude", "org.gnome.Calculator"}, exclude},
        {{"forget", "XTerm"}, forget},
        {{"settings"}, request(Command::settings)},
        {{"quit"}, request(Command::quit)},
        {{"reopen"}, request(Command::reopen)},
        {{"query"}, request(Command::query)},
    };
    // Each case is checked twice: words to request, then request to text and back through parse. A
    // field that fromWords sets but text drops or parse ignores fails here.
    for (const auto& [words, expected] : cases) {
        const auto fromWords = ControlProtocol::fromWords(words);
        ASSERT_TRUE(fromWords.request) << words.front() << ": " << fromWords.error;
        EXPECT_EQ(*fromWords.request, expected) << words.front();
        const std::string text = ControlProtocol::text(expected);
        // Requests travel one per line, so the written text must hold no newline.
        EXPECT_EQ(text.find('\n'), std::string::npos) << "one line: " << text;
        const auto parsed = ControlProtocol::parse(text);
        ASSERT_TRUE(parsed.request) << text << ": " << parsed.error;
        EXPECT_EQ(*parsed.request, expected) << text;
    }
    // Pins the exact form on the socket; here the keys come out in alphabetical order (command,
    // display, layout).
    EXPECT_EQ(ControlProtocol::text(layoutOnDisplay),
              R"({"command":"layout","display":"HDMI-1","layout":"columns"})");
}

// Every case must give no request and an error containing the fragment. Command and argument words
// match case-sensitively, as 'Layout' and 'Grid' show. Application names must be 1 to 256 bytes,
// free of control characters and valid UTF-8, and display names are checked as well.
TEST(ControlProtocol, CommandLineWordsThatAreNotACommandSayWhatIsWrong) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{}, "no command given"},
        {{"tile"}, "unknown command 'tile'"},
        {{"Layout", "grid"}, "unknown command 'Layout'"},
        {{"layout"}, "'layout' needs a layout: grid, columns, rows or side"},
        {{"layout", "Grid"}, "unknown layout 'Grid'"},
        {{"side-width", "60%"}, "unknown side width '60%'"},
        {{"swap", "sideways"}, "unknown direction 'sideways'"},
        {{"swap", "left", "HDMI-1"}, "too many arguments for 'swap'"},
        {{"layout", "grid", "HDMI-1", "extra"}, "too many arguments for 'layout'"},
        {{"pause", "now"}, "too many arguments for 'pause'"},
        {{"exclude"}, "'exclude' needs an application"},
        {{"exclude", ""}, "an application name must be 1 to 256 bytes"},
        {{"exclude", std::string(257, 'a')}, "an application name must be 1 to 256 bytes"},
        {{"forget", "bad\nname"}, "without control characters"},
        {{"include", "\xff\xfe"}, "UTF-8"},
        {{"layout", "grid", "\x1b[31m"}, "a display name must be"},
    };
    for (const auto& [words, expected] : cases) {
        const auto parsed = ControlProtocol::fromWords(words);
        // With no words there is no front word to print, so the label falls back to a marker.
        EXPECT_FALSE(parsed.request) << (words.empty() ? "(none)" : words.front());
        EXPECT_THAT(parsed.error, HasSubstr(expected));
    }
}

// Socket text must be exactly one JSON object and nothing more. Trailing text, a second line,
// trailing commas and comments all fail as not JSON. Repeated keys, keys the command does not
// take, wrong value types and missing arguments each get their own error.
TEST(ControlProtocol, ASocketRequestIsReadStrictly) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "not JSON"},
        {"layout columns", "not JSON"},
        {R"({"command":"quit"} trailing)", "not JSON"},
        {R"({"command":"quit"})"
         "\n"
         R"({"command":"query"})",
         "not JSON"},
        {R"({"command":"quit",})", "not JSON"},
        {"/* note */ {\"command\":\"quit\"}", "not JSON"},
        {"\"quit\"", "must be a JSON object"},
        {R"(["quit"])", "must be a JSON object"},
        {"{}", "names no command"},
        {R"({"command":7})", "'command' must be a text"},
        {R"({"command":"Quit"})", "unknown command 'Quit'"},
        {R"({"command":"quit","command":"query"})", "gives 'command' twice"},
        {R"({"command":"swap","direction":"up","direction":"down"})", "gives 'direction' twice"},
        {R"({"command":"quit","force":"yes"})", "'quit' takes no 'force'"},
        {R"({"command":"swap","direction":"up","display":"HDMI-1"})", "'swap' takes no 'display'"},
        {R"({"command":"layout","layout":1})", "'layout' must be a text"},
        {R"({"command":"layout","layout":{"name":"grid"}})", "'layout' must be a text"},
        {R"({"command":"layout"})", "'layout' needs a layout"},
        {R"({"command":"layout","display":"HDMI-1"})", "'layout' needs a layout"},
        {R"({"command":"exclude","app":"a\u0000b"})", "without control characters"},
        {"{\"command\":\"exclude\",\"app\":\"\xc3\x28\"}", "not JSON"},
        {std::string(ControlProtocol::maxRequestBytes + 1, ' '), "longer than 4096 bytes"},
        {std::string(2000, '[') + std::string(2000, ']'), "must be a JSON object"},
    };
    // The last two cases cover size. The first is one byte over maxRequestBytes. The second is
    // 2000 opening and 2000 closing brackets, 4000 bytes in all, which stays under the 4096-byte
    // limit and so must be refused for not being an object.
    for (const auto& [text, expected] : cases) {
        const auto parsed = ControlProtocol::parse(text);
        // Only the first 80 characters are printed, so the oversized cases do not flood the
        // failure output.
        EXPECT_FALSE(parsed.request) << text.substr(0, 80);
        EXPECT_THAT(parsed.error, HasSubstr(expected)) << text.substr(0, 80);
    }
    // Spacing is JSON's own business.
    EXPECT_TRUE(ControlProtocol::parse("  {\n \"command\" : \"quit\" }  ").request);
}

// MARK: Answers

TEST(ControlProtocol, AnswersAreOneLineEvenForTextThatIsNotUTF8) {
    // The title holds bytes that are not valid UTF-8. The answer must still fit on one line, and
    // reading it back must give a title with those bytes replaced instead of an error.
    const auto state = nlohmann::json{{"title", std::string("caf\xe9 \xff")}};
    const std::string answer = ControlProtocol::okAnswer({{"state", state}});
    EXPECT_EQ(answer.find('\n'), std::string::npos);
    const auto reply = ControlProtocol::reply(answer);
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.body["state"]["title"], "caf\xef\xbf\xbd \xef\xbf\xbd");

    // An errorAnswer reads back as not ok, with its message unchanged.
    const auto refused = ControlProtocol::reply(ControlProtocol::errorAnswer("no display is named 'x'"));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "no display is named 'x'");

    // Empty text, bare words, an object without a boolean ok and a non-object must all read as
    // unreadable, not as a refusal.
    for (const char* garbage : {"", "ok", "{}", R"({"ok":"yes"})", "[true]"}) {
        const auto unreadable = ControlProtocol::reply(garbage);
        EXPECT_FALSE(unreadable.ok) << garbage;
        EXPECT_THAT(unreadable.error, HasSubstr("cannot be read")) << garbage;
    }
}

// MARK: The command line

TEST(CommandLine, ReadsWhatTheUserAsksFor) {
    using Mode = CommandLine::Mode;
    // Arguments include the program name. `words` is what the control path receives and stays
    // empty in every mode but control; `error` must match exactly.
    struct Case {
        std::vector<std::string> arguments;
        Mode mode;
        std::vector<std::string> words;
        std::string error;
    };
    // `query` is taken as a control command on its own, while other command words such as 'layout'
    // need `msg` in front.
    const std::vector<Case> cases{
        {{"sashwright"}, Mode::run, {}, {}},
        {{"sashwright", "--help"}, Mode::help, {}, {}},
        {{"sashwright", "-h"}, Mode::help, {}, {}},
        {{"sashwright", "--version"}, Mode::version, {}, {}},
        {{"sashwright", "msg", "layout", "rows"}, Mode::control, {"layout", "rows"}, {}},
        {{"sashwright", "query"}, Mode::control, {"query"}, {}},
        {{"sashwright", "msg"}, Mode::invalid, {}, "'msg' needs a command"},
        {{"sashwright", "query", "windows"}, Mode::invalid, {}, "'query' takes no arguments"},
        {{"sashwright", "--verbose"}, Mode::invalid, {}, "unknown option '--verbose'"},
        {{"sashwright", "layout"}, Mode::invalid, {}, "unknown command 'layout'"},
    };
    for (const auto& c : cases) {
        const auto line = CommandLine::parse(c.arguments);
        // Failures are labelled with the last argument, which is what tells the cases apart.
        EXPECT_EQ(line.mode, c.mode) << c.arguments.back();
        EXPECT_EQ(line.words, c.words) << c.arguments.back();
        EXPECT_EQ(line.error, c.error) << c.arguments.back();
    }
    // The version must be the program name followed by three dot-separated numbers.
    EXPECT_THAT(CommandLine::version(), ::testing::MatchesRegex("sashwright [0-9]+\\.[0-9]+\\.[0-9]+"));
}

// Holds what one runControl call produced: its exit status, both output streams and every request
// handed to the exchange.
struct Run {
    int status;
    std::string out;
    std::string err;
    std::vector<std::string> sent;
};

// Runs `sashwright msg`/`query` against a stand-in for the running program.
Run runControl(const std::vector<std::string>& words, CommandLine::Exchange reply) {
    Run run;
    std::ostringstream out;
    std::ostringstream err;
    // The exchange records each request and returns the same canned reply. A test can then check
    // both what would be sent and how the reply is reported.
    run.status = CommandLine::runControl(
        words,
        [&](const std::string& request) {
            run.sent.push_back(request);
            return reply;
        },
        out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// Scripts tell outcomes apart by status. success is returned on ok, and usageError for a bad
// command line, when nothing is sent. notRunning means no copy answers; failed covers a refusal, a
// silent copy or an unreadable answer. Errors go to err with the 'sashwright: ' prefix.
TEST(CommandLine, ControlCommandsAnswerWithExitStatusesScriptsCanTellApart) {
    using Outcome = CommandLine::Exchange::Outcome;
    const CommandLine::Exchange ok{Outcome::answered, R"({"ok":true})"};

    auto done = runControl({"layout", "grid"}, ok);
    EXPECT_EQ(done.status, CommandLine::success);
    EXPECT_EQ(done.out, "");
    EXPECT_EQ(done.err, "");
    // A successful command prints nothing and sends exactly one request in its socket form.
    EXPECT_THAT(done.sent, ::testing::ElementsAre(R"({"command":"layout","layout":"grid"})"));

    auto wrong = runControl({"layout", "diagonal"}, ok);
    EXPECT_EQ(wrong.status, CommandLine::usageError);
    EXPECT_TRUE(wrong.sent.empty()) << "nothing is sent for a wrong command line";
    EXPECT_THAT(wrong.err, HasSubstr("sashwright: unknown layout 'diagonal'"));

    auto refused =
        runControl({"swap", "left"}, {Outcome::answered, R"({"ok":false,"error":"tiling is off"})"});
    EXPECT_EQ(refused.status, CommandLine::failed);
    EXPECT_EQ(refused.err, "sashwright: tiling is off\n");

    auto nobody = runControl({"pause"}, {Outcome::notRunning, "no running Sashwright answers on display :5"});
    EXPECT_EQ(nobody.status, CommandLine::notRunning);
    EXPECT_EQ(nobody.err, "sashwright: no running Sashwright answers on display :5\n");

    auto silent = runControl({"pause"}, {Outcome::failed, "no answer within 10 seconds"});
    EXPECT_EQ(silent.status, CommandLine::failed);

    // A reply that is not a valid answer counts as failed, never as success.
    auto garbled = runControl({"pause"}, {Outcome::answered, "<html>"});
    EXPECT_EQ(garbled.status, CommandLine::failed);
    EXPECT_THAT(garbled.err, HasSubstr("cannot be read"));

    auto query = runControl({"query"}, {Outcome::answered, R"({"ok":true,"state":{"displays":[]}})"});
    EXPECT_EQ(query.status, CommandLine::success);
    // query prints only the state object to out, indented by two spaces and ending in a newline.
    EXPECT_EQ(query.out, "{\n  \"displays\": []\n}\n");
}

TEST(CommandLine, ASecondStartSaysInOneLineWhatItAskedTheRunningCopy) {
    using Outcome = CommandLine::Exchange::Outcome;
    struct Case {
        CommandLine::Exchange reply;
        int status;
        std::string out;
        std::string err;
    };
    // The 'opened' value of the answer picks the wording of a one-line message on out that names
    // the display. When the running copy does not answer, the message goes to err with the
    // exchange's reason appended, and the status is failed.
    const std::vector<Case> cases{
        {{Outcome::answered, R"({"ok":true,"opened":"settings"})"},
         CommandLine::success,
         "sashwright: already running on display :3; asked it to open its settings\n",
         ""},
        {{Outcome::answered, R"({"ok":true,"opened":"guidance"})"},
         CommandLine::success,
         "sashwright: already running on display :3; asked it to open its guidance window\n",
         ""},
        {{Outcome::failed, "no answer within 10 seconds"},
         CommandLine::failed,
         "",
         "sashwright: already running on display :3, but it does not answer: no answer within 10 seconds\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        std::ostringstream err;
        std::string sent;
        const int status = CommandLine::reopenRunning(
            ":3",
            [&](const std::string& request) {
                sent = request;
                return c.reply;
            },
            out, err);
        // Every case asserts the same request, so what is sent does not depend on the answer.
        EXPECT_EQ(sent, R"({"command":"reopen"})");
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(out.str(), c.out);
        EXPECT_EQ(err.str(), c.err);
    }
}

} // namespace
} // namespace sashwright

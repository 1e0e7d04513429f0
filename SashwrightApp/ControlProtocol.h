#pragma once

#include "SashwrightCore/Identifiers.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sashwright {

// One command for the running program: what `sashwright msg …` and `sashwright query` send
// over the control socket. The same words name a command on the command line and in the
// request, so scripts and the socket speak one vocabulary.
struct ControlRequest {
    enum class Command {
        layout,
        sideWidth,
        swap,
        makeMain,
        focus,
        pause,
        resume,
        togglePause,
        exclude,
        include,
        forget,
        settings,
        quit,
        reopen,
        query,
    };

    Command command = Command::query;
    std::optional<Layout> layout;
    std::optional<SideFraction> fraction;
    std::optional<Direction> direction;
    // The application (bundle identifier) of exclude, include and forget.
    std::optional<std::string> app;
    // The display a layout or side width is for (identifier or name); absent: the display
    // under the pointer.
    std::optional<std::string> display;

    friend bool operator==(const ControlRequest&, const ControlRequest&) = default;
};

// The request either read, or why not.
struct ControlParse {
    std::optional<ControlRequest> request;
    std::string error;
};

// What came back from the running program.
struct ControlReply {
    bool ok = false;
    // The error text when not ok.
    std::string error;
    // The whole answer object.
    nlohmann::json body;
};

// The wire format of the control socket. A client sends one request, a JSON object on one
// line, and receives one answer, a JSON object on one line:
//
//   {"command":"layout","layout":"columns","display":"left"}  →  {"ok":true}
//   {"command":"swap","direction":"sideways"}                  →  {"ok":false,"error":"…"}
//
// Requests are read strictly: an object of texts only, each member known to its command
// and given once, within the length bounds below.
struct ControlProtocol {
    // The longest request the socket reads, line break included.
    static constexpr std::size_t maxRequestBytes = 4096;
    // The longest application or display name a request may carry.
    static constexpr std::size_t maxNameBytes = 256;

    // The word that names the command ("side-width", "make-main", …).
    static std::string_view word(ControlRequest::Command command);

    // A request from the words of a command line (`layout columns left`).
    static ControlParse fromWords(const std::vector<std::string>& words);
    // A request as read from the socket.
    static ControlParse parse(std::string_view text);
    // The request as sent on the socket (one line, no line break).
    static std::string text(const ControlRequest& request);

    // Answers, one line each. `members` are added to the answer object.
    static std::string okAnswer(const nlohmann::json& members = nlohmann::json::object());
    static std::string errorAnswer(std::string_view message);
    // Reads an answer; a text that is not an answer object reads as an error.
    static ControlReply reply(std::string_view text);

    // JSON text that never fails on text from outside (window titles are not always UTF-8).
    static std::string dump(const nlohmann::json& value, int indent = -1);
};

} // namespace sashwright

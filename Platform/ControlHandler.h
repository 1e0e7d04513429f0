#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace sashwright {

// The answer to one request on the control socket.
struct ControlAnswer {
    // One line of JSON, without its line break.
    std::string text;
    // Runs once the answer has been handed to the client (or the client is gone): a request
    // to quit must not end the program before its sender has heard the answer.
    std::function<void()> afterSent;
};

// What the control socket serves: it reads one request from a client of this user, hands it
// over here on the main thread and sends back the answer. The text is untrusted: the socket
// guarantees only its length bound, not that it is well formed.
class ControlHandler {
public:
    virtual ~ControlHandler() = default;
    virtual ControlAnswer answer(std::string_view request) = 0;
};

} // namespace sashwright

#pragma once

// Drives a running sashwright-test-windows: sends requests as JSON lines and reads the snapshot
// that answers each. Whoever includes this links test_windows_protocol.

#include "TestWindowsProtocol/TestWindowsRequest.h"
#include "TestWindowsProtocol/TestWindowsSnapshot.h"
#include "tests/support/XvfbFixture.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sashwright::testing {

class TestWindowsClient {
public:
    // Starts the client on the desktop; nullptr when it cannot be started.
    static std::unique_ptr<TestWindowsClient> launch(XvfbDesktop& desktop, const std::string& executable,
                                                     const std::vector<std::string>& arguments = {}) {
        ChildOptions options;
        options.arguments = {executable};
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        options.pipeInput = true;
        options.pipeOutput = true;
        ChildProcess* child = desktop.launch(options, "test-windows");
        if (child == nullptr) {
            return nullptr;
        }
        return std::unique_ptr<TestWindowsClient>(new TestWindowsClient(*child));
    }

    // Sends one request (its sequence number is assigned here) and answers the snapshot carrying
    // that number; nullopt when none arrives in time or it does not decode.
    std::optional<TestWindowsSnapshot> send(TestWindowsRequest::Action action,
                                            std::optional<std::int64_t> window = std::nullopt,
                                            std::optional<TestWindowSize> minSize = std::nullopt,
                                            std::optional<TestWindowFrame> frame = std::nullopt) {
        return send(TestWindowsRequest(++sequence_, action, window, minSize, frame));
    }

    std::optional<TestWindowsSnapshot> send(const TestWindowsRequest& request, double timeoutSeconds = patience) {
        return sendLine(request.encoded(), request.sequence, timeoutSeconds);
    }

    // Sends any text as one line; answers the snapshot with the given sequence number.
    std::optional<TestWindowsSnapshot> sendLine(const std::string& line, std::int64_t sequence,
                                                double timeoutSeconds = patience) {
        if (!child_.writeLine(line)) {
            return std::nullopt;
        }
        while (auto answer = child_.readLine(timeoutSeconds)) {
            auto snapshot = TestWindowsSnapshot::decode(*answer);
            if (snapshot && snapshot->sequence == sequence) {
                last_ = snapshot;
                return snapshot;
            }
        }
        return std::nullopt;
    }

    // Opens a window of the given kind and answers its id (and the snapshot in `last()`).
    std::optional<std::int64_t> open(TestWindowsRequest::Action action = TestWindowsRequest::Action::open,
                                     std::optional<std::int64_t> window = std::nullopt,
                                     std::optional<TestWindowSize> minSize = std::nullopt) {
        auto snapshot = send(action, window, minSize);
        return snapshot ? snapshot->created : std::nullopt;
    }

    const std::optional<TestWindowsSnapshot>& last() const { return last_; }
    ChildProcess& process() { return child_; }
    pid_t pid() const { return child_.pid(); }

private:
    explicit TestWindowsClient(ChildProcess& child) : child_(child) {}

    ChildProcess& child_;
    std::int64_t sequence_ = 0;
    std::optional<TestWindowsSnapshot> last_;
};

} // namespace sashwright::testing

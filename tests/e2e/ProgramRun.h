#pragma once

// The program's executable run like a user runs it in a terminal: `sashwright msg`, `query`,
// a second start. What it printed and its exit status.

#include "tests/support/ChildProcess.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace sashwright::testing {

struct ProgramRun {
    std::optional<int> status;
    std::string out;
    std::string err;
};

// "NAME=value" entries where a later entry for a name replaces an earlier one.
inline std::vector<std::string> lastOfEach(const std::vector<std::string>& entries) {
    std::vector<std::string> result;
    for (const auto& entry : entries) {
        const std::string name = entry.substr(0, entry.find('='));
        std::erase_if(result,
                      [&](const std::string& kept) { return kept.substr(0, kept.find('=')) == name; });
        result.push_back(entry);
    }
    return result;
}

// Runs the program's executable like a user in a terminal and collects what it printed.
inline ProgramRun runProgram(const std::vector<std::string>& arguments, std::vector<std::string> environment,
                             const std::filesystem::path& errorLog) {
    ProgramRun run;
#ifdef SASHWRIGHT_EXECUTABLE
    ChildOptions options;
    options.arguments = {SASHWRIGHT_EXECUTABLE};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    // Qt on the private display only: no session bus, no accessibility bridge of the host.
    environment.insert(environment.end(),
                       {"QT_QPA_PLATFORM=xcb", "DBUS_SESSION_BUS_ADDRESS=disabled:", "NO_AT_BRIDGE=1"});
    options.environment = lastOfEach(environment);
    options.pipeOutput = true;
    std::filesystem::remove(errorLog);
    options.log = errorLog;
    auto child = ChildProcess::start(options);
    if (!child) {
        return run;
    }
    while (auto line = child->readLine(20)) {
        run.out += *line + "\n";
    }
    run.status = child->wait(20);
    std::ifstream in(errorLog);
    std::stringstream text;
    text << in.rdbuf();
    run.err = text.str();
#endif
    return run;
}

} // namespace sashwright::testing

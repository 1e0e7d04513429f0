// Runs sashwright-replay on the traces in the data folder. For every `<name>.json`,
// `<name>.jsonl` holds the expected standard output; when `<name>.error` exists the run
// must fail with status 2 and its standard error must contain that text.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// SASHWRIGHT_TEST_DATA is supplied by the build, and every trace, expected-output and error file
// below is looked up relative to this folder.
const fs::path dataFolder{SASHWRIGHT_TEST_DATA};

// Outcome of one tool run. `status` stays -1 unless the shell exited normally, in which case it
// holds the exit code; `out` and `err` hold everything captured from standard output and standard
// error.
struct Run {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads the file whole in binary mode, so line endings pass through unchanged.
std::string contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Wraps the text in single quotes for a POSIX shell, so it reaches the tool as one word with no
// expansion. Each embedded quote becomes '\'', which closes the quoting, adds an escaped quote and
// reopens it; for example it's becomes 'it'\''s'.
std::string quotedForShell(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs the tool with `arguments` (already quoted), standard input from `input` if given.
Run replay(const std::string& arguments, const std::string& input = "") {
    // The process id together with this counter gives each run its own pair of capture files, so
    // runs within one process or across parallel test processes never overwrite each other's
    // output.
    static int counter = 0;
    const auto base = fs::temp_directory_path() / ("sashwright-replay-test-" + std::to_string(::getpid()) +
                                                   "-" + std::to_string(counter++));
    const auto out = base.string() + ".out";
    const auto err = base.string() + ".err";
    // SASHWRIGHT_REPLAY is the tool path supplied by the build; `arguments` is appended as given
    // because callers have already quoted it.
    std::string command = quotedForShell(SASHWRIGHT_REPLAY) + " " + arguments;
    // Without `input` no redirection is added, so the tool inherits the shell's standard input.
    if (!input.empty()) {
        command += " < " + quotedForShell(input);
    }
    command += " > " + quotedForShell(out) + " 2> " + quotedForShell(err);
    // std::system returns a wait status rather than an exit code; a tool killed by a signal is
    // recorded as status -1.
    const int raw = std::system(command.c_str());
    Run run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, contents(out), contents(err)};
    fs::remove(out);
    fs::remove(err);
    return run;
}

// Each newline-terminated line must hold exactly one JSON document; nlohmann::json::parse throws
// on an empty or malformed line, which fails the test with that exception.
std::vector<nlohmann::json> lines(const std::string& text) {
    std::vector<nlohmann::json> parsed;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        parsed.push_back(nlohmann::json::parse(line));
    }
    return parsed;
}

// Trace names are the stems of the .json files, sorted so the test order does not depend on
// directory iteration order.
std::vector<std::string> traceNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dataFolder)) {
        if (entry.path().extension() == ".json") {
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

class TraceTest : public ::testing::TestWithParam<std::string> {};

TEST_P(TraceTest, PrintsTheExpectedLines) {
    const auto name = GetParam();
    const auto input = dataFolder / (name + ".json");
    const auto errorFile = dataFolder / (name + ".error");
    // The trace path is passed as the tool's single file argument.
    const auto run = replay(quotedForShell(input.string()));

    // Numbers are compared as numbers, so 708 and 708.0 are the same.
    const auto expected = lines(contents(dataFolder / (name + ".jsonl")));
    const auto actual = lines(run.out);
    // ASSERT stops here on a count mismatch, so the loop below never indexes past the end of
    // `actual`.
    ASSERT_EQ(actual.size(), expected.size()) << run.out;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i], expected[i]) << "line " << i;
    }

    // In the error case the lines printed before the failing event must still match the .jsonl
    // file, because the tool prints one line per event until it stops.
    if (fs::exists(errorFile)) {
        auto message = contents(errorFile);
        // Trailing newlines of the error file are dropped, so "bad trace\n" is searched for as
        // "bad trace".
        message.erase(message.find_last_not_of('\n') + 1);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    } else {
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
    }
}

// Test names may contain only letters, digits and underscores, so open-close-gap becomes
// open_close_gap.
INSTANTIATE_TEST_SUITE_P(Traces, TraceTest, ::testing::ValuesIn(traceNames()), [](const auto& info) {
    auto name = info.param;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

// With no arguments at all, the tool reads its document from standard input.
TEST(ReplayTest, ReadsStandardInputWithoutFile) {
    const auto input = dataFolder / "open-close-gap.json";
    const auto run = replay("", input.string());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(lines(run.out), lines(contents(dataFolder / "open-close-gap.jsonl")));
}

TEST(ReplayTest, RejectsUnreadableFilesAndExtraArguments) {
    auto run = replay(quotedForShell((dataFolder / "no-such-trace.json").string()));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("cannot read"), std::string::npos) << run.err;

    // These files need not exist, because the argument count is rejected before any file is
    // opened.
    run = replay("a.json b.json");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("usage:"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

// Compares raw text rather than parsed JSON, because the JSON comparison in TraceTest treats 8 and
// 8.0 as equal.
TEST(ReplayTest, WholeNumbersPrintWithoutFraction) {
    const auto run = replay("", (dataFolder / "tiles-overlap.json").string());
    EXPECT_EQ(run.out, "{\"tiles\":[[8,33,416,859],[432,33,1000,213],[432,192,1000,700]]}\n");
}

} // namespace

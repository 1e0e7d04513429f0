/*
 * Tests StderrLog. The format tests check the one-line layout of time, subsystem, category, level
 * and message. They also check that control characters and unsafe Unicode are escaped while
 * ordinary text passes unchanged, and that long fields are cut with a byte total. A threaded test
 * writes through a pipe and checks that no two lines interleave.
 */
#include "Platforms/Linux/StderrLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace sashwright {
namespace {

// Reads until read returns 0 at end of input, or -1 once the non-blocking pipe is empty.
std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t count = 0;
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
}

TEST(StderrLog, OneLinePerEntryWithTimeSubsystemCategoryLevelAndMessage) {
    // Only the milliseconds are checked literally; the rest of the timestamp is matched by its
    // shape alone.
    const auto time = std::chrono::system_clock::from_time_t(1700000000) + std::chrono::milliseconds(42);
    const std::string line = StderrLog::format(
        LogEntry{"com.brindlecove.strakel", "session", LogLevel::defaultLevel, "placed 3 windows"}, time);
    EXPECT_TRUE(std::regex_match(
        line, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.042 )"
                         R"(com\.brindlecove\.strakel session default: placed 3 windows\n)")))
        << line;
    EXPECT_THAT(StderrLog::format(LogEntry{"s", "trust", LogLevel::error, "failed"}, time),
                ::testing::EndsWith(" s trust error: failed\n"));
}

TEST(StderrLog, ControlCharactersCannotStartALineOfTheirOwn) {
    // A default time point is enough, since only the end of the line is checked.
    const auto line = StderrLog::format(
        LogEntry{"s", "observer", LogLevel::defaultLevel, "app \"x\nfake error: y\"\r\t\x1B[31m\\"}, {});
    EXPECT_THAT(line,
                ::testing::EndsWith(" s observer default: app \"x\\nfake error: y\"\\r\\t\\x1B[31m\\\\\n"));
    // Exactly one newline, the terminator: the escaped line feed in the message cannot start a
    // line.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
}

TEST(StderrLog, EveryKindOfControlIsEscapedAndTextIsKept) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"caf\xC3\xA9 \xE2\x86\x90 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x86\x90 \xF0\x9F\x98\x80"}, // text stays text
        {"a\xC2\x85" "b", "a\\u0085b"},                      // NEL: a line break to some readers
        {"\xC2\x9B" "31m", "\\u009B31m"},                      // CSI: a terminal escape
        {"\xC2\x80\xC2\x9F\xC2\xA0", "\\u0080\\u009F\xC2\xA0"},  // C1 bounds; no-break space is text
        {"x\xE2\x80\xA8y\xE2\x80\xA9z", "x\\u2028y\\u2029z"},     // line and paragraph separators
        {"\xE2\x80\xAEtxt.exe", "\\u202Etxt.exe"},             // right-to-left override
        {"\xE2\x81\xA6\xE2\x81\xA9\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C",
         "\\u2066\\u2069\\u200E\\u200F\\u061C"},                   // isolates and marks
        {"\x9B" "31m", "\\x9B31m"},                               // a lone C1 byte, not UTF-8
        {"\xC0\x8A", "\\xC0\\x8A"},                             // an overlong line feed
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                    // a surrogate
        {"\xE2\x80", "\\xE2\\x80"},                               // cut short
        {std::string("nul\0!", 5), "nul\\x00!"},
    };
    // Each case is checked after the fixed prefix and before the terminating newline, so nothing
    // around the message is altered.
    for (const auto& c : cases) {
        const auto line = StderrLog::format(LogEntry{"s", "observer", LogLevel::defaultLevel, c.in}, {});
        EXPECT_THAT(line, ::testing::EndsWith(" s observer default: " + c.out + "\n")) << c.in;
    }
}

TEST(StderrLog, AHugeFieldIsCutShortAtItsBound) {
    // The message is "app " plus 102400 bytes, which is the 102404 reported as the total: the
    // count is of the original bytes, not the escaped ones.
    const std::string title(100 * 1024, 'x');
    const auto line =
        StderrLog::format(LogEntry{"s", std::string(1000, 'c'), LogLevel::defaultLevel, "app " + title}, {});
    EXPECT_LT(line.size(), 4096U);
    EXPECT_THAT(line, ::testing::EndsWith("x\u2026 (102404 bytes in all)\n"));
    // The 1000-byte category is cut to 128 bytes, followed by the ellipsis and its own total.
    EXPECT_THAT(line, ::testing::HasSubstr(" " + std::string(128, 'c') + "\u2026 (1000 bytes in all) default: app xxx"));

    // Escapes are never cut in half.
    const auto escapes = StderrLog::format(LogEntry{"s", "c", LogLevel::defaultLevel, std::string(5000, '\n')}, {});
    EXPECT_THAT(escapes, ::testing::EndsWith("\\n\u2026 (5000 bytes in all)\n"));
}

TEST(StderrLog, LinesFromManyThreadsStayWhole) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    {
        // 200 lines of about 140 bytes fit the pipe's buffer, so writers never block with no
        // reader. The log goes out of scope before the write end is closed.
        StderrLog log(pipeFds[1]);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&log, t] {
                for (int i = 0; i < 50; ++i) {
                    log.write(LogEntry{"s", "c" + std::to_string(t), LogLevel::defaultLevel,
                                       std::string(100, static_cast<char>('a' + t))});
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
    }
    ::close(pipeFds[1]);
    const std::string text = drain(pipeFds[0]);
    ::close(pipeFds[0]);

    std::size_t lines = 0;
    std::size_t start = 0;
    // The thread digit and letter are captured, and \2{99} needs 100 identical letters, so any
    // interleaved line fails to match.
    const std::regex whole(R"(.* s c(\d) default: ([a-d])\2{99})");
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        const std::string line = text.substr(start, end - start);
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, whole)) << line;
        // The letter's index must equal the thread number in the category, so lines are not mixed
        // across threads.
        EXPECT_EQ(match[2].str()[0] - 'a', std::stoi(match[1].str()));
        ++lines;
        start = end + 1;
    }
    EXPECT_EQ(lines, 200U);
    // All text was consumed by whole lines, so the output ends with a newline and no partial line.
    EXPECT_EQ(start, text.size());
}

} // namespace
} // namespace sashwright

// The program as scripts and a second start reach it: `sashwright msg` moves real windows,
// `sashwright query` reports what the X server shows, a second start asks the running copy to
// reopen and ends, one copy runs per display whatever files lie around, and the command line
// answers without any display at all.

#include "tests/e2e/EndToEndTest.h"

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

namespace sashwright::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(CommandLineEndToEnd, AnswersWithoutADisplayAndSaysInOneLineWhyItCannotRun) {
#ifndef SASHWRIGHT_EXECUTABLE
    GTEST_SKIP() << "sashwright is not built";
#endif
    std::string pattern = (std::filesystem::temp_directory_path() / "sashwright-cli-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path directory = pattern;
    const std::filesystem::path runtime = directory / "runtime";
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    // No display at all, whatever the environment the tests run in holds.
    const std::vector<std::string> isolated{
        "DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=" + runtime.string(), "HOME=" + directory.string()};
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), isolated.begin(), isolated.end());
        return more;
    };

    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        int status;
        std::string out;   // a regular expression for standard output
        std::string error; // a part of the one line on standard error; empty: nothing there
    };
    const std::vector<Case> cases{
        {{"--version"}, {}, 0, "sashwright [0-9]+\\.[0-9]+\\.[0-9]+\n", ""},
        {{"--help"}, {}, 0, "Usage: sashwright(.|\n)*sashwright msg(.|\n)*Exit status(.|\n)*", ""},
        {{}, {}, 1, "", "sashwright: no X display: DISPLAY is not set"},
        {{}, {"WAYLAND_DISPLAY=wayland-0"}, 1, "", "Wayland session without an X display"},
        {{}, {"DISPLAY=:9999"}, 1, "", "cannot use the X display \":9999\": no X server answers"},
        {{"--frobnicate"}, {}, 2, "", "unknown option '--frobnicate'"},
        {{"msg", "layout", "diagonal"}, {"DISPLAY=:9999"}, 2, "", "unknown layout 'diagonal'"},
        {{"msg", "pause"}, {"DISPLAY=:9999"}, 3, "", "no running Sashwright answers on display :9999"},
        {{"query"}, {}, 1, "", "DISPLAY is not set"},
    };
    for (const auto& c : cases) {
        const std::string name = c.arguments.empty() ? "(no arguments)" : c.arguments.front();
        const ProgramRun run = runProgram(c.arguments, with(c.environment), directory / "stderr.log");
        EXPECT_EQ(run.status, c.status) << name << ": " << run.err;
        EXPECT_THAT(run.out, MatchesRegex(c.out.empty() ? "" : c.out)) << name;
        if (c.error.empty()) {
            EXPECT_EQ(run.err, "") << name;
        } else {
            EXPECT_THAT(run.err, HasSubstr(c.error)) << name;
            EXPECT_EQ(lineCount(run.err), 1U) << name << ": " << run.err;
        }
        // Never the toolkit's own abort.
        EXPECT_THAT(run.err, Not(HasSubstr("Reinstalling"))) << name;
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

class ControlTest : public EndToEndTest {
protected:
    std::filesystem::path socketPath() const {
        return desktop->directory() / "runtime/sashwright" /
               ("display-" + desktop->display().substr(1) + ".socket");
    }

    // Waits until the X server shows every one of `ids` matching `shape`.
    bool framesAre(const std::vector<std::int64_t>& ids, const std::function<bool(const XFrame&)>& shape) {
        return eventually(
            [&] {
                return std::all_of(ids.begin(), ids.end(), [&](std::int64_t id) {
                    const auto f = frame(id);
                    return f && shape(*f);
                });
            },
            patience);
    }
};

TEST_F(ControlTest, MsgCommandsMoveRealWindowsAndQueryReportsWhatTheServerShows) {
    const std::int64_t w1 = open();
    const std::int64_t w2 = open();
    const std::int64_t w3 = open();
    ASSERT_TRUE(expectFrames({{w1, tiles::left}, {w2, tiles::topRight}, {w3, tiles::bottomRight}}));

    ASSERT_TRUE(msg({"layout", "columns"}));
    const auto fullHeight = [](const XFrame& f) {
        return f.y == tiles::full.y && f.height == tiles::full.height;
    };
    ASSERT_TRUE(framesAre({w1, w2, w3}, fullHeight)) << describeDesktop();
    ASSERT_TRUE(writesStop(0.5));

    auto state = query();
    ASSERT_EQ(state["displays"].size(), 1U);
    EXPECT_EQ(state["displays"][0]["layout"], "columns");
    EXPECT_EQ(state["displays"][0]["underPointer"], true);
    EXPECT_EQ(state["pause"]["paused"], false);
    ASSERT_EQ(state["windows"].size(), 3U);
    std::set<int> columns;
    for (const auto& window : state["windows"]) {
        EXPECT_EQ(window["app"], testWindowsApp);
        EXPECT_EQ(window["state"], "tiled");
        // The frame the program reports is the frame the X server shows for that title.
        xcb_window_t found = XCB_NONE;
        for (xcb_window_t client : x->clients()) {
            if (x->title(client) == window["title"].get<std::string>()) {
                found = client;
            }
        }
        ASSERT_NE(found, static_cast<xcb_window_t>(XCB_NONE)) << window["title"];
        const auto shown = x->frame(found);
        ASSERT_TRUE(shown);
        EXPECT_EQ(window["frame"],
                  (nlohmann::json{
                      {"x", shown->x}, {"y", shown->y}, {"width", shown->width}, {"height", shown->height}}))
            << window["title"];
        columns.insert(shown->x);
    }
    EXPECT_EQ(columns.size(), 3U) << "three columns side by side";

    // Paused, a layout is remembered but nothing moves until tiling resumes.
    ASSERT_TRUE(msg({"pause"}));
    ASSERT_TRUE(msg({"layout", "rows"}));
    EXPECT_TRUE(framesStay({{w1, *frame(w1)}, {w2, *frame(w2)}, {w3, *frame(w3)}}, 1.0));
    ASSERT_TRUE(msg({"resume"}));
    const auto fullWidth = [](const XFrame& f) {
        return f.x == tiles::full.x && f.width == tiles::full.width;
    };
    EXPECT_TRUE(framesAre({w1, w2, w3}, fullWidth)) << describeDesktop();

    ASSERT_TRUE(msg({"layout", "grid", query()["displays"][0]["id"].get<std::string>()}));
    EXPECT_TRUE(expectFrames({{w1, tiles::left}, {w2, tiles::topRight}, {w3, tiles::bottomRight}}));

    const ProgramRun refused = sashwright({"msg", "layout", "grid", "Projector"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "sashwright: no display is named 'Projector'\n");
}

TEST_F(ControlTest, ASecondStartAsksTheRunningCopyToReopenAndEnds) {
    const ProgramRun second = sashwright({});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, "sashwright: already running on display " + desktop->display() +
                              "; asked it to open its settings\n");
    EXPECT_EQ(second.err, "");
    EXPECT_TRUE(expectLogLine("request: reopen"));
    EXPECT_TRUE(program->running());

    // A copy that looks for the running one in another runtime folder still finds the display
    // taken: it runs no second tiler, and says it could not reach the first.
    const std::filesystem::path elsewhere = desktop->directory() / "other-runtime";
    std::filesystem::create_directories(elsewhere);
    ::chmod(elsewhere.c_str(), 0700);
    const ProgramRun stranger = sashwright({}, {"XDG_RUNTIME_DIR=" + elsewhere.string()});
    EXPECT_EQ(stranger.status, 1);
    EXPECT_THAT(stranger.err,
                HasSubstr("already running on display " + desktop->display() + ", but it does not answer"));
    EXPECT_EQ(lineCount(stranger.err), 1U);
}

TEST_F(ControlTest, WithoutATrayQuitEndsTheProgramAndItsSocket) {
    // The private desktop has no tray: the program says so and goes on.
    EXPECT_TRUE(expectLogLine("no system tray on this display"));
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(socketPath())));
    struct stat status {};
    ASSERT_EQ(::stat(socketPath().parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700U);
    ASSERT_EQ(::stat(socketPath().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600U);

    ASSERT_TRUE(msg({"quit"}));
    EXPECT_EQ(program->wait(10), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(socketPath())));
    EXPECT_EQ(sashwright({"query"}).status, 3);
}

class PlantedFilesTest : public ControlTest {
protected:
    bool startsProgramAtOnce() const override { return false; }
};

TEST_F(PlantedFilesTest, FilesLeftOrPlantedDoNotStopTheProgram) {
    // What a crashed copy leaves and what an earlier version locked: none of it counts.
    const std::filesystem::path runtime = desktop->directory() / "runtime";
    std::filesystem::create_directories(socketPath().parent_path());
    ::chmod(socketPath().parent_path().c_str(), 0700);
    std::ofstream(socketPath()) << "stale";
    std::ofstream(runtime / "strakel.lock") << "planted";
    std::filesystem::create_symlink("/dev/null", runtime / "sashwright.lock");

    startProgram();
    const std::int64_t w1 = open();
    ASSERT_TRUE(expectFrames({{w1, tiles::full}}));
    EXPECT_TRUE(msg({"layout", "rows"}));
    EXPECT_EQ(query()["displays"][0]["layout"], "rows");
}

TEST_F(PlantedFilesTest, CopiesOnDifferentDisplaysEachRun) {
#ifdef SASHWRIGHT_EXECUTABLE
    startProgram();
    XvfbOptions options;
    options.windowManager = WindowManager::none;
    std::string whyNot;
    auto other = XvfbDesktop::start(options, &whyNot);
    ASSERT_TRUE(other) << whyNot;
    // The same user and runtime folder, another display.
    std::vector<std::string> environment = desktop->environment();
    environment.push_back("DISPLAY=" + other->display());
    ChildOptions launch;
    launch.arguments = {SASHWRIGHT_EXECUTABLE};
    launch.environment = environment;
    launch.environment.insert(
        launch.environment.end(),
        {"QT_QPA_PLATFORM=xcb", "DBUS_SESSION_BUS_ADDRESS=disabled:", "NO_AT_BRIDGE=1"});
    launch.environment = lastOfEach(launch.environment);
    launch.log = desktop->directory() / "second-display.log";
    auto second = ChildProcess::start(launch);
    ASSERT_TRUE(second);

    // Each answers on its own display.
    const ProgramRun there = [&] {
        ProgramRun run;
        eventually(
            [&] {
                run = runProgram({"query"}, environment, desktop->directory() / "cli.log");
                return run.status == 0;
            },
            patience);
        return run;
    }();
    EXPECT_EQ(there.status, 0) << there.err;
    EXPECT_EQ(nlohmann::json::parse(there.out, nullptr, false)["trusted"], false)
        << "no window manager there";
    EXPECT_EQ(query()["trusted"], true);
    EXPECT_TRUE(second->running());
    EXPECT_TRUE(program->running());
#endif
}

} // namespace
} // namespace sashwright::testing

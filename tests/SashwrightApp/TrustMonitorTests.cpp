#include "SashwrightApp/TrustMonitor.h"

#include "Platforms/Simulated/SimulatedDesktop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace sashwright {
namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Pointwise;

// Children answer after 0.05 seconds unless a scenario says otherwise, and every scenario's
// instants are multiples of that, so stepping by it sees each one as it happens.
constexpr double step = 0.05;

class TrustMonitorTest : public ::testing::Test {
protected:
    // The monitor is made when the test says, after it has set up the desktop.
    TrustMonitor& make(bool trusted) {
        desktop.setTrusted(trusted);
        monitor = std::make_unique<TrustMonitor>(desktop.platform());
        monitor->onChange = [this](bool trusted) { changes.push_back(trusted); };
        return *monitor;
    }

    // Moves the clock to `time`, noting the instants at which fresh-process checks started.
    void runUntil(double time) {
        while (desktop.now() < time - step / 2) {
            auto before = desktop.spawns().size();
            desktop.advance(step);
            if (desktop.spawns().size() > before) {
                checkStarts.push_back(desktop.now());
            }
        }
    }

    std::vector<std::string> lines() { return desktop.log().messages("trust"); }

    SimulatedDesktop desktop;
    std::unique_ptr<TrustMonitor> monitor;
    std::vector<bool> changes;
    std::vector<double> checkStarts;
};

TEST_F(TrustMonitorTest, AccessGrantedIsPublishedOnlyOnceAFreshProcessAgrees) {
    make(false).start();
    EXPECT_THAT(lines(), ElementsAre("start: trusted=false"));
    desktop.setTrusted(true);

    runUntil(1.0);
    EXPECT_THAT(desktop.spawns(), ElementsAre(std::vector<std::string>{"--check-trust"}));
    EXPECT_FALSE(monitor->isTrusted());
    EXPECT_THAT(changes, IsEmpty());

    runUntil(1.05);
    EXPECT_TRUE(monitor->isTrusted());
    EXPECT_THAT(changes, ElementsAre(true));
    EXPECT_THAT(lines(), ElementsAre("start: trusted=false", "in-process check now says true",
                                     "trusted=true: fresh-process check says true"));
    EXPECT_THAT(desktop.log().entries().back(),
                (LogEntry{"com.brindlecove.strakel", "trust", LogLevel::defaultLevel,
                          "trusted=true: fresh-process check says true"}));
}

TEST_F(TrustMonitorTest, NothingHappensBeforeTheFirstPollAndAgreementPublishesNothing) {
    make(true).start();
    runUntil(0.95);
    EXPECT_THAT(desktop.spawns(), IsEmpty());

    runUntil(10);
    EXPECT_TRUE(monitor->isTrusted());
    EXPECT_THAT(changes, IsEmpty());
    EXPECT_THAT(lines(), ElementsAre("start: trusted=true"));
}

TEST_F(TrustMonitorTest, AFreshProcessThatSaysNoRevokesWhileThisProcessStillSaysYes) {
    make(true).start();
    desktop.scriptChildren(1);

    runUntil(1.05);
    EXPECT_FALSE(monitor->isTrusted());
    EXPECT_FALSE(monitor->freshVerdict());
    EXPECT_THAT(lines(), ElementsAre("start: trusted=true", "trusted=false: fresh-process check says false"));

    // Until a fresh process agrees again, later polls change nothing.
    runUntil(2.5);
    desktop.scriptChildren(std::nullopt);
    runUntil(3.05);
    EXPECT_THAT(changes, ElementsAre(false, true));
    EXPECT_EQ(lines().back(), "trusted=true: fresh-process check says true");
}

TEST_F(TrustMonitorTest, ThisProcessSayingNoWinsAtOnceAndTheStaleNoIsLoggedOncePerSituation) {
    make(true).start();
    desktop.scriptChildren(0);
    runUntil(1.05);

    desktop.setTrusted(false);
    runUntil(2.0);
    EXPECT_FALSE(monitor->isTrusted());
    EXPECT_THAT(lines(), ElementsAre("start: trusted=true", "in-process check now says false",
                                     "fresh-process check says yes but this process still says no",
                                     "trusted=false: in-process check says no"));

    runUntil(6.5);
    EXPECT_EQ(desktop.log().count("fresh-process check says yes but this process still says no"), 1u);

    // The in-process yes counts at once here: the last fresh verdict already agrees.
    desktop.setTrusted(true);
    runUntil(7.0);
    EXPECT_TRUE(monitor->isTrusted());
    EXPECT_EQ(lines().back(), "trusted=true: fresh-process check says true");

    desktop.setTrusted(false);
    runUntil(8.0);
    EXPECT_EQ(desktop.log().count("fresh-process check says yes but this process still says no"), 2u);
    EXPECT_THAT(changes, ElementsAre(false, true, false));
}

struct SpacingCase {
    const char* name;
    double childRunTime;
    // When the list of trusted programs is reported changed, if at all.
    std::optional<double> listChangedAt;
    std::vector<double> checkStarts;
};

void PrintTo(const SpacingCase& c, std::ostream* os) {
    *os << c.name;
}

class TrustCheckSpacingTest : public TrustMonitorTest, public ::testing::WithParamInterface<SpacingCase> {};

TEST_P(TrustCheckSpacingTest, ChecksNeverOverlapAndKeepTwoSecondsApartUnlessForced) {
    const auto& c = GetParam();
    desktop.scriptChildren(std::nullopt, c.childRunTime);
    make(true).start();

    if (c.listChangedAt) {
        runUntil(*c.listChangedAt);
        desktop.postTrustListChanged();
    }
    runUntil(8.0);

    EXPECT_THAT(checkStarts, Pointwise(DoubleNear(1e-9), c.checkStarts));
    for (std::size_t index = 1; index < checkStarts.size(); ++index) {
        EXPECT_GE(checkStarts[index] - checkStarts[index - 1], c.childRunTime - 1e-9) << "overlapping checks";
    }
    EXPECT_EQ(desktop.log().count("accessibility list changed notification"), c.listChangedAt ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Checks, TrustCheckSpacingTest,
    ::testing::Values(
        SpacingCase{"QuickChildrenEveryTwoSeconds", 0.05, std::nullopt, {1.0, 3.0, 5.0, 7.0}},
        // The next check starts as soon as a slow one ends, never while it runs.
        SpacingCase{"SlowChildrenOneAtATime", 3.5, std::nullopt, {1.0, 4.5, 8.0}},
        // Forced polls 0.5 and 2.0 seconds after the notification each start a check.
        SpacingCase{"NotificationForcesTwoChecks", 0.05, 1.25, {1.0, 1.75, 3.25, 6.0, 8.0}},
        // The first forced poll finds a check running: the check that follows starts when it ends.
        SpacingCase{"ForcedPollDoesNotDuplicateARunningCheck", 0.9, 1.25, {1.0, 1.9, 3.25, 6.0, 8.0}}),
    [](const ::testing::TestParamInfo<SpacingCase>& info) { return std::string(info.param.name); });

struct ExitCase {
    std::int32_t status;
    // Taken as the fresh answer and followed by a poll at once.
    bool isVerdict;
    std::vector<std::string> errors;
};

void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << "exit " << c.status;
}

class TrustCheckExitTest : public TrustMonitorTest, public ::testing::WithParamInterface<ExitCase> {};

// This process loses access while the child runs. A verdict (0 or 1) is followed by a poll
// at once; any other status keeps the last verdict and waits for the timer.
TEST_P(TrustCheckExitTest, OnlyZeroAndOneAreVerdicts) {
    const auto& c = GetParam();
    desktop.scriptChildren(c.status);
    make(true).start();
    runUntil(1.0);
    desktop.setTrusted(false);

    runUntil(1.05);
    EXPECT_EQ(monitor->isTrusted(), !c.isVerdict);
    // That poll saw this process change its answer, which starts another check at once.
    EXPECT_EQ(monitor->isCheckRunning(), c.isVerdict);
    EXPECT_EQ(monitor->freshVerdict(), c.status != 1);
    EXPECT_EQ(desktop.log().errors(), c.errors);

    runUntil(2.0);
    EXPECT_FALSE(monitor->isTrusted());
    EXPECT_THAT(changes, ElementsAre(false));
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, TrustCheckExitTest,
    ::testing::Values(ExitCase{0, true, {}}, ExitCase{1, true, {}},
                      ExitCase{3, false, {"fresh-process check exited 3; keeping the last answer"}},
                      ExitCase{137, false, {"fresh-process check exited 137; keeping the last answer"}}),
    [](const ::testing::TestParamInfo<ExitCase>& info) {
        return "Status" + std::to_string(info.param.status);
    });

TEST_F(TrustMonitorTest, AChildThatCannotStartIsRetriedTwoSecondsLater) {
    desktop.failSpawns("Permission denied");
    make(false).start();
    desktop.setTrusted(true);

    runUntil(4.0);
    EXPECT_THAT(checkStarts, Pointwise(DoubleNear(1e-9), std::vector<double>{1.0, 3.0}));
    EXPECT_FALSE(monitor->isCheckRunning());
    EXPECT_FALSE(monitor->isTrusted());
    EXPECT_THAT(desktop.log().errors(),
                ElementsAre("fresh-process check failed to start: Permission denied",
                            "fresh-process check failed to start: Permission denied"));

    desktop.failSpawns(std::nullopt);
    runUntil(5.05);
    EXPECT_THAT(changes, ElementsAre(true));
}

TEST_F(TrustMonitorTest, WithoutAnExecutableTheVerdictFromTheStartStands) {
    desktop.setExecutablePath(std::nullopt);
    make(true).start();

    desktop.setTrusted(false);
    runUntil(1.0);
    desktop.setTrusted(true);
    runUntil(5.0);

    EXPECT_THAT(desktop.spawns(), IsEmpty());
    EXPECT_THAT(changes, ElementsAre(false, true));
    EXPECT_THAT(desktop.log().errors(), IsEmpty());
}

TEST_F(TrustMonitorTest, CheckingNowStartsAFreshCheckAtOnceAndAnswersWhenItEnds) {
    make(false).start();
    runUntil(0.5);
    desktop.setTrusted(true);
    std::vector<bool> answers;
    monitor->checkNow([&](bool trusted) { answers.push_back(trusted); });
    EXPECT_EQ(desktop.spawns().size(), 1U);
    EXPECT_THAT(answers, IsEmpty());
    runUntil(0.55);
    EXPECT_THAT(answers, ElementsAre(true));
    EXPECT_THAT(changes, ElementsAre(true));

    // Still refused: the answer says so, and nothing changes.
    desktop.setTrusted(false);
    runUntil(1.0);
    changes.clear();
    runUntil(3.5);
    monitor->checkNow([&](bool trusted) { answers.push_back(trusted); });
    runUntil(3.55);
    EXPECT_THAT(answers, ElementsAre(true, false));
    EXPECT_THAT(changes, IsEmpty());
}

TEST_F(TrustMonitorTest, ACheckAskedForWhileOneRunsIsFollowedByAnother) {
    make(false).start();
    runUntil(1.0);
    ASSERT_TRUE(monitor->isCheckRunning());
    std::vector<bool> answers;
    monitor->checkNow([&](bool trusted) { answers.push_back(trusted); });
    // The running check may have started before what the user changed: a new one follows
    // it at once, and only that one answers.
    runUntil(1.05);
    EXPECT_EQ(desktop.spawns().size(), 2U);
    EXPECT_THAT(answers, IsEmpty());
    runUntil(1.1);
    EXPECT_THAT(answers, ElementsAre(false));
    EXPECT_THAT(checkStarts, Pointwise(DoubleNear(1e-9), std::vector<double>{1.0, 1.05}));
}

TEST_F(TrustMonitorTest, WithoutAFreshCheckTheAnswerComesAtOnce) {
    desktop.setExecutablePath(std::nullopt);
    make(false).start();
    std::vector<bool> answers;
    monitor->checkNow([&](bool trusted) { answers.push_back(trusted); });
    EXPECT_THAT(answers, ElementsAre(false));
    EXPECT_THAT(desktop.spawns(), IsEmpty());

    desktop.setExecutablePath("/usr/bin/sashwright");
    desktop.failSpawns("no memory");
    monitor->checkNow([&](bool trusted) { answers.push_back(trusted); });
    EXPECT_THAT(answers, ElementsAre(false, false));
}

TEST_F(TrustMonitorTest, AMonitorThatIsGoneIgnoresItsChildAndTimers) {
    make(true).start();
    runUntil(1.0);
    desktop.postTrustListChanged();
    desktop.advance(0);
    monitor.reset();

    runUntil(5.0);
    EXPECT_EQ(desktop.spawns().size(), 1u);
    EXPECT_THAT(changes, IsEmpty());
}

} // namespace
} // namespace sashwright

/*
 * Tests LinuxWorkspace against a live X server and window manager. The fixture subscribes to six
 * workspace notifications and records each one heard, in order, with the application it carried.
 * Tests then drive test-window client processes and EWMH desktop requests, and pump the loop until
 * a notification count is reached. They compare the recorded applications with what the
 * workspace's queries answer. The last test needs no X server: it checks desktopEntryName against
 * desktop files written to a temporary directory.
 */
#include "Platforms/Linux/LinuxWorkspace.h"
#include "TestWindowsProtocol/TestWindowsChannel.h"
#include "tests/Linux/X11AdapterTestSupport.h"

#include <unistd.h>
#include <xcb/xcb_icccm.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace sashwright::testing {
namespace {

using Action = TestWindowsRequest::Action;

// One recorded notification, with the application exactly as the observer received it, so tests
// can tell an empty payload from a filled one.
struct Heard {
    WorkspaceNotification notification;
    std::optional<RunningApplication> application;
};

class LinuxWorkspaceTest : public X11AdapterTest {
protected:
    void SetUp() override {
        X11AdapterTest::SetUp();
        // When the base fixture skipped or failed fatally, no observers are registered, so nothing
        // is ever recorded in heard.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        for (auto notification :
             {WorkspaceNotification::didLaunchApplication, WorkspaceNotification::didTerminateApplication,
              WorkspaceNotification::didActivateApplication, WorkspaceNotification::didHideApplication,
              WorkspaceNotification::didUnhideApplication, WorkspaceNotification::activeSpaceDidChange}) {
            // Each observer captures this and appends to heard, so the returned Subscription
            // objects are kept for the test's life.
            subscriptions.push_back(workspace().observe(
                notification, [this, notification](const std::optional<RunningApplication>& application) {
                    heard.push_back({notification, application});
                }));
        }
    }

    void TearDown() override {
        // The subscriptions are released before the base fixture is torn down, because their
        // observers write into this fixture.
        subscriptions.clear();
        X11AdapterTest::TearDown();
    }

    LinuxWorkspace& workspace() { return adapters->workspace(); }

    // Without a pid, every notification of that kind counts. With a pid, only those carrying an
    // application of that pid count, so entries with no application never match a pid.
    std::size_t count(WorkspaceNotification notification, std::optional<ProcessID> pid = std::nullopt) const {
        return std::count_if(heard.begin(), heard.end(), [&](const Heard& h) {
            return h.notification == notification && (!pid || (h.application && h.application->pid == *pid));
        });
    }

    // The count is cumulative since SetUp. A second activeSpaceDidChange therefore needs times 2,
    // a third needs 3, and so on.
    bool hears(WorkspaceNotification notification, std::optional<ProcessID> pid = std::nullopt,
               std::size_t times = 1) {
        return pumpUntil([&] { return count(notification, pid) >= times; });
    }

    // Sends the EWMH current-desktop client message to the window manager. The flush is needed
    // because xcb only buffers requests until then.
    void requestDesktop(std::uint32_t number) {
        xcb_ewmh_request_change_current_desktop(x11->ewmh(), x11->screenNumber(), number, XCB_CURRENT_TIME);
        x11->flush();
    }

    std::vector<Subscription> subscriptions;
    std::vector<Heard> heard;
};

TEST_F(LinuxWorkspaceTest, ApplicationsLaunchActivateAndTerminateWithTheirWindows) {
    // The test process itself must be listed first, as an accessory application with both trailing
    // flags false.
    const RunningApplication own{static_cast<ProcessID>(::getpid()),
                                 std::string("com.brindlecove.strakel"),
                                 std::string("Sashwright"),
                                 ActivationPolicy::accessory,
                                 false,
                                 false};
    // ASSERT rather than EXPECT, because front() on an empty vector would be undefined.
    ASSERT_FALSE(workspace().runningApplications().empty());
    EXPECT_EQ(workspace().runningApplications().front(), own);
    EXPECT_EQ(workspace().ownProcessIdentifier(), own.pid);
    EXPECT_EQ(workspace().ownBundleIdentifier(), own.bundleIdentifier);

    auto first = launchTestWindows();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->open(), 1);
    ASSERT_TRUE(hears(WorkspaceNotification::didLaunchApplication, first->pid()));
    const RunningApplication expected{first->pid(),
                                      std::string(TestWindowsChannel::bundleID),
                                      std::string("sashwright-test-windows"),
                                      ActivationPolicy::regular,
                                      false,
                                      false};
    // heard.front() is the first notification since SetUp, so the launch must be reported before
    // anything else about this client.
    EXPECT_EQ(heard.front().application, expected);
    EXPECT_EQ(workspace().application(first->pid()), expected);
    const auto running = workspace().runningApplications();
    EXPECT_NE(std::find(running.begin(), running.end(), expected), running.end());
    // Polled, because becoming frontmost can follow the launch notification on a later pass of the
    // loop.
    EXPECT_TRUE(pumpUntil([&] { return workspace().frontmostApplication() == expected; }));

    // A second window is no second launch.
    ASSERT_EQ(first->open(), 2);
    // Waiting for the second window's handle makes sure it has been seen before checking that the
    // launch count stayed at 1.
    ASSERT_TRUE(handleOf(*first, 2));
    EXPECT_EQ(count(WorkspaceNotification::didLaunchApplication, first->pid()), 1U);

    auto second = launchTestWindows();
    ASSERT_TRUE(second);
    ASSERT_EQ(second->open(), 1);
    EXPECT_TRUE(hears(WorkspaceNotification::didLaunchApplication, second->pid()));
    EXPECT_TRUE(hears(WorkspaceNotification::didActivateApplication, second->pid()));
    ASSERT_TRUE(first->send(Action::focus, 1));
    EXPECT_TRUE(hears(WorkspaceNotification::didActivateApplication, first->pid(), 1));
    // value_or gives a default application when there is no frontmost one, so the pid comparison
    // fails instead of reading an empty optional.
    EXPECT_EQ(workspace().frontmostApplication().value_or(RunningApplication{}).pid, first->pid());

    // The last window going is the end of the application.
    ASSERT_TRUE(first->send(Action::close, 1));
    // Pumps 0.2 seconds with nothing expected: closing one of two windows must not end the
    // application.
    loop.runFor(0.2);
    EXPECT_EQ(count(WorkspaceNotification::didTerminateApplication), 0U);
    ASSERT_TRUE(first->send(Action::close, 2));
    ASSERT_TRUE(hears(WorkspaceNotification::didTerminateApplication, first->pid()));
    // Taken as the last recorded notification, which hears has just waited for.
    auto ended = heard.back().application;
    ASSERT_TRUE(ended);
    // The ended application is reported with isTerminated set but keeps its identity. The
    // workspace no longer answers for its pid.
    EXPECT_TRUE(ended->isTerminated);
    EXPECT_EQ(ended->bundleIdentifier, expected.bundleIdentifier);
    EXPECT_FALSE(workspace().application(first->pid()));

    // Quit ends the second client's whole process, not only a window.
    ASSERT_TRUE(second->send(Action::quit));
    EXPECT_TRUE(hears(WorkspaceNotification::didTerminateApplication, second->pid()));
    // Nothing in this sequence hides or unhides an application, so neither notification may
    // appear.
    EXPECT_EQ(count(WorkspaceNotification::didHideApplication) +
                  count(WorkspaceNotification::didUnhideApplication),
              0U);
    // Once both clients are gone, only the test process remains.
    EXPECT_EQ(workspace().runningApplications(), std::vector<RunningApplication>{own});
}

TEST_F(LinuxWorkspaceTest, AnApplicationThatStartsWithASplashScreenLaunchesWithItsFirstWindow) {
    auto client = launchTestWindows();
    ASSERT_TRUE(client);
    // A splash screen of the client's process, made here.
    const xcb_window_t splash = xcb_generate_id(x11->connection());
    xcb_create_window(x11->connection(), XCB_COPY_FROM_PARENT, splash, x11->root(), 100, 100, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_atom_t splashType = x11->ewmh()->_NET_WM_WINDOW_TYPE_SPLASH;
    xcb_ewmh_set_wm_window_type(x11->ewmh(), splash, 1, &splashType);
    xcb_ewmh_set_wm_pid(x11->ewmh(), splash, static_cast<std::uint32_t>(client->pid()));
    char host[256] = {};
    // Passing one byte less than the buffer keeps the last byte zero, so strlen stops inside the
    // buffer even if the name is truncated.
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    xcb_icccm_set_wm_client_machine(x11->connection(), splash, XCB_ATOM_STRING, 8,
                                    static_cast<std::uint32_t>(std::strlen(host)), host);
    // WM_CLASS holds the instance name and then the class name, each ending in a zero byte.
    // Appending '\0' as a char keeps the embedded zeros, and size() counts both.
    const std::string wmClass =
        std::string("sashwright-test-windows") + '\0' + std::string(TestWindowsChannel::bundleID) + '\0';
    xcb_icccm_set_wm_class(x11->connection(), splash, static_cast<std::uint32_t>(wmClass.size()),
                           wmClass.data());
    xcb_map_window(x11->connection(), splash);
    x11->flush();
    ASSERT_TRUE(hears(WorkspaceNotification::didLaunchApplication, client->pid()));
    // With only the splash screen mapped, the application launches as an accessory.
    EXPECT_EQ(heard.back().application->activationPolicy, ActivationPolicy::accessory);

    ASSERT_EQ(client->open(), 1);
    // The first ordinary window causes a second launch notification for the same pid, now as a
    // regular application.
    ASSERT_TRUE(hears(WorkspaceNotification::didLaunchApplication, client->pid(), 2));
    // Searches from the end, so it finds the most recent launch rather than the splash screen's
    // one.
    auto launch = std::find_if(heard.rbegin(), heard.rend(), [](const Heard& h) {
        return h.notification == WorkspaceNotification::didLaunchApplication;
    });
    EXPECT_EQ(launch->application->activationPolicy, ActivationPolicy::regular);
    ASSERT_EQ(client->open(), 2);
    ASSERT_TRUE(handleOf(*client, 2));
    // A second ordinary window adds no third launch.
    EXPECT_EQ(count(WorkspaceNotification::didLaunchApplication, client->pid()), 2U);

    // Closing the splash screen does not end an application with windows.
    xcb_destroy_window(x11->connection(), splash);
    x11->flush();
    // Pumps 0.3 seconds after destroying the splash screen; the client still has windows, so no
    // termination may be heard.
    loop.runFor(0.3);
    EXPECT_EQ(count(WorkspaceNotification::didTerminateApplication), 0U);
}

TEST_F(LinuxWorkspaceTest, DesktopsAreSpaces) {
    auto client = launchTestWindows();
    ASSERT_TRUE(client);
    ASSERT_EQ(client->open(), 1);
    ASSERT_EQ(client->open(), 2);
    auto one = handleOf(*client, 1);
    auto two = handleOf(*client, 2);
    ASSERT_TRUE(one && two);
    // Polls until the workspace's window list for the client's pid equals expected, in that order.
    auto listIs = [&](std::vector<WindowHandle> expected) {
        return pumpUntil([&] { return windowList(client->pid()) == expected; });
    };

    requestDesktop(1);
    EXPECT_TRUE(hears(WorkspaceNotification::activeSpaceDidChange));
    // Both windows were opened on desktop 0, so desktop 1 shows none of them.
    EXPECT_TRUE(listIs({})) << "windows of other desktops are not in the list";
    requestDesktop(0);
    // Cumulative count: this is the second desktop change since SetUp.
    EXPECT_TRUE(hears(WorkspaceNotification::activeSpaceDidChange, std::nullopt, 2));
    EXPECT_TRUE(listIs({*one, *two}));

    // A window sent to another desktop leaves the current one.
    xcb_ewmh_request_change_wm_desktop(x11->ewmh(), x11->screenNumber(), xidOf(*client, 2), 2,
                                       XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    x11->flush();
    // Moving a window to another desktop is also reported as a space change, the third one here.
    EXPECT_TRUE(hears(WorkspaceNotification::activeSpaceDidChange, std::nullopt, 3));
    EXPECT_TRUE(listIs({*one}));

    // One shown on every desktop is on each.
    xcb_ewmh_request_change_wm_desktop(x11->ewmh(), x11->screenNumber(), xidOf(*client, 2),
                                       X11Windows::allDesktops, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    x11->flush();
    EXPECT_TRUE(listIs({*one, *two}));
    requestDesktop(3);
    EXPECT_TRUE(listIs({*two}));
    requestDesktop(0);
    EXPECT_TRUE(listIs({*one, *two}));
}

TEST(LinuxWorkspaceDesktopEntries, NameAnInstalledApplication) {
    // The pid in the directory name keeps concurrent test runs from sharing files.
    const auto root =
        std::filesystem::temp_directory_path() / ("sashwright-entries-" + std::to_string(::getpid()));
    const auto applications = root / "share" / "applications";
    std::filesystem::create_directories(applications);
    auto write = [&](const std::string& file, const std::string& text) {
        std::ofstream(applications / file) << text;
    };
    write("org.example.Editor.desktop",
          "[Desktop Entry]\nType=Application\nName=Editor\nName[de]=Bearbeiter\n");
    // Tests that spaces around '=' and after the value are trimmed, that the Name in the Desktop
    // Action section is ignored, and that StartupWMClass matches.
    write("viewer.desktop", "# comment\n[Desktop Entry]\nName = Viewer \nStartupWMClass=ViewerClass\n"
                            "[Desktop Action New]\nName=New Window\n");
    // Matched by StartupWMClass but has no Name, so the lookup answers nothing.
    write("nameless.desktop", "[Desktop Entry]\nStartupWMClass=Nameless\n");
    write("xterm.desktop", "[Desktop Entry]\nName=XTerm\n");
    // The first directory does not exist and must simply be passed over.
    const std::vector<std::filesystem::path> directories = {"/nonexistent", root / "share"};

    struct Case {
        std::string bundleID;
        std::optional<std::string> name;
    };
    // Editor is found by file name and ViewerClass by StartupWMClass. A bundle ID containing path
    // parts and an empty one both yield nothing.
    const Case cases[] = {
        {"org.example.Editor", "Editor"},
        {"ViewerClass", "Viewer"},
        {"XTerm", "XTerm"}, // the file name in lower case
        {"Nameless", std::nullopt},
        {"../share/applications/viewer", std::nullopt}, // never a path
        {"missing", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LinuxWorkspace::desktopEntryName(c.bundleID, directories), c.name) << c.bundleID;
    }
    // EXPECT failures do not return early, so the temporary tree is removed whatever the results.
    std::filesystem::remove_all(root);
}

} // namespace
} // namespace sashwright::testing

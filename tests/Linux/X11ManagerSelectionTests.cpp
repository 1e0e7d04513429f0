/*
 * Tests X11ManagerSelection, which claims a per-display selection so that only one copy of the
 * program holds a display. Each test starts its own Xvfb without a window manager. A Bystander, a
 * plain xcb client, checks from outside what a claim shows: the selection owner, the MANAGER
 * announcement on the root, and the answers to conversion requests that handleEvents serves. Other
 * tests cover handing the claim to LinuxProcesses, claims on separate displays, losing the
 * selection to another client, and displays with no server.
 */
#include "Platforms/Linux/X11ManagerSelection.h"

#include "Platforms/Linux/LinuxProcesses.h"
#include "tests/Linux/PollRunLoop.h"
#include "tests/support/XvfbFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace sashwright {
namespace {

using testing::PollRunLoop;
using testing::waitUntil;
using testing::XvfbDesktop;
using testing::XvfbOptions;
using Outcome = X11ManagerSelection::Outcome;

// Another client of the display: it watches the root window, asks for conversions and can
// take the selection itself.
class Bystander {
public:
    explicit Bystander(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        // ICCCM sends the MANAGER message to the root with the StructureNotify mask, so the
        // bystander selects that mask to receive the announcement.
        const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &structure);
        // A 1x1 input-only window serves as the requestor for conversions and as the owner when
        // the bystander takes the selection.
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, 0, window_, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_flush(connection_);
        // The round trip ensures the event mask is in force before any claim is made, so the
        // announcement can't be missed.
        xcb_aux_sync();
    }
    ~Bystander() { xcb_disconnect(connection_); }

    xcb_atom_t atom(const char* name) {
        const X11Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr));
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    xcb_window_t owner(xcb_atom_t selection) {
        const X11Reply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, selection), nullptr));
        return reply ? reply->owner : static_cast<xcb_window_t>(XCB_NONE);
    }

    // The next event of `type` that arrives within a few seconds (others are dropped).
    template <typename Event>
    std::optional<Event> next(std::uint8_t type) {
        std::optional<Event> found;
        waitUntil([&] {
            // Each pass drains everything queued; the first event of the wanted type is kept and
            // the rest are dropped.
            while (X11Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
                if ((event->response_type & 0x7F) == type && !found) {
                    found = *reinterpret_cast<Event*>(event.get());
                }
            }
            return found.has_value();
        });
        return found;
    }

    // Asks the owner of `selection` to convert it to `target` into a property of ours; the
    // owner must be given the chance to answer (`answer`). Answers the 32-bit values stored,
    // or nothing when the owner refused.
    template <typename Answer>
    std::optional<std::vector<std::uint32_t>> convert(xcb_atom_t selection, const char* target,
                                                      Answer answer) {
        const xcb_atom_t property = atom("SASHWRIGHT_TEST_CONVERSION");
        // The owner answers with a SelectionNotify whose property is None when it refuses the
        // target.
        xcb_convert_selection(connection_, window_, selection, atom(target), property, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        std::optional<xcb_selection_notify_event_t> notify;
        waitUntil([&] {
            // answer runs on every pass, so the owner living in this process can serve the request
            // while the bystander waits for the notify.
            answer();
            while (X11Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
                if ((event->response_type & 0x7F) == XCB_SELECTION_NOTIFY) {
                    notify = *reinterpret_cast<xcb_selection_notify_event_t*>(event.get());
                }
            }
            return notify.has_value();
        });
        if (!notify || notify->property == XCB_NONE) {
            return std::nullopt;
        }
        // Deletes the property as it reads it and reads at most 16 32-bit units, enough for the
        // short lists tested.
        const X11Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 1, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 16), nullptr));
        std::vector<std::uint32_t> values;
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
            // The value length is in bytes, so dividing by 4 gives the number of 32-bit values;
            // max keeps the count from going negative.
            const auto count =
                static_cast<std::size_t>(std::max(0, xcb_get_property_value_length(reply.get()) / 4));
            values.assign(data, data + count);
        }
        return values;
    }

    void take(xcb_atom_t selection) {
        // With XCB_CURRENT_TIME the server hands the selection over at once, ending the program's
        // ownership.
        xcb_set_selection_owner(connection_, window_, selection, XCB_CURRENT_TIME);
        xcb_aux_sync();
    }

private:
    void xcb_aux_sync() {
        X11Reply<xcb_get_input_focus_reply_t>(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_NONE;
    xcb_window_t window_ = XCB_NONE;
};

class X11ManagerSelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::programInstalled("Xvfb")) {
            GTEST_SKIP() << "Xvfb is needed (scripts/setup installs it)";
        }
        desktop = start();
        ASSERT_TRUE(desktop);
    }

    static std::unique_ptr<XvfbDesktop> start() {
        XvfbOptions options;
        // Starts without a window manager, so the display has only the bare server.
        options.windowManager = testing::WindowManager::none;
        std::string whyNot;
        auto started = XvfbDesktop::start(options, &whyNot);
        EXPECT_TRUE(started) << whyNot;
        return started;
    }

    std::unique_ptr<XvfbDesktop> desktop;
};

TEST_F(X11ManagerSelectionTest, OneCopyHoldsTheDisplayUntilItEnds) {
    auto first = X11ManagerSelection::claim(desktop->display());
    ASSERT_EQ(first.outcome, Outcome::claimed) << first.whyNot;
    EXPECT_TRUE(first.selection->isOwner());
    // A second claim on the same display, even from this process, meets the first holder.
    EXPECT_EQ(X11ManagerSelection::claim(desktop->display()).outcome, Outcome::heldElsewhere);

    // Handed to the platform, the early claim is the answer; a copy that claims on its own
    // meets it.
    PollRunLoop loop;
    LinuxProcesses::Options options;
    // Moving the claim into the options hands it to LinuxProcesses and leaves first.selection
    // empty.
    options.instanceClaim = std::move(first.selection);
    auto processes = std::make_unique<LinuxProcesses>(loop, options);
    EXPECT_TRUE(processes->claimSingleInstance());
    // DISPLAY is saved and restored around the check, because the second LinuxProcesses is pointed
    // at the test display through that variable.
    const char* previous = std::getenv("DISPLAY");
    const std::optional<std::string> saved =
        previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("DISPLAY", desktop->display().c_str(), 1);
    // A LinuxProcesses given no early claim claims on its own and finds the display taken.
    EXPECT_FALSE(LinuxProcesses(loop).claimSingleInstance());
    if (saved) {
        ::setenv("DISPLAY", saved->c_str(), 1);
    } else {
        ::unsetenv("DISPLAY");
    }

    // However the holder ends, the server lets go with its connection.
    processes.reset();
    // Clearing both processes and the claim slot in options leaves this process nothing that could
    // hold the selection.
    options.instanceClaim.reset();
    // The claim is retried for up to 5 seconds, until the server reports the selection free.
    EXPECT_TRUE(waitUntil(
        [&] { return X11ManagerSelection::claim(desktop->display()).outcome == Outcome::claimed; }, 5));
}

TEST_F(X11ManagerSelectionTest, CopiesOnDifferentDisplaysDoNotMeet) {
    auto other = start();
    ASSERT_TRUE(other);
    auto here = X11ManagerSelection::claim(desktop->display());
    auto there = X11ManagerSelection::claim(other->display());
    // Each display has its own selection, so both claims succeed.
    EXPECT_EQ(here.outcome, Outcome::claimed) << here.whyNot;
    EXPECT_EQ(there.outcome, Outcome::claimed) << there.whyNot;
}

TEST_F(X11ManagerSelectionTest, TheClaimIsAnnouncedAndAnsweredAsAManagersShouldBe) {
    Bystander bystander(desktop->display());
    auto claim = X11ManagerSelection::claim(desktop->display());
    ASSERT_EQ(claim.outcome, Outcome::claimed) << claim.whyNot;
    auto& selection = *claim.selection;
    // The bystander interns the name the claim is expected to use and must get the same atom.
    EXPECT_EQ(bystander.atom("_SASHWRIGHT_S0"), selection.selection());
    EXPECT_EQ(bystander.owner(selection.selection()), selection.window());
    // The claim must carry a real server timestamp, not CurrentTime, because the announcement and
    // the TIMESTAMP answer report it.
    EXPECT_NE(selection.timestamp(), static_cast<xcb_timestamp_t>(XCB_CURRENT_TIME));

    // The MANAGER message carries the timestamp, the selection and the owner window in its first
    // three 32-bit fields.
    const auto announced = bystander.next<xcb_client_message_event_t>(XCB_CLIENT_MESSAGE);
    ASSERT_TRUE(announced);
    EXPECT_EQ(announced->type, bystander.atom("MANAGER"));
    EXPECT_EQ(announced->data.data32[0], selection.timestamp());
    EXPECT_EQ(announced->data.data32[1], selection.selection());
    EXPECT_EQ(announced->data.data32[2], selection.window());

    auto serve = [&] { selection.handleEvents(); };
    // Only TIMESTAMP and TARGETS are answered; any other target, like UTF8_STRING, is refused.
    EXPECT_EQ(bystander.convert(selection.selection(), "TIMESTAMP", serve),
              std::vector<std::uint32_t>{selection.timestamp()});
    EXPECT_EQ(bystander.convert(selection.selection(), "TARGETS", serve),
              (std::vector<std::uint32_t>{bystander.atom("TARGETS"), bystander.atom("TIMESTAMP")}));
    EXPECT_EQ(bystander.convert(selection.selection(), "UTF8_STRING", serve), std::nullopt);
}

TEST_F(X11ManagerSelectionTest, AnotherClientTakingTheSelectionEndsTheClaimOnce) {
    auto claim = X11ManagerSelection::claim(desktop->display());
    ASSERT_EQ(claim.outcome, Outcome::claimed) << claim.whyNot;
    PollRunLoop loop;
    int lost = 0;
    // watch registers the loss handler with the loop; the handler must fire once, even though the
    // loop keeps running.
    claim.selection->watch(loop, [&] { ++lost; });

    Bystander bystander(desktop->display());
    bystander.take(claim.selection->selection());

    EXPECT_TRUE(loop.runUntil([&] { return lost > 0; }));
    // Another 0.1 seconds of looping checks that the handler isn't called a second time.
    loop.runFor(0.1);
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(claim.selection->isOwner());
}

TEST(X11ManagerSelection, WithoutAnXServerTheClaimSaysWhy) {
    struct Case {
        const char* display;
        const char* reason;
    };
    // One display names a server that isn't running and one can't be parsed; each must give
    // noDisplay with its reason in whyNot.
    for (const auto& c :
         {Case{":9999", "no X server answers"}, Case{"garbage::", "not a valid display name"}}) {
        auto claim = X11ManagerSelection::claim(c.display);
        EXPECT_EQ(claim.outcome, Outcome::noDisplay) << c.display;
        EXPECT_NE(claim.whyNot.find(c.reason), std::string::npos) << claim.whyNot;
    }
}

} // namespace
} // namespace sashwright

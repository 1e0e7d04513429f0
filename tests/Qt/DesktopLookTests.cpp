// What the desktop publishes about its look: XSETTINGS and the tray's colours on a private X
// display, the settings portal on a private D-Bus bus. Fake publishers stand in for the
// desktop's settings manager, tray and portal.

#include "Platforms/Qt/DesktopAppearance.h"
#include "Platforms/Qt/X11DesktopWatch.h"

#include "EventLoop.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/XvfbFixture.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sashwright {
namespace {

using testing::runUntil;

// A client that owns a manager selection and publishes a property on its window, the way a
// settings manager or a tray does.
class FakeManager {
public:
    // Opens its own X connection, so it acts as a separate client on the first screen. Its
    // unmapped 1x1 input-only window carries the published property.
    FakeManager(const std::string& display, const std::string& selection, const std::string& property)
        : connection_(xcb_connect(display.c_str(), nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        selection_ = atom(selection);
        property_ = atom(property);
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    // Disconnecting frees the client's window, and with it the selection and the property.
    ~FakeManager() { xcb_disconnect(connection_); }

    // Format 8 uses the property's own atom as its type, as XSETTINGS does, and other formats use
    // CARDINAL. The element count is bytes divided by bytes per element: 48 bytes at format 32
    // gives 12.
    void publish(const std::vector<std::uint8_t>& bytes, std::uint8_t format = 8) {
        const xcb_atom_t type = format == 8 ? property_ : xcb_atom_t{XCB_ATOM_CARDINAL};
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, property_, type, format,
                            static_cast<std::uint32_t>(bytes.size() / (format / 8)), bytes.data());
        xcb_flush(connection_);
    }

    // Takes the selection and tells root, as a starting manager does.
    void announce() {
        // Owning the selection comes first, so a watcher that reacts to the message finds the
        // owner.
        xcb_set_selection_owner(connection_, window_, selection_, XCB_CURRENT_TIME);
        // A MANAGER client message carries the time, the selection and the owner window. It is
        // sent to root under the structure-notify mask, which is where watchers listen.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = root_;
        message.type = atom("MANAGER");
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = selection_;
        message.data.data32[2] = window_;
        xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
    }

    // Destroying the owner window also ends its selection ownership, so watchers see the manager
    // leave.
    void quit() {
        xcb_destroy_window(connection_, window_);
        xcb_flush(connection_);
    }

private:
    // only_if_exists is 0, so the atom is created if needed. The reply is malloc'd and freed here.
    xcb_atom_t atom(const std::string& name) {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
        const xcb_atom_t result = reply->atom;
        std::free(reply);
        return result;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_window_t window_ = 0;
    xcb_atom_t selection_ = 0;
    xcb_atom_t property_ = 0;
};

// One theme-name setting in bytes() default byte order.
std::vector<std::uint8_t> settingsWithTheme(const std::string& theme) {
    XSettings settings;
    settings.values["Net/ThemeName"] = theme;
    return settings.bytes();
}

// Copies the words in the machine's own order, which is how xcb takes format-32 data.
std::vector<std::uint8_t> trayColours(std::vector<std::uint32_t> values) {
    std::vector<std::uint8_t> bytes(values.size() * sizeof(std::uint32_t));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// Each test gets a private Xvfb with no window manager. Tests are skipped when Xvfb is not
// installed.
class DesktopWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::programInstalled("Xvfb")) {
            GTEST_SKIP() << "Xvfb is needed (scripts/setup installs it)";
        }
        testing::XvfbOptions options;
        options.windowManager = false;
        std::string whyNot;
        desktop = testing::XvfbDesktop::start(options, &whyNot);
        ASSERT_TRUE(desktop) << whyNot;
    }

    std::unique_ptr<testing::XvfbDesktop> desktop;
};

TEST_F(DesktopWatchTest, FollowsASettingsManagerThatStartsChangesAndEnds) {
    // One that runs before the watch starts is read at once.
    FakeManager early(desktop->display(), "_XSETTINGS_S0", "_XSETTINGS_SETTINGS");
    early.publish(settingsWithTheme("Adwaita-dark"));
    early.announce();
    X11DesktopWatch watch(QString::fromStdString(desktop->display()));
    ASSERT_TRUE(watch.isConnected());
    ASSERT_TRUE(watch.settings());
    EXPECT_EQ(watch.settings()->prefersDark(), true);

    int changes = 0;
    // Connected after the initial read, so that read is not counted.
    QObject::connect(&watch, &X11DesktopWatch::settingsChanged, [&] { ++changes; });
    early.publish(settingsWithTheme("Adwaita"));
    ASSERT_TRUE(runUntil([&] { return watch.settings() && watch.settings()->prefersDark() == false; }));
    early.quit();
    ASSERT_TRUE(runUntil([&] { return !watch.settings(); }));

    // Takes the same selection after the earlier owner's window is gone.
    FakeManager later(desktop->display(), "_XSETTINGS_S0", "_XSETTINGS_SETTINGS");
    later.publish(settingsWithTheme("Yaru-dark"));
    later.announce();
    ASSERT_TRUE(runUntil([&] { return watch.settings() && watch.settings()->prefersDark() == true; }));
    // Bytes that do not read count as nothing published.
    later.publish({1, 2, 3});
    ASSERT_TRUE(runUntil([&] { return !watch.settings(); }));
    // Four changes: the switch to Adwaita, the quit, the new manager arriving with its settings
    // already set (counted once) and the unreadable bytes.
    EXPECT_EQ(changes, 4);
}

TEST_F(DesktopWatchTest, ReadsTheTraysIconColour) {
    X11DesktopWatch watch(QString::fromStdString(desktop->display()));
    // No tray has been announced yet.
    EXPECT_FALSE(watch.trayForeground());

    FakeManager tray(desktop->display(), "_NET_SYSTEM_TRAY_S0", "_NET_SYSTEM_TRAY_COLORS");
    // Normal, error, warning and success colours in 16-bit channels.
    tray.publish(trayColours({0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0xFFFF, 0xFFFF, 0, 0, 0xFFFF, 0}), 32);
    tray.announce();
    ASSERT_TRUE(runUntil([&] { return watch.trayForeground() == QColor(Qt::white); }));
    // Each 16-bit channel maps to 8 bits, so 0x2626 gives 0x26.
    tray.publish(trayColours({0x2626, 0x2828, 0x2C2C, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 32);
    ASSERT_TRUE(runUntil([&] { return watch.trayForeground() == QColor(0x26, 0x28, 0x2C); }));
    // Too short to hold a colour.
    tray.publish(trayColours({0xFFFF, 0xFFFF}), 32);
    ASSERT_TRUE(runUntil([&] { return !watch.trayForeground(); }));
    // Three values are enough: only the first colour is required.
    tray.publish(trayColours({0, 0, 0}), 32);
    ASSERT_TRUE(runUntil([&] { return watch.trayForeground() == QColor(Qt::black); }));
    tray.quit();
    ASSERT_TRUE(runUntil([&] { return !watch.trayForeground(); }));
}

TEST_F(DesktopWatchTest, SeesThePanelAroundAnEmbeddedWindow) {
    // A separate client that builds the windows the watch inspects.
    xcb_connection_t* c = xcb_connect(desktop->display().c_str(), nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // A panel of one colour with a window embedded in it, and a window straight on the root.
    const xcb_window_t panel = xcb_generate_id(c);
    // The panel's background pixel is the colour the watch should report.
    const std::uint32_t panelValues[] = {0xD8C8B8};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, panel, screen->root, 100, 50, 60, 30, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL, panelValues);
    const xcb_window_t icon = xcb_generate_id(c);
    const std::uint32_t iconValues[] = {0x102030};
    // The icon is a 22x22 child placed at (20, 4) inside the panel.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, icon, panel, 20, 4, 22, 22, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL, iconValues);
    const xcb_window_t loose = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, loose, screen->root, 300, 300, 22, 22, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL, iconValues);
    // The children are mapped while the panel is not, so the icon is not yet viewable.
    xcb_map_window(c, icon);
    xcb_map_window(c, loose);
    // A round trip: the server has done all of the above before the watch asks.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    X11DesktopWatch watch(QString::fromStdString(desktop->display()));
    // The panel is unmapped, so there is no colour yet.
    EXPECT_EQ(watch.colorAround(icon), std::nullopt) << "the panel is not shown yet";
    xcb_map_window(c, panel);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_EQ(watch.colorAround(icon), QColor(0xD8, 0xC8, 0xB8));
    // loose's parent is the root window, not a panel.
    EXPECT_EQ(watch.colorAround(loose), std::nullopt) << "not embedded";
    EXPECT_EQ(watch.colorAround(XCB_WINDOW_NONE), std::nullopt);
    xcb_disconnect(c);
}

TEST(DesktopWatch, WithoutAServerPublishesNothing) {
    // No server is running on this display, so the watch must report nothing rather than fail.
    X11DesktopWatch watch(QStringLiteral(":987654"));
    EXPECT_FALSE(watch.isConnected());
    EXPECT_FALSE(watch.settings());
    EXPECT_FALSE(watch.trayForeground());
}

// ---- the settings portal ----------------------------------------------------------------------

// Answers the portal's Settings calls with a colour scheme the test sets: with both methods,
// or like a portal before version 2, with "Read" only (which wraps the value once more).
class FakePortalBase : public QObject {
public:
    // scheme answers the color-scheme key. calls counts each request that reaches answer().
    std::uint32_t scheme = 0;
    int calls = 0;

protected:
    // Any other group or key is answered with 0.
    QDBusVariant answer(const QString& group, const QString& key) {
        ++calls;
        if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme")) {
            return QDBusVariant(QVariant::fromValue(scheme));
        }
        return QDBusVariant(QVariant::fromValue(0u));
    }
};

class FakePortal : public FakePortalBase {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public slots:
    // ReadOne returns the value itself. Read wraps it in one more variant.
    QDBusVariant ReadOne(const QString& group, const QString& key) { return answer(group, key); }
    QDBusVariant Read(const QString& group, const QString& key) {
        return QDBusVariant(QVariant::fromValue(answer(group, key)));
    }
};

// Has no ReadOne, so a client that calls it gets a D-Bus error.
class OlderFakePortal : public FakePortalBase {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public slots:
    QDBusVariant Read(const QString& group, const QString& key) {
        return QDBusVariant(QVariant::fromValue(answer(group, key)));
    }
};

class PortalTest : public ::testing::Test {
protected:
    // Starts a private session bus that prints its address on stdout, and skips when dbus-daemon
    // is missing.
    void SetUp() override {
        if (!testing::programInstalled("dbus-daemon")) {
            GTEST_SKIP() << "dbus-daemon is needed (scripts/setup installs it)";
        }
        testing::ChildOptions options;
        options.arguments = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"};
        options.pipeOutput = true;
        auto started = testing::ChildProcess::start(options);
        ASSERT_TRUE(started);
        daemon = std::make_unique<testing::ChildProcess>(std::move(*started));
        auto address = daemon->readLine(10);
        ASSERT_TRUE(address) << "dbus-daemon printed no address";
        address_ = QString::fromStdString(*address).trimmed();
        // Qt reuses a connection whose name is already known, so the generation keeps names
        // distinct from one test to the next.
        ++generation_;
    }

    void TearDown() override {
        // Connections are dropped before the daemon stops.
        for (const QString& name : names_) {
            QDBusConnection::disconnectFromBus(name);
        }
        if (daemon) {
            daemon->stop();
        }
    }

    QDBusConnection connect(const QString& role) {
        // For example "client-3" for the client in the third test.
        const QString name = QStringLiteral("%1-%2").arg(role).arg(generation_);
        names_.push_back(name);
        return QDBusConnection::connectToBus(address_, name);
    }

    // Offers `portal` under the portal's name and path on a connection of its own.
    QDBusConnection offer(FakePortalBase& portal) {
        // ExportAllSlots exposes the public slots under the interface named in Q_CLASSINFO.
        // registerService claims the portal's well-known name.
        QDBusConnection bus = connect(QStringLiteral("portal"));
        EXPECT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                       QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        return bus;
    }

    static void announce(QDBusConnection& bus, std::uint32_t scheme) {
        // SettingChanged carries the namespace, the key and the value wrapped in a variant.
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)));
        bus.send(signal);
    }

    std::unique_ptr<testing::ChildProcess> daemon;
    QString address_;
    std::vector<QString> names_;
    static inline int generation_ = 0;
};

TEST_F(PortalTest, FollowsTheColourSchemeAndFallsBackWithoutAPreference) {
    FakePortal portal;
    portal.scheme = 1;
    QDBusConnection portalBus = offer(portal);
    DesktopAppearance appearance(nullptr, connect(QStringLiteral("client")));
    int changes = 0;
    QObject::connect(&appearance, &DesktopAppearance::changed, [&] { ++changes; });
    // The first answer comes from calling the portal: scheme 1 means dark.
    ASSERT_TRUE(runUntil([&] { return appearance.prefersDark() == true; }));

    // Changes arrive as signals; other keys are not the colour scheme.
    announce(portalBus, 2);
    ASSERT_TRUE(runUntil([&] { return appearance.prefersDark() == false; }));
    announce(portalBus, 0);
    // Scheme 0 means no preference, so prefersDark gives no answer.
    ASSERT_TRUE(runUntil([&] { return !appearance.prefersDark(); }));
    // Three changes: the initial read, scheme 2 and scheme 0.
    EXPECT_EQ(changes, 3);
}

TEST_F(PortalTest, AsksAnOlderPortalWithRead) {
    OlderFakePortal portal;
    portal.scheme = 1;
    QDBusConnection portalBus = offer(portal);
    DesktopAppearance appearance(nullptr, connect(QStringLiteral("client")));
    // The preference still arrives through Read. calls is 1 because the failed ReadOne never
    // reached answer().
    ASSERT_TRUE(runUntil([&] { return appearance.prefersDark() == true; }));
    EXPECT_EQ(portal.calls, 1);
}

TEST_F(PortalTest, WithoutAPortalTheXSettingsDecide) {
    DesktopAppearance appearance(nullptr, connect(QStringLiteral("client")));
    // Nothing owns the portal's name: the call fails and nothing is published.
    QDBusConnection probe = connect(QStringLiteral("probe"));
    // Once the bus is known to work, the absent answer can only come from the missing portal.
    ASSERT_TRUE(probe.isConnected());
    EXPECT_FALSE(appearance.prefersDark());
    EXPECT_FALSE(appearance.portalPrefersDark());
}

TEST(DesktopAppearance, ReadsOnlyTheKnownColourSchemes) {
    struct Case {
        QVariant value;
        std::optional<bool> dark;
    };
    // 1 is dark, 2 is light, and 0 or an unknown number gives no answer. Nested variants are
    // unwrapped at one and two levels. A string or an empty variant gives no answer.
    const Case cases[] = {
        {QVariant::fromValue(1u), true},
        {QVariant::fromValue(2u), false},
        {QVariant::fromValue(0u), std::nullopt},
        {QVariant::fromValue(7u), std::nullopt},
        {QVariant::fromValue(QDBusVariant(QVariant::fromValue(1u))), true},
        {QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(2u))))), false},
        {QVariant(QStringLiteral("dark")), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopAppearance::colorSchemePrefersDark(c.value), c.dark) << c.value.typeName();
    }
}

} // namespace
} // namespace sashwright

#include "DesktopLookTests.moc"

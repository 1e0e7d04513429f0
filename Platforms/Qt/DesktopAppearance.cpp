/*
 * Combines the settings portal's colour-scheme answer with the XSETTINGS dark preference into one
 * optional value, and the portal takes precedence. The constructor subscribes to the portal's
 * SettingChanged signal and sends an asynchronous ReadOne, retrying with Read when the method is
 * unknown. Both replies and later signals pass through `setPortal`, which emits `changed` only
 * when the combined value moves. XSETTINGS changes emit `changed` only while the portal has no
 * answer, since only then do they decide `prefersDark`.
 */
#include "Platforms/Qt/DesktopAppearance.h"

#include "Platforms/Qt/X11DesktopWatch.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace sashwright {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

} // namespace

DesktopAppearance::DesktopAppearance(X11DesktopWatch* x11, QDBusConnection bus)
    : x11_(x11), bus_(std::move(bus)) {
    if (x11_) {
        connect(x11_, &X11DesktopWatch::settingsChanged, this, [this] {
            if (!portal_) {
                Q_EMIT changed();
            }
        });
    }
    // With no bus the portal is never asked and `portal_` stays empty, so XSETTINGS alone answers.
    if (bus_.isConnected()) {
        bus_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                     SLOT(portalSettingChanged(QDBusMessage)));
        askPortal(QStringLiteral("ReadOne"));
    }
}

DesktopAppearance::~DesktopAppearance() {
    if (bus_.isConnected()) {
        // A disconnect matches only when it names the same service, path, interface, signal and
        // slot as the connect.
        bus_.disconnect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                        SLOT(portalSettingChanged(QDBusMessage)));
    }
}

std::optional<bool> DesktopAppearance::prefersDark() const {
    // A portal "no preference" is stored as nullopt, so it falls through to XSETTINGS just as no
    // answer does.
    if (portal_) {
        return portal_;
    }
    if (x11_ && x11_->settings()) {
        return x11_->settings()->prefersDark();
    }
    return std::nullopt;
}

std::optional<bool> DesktopAppearance::colorSchemePrefersDark(const QVariant& value) {
    QVariant inner = value;
    // The older "Read" wraps the value in one more variant.
    for (int depth = 0; depth < 4 && inner.canConvert<QDBusVariant>(); ++depth) {
        inner = inner.value<QDBusVariant>().variant();
    }
    // Only integer types count, so a string or boolean answer is treated as no answer.
    if (inner.typeId() != QMetaType::UInt && inner.typeId() != QMetaType::Int) {
        return std::nullopt;
    }
    switch (inner.toUInt()) {
    case 1:
        return true;
    case 2:
        return false;
    default:
        return std::nullopt;
    }
}

void DesktopAppearance::askPortal(const QString& method) {
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, method);
    call << appearanceGroup << colorSchemeKey;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, method](QDBusPendingCallWatcher* finished) {
        // Uses deleteLater rather than delete because the watcher is still emitting this signal.
        finished->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *finished;
        if (reply.isError()) {
            // Portals before version 2 have only "Read".
            if (method == QLatin1String("ReadOne") &&
                reply.error().type() == QDBusError::UnknownMethod) {
                askPortal(QStringLiteral("Read"));
            }
            return;
        }
        setPortal(colorSchemePrefersDark(QVariant::fromValue(reply.value())));
    });
}

void DesktopAppearance::portalSettingChanged(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    // Settings of other groups and keys share this signal and are ignored. The value argument goes
    // through the same unwrapping as a reply.
    if (arguments.size() == 3 && arguments[0].toString() == appearanceGroup &&
        arguments[1].toString() == colorSchemeKey) {
        setPortal(colorSchemePrefersDark(arguments[2]));
    }
}

void DesktopAppearance::setPortal(std::optional<bool> dark) {
    // Compares the combined value. For example, if the portal goes from none to dark while
    // XSETTINGS already said dark, nothing is emitted.
    const auto before = prefersDark();
    portal_ = dark;
    if (prefersDark() != before) {
        Q_EMIT changed();
    }
}

} // namespace sashwright

#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QPointer>

#include <optional>

namespace sashwright {

class X11DesktopWatch;

// Whether the desktop asks programs to look dark. The freedesktop settings portal speaks
// first ("color-scheme" in "org.freedesktop.appearance": 1 dark, 2 light, 0 no preference);
// without an answer from it, the XSETTINGS (a dark theme, or the dark-theme preference);
// without either, nothing is published. Follows changes of both. Main thread only.
class DesktopAppearance final : public QObject {
    Q_OBJECT

public:
    // Either source may be missing: `x11` null, or a bus that is not connected.
    DesktopAppearance(X11DesktopWatch* x11, QDBusConnection bus);
    ~DesktopAppearance() override;

    std::optional<bool> prefersDark() const;

    // The portal's answer alone: none until it has given one or when it has no preference.
    std::optional<bool> portalPrefersDark() const { return portal_; }

    // A "color-scheme" value as the portal gives it, variants unwrapped: none for "no
    // preference" and for anything unexpected.
    static std::optional<bool> colorSchemePrefersDark(const QVariant& value);

Q_SIGNALS:
    void changed();

public Q_SLOTS:
    // The portal's "SettingChanged" signal (D-Bus delivers signals to public slots only).
    void portalSettingChanged(const QDBusMessage& message);

private:
    void askPortal(const QString& method);
    void setPortal(std::optional<bool> dark);

    QPointer<X11DesktopWatch> x11_;
    QDBusConnection bus_;
    std::optional<bool> portal_;
};

} // namespace sashwright

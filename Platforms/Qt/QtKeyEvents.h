#pragma once

#include "Platform/KeyEvents.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>

class QKeyEvent;

namespace sashwright {

// Key-downs and focus changes of the program's own windows (QtShellWindow), seen by an
// application-wide event filter before any widget. While a window is monitored, key
// combinations that would otherwise trigger a shortcut reach the monitor too.
class QtKeyEvents final : public QObject, public KeyEvents {
public:
    QtKeyEvents();
    ~QtKeyEvents() override;

    Subscription addKeyDownMonitor(OwnWindowID window,
                                   std::function<KeyEventDisposition(const KeyEvent&)> monitor) override;
    Subscription observe(OwnWindowID window, WindowNotification notification,
                         std::function<void()> action) override;
    void beep() override;

    // The virtual key code (0…127, positions of a US keyboard) of a key event: from the X
    // key code when the event has one, else from the key Qt reports. Absent for keys the
    // program cannot bind.
    static std::optional<std::int32_t> virtualKeyCode(const QKeyEvent& event);
    // The modifierFlag bits of a key event.
    static ModifierFlags modifierFlags(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Monitor {
        OwnWindowID window;
        std::function<KeyEventDisposition(const KeyEvent&)> action;
    };
    struct Observer {
        OwnWindowID window;
        WindowNotification notification;
        std::function<void()> action;
    };

    bool monitored(OwnWindowID window) const;
    bool deliverKeyDown(OwnWindowID window, const QKeyEvent& event);
    void notify(OwnWindowID window, WindowNotification notification);

    // Ends a registration unless this object is already gone.
    Subscription subscription(std::function<void(QtKeyEvents&)> cancel);

    std::uint64_t nextID_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::map<std::uint64_t, Monitor> monitors_;
    std::map<std::uint64_t, Observer> observers_;
    // A key event the widgets leave unhandled travels up to the window and passes the
    // filter once per widget; only its first pass counts.
    bool isPropagation(const QKeyEvent& event, const QWidget& widget) const;

    const QEvent* lastKeyEvent_ = nullptr;
    QPointer<QWidget> lastKeyReceiver_;
    int lastKey_ = 0;
    quint64 lastTimestamp_ = 0;
};

} // namespace sashwright

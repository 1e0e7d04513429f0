#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace sashwright::testing {

// Runs the event loop until `done` answers true or `milliseconds` have passed; answers
// whether `done` came true.
inline bool runUntil(const std::function<bool()>& done, int milliseconds = 3000) {
    QElapsedTimer clock;
    clock.start();
    // Wakes the loop regularly so `done` is checked even when nothing else happens.
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (clock.elapsed() > milliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // Outside a running event loop, objects deleted later are only deleted on request.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace sashwright::testing

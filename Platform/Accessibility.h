#pragma once

#include "Platform/AXObserver.h"
#include "Platform/AXResult.h"
#include "Platform/AXUIElement.h"
#include "Platform/ProcessID.h"
#include "Platform/Subscription.h"

#include <functional>
#include <memory>

namespace sashwright {

// The system's interface to other applications' user interfaces. It works only while the
// user has granted this program access ("trust"). Main thread, except where noted.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether this process has access now.
    virtual bool isProcessTrusted() = 0;
    // Shows the system's request for access; the answer arrives later through
    // `isProcessTrusted`.
    virtual void promptForTrust() = 0;

    // The element of the application with this pid. Always a handle; whether the process
    // exists shows only when the element is read. Any thread.
    virtual AXUIElement applicationElement(ProcessID pid) = 0;

    // A new observer for `pid`; it delivers nothing until it is attached to the main run
    // loop. Fails (an application that is still starting, for example) with an error code.
    virtual AXResult<std::shared_ptr<AXObserver>> createObserver(ProcessID pid,
                                                                 AXObserverCallback callback) = 0;

    // The list of programs with access may have changed (the signal carries no answer;
    // ask `isProcessTrusted`). Delivered on the main thread.
    virtual Subscription observeTrustListChanged(std::function<void()> handler) = 0;
};

} // namespace sashwright

#pragma once

#include "Platform/AXObserver.h"
#include "Platform/AXUIElement.h"

#include <string>
#include <utility>
#include <vector>

namespace sashwright {

// An accessibility observer for one process on X11. LinuxAccessibility tells it of every
// change about the process's windows; it passes on those asked for, while attached.
class LinuxAXObserver final : public AXObserver {
public:
    LinuxAXObserver(ProcessID pid, const void* owner, AXObserverCallback callback);

    AXError addNotification(const AXUIElement& element, std::string_view notification) override;
    AXError removeNotification(const AXUIElement& element, std::string_view notification) override;
    void attachToMainRunLoop() override { attached_ = true; }
    void detachFromMainRunLoop() override { attached_ = false; }

    ProcessID pid() const { return pid_; }
    bool isAttached() const { return attached_; }

    // Calls back once when `notification` was asked for about `subject` or about
    // `application`. Main thread.
    void deliver(const AXUIElement& subject, const AXUIElement& application, const std::string& notification);

private:
    bool isOwnElement(const AXUIElement& element) const;
    bool asked(const AXUIElement& element, std::string_view notification) const;

    ProcessID pid_;
    const void* owner_;
    AXObserverCallback callback_;
    bool attached_ = false;
    std::vector<std::pair<AXUIElement, std::string>> registrations_;
};

} // namespace sashwright

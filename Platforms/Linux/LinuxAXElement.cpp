/*
 * Backs accessibility elements on X11 with three kinds of object: an application named by process
 * id, a managed client window, and a title-bar button of such a window. Each holds a weak
 * reference to the shared LinuxAXContext. copyAttributeValue hands each read to a per-kind helper,
 * which asks X11Clients about management, focus and desktops and X11Windows about the window's
 * properties, and turns X11 errors into AX errors. Only a window's position and size can be
 * written. Every read or write asks the context to drain events soon after it returns. A frame
 * write leaves a short-lived record of the requested frame in the context, so that the next write
 * builds on it.
 */
#include "Platforms/Linux/LinuxAXElement.h"

#include "Platform/AXNames.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace sashwright {

namespace {

constexpr std::string_view mainWindow = "AXMainWindow";
constexpr std::string_view unknownSubrole = "AXUnknown";
// Indexed by Button's numeric value (1 to 3). Entry 0 pads the table so the index needs no offset,
// and the range check in copyAttributeValue keeps it from being read.
constexpr std::string_view buttonSubroles[] = {"", "AXMinimizeButton", "AXZoomButton", "AXFullScreenButton"};

// How long a requested frame stands in for the shown one when the next write builds on it:
// far longer than between the writes of one frame, far shorter than between two placements.
constexpr std::chrono::milliseconds requestLifetime{250};

// A window the server no longer has reads as an invalid element, a missing property as no value,
// and any other failure as cannot-complete.
AXError axError(X11Error error) {
    switch (error) {
    case X11Error::gone:
        return AXError::invalidUIElement;
    case X11Error::missing:
        return AXError::noValue;
    case X11Error::failed:
        break;
    }
    return AXError::cannotComplete;
}

// Signal 0 only checks the target. Success, or EPERM (the process exists but another user owns
// it), both mean it is alive; pids of 0 and below are refused because kill would address process
// groups.
bool processExists(ProcessID pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// Mixes one more hash into the seed together with shifted copies of the seed, so the order in
// which values are combined changes the result.
std::size_t combine(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Drains soon after the call, whatever it answered.
struct DrainAfter {
    LinuxAXContext& context;
    // Runs when the enclosing call returns, after its result has been built, so every X request
    // the read or write issued has been made; an unset drainSoon is skipped.
    ~DrainAfter() {
        if (context.drainSoon) {
            context.drainSoon();
        }
    }
};

} // namespace

AXUIElement LinuxAXElement::application(std::weak_ptr<LinuxAXContext> context, ProcessID pid) {
    return AXUIElement(
        std::make_shared<const LinuxAXElement>(std::move(context), Kind::application, pid, XCB_NONE, 0));
}

AXUIElement LinuxAXElement::window(std::weak_ptr<LinuxAXContext> context, xcb_window_t window,
                                   ProcessID pid) {
    return AXUIElement(
        std::make_shared<const LinuxAXElement>(std::move(context), Kind::window, pid, window, 0));
}

AXUIElement LinuxAXElement::button(std::weak_ptr<LinuxAXContext> context, xcb_window_t window, ProcessID pid,
                                   Button which) {
    return AXUIElement(std::make_shared<const LinuxAXElement>(std::move(context), Kind::button, pid, window,
                                                              static_cast<int>(which)));
}

// owner_ keeps the context's raw address only as an identity for comparison; when the context is
// already gone at construction it is null.
LinuxAXElement::LinuxAXElement(std::weak_ptr<LinuxAXContext> context, Kind kind, ProcessID pid,
                               xcb_window_t window, int button)
    : context_(std::move(context)), owner_(context_.lock().get()), kind_(kind), pid_(pid), window_(window),
      button_(button) {}

// Applications match on pid alone, windows on window id alone, and buttons on window and button
// number; elements of another backend or another context never match.
bool LinuxAXElement::isEqual(const AXElementBackend& other) const {
    const auto* element = dynamic_cast<const LinuxAXElement*>(&other);
    if (element == nullptr || element->owner_ != owner_ || element->kind_ != kind_) {
        return false;
    }
    switch (kind_) {
    case Kind::application:
        return element->pid_ == pid_;
    case Kind::window:
        return element->window_ == window_;
    case Kind::button:
        return element->window_ == window_ && element->button_ == button_;
    }
    return false;
}

// Applications hash their kind and pid; the other kinds hash their kind, window and button number.
std::size_t LinuxAXElement::hash() const {
    std::size_t seed = std::hash<int>{}(static_cast<int>(kind_));
    if (kind_ == Kind::application) {
        return combine(seed, std::hash<ProcessID>{}(pid_));
    }
    seed = combine(seed, std::hash<xcb_window_t>{}(window_));
    return combine(seed, std::hash<int>{}(button_));
}

// Reports the stored pid without checking the process; only a destroyed context makes the element
// invalid here.
AXResult<ProcessID> LinuxAXElement::pid() const {
    if (context_.expired()) {
        return AXError::invalidUIElement;
    }
    return pid_;
}

void LinuxAXElement::setMessagingTimeout(double /*seconds*/) const {}

// The locked context stays alive for the whole call. A button stays valid only while its window is
// still a managed client, and it answers only role and subrole.
AXResult<AXAttributeValue> LinuxAXElement::copyAttributeValue(std::string_view attribute) const {
    auto context = context_.lock();
    if (!context) {
        return AXError::invalidUIElement;
    }
    DrainAfter drain{*context};
    switch (kind_) {
    case Kind::application:
        return applicationAttribute(*context, attribute);
    case Kind::window:
        return windowAttribute(*context, attribute);
    case Kind::button:
        if (!context->clients.isClient(window_)) {
            return AXError::invalidUIElement;
        }
        if (attribute == ax::role) {
            return AXAttributeValue(std::string(ax::buttonRole));
        }
        // Only button numbers 1 to 3 index the table; any other stored value reads as unsupported.
        if (attribute == ax::subrole && button_ > 0 && button_ < 4) {
            return AXAttributeValue(std::string(buttonSubroles[button_]));
        }
        return AXError::attributeUnsupported;
    }
    return AXError::failure;
}

AXResult<AXAttributeValue> LinuxAXElement::applicationAttribute(LinuxAXContext& context,
                                                                std::string_view attribute) const {
    // An application stays valid while it has a managed client or its process still exists, so a
    // running process with no windows still answers role and gives an empty window list.
    const std::vector<X11Client> clients = context.clients.clientsOf(static_cast<std::uint32_t>(pid_));
    if (clients.empty() && !processExists(pid_)) {
        return AXError::invalidUIElement;
    }
    if (attribute == ax::role) {
        return AXAttributeValue(std::string(ax::applicationRole));
    }
    if (attribute == ax::title) {
        if (clients.empty()) {
            return AXError::noValue;
        }
        // The name comes from the class hint of the first client and prefers the instance name.
        // With an empty instance and class "Foo" it reads "Foo"; when both are empty there is no
        // value.
        const X11WindowClass& names = clients.front().windowClass;
        const std::string& name = names.instance.empty() ? names.className : names.instance;
        if (name.empty()) {
            return AXError::noValue;
        }
        return AXAttributeValue(name);
    }
    if (attribute == ax::windows) {
        // Like the window lists of other systems, only the windows of the current desktop.
        std::vector<AXUIElement> list;
        for (const X11Client& client : clients) {
            if (context.clients.isOnCurrentDesktop(client)) {
                list.push_back(window(context_, client.window, pid_));
            }
        }
        return AXAttributeValue(std::move(list));
    }
    // Main window and focused window both read as the process's focused window.
    if (attribute == ax::focusedWindow || attribute == mainWindow) {
        auto focused = context.clients.focusedWindowOf(static_cast<std::uint32_t>(pid_));
        if (!focused) {
            return AXError::noValue;
        }
        return AXAttributeValue(window(context_, *focused, pid_));
    }
    return AXError::attributeUnsupported;
}

AXResult<AXAttributeValue> LinuxAXElement::windowAttribute(LinuxAXContext& context,
                                                           std::string_view attribute) const {
    // A window the window manager no longer manages (closed, or withdrawn to be shown again
    // later as a new window) is gone for the program.
    if (!context.clients.isClient(window_)) {
        return AXError::invalidUIElement;
    }
    X11Windows& windows = context.windows;
    if (attribute == ax::role) {
        // The liveness probe: ask the server, not the last snapshot.
        auto geometry = windows.clientGeometry(window_);
        if (!geometry) {
            return axError(geometry.error());
        }
        return AXAttributeValue(std::string(ax::windowRole));
    }
    if (attribute == ax::subrole) {
        auto type = windows.type(window_);
        if (!type) {
            return axError(type.error());
        }
        auto parent = windows.transientFor(window_);
        // A missing transient-for property only means the window has no parent; any other failure
        // ends the read.
        if (!parent && parent.error() != X11Error::missing) {
            return axError(parent.error());
        }
        auto states = windows.states(window_);
        if (!states) {
            return axError(states.error());
        }
        // A normal window that is transient for another or has the modal state reads as a dialog;
        // utility, toolbar and menu windows read as floating, and any type not listed reads as
        // unknown.
        switch (*type) {
        case X11WindowType::normal:
            // A window that belongs to another one, or blocks it, is that one's dialog.
            if (parent || states->modal) {
                return AXAttributeValue(std::string(ax::dialogSubrole));
            }
            return AXAttributeValue(std::string(ax::standardWindowSubrole));
        case X11WindowType::dialog:
            return AXAttributeValue(std::string(ax::dialogSubrole));
        case X11WindowType::utility:
        case X11WindowType::toolbar:
        case X11WindowType::menu:
            return AXAttributeValue(std::string(ax::floatingWindowSubrole));
        default:
            return AXAttributeValue(std::string(unknownSubrole));
        }
    }
    if (attribute == ax::title) {
        auto title = windows.title(window_);
        if (!title) {
            return axError(title.error());
        }
        return AXAttributeValue(*title);
    }
    if (attribute == ax::position || attribute == ax::size) {
        auto frame = windows.frame(window_);
        if (!frame) {
            return axError(frame.error());
        }
        // The frame comes in root-window coordinates; the screen space converts it to global
        // coordinates before either half is returned.
        const Rect global = context.space.toGlobal(*frame);
        if (attribute == ax::position) {
            return AXAttributeValue(global.origin);
        }
        return AXAttributeValue(global.size);
    }
    if (attribute == ax::minimizeButton || attribute == ax::zoomButton || attribute == ax::fullScreenButton) {
        auto actions = windows.allowedActions(window_);
        X11AllowedActions allowed;
        if (actions) {
            allowed = *actions;
        } else if (actions.error() == X11Error::missing) {
            // A window manager that does not list actions still iconifies ordinary windows.
            auto type = windows.type(window_);
            // Without an allowed-actions list only minimise is inferred, for normal windows; the
            // other actions keep whatever a default-constructed X11AllowedActions holds.
            if (!type) {
                return axError(type.error());
            }
            allowed.minimize = *type == X11WindowType::normal;
        } else {
            return axError(actions.error());
        }
        Button which = Button::minimize;
        bool present = allowed.minimize;
        if (attribute == ax::zoomButton) {
            which = Button::zoom;
            present = allowed.maximize;
        } else if (attribute == ax::fullScreenButton) {
            which = Button::fullScreen;
            present = allowed.fullScreen;
        }
        // A button exists only while its action is allowed; otherwise the attribute has no value.
        if (!present) {
            return AXError::noValue;
        }
        return AXAttributeValue(button(context_, window_, pid_, which));
    }
    if (attribute == ax::minimized || attribute == ax::fullScreen) {
        auto states = windows.states(window_);
        if (!states) {
            return axError(states.error());
        }
        // The hidden state stands for minimised.
        return AXAttributeValue(attribute == ax::minimized ? states->hidden : states->fullScreen);
    }
    return AXError::attributeUnsupported;
}

AXError LinuxAXElement::setAttributeValue(std::string_view attribute, const AXAttributeValue& value) const {
    auto context = context_.lock();
    if (!context) {
        return AXError::invalidUIElement;
    }
    DrainAfter drain{*context};
    // Only windows take writes; applications and buttons answer unsupported.
    if (kind_ != Kind::window) {
        return AXError::attributeUnsupported;
    }
    if (!context->clients.isClient(window_)) {
        return AXError::invalidUIElement;
    }
    return writeFrame(*context, attribute, value);
}

AXError LinuxAXElement::writeFrame(LinuxAXContext& context, std::string_view attribute,
                                   const AXAttributeValue& value) const {
    // The value is read as the type the attribute needs. The attribute check comes first, so an
    // unknown attribute reads unsupported whatever the value, and a known attribute with a value
    // of the wrong type reads as an illegal argument.
    const Point* point = attribute == ax::position ? value.as<Point>() : nullptr;
    const Size* size = attribute == ax::size ? value.as<Size>() : nullptr;
    if (attribute != ax::position && attribute != ax::size) {
        return AXError::attributeUnsupported;
    }
    if (point == nullptr && size == nullptr) {
        return AXError::illegalArgument;
    }

    const auto now = std::chrono::steady_clock::now();
    std::optional<X11Rect> base;
    {
        std::lock_guard<std::mutex> guard(context.requestsLock);
        // Requests older than requestLifetime are dropped first, so only a request from the last
        // 250 ms can stand in for the shown frame.
        std::erase_if(context.requests,
                      [&](const auto& entry) { return now - entry.second.at > requestLifetime; });
        if (auto found = context.requests.find(window_); found != context.requests.end()) {
            base = found->second.frame;
        }
    }
    // Otherwise asks the server for the shown frame; requestsLock is not held during this round
    // trip.
    if (!base) {
        auto shown = context.windows.frame(window_);
        if (!shown) {
            return axError(shown.error());
        }
        base = *shown;
    }

    // Example: a position write of (100, 50), then a size write of 800×600 within 250 ms. The
    // first sends the old size at the new origin and records it. The second starts from that
    // record, keeps the new origin and sets the size. Had it read the shown frame instead, it
    // could have moved the window back.
    X11Rect target = *base;
    if (point != nullptr) {
        // A point is converted as a 1×1 rectangle so that only its origin is taken; a size is
        // converted as a rectangle at the origin so that only its extent is taken.
        const X11Rect moved = context.space.toRoot(Rect{*point, Size{1, 1}});
        target.x = moved.x;
        target.y = moved.y;
    } else {
        const X11Rect sized = context.space.toRoot(Rect{Point{}, *size});
        target.width = sized.width;
        target.height = sized.height;
    }
    // A failed request leaves the recorded frame as it was.
    if (auto error = context.windows.setFrame(window_, target)) {
        return axError(*error);
    }
    std::lock_guard<std::mutex> guard(context.requestsLock);
    // The lock is taken again and the frame is recorded with the time after the request was sent,
    // so the next write to this window within requestLifetime builds on it.
    context.requests[window_] = {target, std::chrono::steady_clock::now()};
    return AXError::success;
}

} // namespace sashwright

#pragma once

#include "Platform/AXResult.h"
#include "Platform/ProcessID.h"
#include "SashwrightCore/Geometry.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sashwright {

class AXElementBackend;
struct AXAttributeValue;

// A handle on one element of another application's user interface: an application, a
// window, a button. Handles are cheap to copy and safe to use from any thread.
//
// Two handles are equal when the backend says they name the same element, even when
// they were obtained separately (two reads of an application's window list give distinct
// handles that compare equal). Never compare the addresses behind them.
class AXUIElement {
public:
    // The null handle: equal only to itself; every call on it fails with `invalidUIElement`.
    AXUIElement() = default;
    explicit AXUIElement(std::shared_ptr<const AXElementBackend> backend) : backend_(std::move(backend)) {}

    bool isNull() const { return backend_ == nullptr; }

    // A blocking call into the owning application; fails with an error code.
    AXResult<AXAttributeValue> copyAttributeValue(std::string_view attribute) const;
    // A blocking call whose answer proves little: a write is judged by reading back.
    AXError setAttributeValue(std::string_view attribute, const AXAttributeValue& value) const;
    AXResult<ProcessID> pid() const;
    // Calls on this element give up after `seconds` (0 restores the system default).
    void setMessagingTimeout(double seconds) const;

    std::size_t hash() const;
    const AXElementBackend* backend() const { return backend_.get(); }

    friend bool operator==(const AXUIElement& a, const AXUIElement& b);

private:
    std::shared_ptr<const AXElementBackend> backend_;
};

// A typed attribute value. Points and sizes are the accessibility value kinds (point and
// size); numbers are kept apart from booleans, as the platform keeps them apart.
struct AXAttributeValue {
    using Storage =
        std::variant<std::string, bool, double, Point, Size, AXUIElement, std::vector<AXUIElement>>;

    Storage value;

    AXAttributeValue() : value(false) {}
    AXAttributeValue(std::string v) : value(std::move(v)) {}              // NOLINT: values convert naturally
    AXAttributeValue(const char* v) : value(std::string(v)) {}            // NOLINT
    AXAttributeValue(bool v) : value(v) {}                                // NOLINT
    AXAttributeValue(double v) : value(v) {}                              // NOLINT
    AXAttributeValue(Point v) : value(v) {}                               // NOLINT
    AXAttributeValue(Size v) : value(v) {}                                // NOLINT
    AXAttributeValue(AXUIElement v) : value(std::move(v)) {}              // NOLINT
    AXAttributeValue(std::vector<AXUIElement> v) : value(std::move(v)) {} // NOLINT

    template <typename T>
    bool is() const {
        return std::holds_alternative<T>(value);
    }
    template <typename T>
    const T* as() const {
        return std::get_if<T>(&value);
    }

    friend bool operator==(const AXAttributeValue&, const AXAttributeValue&) = default;
};

// What a backend puts behind an element handle. Every call may block for up to the
// element's messaging time-out and may be made from any thread; implementations must
// not throw.
class AXElementBackend {
public:
    virtual ~AXElementBackend() = default;

    // Same element? `other` may come from another backend: answer false then.
    virtual bool isEqual(const AXElementBackend& other) const = 0;
    // Equal elements must hash equally.
    virtual std::size_t hash() const = 0;

    virtual AXResult<AXAttributeValue> copyAttributeValue(std::string_view attribute) const = 0;
    virtual AXError setAttributeValue(std::string_view attribute, const AXAttributeValue& value) const = 0;
    virtual AXResult<ProcessID> pid() const = 0;
    virtual void setMessagingTimeout(double seconds) const = 0;
};

inline AXResult<AXAttributeValue> AXUIElement::copyAttributeValue(std::string_view attribute) const {
    if (!backend_) {
        return AXError::invalidUIElement;
    }
    return backend_->copyAttributeValue(attribute);
}

inline AXError AXUIElement::setAttributeValue(std::string_view attribute,
                                              const AXAttributeValue& value) const {
    if (!backend_) {
        return AXError::invalidUIElement;
    }
    return backend_->setAttributeValue(attribute, value);
}

inline AXResult<ProcessID> AXUIElement::pid() const {
    if (!backend_) {
        return AXError::invalidUIElement;
    }
    return backend_->pid();
}

inline void AXUIElement::setMessagingTimeout(double seconds) const {
    if (backend_) {
        backend_->setMessagingTimeout(seconds);
    }
}

inline std::size_t AXUIElement::hash() const {
    return backend_ ? backend_->hash() : 0;
}

inline bool operator==(const AXUIElement& a, const AXUIElement& b) {
    if (!a.backend_ || !b.backend_) {
        return a.backend_ == b.backend_;
    }
    return a.backend_ == b.backend_ || a.backend_->isEqual(*b.backend_);
}

} // namespace sashwright

template <>
struct std::hash<sashwright::AXUIElement> {
    std::size_t operator()(const sashwright::AXUIElement& element) const noexcept { return element.hash(); }
};

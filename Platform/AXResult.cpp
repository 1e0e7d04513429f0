/*
 * Turns an AXError into a diagnostic label that pairs the enumerator's name with its numeric code,
 * for log messages.
 */
#include "Platform/AXResult.h"

namespace sashwright {

std::string_view name(AXError error) {
    switch (error) {
    case AXError::success:
        return "success (0)";
    case AXError::failure:
        return "failure (-25200)";
    case AXError::illegalArgument:
        return "illegalArgument (-25201)";
    case AXError::invalidUIElement:
        return "invalidUIElement (-25202)";
    case AXError::invalidUIElementObserver:
        return "invalidUIElementObserver (-25203)";
    case AXError::cannotComplete:
        return "cannotComplete (-25204)";
    case AXError::attributeUnsupported:
        return "attributeUnsupported (-25205)";
    case AXError::actionUnsupported:
        return "actionUnsupported (-25206)";
    case AXError::notificationUnsupported:
        return "notificationUnsupported (-25207)";
    case AXError::notImplemented:
        return "notImplemented (-25208)";
    case AXError::notificationAlreadyRegistered:
        return "notificationAlreadyRegistered (-25209)";
    case AXError::notificationNotRegistered:
        return "notificationNotRegistered (-25210)";
    case AXError::apiDisabled:
        return "apiDisabled (-25211)";
    case AXError::noValue:
        return "noValue (-25212)";
    }
    // Reached only when the value matches no enumerator, such as an integer cast into AXError.
    // With no default case in the switch, an enumerator added later and left out draws the
    // compiler's switch warning.
    return "unknown";
}

} // namespace sashwright

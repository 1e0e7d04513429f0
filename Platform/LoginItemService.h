#pragma once

#include <optional>
#include <string>

namespace sashwright {

enum class LoginItemStatus {
    notRegistered,
    enabled,
    // Registered, but the user still has to allow it in the system's settings.
    requiresApproval,
    notFound,
};

// Starting the program when the user logs in. The failing operations answer an error text
// the user can read; absent means success.
class LoginItemService {
public:
    virtual ~LoginItemService() = default;

    virtual LoginItemStatus status() const = 0;
    virtual std::optional<std::string> registerItem() = 0;
    virtual std::optional<std::string> unregisterItem() = 0;
    // Takes the user to where login items are approved, where the system has such a place.
    virtual void openSystemSettings() = 0;
};

} // namespace sashwright

#pragma once

#include <string>

namespace sashwright {

// Why a change to a stored file could not be made, in words for a log line.
struct StoreError {
    std::string description;

    friend bool operator==(const StoreError&, const StoreError&) = default;
};

} // namespace sashwright

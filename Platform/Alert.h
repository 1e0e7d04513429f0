#pragma once

#include <string>
#include <vector>

namespace sashwright {

// A modal message. With no buttons the presenter offers a single "OK".
struct Alert {
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;

    friend bool operator==(const Alert&, const Alert&) = default;
};

} // namespace sashwright

#pragma once

#include <cstdlib>
#include <memory>

namespace sashwright {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

// What xcb hands over for the caller to free: a reply, an error, an event, or a list it
// allocated (key codes of a keysym).
template <typename T>
using X11Reply = std::unique_ptr<T, FreeReply>;

} // namespace sashwright

#pragma once

#include "Platform/Result.h"

namespace sashwright {

// Why a read about another client's window gave no value.
enum class X11Error {
    gone,    // the window no longer exists (BadWindow)
    missing, // the property is absent or has an unexpected type or format
    failed,  // the request failed otherwise (connection lost, protocol error)
};

// A value read from the X server, or the reason there is none.
template <typename T>
using X11Result = Result<T, X11Error>;

} // namespace sashwright

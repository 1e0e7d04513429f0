#pragma once

#include <cstdint>

namespace sashwright {

// A process identifier as the operating system reports it.
using ProcessID = std::int32_t;

} // namespace sashwright

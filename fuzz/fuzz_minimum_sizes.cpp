// The learned-sizes file as anyone may have edited it: decoding must never crash, and
// whatever decodes must survive being written and read back.

#include "SashwrightStore/MinimumSizeStore.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace sashwright;

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto decoded = MinimumSizeStore::decode(bytes);
    if (!decoded) {
        return 0;
    }
    MinimumSizeStore::Entries valid;
    for (const auto& [bundleID, entry] : *decoded) {
        if (entry.isValid()) {
            valid.emplace(bundleID, entry);
        }
    }
    const auto text = MinimumSizeStore::encode(*decoded);
    auto reread = MinimumSizeStore::decode(text);
    require(reread.has_value());
    require(*reread == valid);
    require(MinimumSizeStore::encode(*reread) == text);
    return 0;
}

// The preferences file as anyone may have left it: any bytes must read either as a domain or
// as unreadable, without a crash, and a domain that was read must be written and read back
// unchanged, booleans, integers and doubles each keeping their type.

#include "Platforms/Linux/PropertyListJson.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace sashwright;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto domain = PropertyListJson::parseDomain(text);
    if (!domain) {
        return 0;
    }
    auto again = PropertyListJson::parseDomain(PropertyListJson::serialize(*domain));
    if (!again || *again != *domain) {
        std::abort();
    }
    return 0;
}

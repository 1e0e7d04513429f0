// Feeds arbitrary bytes to the decoders of the test-windows messages. Whatever decodes must
// encode again and decode to the same record.
#include "TestWindowsProtocol/TestWindowsRequest.h"
#include "TestWindowsProtocol/TestWindowsSnapshot.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto request = sashwright::TestWindowsRequest::decode(text)) {
        auto again = sashwright::TestWindowsRequest::decode(request->encoded());
        // NaN never comes out of a JSON parser, so equality must hold.
        if (!again || !(*again == *request)) {
            std::abort();
        }
    }
    if (auto snapshot = sashwright::TestWindowsSnapshot::decode(text)) {
        auto again = sashwright::TestWindowsSnapshot::decode(snapshot->encoded());
        if (!again || again->windows.size() != snapshot->windows.size() ||
            again->sequence != snapshot->sequence || again->pid != snapshot->pid ||
            again->windows != snapshot->windows) {
            std::abort();
        }
    }
    return 0;
}

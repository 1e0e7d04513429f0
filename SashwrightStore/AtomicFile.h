#pragma once

#include "SashwrightStore/StoreError.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace sashwright {

// Replacing a file so that a reader (or a crash) sees either the old bytes or the new ones,
// never a mixture: the bytes go to a temporary file in the same directory, are flushed to
// the disk, and the temporary file is then renamed over the target.
class AtomicFile {
public:
    // Called after the temporary file is complete and before it is renamed; returning an
    // error abandons the write. Lets tests interrupt a write at its most delicate moment.
    using BeforeRename = std::function<std::optional<StoreError>(const std::filesystem::path& temporary)>;

    // Nothing on success. On failure the target is untouched and no temporary file is left.
    static std::optional<StoreError> write(const std::filesystem::path& target, std::string_view bytes,
                                           const BeforeRename& beforeRename = {});
};

} // namespace sashwright

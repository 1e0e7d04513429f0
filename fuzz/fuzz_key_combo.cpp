// Stored key combos are texts anyone may have written into the preferences. Reading one
// must never crash, and whatever it accepts must write back to a text that reads the same.

#include "SashwrightStore/KeyCombo.h"
#include "SashwrightStore/ShortcutBindings.h"
#include "SashwrightStore/SystemShortcuts.h"
#include "fuzz/PropertyJson.h"

#include <cstdlib>
#include <string_view>

namespace {

using namespace sashwright;

// Aborts on a failed check so that the fuzzer records the input as a crash.
void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Text that fromStoredValue rejects is fine. An accepted combo must have a key code in 0...127 and
// modifiers below 16. It must also read back from its own stored text, have non-empty display and
// spoken forms, and give a menu equivalent when acceptable. It may not both type a character and
// hold control.
void checkText(std::string_view text) {
    auto combo = KeyCombo::fromStoredValue(text);
    if (!combo) {
        return;
    }
    require(combo->keyCode >= 0 && combo->keyCode <= 127);
    require(combo->modifiers.rawValue >= 0 && combo->modifiers.rawValue < 16);
    auto stored = combo->storedValue();
    // Compares against the optional itself, so a rejection on the second read fails as well.
    require(KeyCombo::fromStoredValue(stored) == combo);
    require(!combo->display().empty() && !combo->spoken().empty());
    require(!combo->isAcceptable() || combo->menuEquivalent().has_value());
    require(!(combo->typesCharacter() && combo->modifiers.contains(ShortcutModifiers::control)));
}

void checkValue(const PropertyValue& value) {
    if (const auto* text = value.as<std::string>()) {
        checkText(*text);
    }
    if (auto combo = SystemShortcuts::combo(value)) {
        require(combo->keyCode >= 0 && combo->keyCode <= 127);
    }
    // The value is stored as the "grid" binding. Whatever it holds, the binding that comes back
    // for choosing the grid layout must be acceptable and must not type a character, so unusable
    // values have to fall back.
    auto bindings = ShortcutBindings::fromStored(PropertyValue(PropertyDictionary{{"grid", value}}));
    auto grid = bindings[ShortcutAction::chooseLayout(Layout::grid)];
    require(grid.isAcceptable() && !grid.typesCharacter());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkText(std::string_view(reinterpret_cast<const char*>(data), size));
    // Input that is not JSON was already covered by the text check above and is skipped here.
    if (auto value = sashwright::fuzzing::propertyFromJsonBytes(data, size)) {
        checkValue(*value);
        // Each element of an array is checked too, so a list of candidate texts or combos reaches
        // checkText and SystemShortcuts::combo one by one.
        if (const auto* array = value->as<sashwright::PropertyArray>()) {
            for (const auto& element : *array) {
                checkValue(element);
            }
        }
    }
    return 0;
}

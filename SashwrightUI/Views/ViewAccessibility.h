#pragma once

namespace sashwright {

// Gives the custom-drawn views the roles a screen reader expects (a group for a segmented
// picker and a warning, a heading for a section title, text for a row's label). Safe to call
// more than once.
void installViewAccessibility();

} // namespace sashwright

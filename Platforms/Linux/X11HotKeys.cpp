/*
 * Keeps global hot keys as passive key grabs on the root window, one per key code and lock
 * variant. grab and ungrab turn grabs_ into sets of (key code, mask) pairs and compare them with
 * without, so a pair shared by several ids is requested once and released only when no id uses it.
 * requestGrabs sends every grab before checking any, and releaseGrabs waits for the server before
 * returning. The keysym table and NumLock mask come from readMapping, which refreshMapping runs
 * again on a MappingNotify before moving only the pairs that changed.
 */
#include "Platforms/Linux/X11HotKeys.h"

#include "Platforms/Linux/X11KeyTable.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace sashwright {

namespace {

constexpr xcb_keysym_t numLockKeysym = 0xff7f;
// The eight core modifier bits; a key-press state also carries pointer-button bits, which
// hotKeyFor removes with this mask.
constexpr std::uint16_t modifierBits = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_CONTROL |
                                       XCB_MOD_MASK_1 | XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 |
                                       XCB_MOD_MASK_5;

// The grabs that are not among `kept`.
std::set<std::pair<xcb_keycode_t, std::uint16_t>>
without(std::set<std::pair<xcb_keycode_t, std::uint16_t>> grabs,
        const std::set<std::pair<xcb_keycode_t, std::uint16_t>>& kept) {
    // Takes `grabs` by value, so the caller's set stays as it was; pairs found in both sets are
    // dropped.
    std::erase_if(grabs, [&](const auto& grab) { return kept.contains(grab); });
    return grabs;
}

} // namespace

// The keysym table and NumLock mask are read at once, so a grab right after construction can
// resolve its key.
X11HotKeys::X11HotKeys(X11Connection& connection) : x11_(connection) {
    readMapping();
}

X11HotKeys::~X11HotKeys() {
    // Releases every held pair and waits for the server, so the combinations are free for other
    // clients once this object is gone.
    ungrabAll();
    if (symbols_ != nullptr) {
        xcb_key_symbols_free(symbols_);
    }
}

// Example: control | command (1 | 8 = 9) gives XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_4, that is 4 |
// 64 = 68. Bits outside the four known ones are ignored.
std::uint16_t X11HotKeys::modifierMask(std::uint32_t modifiers) {
    std::uint16_t mask = 0;
    if ((modifiers & X11HotKeyModifiers::control) != 0) {
        mask |= XCB_MOD_MASK_CONTROL;
    }
    if ((modifiers & X11HotKeyModifiers::option) != 0) {
        mask |= XCB_MOD_MASK_1;
    }
    if ((modifiers & X11HotKeyModifiers::shift) != 0) {
        mask |= XCB_MOD_MASK_SHIFT;
    }
    if ((modifiers & X11HotKeyModifiers::command) != 0) {
        mask |= XCB_MOD_MASK_4;
    }
    return mask;
}

void X11HotKeys::readMapping() {
    // The old table is freed before a new one is read; when allocation fails, symbols_ stays null,
    // the NumLock mask is 0 and keycodesFor finds nothing.
    if (symbols_ != nullptr) {
        xcb_key_symbols_free(symbols_);
    }
    symbols_ = xcb_key_symbols_alloc(x11_.connection());
    numLockMask_ = symbols_ != nullptr ? numLockMaskOf(x11_.connection(), symbols_) : 0;
}

std::uint16_t X11HotKeys::numLockMaskOf(xcb_connection_t* connection, xcb_key_symbols_t* symbols) {
    X11Reply<xcb_keycode_t> numLock(xcb_key_symbols_get_keycode(symbols, numLockKeysym));
    X11Reply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    // Either lookup failing gives 0, so only the two plain lock variants are grabbed.
    if (!numLock || !mapping) {
        return 0;
    }
    std::uint16_t mask = 0;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    // Rows follow the core modifier order Shift, Lock, Control, Mod1 to Mod5; a NumLock key code
    // in row 4 gives 1 << 4 = 16, XCB_MOD_MASK_2. Zero entries are unused slots and are skipped.
    // When NumLock sits in several rows the last one wins, since the mask is assigned, not
    // combined.
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
            for (const xcb_keycode_t* n = numLock.get(); keycode != 0 && *n != XCB_NO_SYMBOL; ++n) {
                if (*n == keycode) {
                    mask = static_cast<std::uint16_t>(1U << modifier);
                }
            }
        }
    }
    return mask;
}

std::vector<std::uint16_t> X11HotKeys::lockVariants() const {
    // Two variants, or four when NumLock has a modifier: with NumLock on Mod2 these are 0, 2, 16
    // and 18, so Control+Mod4 (68) is grabbed as 68, 70, 84 and 86.
    std::vector<std::uint16_t> variants = {0, XCB_MOD_MASK_LOCK};
    if (numLockMask_ != 0) {
        variants.push_back(numLockMask_);
        variants.push_back(static_cast<std::uint16_t>(numLockMask_ | XCB_MOD_MASK_LOCK));
    }
    return variants;
}

std::vector<xcb_keycode_t> X11HotKeys::keycodesFor(xcb_keysym_t keysym) const {
    std::vector<xcb_keycode_t> found;
    if (symbols_ == nullptr) {
        return found;
    }
    X11Reply<xcb_keycode_t> keycodes(xcb_key_symbols_get_keycode(symbols_, keysym));
    // The returned list may name a key code more than once, e.g. when the keysym sits on several
    // levels of one key; each key code is kept once.
    for (const xcb_keycode_t* k = keycodes.get(); k != nullptr && *k != XCB_NO_SYMBOL; ++k) {
        if (std::find(found.begin(), found.end(), *k) == found.end()) {
            found.push_back(*k);
        }
    }
    return found;
}

std::set<X11HotKeys::Grab> X11HotKeys::grabsOf(const HotKey& key,
                                               const std::vector<std::uint16_t>& variants) {
    std::set<Grab> grabs;
    const std::uint16_t mask = modifierMask(key.modifiers);
    // One pair for each key code and lock variant; the set drops pairs that come out equal.
    for (xcb_keycode_t keycode : key.keycodes) {
        for (std::uint16_t variant : variants) {
            grabs.emplace(keycode, static_cast<std::uint16_t>(mask | variant));
        }
    }
    return grabs;
}

std::set<X11HotKeys::Grab> X11HotKeys::heldGrabs(std::optional<std::uint32_t> except) const {
    std::set<Grab> held;
    const std::vector<std::uint16_t> variants = lockVariants();
    for (const auto& [id, key] : grabs_) {
        if (id != except) {
            // merge leaves a pair another hot key already contributed behind in the source set, so
            // a pair two ids share appears once.
            held.merge(grabsOf(key, variants));
        }
    }
    return held;
}

std::map<X11HotKeys::Grab, X11GrabResult> X11HotKeys::requestGrabs(const std::set<Grab>& grabs) {
    std::vector<std::pair<Grab, xcb_void_cookie_t>> cookies;
    for (const Grab& grab : grabs) {
        // Every request goes out before any check, so after the first check waits, the later
        // answers are usually already back instead of costing a round trip each.
        cookies.emplace_back(grab,
                             xcb_grab_key_checked(x11_.connection(), 1, x11_.root(), grab.second, grab.first,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    std::map<Grab, X11GrabResult> results;
    for (const auto& [grab, cookie] : cookies) {
        X11GrabResult result = X11GrabResult::grabbed;
        if (X11Reply<xcb_generic_error_t> error{xcb_request_check(x11_.connection(), cookie)}) {
            // BadAccess means another client holds the combination; any other error counts as
            // failed.
            result = error->error_code == XCB_ACCESS ? X11GrabResult::refused : X11GrabResult::failed;
        }
        results.emplace(grab, result);
    }
    return results;
}

void X11HotKeys::releaseGrabs(const std::set<Grab>& grabs) {
    // With nothing to release, the round trip of sync is skipped.
    if (grabs.empty()) {
        return;
    }
    for (const auto& [keycode, mask] : grabs) {
        xcb_ungrab_key(x11_.connection(), keycode, x11_.root(), mask);
    }
    // The server takes requests from its clients in no fixed order: without waiting here,
    // another client that grabs the combination the moment this returns could still be
    // refused. Once the round trip is back the combination is free for anyone.
    x11_.sync();
}

X11GrabResult X11HotKeys::grab(std::uint32_t id, int virtualKeyCode, std::uint32_t modifiers) {
    // The earlier combination of this id is released last, and only where no other hot key uses it.
    const std::set<Grab> before = heldGrabs();
    // `earlier` holds what only this id holds; pairs it shares with another hot key stay out of it
    // and are never released here.
    const std::set<Grab> earlier = without(before, heldGrabs(id));
    grabs_.erase(id);
    // Runs on every return: drops this id's old pairs except those the new key (when stored) or
    // others still hold, so a combination kept across the change is not released and grabbed
    // again. On any failure the id ends with no grabs at all.
    auto finish = [&](X11GrabResult result) {
        releaseGrabs(without(earlier, heldGrabs()));
        return result;
    };

    const std::optional<xcb_keysym_t> keysym = X11KeyTable::keysym(virtualKeyCode);
    if (!keysym || symbols_ == nullptr) {
        return finish(X11GrabResult::unknownKey);
    }
    HotKey key{virtualKeyCode, modifiers, keycodesFor(*keysym)};
    if (key.keycodes.empty()) {
        return finish(X11GrabResult::unknownKey);
    }

    // Only pairs not held already are requested, including old pairs of this id that the new key
    // reuses.
    const std::map<Grab, X11GrabResult> results = requestGrabs(without(grabsOf(key, lockVariants()), before));
    X11GrabResult result = X11GrabResult::grabbed;
    std::set<Grab> granted;
    for (const auto& [grab, outcome] : results) {
        if (outcome == X11GrabResult::grabbed) {
            granted.insert(grab);
        } else if (result == X11GrabResult::grabbed || outcome == X11GrabResult::refused) {
            result = outcome;
        }
    }
    if (result != X11GrabResult::grabbed) {
        // Release the variants that did succeed: a hot key works in every lock state or not at all.
        releaseGrabs(granted);
        return finish(result);
    }
    grabs_[id] = std::move(key);
    return finish(result);
}

void X11HotKeys::ungrab(std::uint32_t id) {
    // An unknown id returns before heldGrabs and the sync in releaseGrabs.
    if (!grabs_.contains(id)) {
        return;
    }
    // Pairs only this id holds; those another hot key shares stay grabbed.
    const std::set<Grab> released = without(heldGrabs(), heldGrabs(id));
    grabs_.erase(id);
    releaseGrabs(released);
}

void X11HotKeys::ungrabAll() {
    // Releases before clearing, since heldGrabs reads grabs_.
    releaseGrabs(heldGrabs());
    grabs_.clear();
}

std::optional<std::uint32_t> X11HotKeys::hotKeyFor(const xcb_generic_event_t& event) const {
    // The mask drops the high bit that marks an event delivered through SendEvent, so such presses
    // match too.
    if ((event.response_type & 0x7f) != XCB_KEY_PRESS) {
        return std::nullopt;
    }
    const auto& press = reinterpret_cast<const xcb_key_press_event_t&>(event);
    const std::uint16_t locks = static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLockMask_);
    // Lock and pointer-button bits are removed, and the rest must equal the key's mask exactly.
    // Example: Control+Mod4 pressed with CapsLock and NumLock (Mod2) on gives state 4|64|2|16 =
    // 86, held 68.
    const std::uint16_t held = press.state & modifierBits & static_cast<std::uint16_t>(~locks);
    for (const auto& [id, key] : grabs_) {
        // grabs_ is ordered by id, so when two ids share a combination the lowest id is returned.
        if (modifierMask(key.modifiers) != held) {
            continue;
        }
        for (xcb_keycode_t keycode : key.keycodes) {
            if (keycode == press.detail) {
                return id;
            }
        }
    }
    return std::nullopt;
}

void X11HotKeys::refreshMapping(const xcb_generic_event_t& event) {
    if (!isMappingChange(event)) {
        return;
    }
    const auto& notify = reinterpret_cast<const xcb_mapping_notify_event_t&>(event);
    if (notify.request == XCB_MAPPING_POINTER) {
        return;
    }
    // Releasing and grabbing again would leave a moment in which a press goes to the focused
    // window, and the server announces a mapping change whenever the keyboard device in use
    // switches. So only what changed moves, and the new grabs come before the old go.
    const std::set<Grab> before = heldGrabs();
    const std::uint16_t numLockBefore = numLockMask_;
    readMapping();
    // A modifier mapping change that leaves the NumLock mask alone changes no pair, so it stops
    // here once the table is read.
    if (notify.request == XCB_MAPPING_MODIFIER && numLockMask_ == numLockBefore) {
        return;
    }
    for (auto& [id, key] : grabs_) {
        const std::optional<xcb_keysym_t> keysym = X11KeyTable::keysym(key.virtualKeyCode);
        key.keycodes = keysym ? keycodesFor(*keysym) : std::vector<xcb_keycode_t>{};
    }
    // Only pairs not held before are requested; the old ones stay grabbed until the last release.
    const std::map<Grab, X11GrabResult> results = requestGrabs(without(heldGrabs(), before));
    std::set<Grab> granted = before;
    const std::vector<std::uint16_t> variants = lockVariants();
    for (auto& [id, key] : grabs_) {
        const std::uint16_t mask = modifierMask(key.modifiers);
        // A key code someone else holds in any lock state is left out: all variants or none.
        std::erase_if(key.keycodes, [&](xcb_keycode_t keycode) {
            return std::any_of(variants.begin(), variants.end(), [&](std::uint16_t variant) {
                auto found = results.find({keycode, static_cast<std::uint16_t>(mask | variant)});
                return found != results.end() && found->second != X11GrabResult::grabbed;
            });
        });
    }
    for (const auto& [grab, outcome] : results) {
        if (outcome == X11GrabResult::grabbed) {
            granted.insert(grab);
        }
    }
    // `granted` is the old pairs plus the new ones the server gave; what the hot keys no longer
    // hold is released, both outdated old pairs and the granted variants of key codes dropped
    // above.
    releaseGrabs(without(granted, heldGrabs()));
    x11_.flush();
}

bool X11HotKeys::isMappingChange(const xcb_generic_event_t& event) {
    // Masked as in hotKeyFor, so a MappingNotify delivered through SendEvent counts as well.
    return (event.response_type & 0x7f) == XCB_MAPPING_NOTIFY;
}

} // namespace sashwright

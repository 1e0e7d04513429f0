#include "Platforms/Linux/X11HotKeys.h"

#include "Platforms/Linux/X11KeyTable.h"

#include <cstdlib>
#include <memory>

namespace sashwright {

namespace {

constexpr xcb_keysym_t numLockKeysym = 0xff7f;
constexpr std::uint16_t modifierBits = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_CONTROL |
                                       XCB_MOD_MASK_1 | XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 |
                                       XCB_MOD_MASK_5;

} // namespace

X11HotKeys::X11HotKeys(X11Connection& connection) : x11_(connection) {
    readMapping();
}

X11HotKeys::~X11HotKeys() {
    ungrabAll();
    if (symbols_ != nullptr) {
        xcb_key_symbols_free(symbols_);
    }
}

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
    if (symbols_ != nullptr) {
        xcb_key_symbols_free(symbols_);
    }
    symbols_ = xcb_key_symbols_alloc(x11_.connection());
    numLockMask_ = 0;
    if (symbols_ == nullptr) {
        return;
    }
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> numLock(
        xcb_key_symbols_get_keycode(symbols_, numLockKeysym), &std::free);
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_modifier_mapping_reply(x11_.connection(), xcb_get_modifier_mapping(x11_.connection()),
                                       nullptr),
        &std::free);
    if (!numLock || !mapping) {
        return;
    }
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
            for (const xcb_keycode_t* n = numLock.get(); keycode != 0 && *n != XCB_NO_SYMBOL; ++n) {
                if (*n == keycode) {
                    numLockMask_ = static_cast<std::uint16_t>(1U << modifier);
                }
            }
        }
    }
}

std::vector<std::uint16_t> X11HotKeys::lockVariants() const {
    std::vector<std::uint16_t> variants = {0, XCB_MOD_MASK_LOCK};
    if (numLockMask_ != 0) {
        variants.push_back(numLockMask_);
        variants.push_back(static_cast<std::uint16_t>(numLockMask_ | XCB_MOD_MASK_LOCK));
    }
    return variants;
}

X11GrabResult X11HotKeys::grab(std::uint32_t id, int virtualKeyCode, std::uint32_t modifiers) {
    ungrab(id);
    const std::optional<xcb_keysym_t> keysym = X11KeyTable::keysym(virtualKeyCode);
    if (!keysym || symbols_ == nullptr) {
        return X11GrabResult::unknownKey;
    }
    HotKey key{virtualKeyCode, modifiers, {}};
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> keycodes(
        xcb_key_symbols_get_keycode(symbols_, *keysym), &std::free);
    for (const xcb_keycode_t* k = keycodes.get(); k != nullptr && *k != XCB_NO_SYMBOL; ++k) {
        key.keycodes.push_back(*k);
    }
    if (key.keycodes.empty()) {
        return X11GrabResult::unknownKey;
    }

    const std::uint16_t mask = modifierMask(modifiers);
    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_keycode_t keycode : key.keycodes) {
        for (std::uint16_t variant : lockVariants()) {
            cookies.push_back(xcb_grab_key_checked(x11_.connection(), 1, x11_.root(),
                                                   static_cast<std::uint16_t>(mask | variant), keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    X11GrabResult result = X11GrabResult::grabbed;
    for (xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(x11_.connection(), cookie)) {
            if (result == X11GrabResult::grabbed) {
                result = error->error_code == XCB_ACCESS ? X11GrabResult::refused : X11GrabResult::failed;
            }
            std::free(error);
        }
    }
    if (result != X11GrabResult::grabbed) {
        // Release the variants that did succeed: a hot key works in every lock state or not at all.
        ungrabKeys(key);
        x11_.flush();
        return result;
    }
    grabs_[id] = std::move(key);
    return result;
}

void X11HotKeys::ungrabKeys(const HotKey& key) {
    const std::uint16_t mask = modifierMask(key.modifiers);
    for (xcb_keycode_t keycode : key.keycodes) {
        for (std::uint16_t variant : lockVariants()) {
            xcb_ungrab_key(x11_.connection(), keycode, x11_.root(),
                           static_cast<std::uint16_t>(mask | variant));
        }
    }
}

void X11HotKeys::ungrab(std::uint32_t id) {
    auto found = grabs_.find(id);
    if (found == grabs_.end()) {
        return;
    }
    ungrabKeys(found->second);
    grabs_.erase(found);
    x11_.flush();
}

void X11HotKeys::ungrabAll() {
    for (const auto& [id, key] : grabs_) {
        ungrabKeys(key);
    }
    grabs_.clear();
    x11_.flush();
}

std::optional<std::uint32_t> X11HotKeys::hotKeyFor(const xcb_generic_event_t& event) const {
    if ((event.response_type & 0x7f) != XCB_KEY_PRESS) {
        return std::nullopt;
    }
    const auto& press = reinterpret_cast<const xcb_key_press_event_t&>(event);
    const std::uint16_t locks = static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLockMask_);
    const std::uint16_t held = press.state & modifierBits & static_cast<std::uint16_t>(~locks);
    for (const auto& [id, key] : grabs_) {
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

void X11HotKeys::refreshMapping() {
    std::map<std::uint32_t, HotKey> previous = grabs_;
    ungrabAll();
    readMapping();
    for (const auto& [id, key] : previous) {
        grab(id, key.virtualKeyCode, key.modifiers);
    }
}

bool X11HotKeys::isMappingChange(const xcb_generic_event_t& event) {
    return (event.response_type & 0x7f) == XCB_MAPPING_NOTIFY;
}

} // namespace sashwright

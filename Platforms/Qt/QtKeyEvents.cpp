/*
 * An application-wide event filter turns key presses in the program's own shell windows into
 * KeyEvent values for per-window monitors, and turns window deactivation and close into
 * notifications for per-window observers. addKeyDownMonitor and observe store entries in two maps
 * keyed by increasing ids. Each returns a Subscription whose cancel erases that id, guarded by a
 * weak handle so it does nothing once this object is destroyed. Key codes come from the X key code
 * table when the event carries one, otherwise from Qt's key. A ShortcutOverride in a monitored
 * window is taken so the key arrives as a KeyPress, and repeated passes of one press up the widget
 * chain are dropped.
 */
#include "Platforms/Qt/QtKeyEvents.h"

#include "Platform/InputState.h"
#include "Platforms/Qt/QtShellWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <unordered_map>
#include <vector>

namespace sashwright {

namespace {

// Linux input key codes (X key code − 8) by position, to the program's virtual key codes.
const std::unordered_map<quint32, std::int32_t>& scanCodes() {
    // Built once on first use; the key looked up is the native scan code minus 8, and a key with
    // no row yields an absent code.
    static const std::unordered_map<quint32, std::int32_t> table = {
        {1, 53},    {2, 18},    {3, 19},    {4, 20},    {5, 21},    {6, 23},    {7, 22},    {8, 26},
        {9, 28},    {10, 25},   {11, 29},   {12, 27},   {13, 24},   {14, 51},   {15, 48},   {16, 12},
        {17, 13},   {18, 14},   {19, 15},   {20, 17},   {21, 16},   {22, 32},   {23, 34},   {24, 31},
        {25, 35},   {26, 33},   {27, 30},   {28, 36},   {30, 0},    {31, 1},    {32, 2},    {33, 3},
        {34, 5},    {35, 4},    {36, 38},   {37, 40},   {38, 37},   {39, 41},   {40, 39},   {41, 50},
        {43, 42},   {44, 6},    {45, 7},    {46, 8},    {47, 9},    {48, 11},   {49, 45},   {50, 46},
        {51, 43},   {52, 47},   {53, 44},   {57, 49},   {59, 122},  {60, 120},  {61, 99},   {62, 118},
        {63, 96},   {64, 97},   {65, 98},   {66, 100},  {67, 101},  {68, 109},  {87, 103},  {88, 111},
        {102, 115}, {103, 126}, {104, 116}, {105, 123}, {106, 124}, {107, 119}, {108, 125}, {109, 121},
        {111, 117}, {183, 105}, {184, 107}, {185, 113}, {186, 106}, {187, 64},  {188, 79},  {189, 80},
        {190, 90},
    };
    return table;
}

// Qt's keys (what the layout produced) to virtual key codes, for events without an X key
// code.
const std::unordered_map<int, std::int32_t>& qtKeys() {
    // The immediately invoked lambda builds the map once, so the twenty function-key rows can be
    // added by a loop instead of being listed.
    static const std::unordered_map<int, std::int32_t> table = [] {
        std::unordered_map<int, std::int32_t> keys = {
            {Qt::Key_A, 0},          {Qt::Key_S, 1},           {Qt::Key_D, 2},
            {Qt::Key_F, 3},          {Qt::Key_H, 4},           {Qt::Key_G, 5},
            {Qt::Key_Z, 6},          {Qt::Key_X, 7},           {Qt::Key_C, 8},
            {Qt::Key_V, 9},          {Qt::Key_B, 11},          {Qt::Key_Q, 12},
            {Qt::Key_W, 13},         {Qt::Key_E, 14},          {Qt::Key_R, 15},
            {Qt::Key_Y, 16},         {Qt::Key_T, 17},          {Qt::Key_1, 18},
            {Qt::Key_2, 19},         {Qt::Key_3, 20},          {Qt::Key_4, 21},
            {Qt::Key_6, 22},         {Qt::Key_5, 23},          {Qt::Key_Equal, 24},
            {Qt::Key_9, 25},         {Qt::Key_7, 26},          {Qt::Key_Minus, 27},
            {Qt::Key_8, 28},         {Qt::Key_0, 29},          {Qt::Key_BracketRight, 30},
            {Qt::Key_O, 31},         {Qt::Key_U, 32},          {Qt::Key_BracketLeft, 33},
            {Qt::Key_I, 34},         {Qt::Key_P, 35},          {Qt::Key_L, 37},
            {Qt::Key_J, 38},         {Qt::Key_Apostrophe, 39}, {Qt::Key_K, 40},
            {Qt::Key_Semicolon, 41}, {Qt::Key_Backslash, 42},  {Qt::Key_Comma, 43},
            {Qt::Key_Slash, 44},     {Qt::Key_N, 45},          {Qt::Key_M, 46},
            {Qt::Key_Period, 47},    {Qt::Key_QuoteLeft, 50},  {Qt::Key_Return, 36},
            {Qt::Key_Tab, 48},       {Qt::Key_Backtab, 48},    {Qt::Key_Space, 49},
            {Qt::Key_Backspace, 51}, {Qt::Key_Escape, 53},     {Qt::Key_Delete, 117},
            {Qt::Key_Home, 115},     {Qt::Key_End, 119},       {Qt::Key_PageUp, 116},
            {Qt::Key_PageDown, 121}, {Qt::Key_Left, 123},      {Qt::Key_Right, 124},
            {Qt::Key_Down, 125},     {Qt::Key_Up, 126},
        };
        const std::int32_t functionKeys[] = {122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                             103, 111, 105, 107, 113, 106, 64, 79,  80,  90};
        // Qt's F1 to F20 key values are consecutive, so Key_F1 + n is function key n + 1: n = 3
        // gives F4, which takes functionKeys[3].
        for (int n = 0; n < 20; ++n) {
            keys[Qt::Key_F1 + n] = functionKeys[n];
        }
        return keys;
    }();
    return table;
}

} // namespace

QtKeyEvents::QtKeyEvents() {
    // Filters on the application object, so this sees every object's events before the target
    // does; a QApplication must already exist when this is constructed.
    qApp->installEventFilter(this);
}

QtKeyEvents::~QtKeyEvents() {
    // During shutdown the application object may already be gone, and qApp is then null.
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
}

Subscription QtKeyEvents::subscription(std::function<void(QtKeyEvents&)> cancel) {
    // Only a weak reference is kept; when this object is destroyed, alive_ is freed and the check
    // below skips cancel, so the maps are never touched after destruction.
    std::weak_ptr<bool> alive = alive_;
    return Subscription([this, alive, cancel = std::move(cancel)] {
        if (!alive.expired()) {
            cancel(*this);
        }
    });
}

Subscription QtKeyEvents::addKeyDownMonitor(OwnWindowID window,
                                            std::function<KeyEventDisposition(const KeyEvent&)> monitor) {
    // Ids only increase, so a late cancel can never erase a newer registration that happens to
    // reuse an old id.
    std::uint64_t id = nextID_++;
    monitors_[id] = Monitor{window, std::move(monitor)};
    // Erasing an id that is already gone does nothing, so cancelling twice is harmless.
    return subscription([id](QtKeyEvents& events) { events.monitors_.erase(id); });
}

Subscription QtKeyEvents::observe(OwnWindowID window, WindowNotification notification,
                                  std::function<void()> action) {
    std::uint64_t id = nextID_++;
    observers_[id] = Observer{window, notification, std::move(action)};
    return subscription([id](QtKeyEvents& events) { events.observers_.erase(id); });
}

void QtKeyEvents::beep() {
    QApplication::beep();
}

std::optional<std::int32_t> QtKeyEvents::virtualKeyCode(const QKeyEvent& event) {
    // X key codes are Linux input codes plus 8.
    if (event.nativeScanCode() > 8) {
        // Scan code 38, for example, looks up row 30; a scan code with no row gives absent without
        // falling back to the Qt key.
        auto found = scanCodes().find(event.nativeScanCode() - 8);
        return found != scanCodes().end() ? std::optional(found->second) : std::nullopt;
    }
    auto found = qtKeys().find(event.key());
    return found != qtKeys().end() ? std::optional(found->second) : std::nullopt;
}

ModifierFlags QtKeyEvents::modifierFlags(const QKeyEvent& event) {
    // Each Qt modifier sets one flag: Alt becomes option and Meta becomes command, and any other
    // modifier, such as the keypad one, is dropped.
    ModifierFlags flags = 0;
    Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        flags |= modifierFlag::shift;
    }
    if (modifiers.testFlag(Qt::ControlModifier)) {
        flags |= modifierFlag::control;
    }
    if (modifiers.testFlag(Qt::AltModifier)) {
        flags |= modifierFlag::option;
    }
    if (modifiers.testFlag(Qt::MetaModifier)) {
        flags |= modifierFlag::command;
    }
    return flags;
}

bool QtKeyEvents::monitored(OwnWindowID window) const {
    // True as soon as any monitor is registered for this window.
    for (const auto& [id, monitor] : monitors_) {
        if (monitor.window == window) {
            return true;
        }
    }
    return false;
}

bool QtKeyEvents::deliverKeyDown(OwnWindowID window, const QKeyEvent& event) {
    auto code = virtualKeyCode(event);
    if (!code) {
        // A key the program cannot bind still counts: as a code no table row has.
        code = 127;
    }
    KeyEvent key{window, *code, modifierFlags(event), event.text().toStdString(), event.isAutoRepeat()};
    // A monitor may remove itself or others while it runs.
    std::vector<std::uint64_t> ids;
    for (const auto& [id, monitor] : monitors_) {
        if (monitor.window == window) {
            ids.push_back(id);
        }
    }
    for (auto id : ids) {
        // Looked up again because an earlier monitor may have erased this one.
        auto found = monitors_.find(id);
        if (found == monitors_.end()) {
            continue;
        }
        // A copy runs, so the callable survives even if it erases its own entry while running.
        auto action = found->second.action;
        // Monitors run in ascending id order, which is registration order; the first to swallow
        // the key ends delivery and the rest never see it.
        if (action(key) == KeyEventDisposition::swallow) {
            return true;
        }
    }
    // False lets the press go on to the widgets.
    return false;
}

void QtKeyEvents::notify(OwnWindowID window, WindowNotification notification) {
    // Actions are copied first so observers can add or remove entries during the loop; an observer
    // removed by an earlier one still runs this time.
    std::vector<std::function<void()>> actions;
    for (const auto& [id, observer] : observers_) {
        if (observer.window == window && observer.notification == notification) {
            actions.push_back(observer.action);
        }
    }
    for (const auto& action : actions) {
        action();
    }
}

bool QtKeyEvents::isPropagation(const QKeyEvent& event, const QWidget& widget) const {
    // The event's address, key and timestamp must all match the recorded press, since a new event
    // could reuse the same address.
    if (&event != lastKeyEvent_ || event.key() != lastKey_ || event.timestamp() != lastTimestamp_) {
        return false;
    }
    // Walks up from the widget that first received the press toward its window; if that widget is
    // gone, the QPointer is null and nothing counts as propagation.
    for (const QWidget* child = lastKeyReceiver_.data(); child != nullptr && !child->isWindow();
         child = child->parentWidget()) {
        if (child->parentWidget() == &widget) {
            return true;
        }
    }
    return false;
}

bool QtKeyEvents::eventFilter(QObject* watched, QEvent* event) {
    auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride && type != QEvent::WindowDeactivate &&
        type != QEvent::Close) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // Events in windows the program does not own pass through untouched.
    QtShellWindow* window = QtShellWindow::owning(widget);
    if (window == nullptr) {
        return false;
    }
    switch (type) {
    case QEvent::ShortcutOverride:
        // Taking the override turns a would-be shortcut into a key press the monitor sees.
        if (monitored(window->id())) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::KeyPress: {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (isPropagation(key, *widget)) {
            return false;
        }
        // The press is recorded before delivery so later passes of the same event up the parent
        // chain are recognised and ignored.
        lastKeyEvent_ = event;
        lastKeyReceiver_ = widget;
        lastKey_ = key.key();
        lastTimestamp_ = key.timestamp();
        // True swallows the press, so no widget receives it.
        return deliverKeyDown(window->id(), key);
    }
    case QEvent::WindowDeactivate:
        // Qt sends deactivation and close to child widgets as well; checking isWindow makes each
        // notification fire once per window.
        if (widget->isWindow()) {
            notify(window->id(), WindowNotification::didResignKey);
        }
        return false;
    case QEvent::Close:
        // False lets the close go ahead after observers have been told.
        if (widget->isWindow()) {
            notify(window->id(), WindowNotification::willClose);
        }
        return false;
    default:
        return false;
    }
}

} // namespace sashwright

/*
 * Connects the settings model to the shell. The constructor builds the model from the delegate's
 * context and the services. window() builds the window on its first call, so the model always
 * exists before any view of it. Callbacks stored elsewhere reach the controller only through a
 * weak handle, which the destructor releases first. layer() sets the window's level and the colour
 * panel's level from whether the program is active.
 */
#include "SashwrightUI/Views/SettingsWindowController.h"

#include "SashwrightApp/ShortcutRecorder.h"
#include "SashwrightUI/Views/SettingsView.h"
#include "SashwrightUI/Views/ViewAccessibility.h"

#include "Platforms/Qt/QtShell.h"
#include "Platforms/Qt/QtShellWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace sashwright {

namespace {

// The window grows downwards when the taller tab is chosen; it moves up as far as needed to
// stay on the screen.
class KeepOnScreen final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWidget*>(watched);
        // Only resizes of a visible window on a known screen are handled; returning false lets
        // every event through.
        if (window != nullptr && event->type() == QEvent::Resize && window->isVisible() &&
            window->screen() != nullptr) {
            const QRect area = window->screen()->availableGeometry();
            const QRect frame = window->frameGeometry();
            if (frame.bottom() > area.bottom()) {
                // The window moves up by the overshoot but not above the area's top. For example,
                // a window at y = 40 whose frame is 60 past the bottom, with the area's top at 25,
                // goes to 25 rather than -20.
                const int y = std::max(area.top(), window->y() - (frame.bottom() - area.bottom()));
                window->move(window->x(), y);
            }
        }
        return false;
    }
};

} // namespace

SettingsWindowController::SettingsWindowController(Services services, Context context)
    : services_(services), self_(this) {
    installViewAccessibility();
    const auto& texts = services_.shell.texts();
    const ShortcutWording wording = ShortcutWording::of(texts);
    SettingsModel::Callbacks callbacks;
    callbacks.onChange = std::move(context.onChange);
    callbacks.canRegister = std::move(context.canRegister);
    callbacks.onRecording = std::move(context.onRecording);
    callbacks.systemShortcuts = SettingsModel::systemShortcutsFrom(services_.foreignPreferences, wording);
    callbacks.appName = SettingsModel::appNamesFrom(services_.workspace);
    Shell& shell = services_.shell;
    // The shell is captured by reference, so it must outlive the model.
    callbacks.announce = [&shell](const std::string& text) { shell.announce(text); };
    model_ = std::make_unique<SettingsModel>(context.store, std::move(context.minimums),
                                             std::make_unique<ShortcutRecorder>(services_.keyEvents),
                                             std::move(callbacks), wording);
    // Asking for the id calls window(), which builds the window if it does not exist yet; once the
    // token is released the lambda yields no window.
    WeakOwner<SettingsWindowController> weak = self_.weak();
    model_->setWindow([weak]() -> std::optional<OwnWindowID> {
        if (auto* self = weak.get()) {
            return self->window().id();
        }
        return std::nullopt;
    });
}

SettingsWindowController::~SettingsWindowController() {
    // Releasing the token first makes every weak handle return null for the rest of teardown.
    self_.release();
    // The window's content shows the model: it goes first.
    window_.reset();
}

SettingsWindow::Factory SettingsWindowController::factory(Services services) {
    return [services](Context context) -> std::unique_ptr<SettingsWindow> {
        return std::make_unique<SettingsWindowController>(services, std::move(context));
    };
}

ShellWindow& SettingsWindowController::window() {
    if (!window_) {
        // The window takes ownership of the view; view_ only observes it.
        auto view = std::make_unique<SettingsView>(*model_);
        view_ = view.get();
        window_ = services_.shell.makeWindow(title, std::move(view), "the settings window");
        WeakOwner<SettingsWindowController> weak = self_.weak();
        // The handler holds the controller weakly, so a become-key event during teardown does
        // nothing.
        window_->setOnBecomeKey([weak] {
            if (auto* self = weak.get()) {
                self->model_->reload();
            }
        });
        QWidget& frame = window_->widget();
        // Titled and closable only: the size follows the content, and there is nothing to
        // minimise to.
        frame.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowCloseButtonHint);
        // Centred on the screen the user works on, once; afterwards it stays where it is put.
        frame.adjustSize();
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // With the area's centre at (960, 540) and a 460 by 600 frame, the top-left lands at
            // (730, 240).
            frame.move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
        }
        // The filter is parented to the frame, so it is deleted with it.
        frame.installEventFilter(new KeepOnScreen(&frame));
    }
    return *window_;
}

void SettingsWindowController::layer() {
    ShellWindow& settings = window();
    const bool active = services_.shell.isActive();
    // While the program is active the window sits one level above the border overlay; otherwise it
    // is at the normal level.
    const int level = active ? activeLevel : WindowLevel::normal;
    // Levels are set only when they differ from the current ones.
    if (settings.level() != level) {
        settings.setLevel(level);
    }
    const int panelLevel = active ? colorPanelActiveLevel : WindowLevel::floating;
    if (services_.shell.colorPanelLevel() != panelLevel) {
        services_.shell.setColorPanelLevel(panelLevel);
    }
}

} // namespace sashwright

/*
 * Wraps the caller's content in a private Frame widget that holds it through a zero-margin,
 * fixed-size layout. The frame reports activation through onBecomeKey, and closing it only hides
 * it. Each show centres the window on the primary screen the first time, and logs `describe_` when
 * the window was hidden. setLevel changes the stays-on-top hint only when the level crosses
 * normal. placeholderContent builds a simple heading, text and button widget.
 */
#include "Platforms/Qt/QtShellWindow.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace sashwright {

Q_LOGGING_CATEGORY(shellWindowLog, "sashwright.shell")

class QtShellWindow::Frame final : public QWidget {
public:
    // The frame keeps a plain pointer back to its QtShellWindow, which owns the frame; owning()
    // uses it to map widgets back to their window.
    explicit Frame(QtShellWindow* owner) : owner_(owner) {}

    std::function<void()> onBecomeKey;
    QtShellWindow* owner() const { return owner_; }

protected:
    void changeEvent(QEvent* event) override {
        // Fires only when activation leaves this window active, not when it loses activation.
        if (event->type() == QEvent::ActivationChange && isActiveWindow() && onBecomeKey) {
            onBecomeKey();
        }
        QWidget::changeEvent(event);
    }

    void closeEvent(QCloseEvent* event) override {
        // The window is shown again later: closing only hides it.
        event->ignore();
        hide();
    }

private:
    QtShellWindow* owner_;
};

QtShellWindow::QtShellWindow(OwnWindowID id, const std::string& title, std::unique_ptr<QWidget> content,
                             std::string describe)
    : id_(id), describe_(std::move(describe)), frame_(std::make_unique<Frame>(this)) {
    frame_->setWindowTitle(QString::fromStdString(title));
    frame_->setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    // The layout is parented to the frame. SetFixedSize below makes the window take its content's
    // size hint and not be resizable.
    auto* layout = new QVBoxLayout(frame_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    if (content) {
        // content_ is recorded before release; the layout then gives the frame ownership of the
        // widget.
        content_ = content.get();
        layout->addWidget(content.release());
    }
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QtShellWindow::~QtShellWindow() = default;

QWidget& QtShellWindow::widget() {
    return *frame_;
}

QtShellWindow* QtShellWindow::owning(const QWidget* widget) {
    if (widget == nullptr) {
        return nullptr;
    }
    // window() climbs to the top-level widget, so any descendant of a frame maps to its owner;
    // widgets in other top-levels give null.
    if (auto* frame = dynamic_cast<const Frame*>(widget->window())) {
        return frame->owner();
    }
    return nullptr;
}

void QtShellWindow::setLevel(int level) {
    if (level == level_) {
        return;
    }
    // For example, going from one above-normal level to another only records the new level.
    bool wasAbove = level_ > WindowLevel::normal;
    bool above = level > WindowLevel::normal;
    level_ = level;
    if (wasAbove == above) {
        return;
    }
    Qt::WindowFlags flags = frame_->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, above);
    // Setting a widget's flags re-creates its native window: a new X window, hidden, on every
    // change of the program's activation. The native window takes the hint as it is instead
    // (on X11 through the window manager's "above" state), and the widget only records it.
    frame_->overrideWindowFlags(flags);
    // windowHandle is null until a native window exists; in that case the flags are only recorded
    // on the widget.
    if (QWindow* native = frame_->windowHandle()) {
        native->setFlags(flags);
    }
}

bool QtShellWindow::isVisible() const {
    return frame_->isVisible();
}

void QtShellWindow::makeKeyAndOrderFront() {
    // Logs only when a hidden window is about to appear.
    if (!frame_->isVisible()) {
        qCInfo(shellWindowLog, "showing %s", describe_.c_str());
    }
    centreOnce();
    frame_->show();
    frame_->raise();
    // Unlike orderFrontRegardless, this also asks for focus.
    frame_->activateWindow();
}

void QtShellWindow::orderFrontRegardless() {
    centreOnce();
    frame_->show();
    frame_->raise();
}

void QtShellWindow::centreOnce() {
    if (placed_) {
        return;
    }
    // Set first, so the window is placed at most once even when no screen is found below.
    placed_ = true;
    // Where the user moves it later, it stays. Measured as it will be shown: styled, laid out.
    frame_->ensurePolished();
    if (QLayout* layout = frame_->layout()) {
        layout->activate();
    }
    // After polishing and activating the layout, adjustSize gives the final size that gets
    // centred.
    frame_->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The contents are centred; a window manager's title bar adds above them.
        QRect contents(QPoint(), frame_->size());
        contents.moveCenter(screen->availableGeometry().center());
        frame_->setGeometry(contents);
    }
}

void QtShellWindow::orderOut() {
    frame_->hide();
}

void QtShellWindow::showChecking(bool checking) {
    if (content_) {
        // A dynamic property; content that reads "checking" can react to it, and other content
        // ignores it.
        content_->setProperty("checking", checking);
    }
}

void QtShellWindow::setOnBecomeKey(std::function<void()> action) {
    frame_->onBecomeKey = std::move(action);
}

std::unique_ptr<QWidget> placeholderContent(const std::string& heading, const std::vector<std::string>& lines,
                                            const std::string& button, std::function<void()> action) {
    auto content = std::make_unique<QWidget>();
    // A minimum width of 460 keeps wrapped lines from getting too narrow.
    content->setMinimumWidth(460);
    auto* layout = new QVBoxLayout(content.get());
    layout->setContentsMargins(22, 22, 22, 20);
    layout->setSpacing(12);
    auto* title = new QLabel(QString::fromStdString(heading));
    QFont font = title->font();
    font.setBold(true);
    // The heading is 1.25 times the default size, so 10 points becomes 12.5.
    font.setPointSizeF(font.pointSizeF() * 1.25);
    title->setFont(font);
    layout->addWidget(title);
    for (const auto& line : lines) {
        auto* label = new QLabel(QString::fromStdString(line));
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    // Without button text no row is built, and `action` is not used.
    if (!button.empty()) {
        auto* row = new QHBoxLayout();
        row->addStretch();
        auto* push = new QPushButton(QString::fromStdString(button));
        push->setDefault(true);
        push->setAutoDefault(true);
        if (action) {
            // The connection belongs to the button, so it ends when the button does; the lambda
            // holds its own copy of `action`.
            QObject::connect(push, &QPushButton::clicked, push, [action] { action(); });
        }
        row->addWidget(push);
        layout->addLayout(row);
    }
    return content;
}

} // namespace sashwright

/*
 * Implements the Shell on Qt Widgets. The constructor sets the application icon and, when asked
 * to, starts following the desktop's look; applyLook then sets the palette and the shared
 * appearance, but only when the effective darkness actually changes. Main-menu items that have key
 * equivalents become QActions owned by context_. They are added to every window that makeWindow
 * creates, so their shortcuts work in each of them, and windows_ keeps weak pointers to those
 * windows. Alerts run a modal QMessageBox and return the index of the clicked button. Status items
 * are tied to the X11 desktop watch when one exists. openURL passes only http or https addresses
 * that have a host.
 */
#include "Platforms/Qt/QtShell.h"

#include "Platforms/Qt/DesktopAppearance.h"
#include "Platforms/Qt/MenuKeySequence.h"
#include "Platforms/Qt/QtAppearance.h"
#include "Platforms/Qt/QtOverlayWindow.h"
#include "Platforms/Qt/QtShellWindow.h"
#include "Platforms/Qt/QtStatusItem.h"
#include "Platforms/Qt/X11DesktopWatch.h"
#include "SashwrightUI/Drawing/AppIcon.h"
#include "SashwrightUI/Drawing/Colors.h"

#include <QAction>
#include <QDBusConnection>
#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QPixmap>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace sashwright {

Q_LOGGING_CATEGORY(shellLog, "sashwright.shell")

QtShell::QtShell(Options options)
    : options_(std::move(options)),
      loginItems_(options_.appID, options_.displayName, options_.executable, options_.configHome),
      texts_(options_.texts), context_(std::make_unique<QObject>()) {
    // The connection belongs to context_, so it ends when the shell's context goes; while
    // onActiveChanged_ is empty, state changes are dropped.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, context_.get(),
                     [this](Qt::ApplicationState state) {
                         if (onActiveChanged_) {
                             onActiveChanged_(state == Qt::ApplicationActive);
                         }
                     });
    // Task bars, window lists and title bars show the program's own icon.
    QIcon icon;
    // Seven pixmaps of one drawing at different sizes; QIcon picks the closest one for whatever
    // size the task bar or title bar asks.
    for (int pixels : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addPixmap(QPixmap::fromImage(AppIcon::bitmap(pixels)));
    }
    QGuiApplication::setWindowIcon(icon);
    if (options_.followDesktop) {
        // The X11 watch exists only on the xcb platform. Elsewhere desktopWatch_ stays null:
        // DesktopAppearance gets a null watch, and makeStatusItem skips tray colouring.
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            desktopWatch_ = std::make_unique<X11DesktopWatch>();
        }
        desktopAppearance_ = std::make_unique<DesktopAppearance>(desktopWatch_.get(), QDBusConnection::sessionBus());
        QObject::connect(desktopAppearance_.get(), &DesktopAppearance::changed, context_.get(),
                         [this] { applyLook(); });
    }
    // appliedDark_ is still empty here, so this first call always sets the palette, even when the
    // desktop states no preference.
    applyLook();
}

// Members would otherwise be destroyed in reverse order, context_ first. desktopAppearance_ also
// goes before desktopWatch_ because it was given a raw pointer to the watch.
QtShell::~QtShell() {
    // The watchers report to the context: they go first.
    desktopAppearance_.reset();
    desktopWatch_.reset();
}

void QtShell::becomeAccessory() {
    // A tray program keeps running with all of its windows closed.
    QApplication::setQuitOnLastWindowClosed(false);
}

void QtShell::activate() {
    // X11 has no application-wide activation: the window shown next takes focus.
}

bool QtShell::isActive() const {
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void QtShell::setOnActiveChanged(std::function<void(bool)> action) {
    onActiveChanged_ = std::move(action);
}

void QtShell::setOnReopen(std::function<void()> action) {
    onReopen_ = std::move(action);
}

void QtShell::reopen() {
    if (onReopen_) {
        onReopen_();
    }
}

void QtShell::setAppearance(std::optional<InterfaceStyle> style) {
    // Comparing optionals treats two empty values as equal, so choosing "follow the desktop" twice
    // in a row does nothing either.
    if (style == appearance_) {
        return;
    }
    appearance_ = style;
    applyLook();
}

bool QtShell::isDark() const {
    if (appearance_) {
        return *appearance_ == InterfaceStyle::dark;
    }
    // When followDesktop is off there is no desktopAppearance_; that case, and a desktop that
    // states nothing, both give light.
    return desktopAppearance_ ? desktopAppearance_->prefersDark().value_or(false) : false;
}

void QtShell::applyLook() {
    const bool dark = isDark();
    // Only a change of darkness repaints. For example, switching from an explicit dark choice to
    // following a desktop that prefers dark changes nothing.
    if (appliedDark_ == dark) {
        return;
    }
    appliedDark_ = dark;
    // The palette first: whoever hears of the new appearance finds it in place.
    QApplication::setPalette(paletteFor(dark ? InterfaceStyle::dark : InterfaceStyle::light));
    EffectiveAppearance::shared().setDark(dark);
}

void QtShell::setMainMenu(const Menu& menu, std::function<void(const MenuItem&)> onChoose) {
    onMainMenu_ = std::move(onChoose);
    // Earlier actions are scheduled for deletion by the event loop; entries already destroyed are
    // null through QPointer and are skipped.
    for (const auto& action : mainMenuActions_) {
        if (!action.isNull()) {
            action->deleteLater();
        }
    }
    mainMenuActions_.clear();

    std::vector<const MenuItem*> pending;
    for (const auto& item : menu.items) {
        pending.push_back(&item);
    }
    // Only key equivalents matter without a menu bar: every item of every submenu counts.
    while (!pending.empty()) {
        // Depth-first through a stack, so actions are not in menu order. Children are pushed
        // before their parent is tested, so a disabled or separator parent still has its submenu
        // searched.
        const MenuItem* item = pending.back();
        pending.pop_back();
        for (const auto& child : item->submenu) {
            pending.push_back(&child);
        }
        QKeySequence sequence = menuKeySequence(item->keyEquivalent, item->keyModifiers);
        // Only enabled plain items with a non-empty key sequence get an action; everything else
        // only contributes its children.
        if (item->kind != MenuItemKind::item || sequence.isEmpty() || !item->enabled) {
            continue;
        }
        auto* action = new QAction(QString::fromStdString(item->title), context_.get());
        action->setShortcut(sequence);
        // A window shortcut fires only while the window the action was added to is active.
        action->setShortcutContext(Qt::WindowShortcut);
        // The handler keeps its own copy of the item, without the submenu, so it does not depend
        // on `menu` outliving this call.
        MenuItem chosen = *item;
        chosen.submenu.clear();
        QObject::connect(action, &QAction::triggered, context_.get(), [this, chosen] {
            // Terminating and closing the active window are handled here and never reach
            // onMainMenu_.
            if (chosen.action == MenuItem::terminateAction) {
                terminate();
            } else if (chosen.action == MenuItem::closeWindowAction) {
                if (auto* window = QApplication::activeWindow()) {
                    window->close();
                }
            } else if (onMainMenu_) {
                onMainMenu_(chosen);
            }
        });
        mainMenuActions_.emplace_back(action);
    }
    // Existing windows get the new actions now; windows made later get them in makeWindow.
    for (const auto& window : windows_) {
        if (!window.isNull()) {
            installMainMenu(*window);
        }
    }
}

void QtShell::installMainMenu(QWidget& window) {
    for (const auto& object : mainMenuActions_) {
        // qobject_cast of a null pointer gives null, so actions deleted since are skipped.
        if (auto* action = qobject_cast<QAction*>(object.data())) {
            window.addAction(action);
        }
    }
}

void QtShell::terminate() {
    QCoreApplication::quit();
}

std::unique_ptr<StatusItem> QtShell::makeStatusItem() {
    auto item = std::make_unique<QtStatusItem>();
    if (desktopWatch_) {
        QtStatusItem* shown = item.get();
        X11DesktopWatch* watch = desktopWatch_.get();
        // Sets the current colour at once; later changes arrive through trayChanged.
        shown->setTrayForeground(watch->trayForeground());
        // The menu lives as long as the item: the connection ends with it.
        QObject::connect(watch, &X11DesktopWatch::trayChanged, &shown->menu(),
                         [shown, watch] { shown->setTrayForeground(watch->trayForeground()); });
        // The panel colour is sampled around the tray icon's native window, with its WId converted
        // to an xcb window.
        shown->followPanel([watch](WId icon) { return watch->colorAround(static_cast<xcb_window_t>(icon)); });
    }
    return item;
}

std::unique_ptr<OverlayWindow> QtShell::makeOverlayWindow() {
    return std::make_unique<QtOverlayWindow>();
}

std::unique_ptr<QtShellWindow> QtShell::makeWindow(const std::string& title, std::unique_ptr<QWidget> content,
                                                   std::string describe) {
    // IDs start at 1 and grow with each window; a shell never hands out the same one twice.
    auto window = std::make_unique<QtShellWindow>(OwnWindowID{nextWindowID_++}, title, std::move(content),
                                                  std::move(describe));
    // Destroyed windows are pruned on each new window, so windows_ does not keep growing with null
    // entries.
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [](const auto& w) { return w.isNull(); }),
                   windows_.end());
    windows_.emplace_back(&window->widget());
    installMainMenu(window->widget());
    return window;
}

std::unique_ptr<ShellWindow> QtShell::makeSettingsWindow() {
    auto content =
        placeholderContent(options_.displayName + " Settings",
                           {"The settings will appear here: gap, border, appearance and shortcuts."});
    return makeWindow(options_.displayName + " Settings", std::move(content), "the settings window");
}

std::unique_ptr<ShellWindow> QtShell::makeGuidanceWindow(std::function<void()> openSettings) {
    GuidanceContent guidance{"Allow " + options_.displayName + " to arrange windows", texts_.guidanceInstruction,
                             texts_.guidanceButton, std::move(openSettings)};
    // A guidanceView from the options receives the whole GuidanceContent; without one, the
    // placeholder shows the heading, the instruction and a button that runs openSettings.
    auto content = options_.guidanceView
                       ? options_.guidanceView(std::move(guidance))
                       : placeholderContent(guidance.heading, {guidance.instruction}, guidance.button,
                                            std::move(guidance.openSettings));
    // The instruction text is part of the logged description, so the log tells what the guidance
    // asked.
    return makeWindow(options_.displayName, std::move(content),
                      "the guidance window: " + texts_.guidanceInstruction);
}

std::size_t QtShell::runAlert(const Alert& alert) {
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(options_.displayName));
    box.setIcon(QMessageBox::Warning);
    box.setText(QString::fromStdString(alert.messageText));
    box.setInformativeText(QString::fromStdString(alert.informativeText));
    std::vector<std::string> titles = alert.buttons;
    // An alert without buttons still gets "OK", so buttons.front() below always exists and serves
    // as both default and escape.
    if (titles.empty()) {
        titles.push_back("OK");
    }
    std::vector<QAbstractButton*> buttons;
    for (std::size_t index = 0; index < titles.size(); ++index) {
        // The first button accepts and every other one rejects.
        auto role = index == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        buttons.push_back(box.addButton(QString::fromStdString(titles[index]), role));
    }
    box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    // Escape picks the second button whenever there are two or more. With "Quit", "Cancel" and
    // "Later", Escape returns 1.
    box.setEscapeButton(buttons.size() > 1 ? buttons[1] : buttons.front());
    box.exec();
    // The clicked button is found by position; if none matches, the result is 0, the first button.
    for (std::size_t index = 0; index < buttons.size(); ++index) {
        if (box.clickedButton() == buttons[index]) {
            return index;
        }
    }
    return 0;
}

void QtShell::announce(const std::string& text) {
    // This Qt has no announcement event for assistive technology; the log keeps the text.
    qCInfo(shellLog, "announce: %s", text.c_str());
}

bool QtShell::isOpenableURL(const std::string& url) {
    // StrictMode rejects malformed text, and requiring a host turns away addresses such as file
    // addresses with an empty host.
    QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        return false;
    }
    // Scheme matching ignores case, so "HTTPS" passes as well.
    QString scheme = parsed.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

bool QtShell::openURL(const std::string& url) {
    if (!isOpenableURL(url)) {
        qCInfo(shellLog, "not opening %s", url.c_str());
        return false;
    }
    // Parsed again the same strict way as in the check; the result is whatever QDesktopServices
    // reports.
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

} // namespace sashwright

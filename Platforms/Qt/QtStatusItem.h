#pragma once

#include "Platform/StatusItem.h"
#include "SashwrightUI/Drawing/Glyph.h"

#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sashwright {

// The status item as a tray icon whose menu is rendered from the model. The icon is the window
// mark, dimmed while tiling does not run, in the tray's own icon colour or else in the ink of
// the program's appearance; the layout items carry their glyphs. The menu is rebuilt only when
// the model or the appearance changes; items replaced while a signal of theirs is being
// handled are deleted later, so a choice may safely lead to a new model.
class QtStatusItem final : public StatusItem {
public:
    QtStatusItem();
    ~QtStatusItem() override;

    QtStatusItem(const QtStatusItem&) = delete;
    QtStatusItem& operator=(const QtStatusItem&) = delete;

    // Follows a shortcut that another program holds, beside the item that carries it.
    static constexpr const char* refusedShortcutMark = "(taken)";

    void show(const StatusItemModel& model) override;
    void setOnChoose(std::function<void(const MenuItem&)> action) override;
    void setOnWillOpen(std::function<void()> action) override;

    // The rendered menu and icon, for inspection.
    QMenu& menu() { return menu_; }
    QSystemTrayIcon& trayIcon() { return tray_; }

    // The colour the tray asks its icons to draw in; none when it publishes none.
    void setTrayForeground(std::optional<QColor> color);
    // What the panel shows around the icon, where it can be seen: without a colour from the
    // tray, the glyph takes the light or dark ink that stands out from it; without either, the
    // ink of the program's appearance.
    void setPanelBackground(std::optional<QColor> color);
    // Looks at the panel around the embedded icon (by its window) whenever the icon is shown,
    // moved or repainted.
    void followPanel(std::function<std::optional<QColor>(WId)> sample);
    // The colour the status item's glyph is drawn in now.
    QColor glyphColor() const;

    // The picture of a named glyph (the model's icon and item images) in a tint; a null icon
    // for names it does not know.
    static QIcon glyphIcon(const std::string& name, const Glyph::Tint& tint);

private:
    void showIcon();
    void render();
    bool menuIsDark() const;
    void fill(QMenu& menu, const std::vector<MenuItem>& items);
    void discardRendered();
    void choose(const MenuItem& item);

    // Lets the menu's icons be as wide as the layout glyphs are; outlives the menu.
    std::unique_ptr<QStyle> menuStyle_;
    QMenu menu_;
    QSystemTrayIcon tray_;
    StatusItemModel model_;
    bool rendered_ = false;
    std::optional<QColor> trayForeground_;
    std::optional<QColor> panelBackground_;
    std::function<std::optional<QColor>(WId)> samplePanel_;
    // Watches the tray's icon widget for the moments the panel behind it may have changed.
    std::unique_ptr<QObject> panelWatch_;
    std::vector<QPointer<QObject>> renderedObjects_;
    std::function<void(const MenuItem&)> onChoose_;
    std::function<void()> onWillOpen_;
};

} // namespace sashwright

#pragma once

#include "Platform/StatusItem.h"

#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <vector>

namespace sashwright {

// The status item as a tray icon whose menu is rendered from the model. The menu is rebuilt
// only when the model changes; items replaced while a signal of theirs is being handled are
// deleted later, so a choice may safely lead to a new model.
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

    // The plain generated icon of the item: a two-by-two tile glyph.
    static QIcon glyph(bool dimmed);

private:
    void render();
    void fill(QMenu& menu, const std::vector<MenuItem>& items);
    void discardRendered();
    void choose(const MenuItem& item);

    QMenu menu_;
    QSystemTrayIcon tray_;
    StatusItemModel model_;
    bool rendered_ = false;
    std::vector<QPointer<QObject>> renderedObjects_;
    std::function<void(const MenuItem&)> onChoose_;
    std::function<void()> onWillOpen_;
};

} // namespace sashwright

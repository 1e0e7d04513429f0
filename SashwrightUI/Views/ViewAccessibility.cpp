/*
 * Registers a Qt accessibility factory that gives chosen custom views a role and a name. The
 * factory matches widgets by type and wraps each match in NamedWidget. For any other object it
 * returns null, so Qt's own interfaces apply.
 */
#include "SashwrightUI/Views/ViewAccessibility.h"

#include "SashwrightUI/Views/SegmentedPicker.h"
#include "SashwrightUI/Views/SettingsLayout.h"
#include "SashwrightUI/Views/WarningRow.h"

#include "Platforms/Qt/QtShellWindow.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace sashwright {

namespace {

// A widget that only names itself: its accessible name, or the text it shows.
class NamedWidget final : public QAccessibleWidget {
public:
    NamedWidget(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    // The name is the explicit accessible name when one is set, else a label's text; other text
    // kinds, and unnamed widgets that are not labels, fall back to QAccessibleWidget.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            if (!widget()->accessibleName().isEmpty()) {
                return widget()->accessibleName();
            }
            if (const auto* label = qobject_cast<const QLabel*>(widget())) {
                return label->text();
            }
        }
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* viewAccessibility(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) {
        return nullptr;
    }
    // The program's own windows are windows to a screen reader, named by their title.
    if (widget->isWindow() && QtShellWindow::owning(widget) != nullptr) {
        return new NamedWidget(widget, QAccessible::Window);
    }
    if (qobject_cast<SegmentedPicker*>(widget) != nullptr || qobject_cast<WarningRow*>(widget) != nullptr) {
        return new NamedWidget(widget, QAccessible::Grouping);
    }
    if (qobject_cast<SectionTitle*>(widget) != nullptr) {
        return new NamedWidget(widget, QAccessible::Heading);
    }
    if (qobject_cast<RowLabel*>(widget) != nullptr) {
        return new NamedWidget(widget, QAccessible::StaticText);
    }
    return nullptr;
}

} // namespace

void installViewAccessibility() {
    // A function-local static runs the installation once; later calls find it initialised and do
    // nothing.
    static const bool installed = [] {
        QAccessible::installFactory(viewAccessibility);
        return true;
    }();
    (void)installed;
}

} // namespace sashwright

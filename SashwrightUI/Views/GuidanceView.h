#pragma once

#include "Platforms/Qt/QtShell.h"

#include <QIcon>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QSpacerItem;

namespace sashwright {

class PrimaryButton;

// The guidance window's contents: the application icon beside a heading and what the user
// should do, and the button that takes them there (or, where access depends on the desktop,
// has it checked again). While a check runs the button waits and says so.
class GuidanceView final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool checking READ isChecking WRITE setChecking)

public:
    struct Content {
        QString heading;
        QString text;
        QString button;
        std::function<void()> action;
    };

    // Measures in points.
    static constexpr int contentWidth = 460;
    static constexpr int iconSize = 64;
    static constexpr int horizontalPadding = 22;
    static constexpr int topPadding = 22;
    static constexpr int bottomPadding = 20;
    static constexpr int spacing = 20;
    static constexpr int iconSpacing = 16;
    static constexpr int headingTop = 8;
    static constexpr double headingSize = 15;
    static constexpr double textSize = 13;
    // The button's title while access is being checked.
    static constexpr const char* checkingTitle = "Checking\u2026";

    explicit GuidanceView(Content content, QWidget* parent = nullptr);
    ~GuidanceView() override;

    // What the shell builds the guidance window's contents with.
    static std::function<std::unique_ptr<QWidget>(QtShell::GuidanceContent)> factory();

    bool isChecking() const { return checking_; }
    // The button is disabled and titled "Checking…" while `checking`.
    void setChecking(bool checking);

    PrimaryButton& button() { return *button_; }
    QLabel& heading() { return *heading_; }
    QLabel& text() { return *text_; }
    // Where the icon is drawn.
    QRect iconRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyColors();

    Content content_;
    bool checking_ = false;
    PrimaryButton* button_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* text_ = nullptr;
    // Holds the icon's place; the icon is painted, not a widget, so screen readers skip it.
    QSpacerItem* iconSlot_ = nullptr;
    QIcon icon_;
};

// The heading of the guidance window: a heading to a screen reader.
class GuidanceHeading final : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;
};

} // namespace sashwright

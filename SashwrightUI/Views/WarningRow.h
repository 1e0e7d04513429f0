#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QShortcut;

namespace sashwright {

class PrimaryButton;
class SmallButton;
class TokenLabel;

// The inline warning under a shortcut row: a warning sign, the message, and the buttons
// that settle it. Cancel answers Escape and the confirming button answers Return.
class WarningRow : public QWidget {
    Q_OBJECT

public:
    struct Content {
        QString message;
        // The message as read aloud.
        QString spoken;
        // The confirming button's title; none when the warning cannot be confirmed.
        std::optional<QString> confirmTitle;
        bool cancellable = false;

        friend bool operator==(const Content&, const Content&) = default;
    };

    explicit WarningRow(QWidget* parent = nullptr);

    // Shows the warning with this content; none hides it.
    void present(const std::optional<Content>& content);
    const std::optional<Content>& content() const { return content_; }

    std::function<void()> onConfirm;
    std::function<void()> onCancel;

    TokenLabel& message() const { return *message_; }
    SmallButton& cancelButton() const { return *cancel_; }
    PrimaryButton& confirmButton() const { return *confirm_; }

    static constexpr int horizontalPadding = 10;
    static constexpr int verticalPadding = 7;
    static constexpr double cornerRadius = 7;
    static constexpr int outerHorizontalPadding = 6;
    static constexpr int outerBottomPadding = 6;
    static constexpr double messageFontSize = 12;
    static constexpr int signWidth = 15;
    static constexpr int signSpacing = 8;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF bubble() const;

    TokenLabel* message_;
    SmallButton* cancel_;
    PrimaryButton* confirm_;
    QShortcut* escape_;
    QShortcut* returnKey_;
    QShortcut* enterKey_;
    std::optional<Content> content_;
};

} // namespace sashwright

#pragma once

#include "SashwrightUI/Palette.h"

#include <QLabel>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace sashwright {

// A label drawn in one of the palette's colours; it follows the appearance as it changes.
// While disabled it is drawn in the secondary ink.
class TokenLabel : public QLabel {
    Q_OBJECT

public:
    TokenLabel(const QString& text, const Palette::Token& token, double fontSize,
               QFont::Weight weight = QFont::Normal, QWidget* parent = nullptr);

    void setToken(const Palette::Token& token);

private:
    void applyColors();

    Palette::Token token_;
    bool applying_ = false;
};

// The title above a section's card; a heading for assistive technology.
class SectionTitle : public TokenLabel {
    Q_OBJECT

public:
    explicit SectionTitle(const QString& title, QWidget* parent = nullptr);
};

// A row's label and its optional detail below it, each on one line and shortened in the
// middle when space runs out. Screen readers meet the two as one element.
class RowLabel : public QWidget {
    Q_OBJECT

public:
    RowLabel(const QString& label, const std::optional<QString>& detail, QWidget* parent = nullptr);

    const QString& label() const { return label_; }
    const std::optional<QString>& detail() const { return detail_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr double labelFontSize = 13;
    static constexpr double detailFontSize = 10;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    std::optional<QString> detail_;
};

// One line of a section: the label on the leading side, the control on the trailing side.
class SettingsRow : public QWidget {
    Q_OBJECT

public:
    SettingsRow(const QString& label, const std::optional<QString>& detail, QWidget* control,
                QWidget* parent = nullptr);

    RowLabel& rowLabel() const { return *label_; }
    QWidget* control() const { return control_; }

    static constexpr int horizontalPadding = 12;
    static constexpr int minimumHeight = 34;
    static constexpr int spacing = 12;

private:
    RowLabel* label_;
    QWidget* control_;
};

// The hairline between two rows, starting a little in from the leading edge.
class RowDivider : public QWidget {
    Q_OBJECT

public:
    explicit RowDivider(QWidget* parent = nullptr);

    static constexpr int indent = 12;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The rounded card a section's rows sit on.
class SectionCard : public QWidget {
    Q_OBJECT

public:
    explicit SectionCard(QWidget* parent = nullptr);

    // Appends a row, with a divider before it unless it is the first.
    void addRow(QWidget* row);
    // Appends content that is not a row (no divider).
    void addContent(QWidget* content);
    // Removes and deletes everything on the card.
    void clear();
    bool isEmpty() const;

    static constexpr double cornerRadius = 9;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* layout_;
    int rows_ = 0;
};

// A titled (or untitled) group of rows: the title above, the rows on a card.
class SettingsSection : public QWidget {
    Q_OBJECT

public:
    explicit SettingsSection(const std::optional<QString>& title, QWidget* parent = nullptr);

    SectionCard& card() const { return *card_; }
    SectionTitle* title() const { return title_; }

    static constexpr int spacing = 6;
    static constexpr int titleIndent = 12;
    static constexpr double titleFontSize = 11;

private:
    SectionTitle* title_ = nullptr;
    SectionCard* card_;
};

// Arranges rows and dividers in a column; used by the card and by scrolled lists of rows.
void addRowTo(QVBoxLayout& layout, QWidget* row, bool first);

} // namespace sashwright

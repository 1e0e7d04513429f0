#pragma once

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

namespace sashwright {

// One option of a segmented picker: a radio button drawn as a segment.
class PickerSegment : public QAbstractButton {
    Q_OBJECT

public:
    explicit PickerSegment(const QString& title, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr double fontSize = 12;
    static constexpr double horizontalPadding = 11;
    static constexpr int boxHeight = 20;
    static constexpr double cornerRadius = 5;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

// A row of mutually exclusive options on a rounded track. The selected option is brass
// while the window is active and a neutral raised segment otherwise. Screen readers meet a
// group named by `label` holding one radio button per option.
class SegmentedPicker : public QWidget {
    Q_OBJECT

public:
    SegmentedPicker(const QString& label, const QStringList& titles, QWidget* parent = nullptr);

    const QString& label() const { return label_; }
    int selectedIndex() const;
    // Shows the selection without reporting it.
    void setSelectedIndex(int index);

    PickerSegment& segment(int index) const { return *segments_.at(static_cast<std::size_t>(index)); }
    int count() const { return static_cast<int>(segments_.size()); }

    // The user chose an option.
    std::function<void(int index)> onSelect;

    static constexpr int padding = 2;
    static constexpr int spacing = 2;
    static constexpr double cornerRadius = 7;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    std::vector<PickerSegment*> segments_;
};

} // namespace sashwright

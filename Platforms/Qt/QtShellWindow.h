#pragma once

#include "Platform/ShellWindow.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sashwright {

// One of the program's ordinary windows on Qt, centred on the screen the first time it is
// shown. Closing it only hides it. Levels above normal keep it above ordinary windows.
class QtShellWindow final : public ShellWindow {
public:
    // `content` fills the window; `describe` is logged whenever the window is shown.
    QtShellWindow(OwnWindowID id, const std::string& title, std::unique_ptr<QWidget> content,
                  std::string describe);
    ~QtShellWindow() override;

    QtShellWindow(const QtShellWindow&) = delete;
    QtShellWindow& operator=(const QtShellWindow&) = delete;

    OwnWindowID id() const override { return id_; }
    int level() const override { return level_; }
    void setLevel(int level) override;
    bool isVisible() const override;
    void makeKeyAndOrderFront() override;
    void orderFrontRegardless() override;
    void orderOut() override;
    void setOnBecomeKey(std::function<void()> action) override;
    // Sets the content's "checking" property.
    void showChecking(bool checking) override;

    QWidget& widget();
    // What the window was made around.
    QWidget* content() const { return content_; }

    // The window a widget belongs to, if it is one of these.
    static QtShellWindow* owning(const QWidget* widget);

private:
    class Frame;

    void centreOnce();

    OwnWindowID id_;
    int level_ = 0;
    std::string describe_;
    std::unique_ptr<Frame> frame_;
    QPointer<QWidget> content_;
    bool placed_ = false;
};

// Placeholder contents until the real views arrive: a heading and lines of text, and an
// optional button running `action`.
std::unique_ptr<QWidget> placeholderContent(const std::string& heading, const std::vector<std::string>& lines,
                                            const std::string& button = {},
                                            std::function<void()> action = {});

} // namespace sashwright

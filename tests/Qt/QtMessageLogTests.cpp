/*
 * install() routes Qt's log messages to a LogSink as LogEntry values, and uninstall() stops that
 * routing. Warnings become error entries and info becomes the default level. Messages with no
 * category are filed under "qt", while categorised ones keep their category name.
 */
#include "Platforms/Qt/QtMessageLog.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <vector>

namespace sashwright {
namespace {

// Gives the second message a category of its own.
Q_LOGGING_CATEGORY(platformCategory, "qt.qpa.xcb")

class Recorder final : public LogSink {
public:
    void write(const LogEntry& entry) override { entries.push_back(entry); }
    std::vector<LogEntry> entries;
};

TEST(QtMessageLog, QtsMessagesBecomeTheProgramsLogLines) {
    Recorder log;
    QtMessageLog::install(log);
    qWarning("QXcbConnection: XCB error: %d", 3);
    qCWarning(platformCategory) << "could not load the cursor theme";
    qInfo("started");
    QtMessageLog::uninstall();
    // Sent after uninstall, so it must not be recorded.
    qWarning("not ours any more");

    const std::string subsystem = "com.brindlecove.strakel";
    EXPECT_EQ(log.entries,
              (std::vector<LogEntry>{{subsystem, "qt", LogLevel::error, "QXcbConnection: XCB error: 3"},
                                     {subsystem, "qt.qpa.xcb", LogLevel::error, "could not load the cursor theme"},
                                     {subsystem, "qt", LogLevel::defaultLevel, "started"}}));
}

} // namespace
} // namespace sashwright

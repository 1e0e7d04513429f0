#pragma once

#include "Platform/Log.h"

#include <QString>
#include <QtGlobal>

namespace sashwright {

// Qt's own messages (the toolkit's warnings, the platform plugin's notes) written as the
// program's log lines, so that the log has one format. Each message becomes one entry of the
// program's subsystem with Qt's category ("qt" for messages without one); warnings and worse
// are errors.
class QtMessageLog {
public:
    QtMessageLog() = delete;

    // Sends every Qt message to `sink` from now on. The sink must outlive the routing (until
    // `uninstall`, or the end of the process).
    static void install(LogSink& sink);
    // Gives the messages back to Qt's own output.
    static void uninstall();

    // The entry for one message.
    static LogEntry entry(QtMsgType type, const QMessageLogContext& context, const QString& message);
};

} // namespace sashwright

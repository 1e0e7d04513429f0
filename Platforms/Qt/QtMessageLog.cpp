/*
 * Sends Qt's messages through a message handler to a LogSink kept in an atomic pointer. install
 * stores the sink before the handler is set, and uninstall restores Qt's handler before clearing
 * the sink.
 */
#include "Platforms/Qt/QtMessageLog.h"

#include <atomic>
#include <cstring>

namespace sashwright {

namespace {

std::atomic<LogSink*> sink{nullptr};

void route(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // With no sink set, the message is dropped.
    if (LogSink* target = sink.load()) {
        target->write(QtMessageLog::entry(type, context, message));
    }
}

} // namespace

void QtMessageLog::install(LogSink& target) {
    sink.store(&target);
    qInstallMessageHandler(route);
}

void QtMessageLog::uninstall() {
    qInstallMessageHandler(nullptr);
    sink.store(nullptr);
}

LogEntry QtMessageLog::entry(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    LogEntry entry;
    entry.subsystem = "com.brindlecove.strakel";
    // Both a missing category and Qt's "default" category become "qt".
    const bool named = context.category != nullptr && std::strcmp(context.category, "default") != 0;
    entry.category = named ? context.category : "qt";
    entry.level = (type == QtDebugMsg || type == QtInfoMsg) ? LogLevel::defaultLevel : LogLevel::error;
    entry.message = message.toStdString();
    return entry;
}

} // namespace sashwright

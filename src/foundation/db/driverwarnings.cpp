/*
 * Drops Qt warnings that begin with one of two known driver texts and passes other messages to the
 * handler installed before.
 */
#include "foundation/db/driverwarnings.h"

#include <QtGlobal>

namespace {

QtMessageHandler g_nextHandler = nullptr;

void DropDriverFollowUps(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && DriverFollowUpWarning(text))
        return;
    if (g_nextHandler)
        g_nextHandler(type, context, text);
}

} // namespace

bool DriverFollowUpWarning(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.startsWith(QLatin1String("Unable to free statement"))
        || trimmed.startsWith(QLatin1String("This version of PostgreSQL is not supported"));
}

void InstallDriverFollowUpFilter()
{
    const QtMessageHandler previous = qInstallMessageHandler(DropDriverFollowUps);
    // On a second call the filter gets itself back; kept as the next handler, it would call itself
    // without end.
    if (previous != DropDriverFollowUps)
        g_nextHandler = previous;
}

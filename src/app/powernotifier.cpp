/*
 * Subscribes at construction to logind's sleep notice and hands each one on as a Qt signal;
 * without a system bus the object exists but stays silent, with Listening() false.
 */
#include "powernotifier.h"

#include <QDBusConnection>

TPowerNotifier::TPowerNotifier(QObject *parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    m_listening = bus.connect(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
        SLOT(OnPrepareForSleep(bool)));
}

void TPowerNotifier::OnPrepareForSleep(bool sleeping)
{
    emit PrepareForSleep(sleeping);
}

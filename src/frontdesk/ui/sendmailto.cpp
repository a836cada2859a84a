/*
 * Passes a new message to the desktop's mailto handler; the owner is unused.
 */
#include "frontdesk/ui/sendmailto.h"

#include "frontdesk/mailtourl.h"

#include <QDesktopServices>

bool SendMailTo(QWidget *, const QString &Adresse, const QString &Betreff, const QString &Text)
{
    return QDesktopServices::openUrl(MailToUrl(Adresse, Betreff, Text));
}

#pragma once

#include <QString>

class QWidget;

// Opens the mail program on a new message to Adresse with subject and text where given
// (MailToUrl); false when no mail program took it.
bool SendMailTo(QWidget *owner, const QString &Adresse, const QString &Betreff = QString(),
                const QString &Text = QString());

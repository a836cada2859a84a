#pragma once

#include <QString>
#include <QUrl>

// The "mailto:" address that opens the mail program on a new message: the trimmed address,
// then the trimmed subject and text where given. Each part is percent-encoded on its own, so
// that a "&", "?" or "#" in it stays text and adds no field of its own.
QUrl MailToUrl(const QString &Adresse, const QString &Betreff = QString(),
               const QString &Text = QString());

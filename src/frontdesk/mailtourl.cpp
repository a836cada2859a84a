/*
 * Builds the URL as percent-encoded bytes piece by piece and parses the finished string once at
 * the end.
 */
#include "frontdesk/mailtourl.h"

#include <QByteArray>

QUrl MailToUrl(const QString &Adresse, const QString &Betreff, const QString &Text)
{
    // "@" and "," (several recipients) keep their meaning in the address.
    QByteArray url = "mailto:" + QUrl::toPercentEncoding(Adresse.trimmed(), "@,");
    // The first field written takes "?" and switches to "&" for the next, so a text without a
    // subject becomes "?body=".
    char separator = '?';
    auto field = [&](const char *name, const QString &value) {
        const QString trimmed = value.trimmed();
        if (trimmed.isEmpty())
            return;
        url += separator;
        url += name;
        url += '=';
        url += QUrl::toPercentEncoding(trimmed);
        separator = '&';
    };
    field("subject", Betreff);
    field("body", Text);
    return QUrl::fromEncoded(url, QUrl::StrictMode);
}

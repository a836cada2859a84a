/*
 * Composes names and letter openings from trimmed parts; both public functions join through one
 * helper that drops blank parts, so no separator stands beside a missing one.
 */
#include "printing/personname.h"

#include <QStringList>

namespace {

QString JoinParts(const QStringList &parts, const QString &separator)
{
    QStringList filled;
    for (const QString &p : parts)
        if (!p.trimmed().isEmpty())
            filled << p.trimmed();
    return filled.join(separator);
}

} // namespace

QString PersonName(const QString &Anrede, const QString &Titel, const QString &Vorname,
                   const QString &Name, TNamensForm Form)
{
    // Title and first name are joined first to count as one part: "Müller", "Dr.", "Thomas" give
    // "Müller, Dr. Thomas".
    if (Form == TNamensForm::NameVorname)
        return JoinParts({Name, JoinParts({Titel, Vorname}, QStringLiteral(" "))},
                         QStringLiteral(", "));
    return JoinParts({Anrede, Titel, Vorname, Name}, QStringLiteral(" "));
}

QString Briefanrede(const QString &Text, const QString &Titel, const QString &Name)
{
    QString text = Text.trimmed();
    if (text.endsWith(u','))
        text.chop(1);
    // Trimmed again for a space before the comma; a lone "," thus becomes empty and gets the
    // general salutation.
    text = text.trimmed();
    if (text.isEmpty())
        return QStringLiteral("Sehr geehrte Damen und Herren,");
    const QString name = Name.trimmed();
    // A blank name counts as named, so a title is not appended without one.
    const bool named = name.isEmpty() || text.contains(name, Qt::CaseInsensitive)
        || text.endsWith(QStringLiteral("Herren"), Qt::CaseInsensitive);
    if (!named)
        text = JoinParts({text, Titel, name}, QStringLiteral(" "));
    return text + u',';
}

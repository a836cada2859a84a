#pragma once

#include <QList>
#include <QString>

// The notes of one address for the service departments, one per note kind. The kinds are found
// in KNDTEXTTYP by their names; a kind missing there is neither read nor stored. A note that is
// empty or only blanks has no row; a note is stored as typed.
class TKndTexte
{
public:
    struct TNotiz
    {
        QString Bez; // the kind's name, "Verpflegung" ...
        QString TypGuid; // KNDTEXTTYP.KTT_GUID, empty when the kind is missing
        QString Text;
    };

    // The four kinds of the address form, in its order.
    static const QStringList &Arten();

    // Looks the kinds up; every text empty.
    TKndTexte();

    // Whether the kind exists in KNDTEXTTYP.
    bool HasArt(const QString &Bez) const;
    QString Text(const QString &Bez) const;
    void SetText(const QString &Bez, const QString &Text);
    void Clear();

    void Load(int KndNr);
    // Writes the notes of the address inside the caller's transaction (throws on a database
    // error): a blank note deletes its row, a changed one updates it, a new one inserts it. A
    // new address has no rows yet: only its filled notes are inserted.
    void Save(int KndNr, bool isNew = false);
    // Deletes every note of the address, of whatever kind.
    static void DeleteAll(int KndNr);

private:
    QList<TNotiz> m_notizen;
};

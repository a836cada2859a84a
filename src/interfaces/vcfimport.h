#pragma once

#include "interfaces/vcard.h"

#include <QString>

#include <functional>
#include <memory>

class TKndAccess;
class TQuery;

// The contacts import's settings in the user's settings group "Settings/Import/Outlook": the
// chosen file's name ("FolderName"), path ("EntryID") and kind ("StoreID"), the preferred
// address kind ("Business") and whether found customers are updated ("Update").
class TRegStore
{
public:
    QString FolderName;
    QString EntryID;
    QString StoreID;
    bool Business = true;
    bool UpdateAddr = true;
    QString RegKey = QStringLiteral("Settings/Import/Outlook");

    // A value that is missing or unreadable leaves its field as it is.
    void Load();
    void Save() const;
};

// Splits a house number off a street text ("Hauptstraße 12a" -> "Hauptstr." and "12a"); true
// when one was split off. A post box ("Postfach 1234"), a street without a number and a number
// part of MaxLen characters or more leave the street whole and the number empty.
bool ExtractHausnr(QString &Strasse, QString &Hausnr, int MaxLen);

// The value of the preferred kind, or the other's when that one is blank.
QString PreferAddrValue(bool business, const QString &businessValue, const QString &homeValue);

// Copies contacts into the customers: a contact whose last and first name match a customer
// updates that customer (when update is on), every other one becomes a new customer. One
// indexed lookup and one write per contact.
class TVcfImport
{
public:
    // How many contacts of a file are stored in one transaction: a commit per contact would
    // cost more than its lookup and write, a long one would keep the updated customers locked.
    static constexpr int ContactsPerSave = 100;

    TVcfImport(bool business, bool update);
    ~TVcfImport();

    // Processes one contact in a save of its own; an error skips it silently (a write error is
    // shown by the record).
    void Import(const TVcfContact &contact);
    // Processes the contacts among the cards, passing over the others (groups, organisations),
    // ContactsPerSave in one transaction. When one of them fails, that transaction's contacts
    // are stored again each in a save of its own, so that the failing contact leaves nothing
    // and shows its message once and no other is lost. progress is told the number of cards
    // done after each.
    void Import(const QList<TVcfCard> &cards, const std::function<void(int done)> &progress = {});

    // The customer of that name, 0 when there is none; the comparison ignores case. Of several
    // the lowest number, as the address search lists them.
    int FindKunde(const QString &Vorname, const QString &Nachname);

    int Inserted = 0;
    int Updated = 0;
    // Contacts without a last name, passed over.
    int Skipped = 0;

private:
    void SetValues(const TVcfContact &contact);
    // Stores one contact in the open save or in its own; false when its write failed. Errors of
    // a save inside an open one pass on.
    bool Store(const TVcfContact &contact);
    // Stores the contacts among the cards [first, end) in one transaction; false, with nothing
    // of them stored or counted, when one failed.
    bool StoreTogether(const QList<TVcfCard> &cards, qsizetype first, qsizetype end,
                       const std::function<void(qsizetype done)> &progress);

    bool m_business;
    bool m_update;
    std::unique_ptr<TKndAccess> m_knd;
    std::unique_ptr<TQuery> m_find;
    // The name and search term stored with the customer found last.
    QString m_foundName, m_foundMatchcode;
};

// The message after a completed import.
QString VcfImportDoneText(int inserted, int updated);

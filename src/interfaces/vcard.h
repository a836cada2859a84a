#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// Contacts read from vCard files of versions 2.1, 3.0 and 4.0: folded lines, quoted-printable
// values with their character set (2.1), property groups ("item1.TEL"), types given as
// "TYPE=work,voice", "TYPE=WORK;TYPE=VOICE" or bare "WORK", and escaped structured values.
// Texts are UTF-8 unless a CHARSET says otherwise; a value that is no valid UTF-8 is read as
// code page 1252. Control characters (zero bytes) are taken out of every value.

struct TVcfProperty
{
    QString Name;      // upper case, without its group
    QStringList Types; // lower case
    QString Value;     // unescaped for single texts; see Parts() for structured ones
    QString RawValue;  // as it stood, decoded but not unescaped
    // The parts of a structured value (N, ADR), split at unescaped ";" and unescaped.
    QStringList Parts() const;
    bool HasType(const QString &type) const { return Types.contains(type); }
};

Q_DECLARE_TYPEINFO(TVcfProperty, Q_RELOCATABLE_TYPE);

struct TVcfCard
{
    QList<TVcfProperty> Properties;
    // The first property of the name; null when the card has none.
    const TVcfProperty *Find(const QString &name) const;
    // A person: no KIND, or KIND "individual"; groups, organisations and places are not.
    bool IsContact() const;
};

// The cards of a file's bytes; empty when there is none.
QList<TVcfCard> ReadVCards(const QByteArray &bytes);

// What the import takes of a person's card, in the fields a contacts folder offers.
struct TVcfContact
{
    QString FirstName, LastName, Title;
    QDate Birthday; // null when none or unreadable
    struct TAddress
    {
        QString Street, PostalCode, City, Country;
        bool IsEmpty() const;
    };
    TAddress Business, Home;
    QString BusinessTelephoneNumber, Business2TelephoneNumber, BusinessFaxNumber;
    QString HomeTelephoneNumber, Home2TelephoneNumber, HomeFaxNumber;
    QString Email1Address;

    // A customer needs a last name: a card without one (no N, or one that could not be read)
    // is no contact to import.
    bool HasName() const;
};

// N: family name, given name, prefix (the salutation); ADR and TEL by their types "work" and
// "home" (a number or address of neither kind counts as private; mobile phones and pagers are
// not taken), the second voice number of a kind its second number; the first EMAIL.
TVcfContact VcfContactOf(const TVcfCard &card);

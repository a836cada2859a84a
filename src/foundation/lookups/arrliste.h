#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What the reservation dialogs need of a package to offer it.
struct TArrInfo
{
    int Nr = 0;
    int Dauer = 0; // stay length in days
    bool VorgabeDauer = false; // the package fixes the stay length
    bool StandardArrangement = false;
};

// The packages offered for a room category: with lodging, those of the category and every
// package without a category (with or without lodging); without lodging, those without it.
class TArrListe
{
public:
    void Load(bool LogisArr, const QString &ObjTyp);
    // Replaces the list's contents with the packages' descriptions, in the list's order.
    void FillListe(QStringList &Liste) const;
    int GetArrNrByBez(const QString &Bez) const;
    QString GetArrBezByNr(int Nr) const;
    // The package of a description, or null.
    const TArrInfo *InfoByBez(const QString &Bez) const;
    int Count() const { return int(FArrList.size()); }

private:
    QList<QPair<QString, TArrInfo>> FArrList;
    bool FLogisArr = false;
    QString FObjTyp;
};

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The two tables of a list of free properties: the property types and the values of a record.
struct TEigTableDescr
{
    QString EigTyp_Table;
    QString EigTyp_NrField;
    QString EigTyp_BezField;
    QString EigTyp_DTypField;
    QString EigTyp_VorgabeField;
    QString EigTable;
    QString Eig_NrField;
    QString Eig_TypNrField;
    QString Eig_WertField;
};

// The properties of rooms (OBJEIGTYP, OBJEIG) and of addresses (KNDEIGTYP, KNDEIG).
TEigTableDescr ObjEigTableDescr();
TEigTableDescr KndEigTableDescr();

// Data types of a property: free text, yes or no ("Ja", "Nein"), or a choice among the texts
// of its default separated by ";", the first of which is the default.
enum TEigDataType { edtText = 1, edtJaNein = 2, edtAuswahl = 3 };

// One property of the record being edited.
struct TEig
{
    int EigTypNr = 0;
    QString EigTypBez;
    int EigTypDTyp = 0;
    QString EigTypVorgabe;
    QString EigValue;
};

// What a property's cell offers to choose from: "Ja" and "Nein" for yes or no, the parts of
// the default for a choice (an empty last part left out), nothing for free text.
QStringList EigPickList(const TEig &eig);

// The free properties of one record: one entry per property type, hidden types included, with
// the record's value as text. A value that is empty has no row in the value table.
class TEigList : public QList<TEig>
{
public:
    explicit TEigList(const TEigTableDescr &AEigTableDescr);

    // One entry per property type, ordered as the dictionary's lookup orders the type table.
    void InitEigList();
    // Empties every value, or with UseVorgabe sets each to its type's default.
    void InitEigValues(bool UseVorgabe);
    void LoadEigValues(int Nr);
    // Replace the stored values of a record (one transaction; an open one is joined). False
    // after a failure that has been shown. A new record has no stored values to replace.
    [[nodiscard]] bool SaveEigValues(int Nr, bool isNew = false);
    [[nodiscard]] bool DeleteEigValues(int Nr);
    bool SetEigValue(int EigTypNr, const QString &Value);
    QString GetEigValue(int EigTypNr) const;

    TEigTableDescr EigTableDescr;

private:
    void DeleteRows(int Nr);
};

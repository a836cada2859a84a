#pragma once

#include "booking/prices/preisstamm.h"

#include <QList>
#include <QString>
#include <QStringList>

// One service line of a package: the service, how its quantity is found (mode 0 takes the fixed
// quantity, the others count the reservation's persons), its booking rhythm and whether it is
// included in the lodging price.
struct TArrLstRelInfo
{
    int ArrNr = 0;
    int LstNr = 0;
    int LstAnzahl = 0;
    QString LstBez;
    int LSTAngleichen = 1;
    int LstRhythmus = 1;
    int LstInclude = 0;

    bool operator==(const TArrLstRelInfo &) const = default;
};

// The services of one package (ARRANGDET), held in memory in their order, each service at most
// once. They are written as a whole: the stored lines are deleted and the held ones inserted,
// inside the save of the package.
class TArrLstRel : public QList<TArrLstRelInfo>
{
public:
    // The grid's columns.
    enum TColumn { colLeistung, colGiltFuer, colMenge, colRhythmus, colInkl, ColumnCount };

    // The eight quantity modes, in mode order.
    static const QStringList &ModeTexts();
    // The mode of a text; -1 for a text that is none of them.
    static int ModeIndexOf(const QString &text);
    static const QStringList &Headers();

    // The rhythms of services, to name and read a line's rhythm; set before the texts are used.
    TRhythmusList RList;
    void LoadRhythmen();

    // The lines of a package, in the order stored; false on a database error (shown).
    bool Load(int ArrNr);
    // Replaces the stored lines of the package by the held ones, in the caller's transaction
    // (or one of its own); false after a message.
    [[nodiscard]] bool Save(int ArrNr);
    // Removes the stored lines of the package.
    [[nodiscard]] static bool Delete(int ArrNr);

    // Whether the service is held already.
    bool validate(int LstNr) const;
    // Appends a service with the quantity given, mode "Alle Personen", the services' default
    // rhythm and not included; refused with a message when the service is held already.
    bool Add(int LstNr, const QString &LstBez, int Anzahl);

    // What a cell shows, what its editor starts with, and the choices of its pick list (empty:
    // a plain edit). The service column takes no input.
    QString Text(int row, int column) const;
    QString EditText(int row, int column) const;
    QStringList PickList(int column) const;
    bool IsEditable(int column) const { return column != colLeistung; }
    // Takes an edited cell's text; false when nothing was stored. A quantity that is no whole
    // number is ignored; a negative one is refused with a message. A mode text that is none of
    // the modes keeps the mode; a rhythm text that is no known rhythm stores the default rhythm.
    bool SetEditText(int row, int column, const QString &text);
};

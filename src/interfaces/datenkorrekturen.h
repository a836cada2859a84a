#pragma once

#include "foundation/db/datenkorrektur.h"

#include <QList>

// Every correction of stored rows that `gastrion-admin upgrade` makes, in the order it makes
// them; a new one is one line in datenkorrekturen.cpp.
const QList<TDatenKorrektur> &DatenKorrekturen();

struct TKorrekturBefund
{
    const TDatenKorrektur *Korrektur = nullptr;
    // Rows the correction would change; -1 when it could not read (a table the tables' upgrade
    // has yet to add: the text in Fehler). A column the upgrade adds is read as the upgrade
    // fills it (KorrekturSpalte).
    int Anzahl = 0;
    QStringList Einzelheiten;
    QString Fehler;
};

// Every correction as a dry run, all in one read transaction (one snapshot on PostgreSQL, no
// write lock on SQLite): nothing is written.
QList<TKorrekturBefund> DatenKorrekturenPruefen(const QSqlDatabase &cn);

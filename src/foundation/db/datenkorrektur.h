#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

// A correction of stored rows that `gastrion-admin upgrade` makes after the tables: rows older
// builds left wrong. Each runs in one of two ways with the same reads, so that what `check`
// names is what `upgrade` changes:
//   Probelauf   reads only, inside the caller's read transaction (check runs every correction
//               in one snapshot), and counts the rows it would change;
//   Ausfuehren  changes them, in a transaction of its own, and counts the rows changed.
enum class TKorrekturModus { Probelauf, Ausfuehren };

struct TDatenKorrektur
{
    // What check says before the count ("Feste Reservierungen mit Angebotskennzeichen").
    QString Befund;
    // What upgrade says before the count ("Angebotskennzeichen fester Reservierungen entfernt").
    QString Erledigt;
    std::function<int(const QSqlDatabase &cn, TKorrekturModus modus)> Lauf;
    // Optional: one line per row the dry run found, for check to list before the count.
    std::function<QStringList(const QSqlDatabase &cn)> Einzelheiten = {};
};

// A column as a correction's statement reads it: its name, quoted. A database of an older
// build may lack a column the upgrade adds (told from the table's definition in the database,
// before any statement reads it): check's dry run then reads the value the upgrade gives every
// stored row when it adds the column (its default, else NULL), so that it counts what the
// upgrade then changes. A correction writes a column only after the upgrade, where it exists.
QString KorrekturSpalte(const QSqlDatabase &cn, const QString &table, const QString &column);

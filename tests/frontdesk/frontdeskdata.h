#pragma once

// Addresses, bookings, reservations, guests and account positions for the searches and the
// history, written with bound values.

#include "foundation/core/datetime.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"

#include <QDate>
#include <QString>
#include <QVariantMap>

inline QVariant Day(int y, int m, int d, int h = 0)
{
    return QVariant::fromValue(TDateTime::fromDate(QDate(y, m, d), QTime(h, 0)));
}

// insert into table (the map's columns) values (its values).
inline void Row(const QString &table, const QVariantMap &values)
{
    QStringList cols, params;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        cols << it.key();
        params << u':' + it.key();
    }
    auto q = DDBasic->NewCommand(QStringLiteral("insert into %1 (%2) values (%3)")
                                     .arg(table, cols.join(u','), params.join(u',')));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        q->SetParam(it.key(), it.value());
    q->ExecSQL();
}

inline void Kunde(int nr, const QString &name1, const QString &name2 = QString(), int typ = 0,
                  int firma = 0)
{
    Row(QStringLiteral("KND"), {{"KND_NR", nr}, {"KND_NAME1", name1}, {"KND_NAME2", name2},
                                {"KND_TYP", typ}, {"KND_FIRMA", firma}});
}

inline void Buchung(int nr, int kndNr)
{
    Row(QStringLiteral("BUCH"), {{"BUCH_NR", nr}, {"BUCH_KNDNR", kndNr}});
}

inline void Reservierung(int nr, int buchNr, int zimmer, const QVariant &von, const QVariant &bis,
                         int storno = 0)
{
    Row(QStringLiteral("RES"), {{"RES_NR", nr}, {"RES_BUCHNR", buchNr}, {"RES_OBJ", zimmer},
                                {"RES_OBJTYP", zimmer / 100 == 2 ? "EZ" : "DZ"}, {"RES_VON", von},
                                {"RES_BIS", bis}, {"RES_DATASTORNO", storno}});
}

inline void Detail(int resNr, const QVariant &von, int personen)
{
    Row(QStringLiteral("RESDET"), {{"RDET_RESNR", resNr}, {"RDET_VON", von},
                                   {"RDET_ANZERW", personen}, {"RDET_ANZAK1", 0},
                                   {"RDET_ANZAK2", 0}});
}

inline void Gast(int buchNr, int resNr, int kndNr, const QVariant &von, const QVariant &bis)
{
    Row(QStringLiteral("BUCHGAST"), {{"BG_BUCHNR", buchNr}, {"BG_RESNR", resNr},
                                     {"BG_KNDNR", kndNr}, {"BG_VON", von}, {"BG_BIS", bis}});
}

// An account position; art: the kind (1 lodging per room), parent: it has sub-positions.
inline void Position(int pos, int buchNr, int resNr, const QVariant &von, double summe,
                     int art = 1, int parent = 0, int billed = 0, int storno = 0)
{
    Row(QStringLiteral("LEISTKONTO"),
        {{"LK_POS", pos}, {"LK_BUCHNR", buchNr}, {"LK_RESNR", resNr}, {"LK_VON", von},
         {"LK_BIS", von}, {"LK_MENGE", 1}, {"LK_SUMME", summe}, {"LK_LSTART", art},
         {"LK_HATUNTERPOS", parent}, {"LK_ABGERECHNET", billed}, {"LK_DATASTORNO", storno}});
}

// Meier (10) has booking 100 with reservation 1000 in room 101 from 1 to 8 March 2026, two
// details (1 person, then from the 5th 1 person), seven lodging positions of 100.00, a parent
// position and a cancelled one, and Schulz (11) as its guest. Bergmann (12) has booking 101
// with reservation 1001 in room 102 from noon of 15 June to the 18th with Meier as guest,
// booking 102 with reservation 1002 in room 201 from 10 to 15 June without guest, all billed,
// and booking 103 whose only reservation is cancelled.
inline void FrontdeskData()
{
    Kunde(10, QStringLiteral("Meier"), QStringLiteral("Anna"));
    Kunde(11, QStringLiteral("Schulz"), QStringLiteral("Peter"));
    Kunde(12, QStringLiteral("Bergmann"), QStringLiteral("Otto"));
    Buchung(100, 10);
    Reservierung(1000, 100, 101, Day(2026, 3, 1), Day(2026, 3, 8));
    Detail(1000, Day(2026, 3, 1), 1);
    Detail(1000, Day(2026, 3, 5), 1);
    for (int i = 0; i < 7; ++i)
        Position(1 + i, 100, 1000, Day(2026, 3, 1 + i), 100);
    Position(8, 100, 1000, Day(2026, 3, 1), 999, 1, 1);
    Position(9, 100, 1000, Day(2026, 3, 1), 555, 1, 0, 0, 1);
    Gast(100, 1000, 11, Day(2026, 3, 1), Day(2026, 3, 8));
    Buchung(101, 12);
    Reservierung(1001, 101, 102, Day(2026, 6, 15, 12), Day(2026, 6, 18));
    Gast(101, 1001, 10, Day(2026, 6, 15, 12), Day(2026, 6, 18));
    Position(20, 101, 1001, Day(2026, 6, 16), 80);
    Buchung(102, 12);
    Reservierung(1002, 102, 201, Day(2026, 6, 10), Day(2026, 6, 15));
    Position(30, 102, 1002, Day(2026, 6, 10), 60, 1, 0, 1);
    Buchung(103, 12);
    Reservierung(1003, 103, 101, Day(2026, 6, 10), Day(2026, 6, 12), 1);
}

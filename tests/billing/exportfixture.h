#pragma once

// A small hotel month for the accounting exports: two customers, two invoices of March 2023
// with a lodging, a service, a cancelled service and a bed-tax line, and their payments.

#include "foundation/db/query.h"
#include "foundation/db/rowmapping.h"
#include "foundation/dictionary/ddbasic.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace ExportFixture {

using TFxWerte = QList<QPair<QString, QVariant>>;

inline TDateTime FxTag(int y, int m, int d, int h = 0, int min = 0)
{
    return TDateTime::fromDate(QDate(y, m, d), QTime(h, min));
}

// One row, every value bound.
inline void FxRow(const QString &table, const TFxWerte &werte)
{
    QStringList cols, params;
    for (const auto &[col, value] : werte) {
        cols << col;
        params << u':' + col;
    }
    auto q = DDBasic->NewCommand(QStringLiteral("insert into %1 (%2) values (%3)")
                                     .arg(table, cols.join(u", "), params.join(u", ")));
    for (const auto &[col, value] : werte)
        q->SetParam(col,
                    value.metaType() == QMetaType::fromType<TDateTime>()
                        ? RowValue(value.value<TDateTime>())
                        : value);
    q->ExecSQL();
}

inline void FxExec(const QString &sql)
{
    DDBasic->NewCommand(sql)->ExecSQL();
}

inline QVariant FxV(const TDateTime &d)
{
    return QVariant::fromValue(d);
}

inline void FxLine(int rnr, int posnr, double summe, int ktopos, const QString &text, int netto = 0,
                   int stkz = 0, int rabattierbar = 0)
{
    FxRow(QStringLiteral("RECHDET"),
          {{"RD_RNR", rnr},
           {"RD_POSNR", posnr},
           {"RD_SUMME", summe},
           {"RD_LEISTKTOPOS", ktopos},
           {"RD_TEXT", text},
           {"RD_NETTO", netto},
           {"RD_STKZ", stkz},
           {"RD_RABATTIERBAR", rabattierbar}});
}

inline void FxPayment(int rnr, int typ, int zahlart, double betrag, const TDateTime &at,
                      const QString &wrg = QStringLiteral("EUR"))
{
    FxRow(QStringLiteral("ZAHLUNG"),
          {{"Z_RNR", rnr},
           {"Z_TYP", typ},
           {"Z_ZAHLART", zahlart},
           {"Z_BETRAG", betrag},
           {"Z_FWBETRAG", betrag},
           {"Z_WRG", wrg},
           {"Z_ZEITPUNKT", FxV(at)}});
}

// Invoice 1 (10.03.2023, Eva Muster): lodging 100,00 and breakfast 20,00, paid 120,00 cash.
// Invoice 2 (20.03.2023, a travel agency): a breakfast cancelled -50,00, a line of 0,00 and
// bed tax 5,00, refunded -45,00 by transfer the next day. A cash expense of that day is no
// payment of an invoice.
inline void FxStore()
{
    FxRow("KND",
          {{"KND_NR", 10},
           {"KND_TYP", 0},
           {"KND_NAME1", "Muster"},
           {"KND_NAME2", "Eva"},
           {"KND_KONTO", "10001"},
           {"KND_MATCHCODE", "MUSTER"},
           {"KND_ANREDE", "Frau"},
           {"KND_STRASSE", "Seeweg"},
           {"KND_HAUSNR", "3"},
           {"KND_PLZ", "12345"},
           {"KND_ORT", "Seedorf"},
           {"KND_LAND", "Deutschland"},
           {"KND_TEL1", "0123 45"},
           {"KND_EMAIL", "eva@example.org"}});
    FxRow("KND",
          {{"KND_NR", 11},
           {"KND_TYP", 2},
           {"KND_NAME1", "Reisebüro \"Süd\""},
           {"KND_NAME2", "Abteilung Gruppen"},
           {"KND_KONTO", " 10002 "},
           {"KND_ORT", "München"}});
    FxExec("update ZAHLART set ZA_KONTO = '1000' where ZA_NR = 1");
    FxExec("update ZAHLART set ZA_KONTO = '1200 ' where ZA_NR = 4");
    FxRow("LEISTUNG", {{"LST_NR", 100}, {"LST_BEZ", "Frühstück"}, {"LST_KONTO", "8400"}});
    FxRow("LEISTUNG", {{"LST_NR", 101}, {"LST_BEZ", "Bettensteuer"}, {"LST_KONTO", "4700"}});
    FxRow("LEISTUNG", {{"LST_NR", 102}, {"LST_BEZ", "Massage"}, {"LST_KONTO", "8410"}});
    FxRow("OBJEKT",
          {{"OBJ_NR", 101}, {"OBJ_ID", 1}, {"OBJ_BEZ", "Zimmer 101"}, {"OBJ_KONTO", "8300"}});
    // Account positions: 1 lodging of room 101, 2 breakfast, 3 bed tax, 4 a massage of a package.
    FxRow("LEISTKONTO", {{"LK_POS", 1}, {"LK_LSTART", 1}, {"LK_OBJNR", 101}, {"LK_LSTNR", 0}});
    FxRow("LEISTKONTO", {{"LK_POS", 2}, {"LK_LSTART", 0}, {"LK_LSTNR", 100}, {"LK_OBJNR", 101}});
    FxRow("LEISTKONTO", {{"LK_POS", 3}, {"LK_LSTART", 9}, {"LK_LSTNR", 101}, {"LK_OBJNR", 101}});
    FxRow("LEISTKONTO", {{"LK_POS", 4}, {"LK_LSTART", 4}, {"LK_LSTNR", 102}, {"LK_OBJNR", 101}});
    FxRow("RECHNUNG",
          {{"R_NR", 1},
           {"R_DATUM", FxV(FxTag(2023, 3, 10))},
           {"R_KNDNR", 10},
           {"R_SUMME_BRUTTO", 120.0},
           {"R_URWAERUNG", "EUR"}});
    FxLine(1, 0, 100.0, 1, "Übernachtung");
    FxLine(1, 1, 20.0, 2, "Frühstück");
    FxRow("RECHNUNG",
          {{"R_NR", 2},
           {"R_DATUM", FxV(FxTag(2023, 3, 20, 18, 30))},
           {"R_KNDNR", 11},
           {"R_SUMME_BRUTTO", -45.0},
           {"R_URWAERUNG", "EUR"}});
    FxLine(2, 0, -50.0, 2, "Storno Frühstück");
    FxLine(2, 1, 0.0, 2, "Gratis");
    FxLine(2, 2, 5.0, 3, "Bettensteuer");
    FxPayment(1, 0, 1, 120.0, FxTag(2023, 3, 10, 11, 0));
    FxPayment(2, 0, 4, -45.0, FxTag(2023, 3, 21, 9, 15));
    FxPayment(-1, 2, 1, -10.0, FxTag(2023, 3, 21, 10, 0));
}

inline QByteArray FxReadAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace ExportFixture

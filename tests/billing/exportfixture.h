/*
 * Fills the test database with invoices, their lines and payments, and reads back the batch files
 * that an export makes of them. FxStore lays down the basic rows through FxRow, which writes to
 * the shared DDBasic connection, and FxKurtaxeJahr builds on them, so FxStore has to run first. On
 * the reading side FxReadAll fetches the bytes, DatevChecker tests them against the format, and
 * DatevRecords shortens each record to the fields a test compares; the latter two take lines apart
 * with DatevSplit.
 */
#pragma once

// A small hotel month for the accounting exports: two customers, two invoices of March 2023
// with a lodging, a service, a cancelled service and a bed-tax line, and their payments.

#include "foundation/core/ansitext.h"
#include "foundation/db/query.h"
#include "foundation/db/rowmapping.h"
#include "foundation/dictionary/ddbasic.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QList>
#include <QPair>
#include <QRegularExpression>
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
    // Column names double as parameter names: RD_RNR and RD_POSNR give "(RD_RNR, RD_POSNR) values
    // (:RD_RNR, :RD_POSNR)". The list must not be empty, or the statement has no columns.
    QStringList cols, params;
    for (const auto &[col, value] : werte) {
        cols << col;
        params << u':' + col;
    }
    auto q = DDBasic->NewCommand(QStringLiteral("insert into %1 (%2) values (%3)")
                                     .arg(table, cols.join(u", "), params.join(u", ")));
    // A TDateTime inside a QVariant is a custom type, so it goes through RowValue first; other
    // values are bound as they are.
    for (const auto &[col, value] : werte)
        q->SetParam(col,
                    value.metaType() == QMetaType::fromType<TDateTime>()
                        ? RowValue(value.value<TDateTime>())
                        : value);
    q->ExecSQL();
}

// Runs the text as it stands, with nothing bound, so quotes inside a value would have to be
// escaped by the caller.
inline void FxExec(const QString &sql)
{
    DDBasic->NewCommand(sql)->ExecSQL();
}

// QVariant does not convert a custom type by itself; wrapped like this, FxRow recognises the date
// by its meta type.
inline QVariant FxV(const TDateTime &d)
{
    return QVariant::fromValue(d);
}

// posnr counts from 0 within the invoice, and ktopos is the LK_POS of a LEISTKONTO row, through
// which the line finds its room or service.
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

// The amount goes unchanged into both Z_BETRAG and Z_FWBETRAG, so a payment in another currency is
// stored as if the rate were 1. A negative amount is a refund.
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
    // The name has quotes inside and the account has blanks around it. Written raw, the account
    // would fail DatevChecker, which takes digits only, and the quotes must be doubled for
    // DatevSplit to read the name back.
    FxRow("KND",
          {{"KND_NR", 11},
           {"KND_TYP", 2},
           {"KND_NAME1", "Reisebüro \"Süd\""},
           {"KND_NAME2", "Abteilung Gruppen"},
           {"KND_KONTO", " 10002 "},
           {"KND_ORT", "München"}});
    // Both updates rely on ZAHLART rows 1 and 4 being there already; if one were missing, the
    // update would change nothing and report no error.
    FxExec("update ZAHLART set ZA_KONTO = '1000' where ZA_NR = 1");
    FxExec("update ZAHLART set ZA_KONTO = '1200 ' where ZA_NR = 4");
    FxRow("LEISTUNG", {{"LST_NR", 100}, {"LST_BEZ", "Frühstück"}, {"LST_KONTO", "8400"}});
    FxRow("LEISTUNG", {{"LST_NR", 101}, {"LST_BEZ", "Bettensteuer"}, {"LST_KONTO", "4700"}});
    FxRow("LEISTUNG", {{"LST_NR", 102}, {"LST_BEZ", "Massage"}, {"LST_KONTO", "8410"}});
    // The number 101 is used twice: as LK_OBJNR it means this room, as LK_LSTNR the bed tax
    // service above.
    FxRow("OBJEKT",
          {{"OBJ_NR", 101}, {"OBJ_ID", 1}, {"OBJ_BEZ", "Zimmer 101"}, {"OBJ_KONTO", "8300"}});
    // Account positions: 1 lodging of room 101, 2 breakfast, 3 bed tax, 4 a massage of a package.
    FxRow("LEISTKONTO", {{"LK_POS", 1}, {"LK_LSTART", 1}, {"LK_OBJNR", 101}, {"LK_LSTNR", 0}});
    FxRow("LEISTKONTO", {{"LK_POS", 2}, {"LK_LSTART", 0}, {"LK_LSTNR", 100}, {"LK_OBJNR", 101}});
    FxRow("LEISTKONTO", {{"LK_POS", 3}, {"LK_LSTART", 9}, {"LK_LSTNR", 101}, {"LK_OBJNR", 101}});
    // No invoice line of this fixture points to position 4; a test that needs it adds its own
    // line.
    FxRow("LEISTKONTO", {{"LK_POS", 4}, {"LK_LSTART", 4}, {"LK_LSTNR", 102}, {"LK_OBJNR", 101}});
    // The gross sum is stored, not computed, so it has to match the lines by hand: 100 + 20 = 120
    // here, and -50 + 0 + 5 = -45 for invoice 2.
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
    // DatevChecker refuses an amount of 0,00, so an export passes only if it leaves this line out.
    FxLine(2, 1, 0.0, 2, "Gratis");
    FxLine(2, 2, 5.0, 3, "Bettensteuer");
    FxPayment(1, 0, 1, 120.0, FxTag(2023, 3, 10, 11, 0));
    FxPayment(2, 0, 4, -45.0, FxTag(2023, 3, 21, 9, 15));
    FxPayment(-1, 2, 1, -10.0, FxTag(2023, 3, 21, 10, 0));
}

// A year of spa tax on top of FxStore: on the 15th of every month of 2023 Eva Muster pays
// invoice 100 + month in cash: three nights in room 101 (150,00), the spa tax of an adult
// (7,50) and of a child (3,00), posted as the booking posts it, a service of number -11 and -12
// of which no service row exists, and a service position whose service is the bed tax (4,50).
inline void FxKurtaxeJahr()
{
    for (int monat = 1; monat <= 12; ++monat) {
        // Invoices get 101 to 112 and positions start at 110, 120 up to 220, four used of each
        // ten. March has invoice 103 with positions 130 to 133, clear of the numbers in FxStore.
        const int rnr = 100 + monat;
        const int pos = 100 + monat * 10;
        FxRow("LEISTKONTO",
              {{"LK_POS", pos}, {"LK_LSTART", 1}, {"LK_OBJNR", 101}, {"LK_LSTNR", 0}});
        FxRow("LEISTKONTO",
              {{"LK_POS", pos + 1}, {"LK_LSTART", 0}, {"LK_LSTNR", -11}, {"LK_OBJNR", 101}});
        FxRow("LEISTKONTO",
              {{"LK_POS", pos + 2}, {"LK_LSTART", 0}, {"LK_LSTNR", -12}, {"LK_OBJNR", 101}});
        FxRow("LEISTKONTO",
              {{"LK_POS", pos + 3}, {"LK_LSTART", 9}, {"LK_LSTNR", 101}, {"LK_OBJNR", 101}});
        // 165 is the sum of the four lines below: 150 + 7.50 + 3 + 4.50.
        FxRow("RECHNUNG",
              {{"R_NR", rnr},
               {"R_DATUM", FxV(FxTag(2023, monat, 15))},
               {"R_KNDNR", 10},
               {"R_SUMME_BRUTTO", 165.0},
               {"R_URWAERUNG", "EUR"}});
        FxLine(rnr, 0, 150.0, pos, "Übernachtung");
        FxLine(rnr, 1, 7.5, pos + 1, "Kurtaxe Erwachsene");
        FxLine(rnr, 2, 3.0, pos + 2, "Kurtaxe Kind");
        FxLine(rnr, 3, 4.5, pos + 3, "Bettensteuer");
        FxPayment(rnr, 0, 1, 165.0, FxTag(2023, monat, 15, 10, 0));
    }
}

// A file that cannot be opened gives the same empty result as an empty file; DatevChecker reports
// either as a last line without CR LF.
inline QByteArray FxReadAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The fields of a batch line: texts unquoted (inner quotes single again); Quoted tells which
// were quoted.
struct TDatevFields
{
    // Both lists have one entry per field, so the same index belongs to the same field.
    QStringList Values;
    QList<bool> Quoted;
};

// Walks the line once, character by character. The line "a ""b""";5; gives three fields: a "b"
// marked as quoted, then 5, then an empty one. A semicolon between quotes is plain text, because
// the inQuotes branch comes first.
inline TDatevFields DatevSplit(const QString &line)
{
    TDatevFields out;
    QString cur;
    bool quoted = false, inQuotes = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (inQuotes) {
            // A doubled quote has to be tested before a single one, or the first of the pair would
            // end the text; the extra step skips the second.
            if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                cur += u'"';
                ++i;
            } else if (c == u'"') {
                inQuotes = false;
            } else {
                cur += c;
            }
        } else if (c == u'"') {
            // inQuotes ends with the closing quote, while quoted stays set until the field is
            // stored.
            inQuotes = quoted = true;
        } else if (c == u';') {
            out.Values << cur;
            out.Quoted << quoted;
            cur.clear();
            quoted = false;
        } else {
            cur += c;
        }
    }
    // No semicolon follows the last field, so it is stored here; even an empty line yields one
    // empty field.
    out.Values << cur;
    out.Quoted << quoted;
    return out;
}

// DATEV's import rules for the header and every record; empty when the batch passes, else
// what breaks which line.
inline QString DatevChecker(const QByteArray &bytes)
{
    if (!bytes.endsWith("\r\n"))
        return QStringLiteral("last line without CR LF");
    QStringList lines = FromAnsi(bytes).split(QStringLiteral("\r\n"));
    // The final CR LF leaves an empty piece after the split, which would otherwise be counted as a
    // record with one field.
    lines.removeLast();
    if (lines.size() < 2)
        return QStringLiteral("header missing");
    const TDatevFields head = DatevSplit(lines[0]);
    // The field count is tested first, so the fixed indexes up to 16 used below are in range.
    if (head.Values.size() != 26 || head.Values[0] != u"EXTF"
        || head.Values[3] != u"Buchungsstapel")
        return QStringLiteral("header: ") + lines[0];
    // toInt() gives 0 for anything that is not a number, and 0 falls below both lower limits.
    const int berater = head.Values[10].toInt(), mandant = head.Values[11].toInt();
    if (berater < 1001 || berater > 9999999 || mandant < 1 || mandant > 99999)
        return QStringLiteral("consultant or client out of range");
    if (head.Values[16].size() > 30)
        return QStringLiteral("label longer than 30");
    const QDate von = QDate::fromString(head.Values[14], QStringLiteral("yyyyMMdd"));
    const QDate bis = QDate::fromString(head.Values[15], QStringLiteral("yyyyMMdd"));
    // Records carry day and month only and take their year from the start of the period, so the
    // period must not cross a year.
    if (!von.isValid() || !bis.isValid() || von.year() != bis.year() || von > bis)
        return QStringLiteral("period");
    if (DatevSplit(lines[1]).Values.size() != 89)
        return QStringLiteral("column line");
    // The amount has no sign and no thousands separator: 45,00 passes, -45,00 does not. The
    // direction is in the S or H of the next field.
    static const QRegularExpression umsatz(QStringLiteral("^\\d{1,10},\\d{2}$"));
    static const QRegularExpression konto(QStringLiteral("^\\d{1,5}$"));
    static const QRegularExpression beleg(QStringLiteral("^[A-Za-z0-9$&%*+/-]{0,36}$"));
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const TDatevFields f = DatevSplit(lines[i]);
        const QString where = QStringLiteral("line %1: ").arg(i + 1);
        if (f.Values.size() != 89)
            return where + QStringLiteral("%1 fields").arg(f.Values.size());
        if (!umsatz.match(f.Values[0]).hasMatch() || f.Values[0] == u"0,00")
            return where + QStringLiteral("Umsatz ") + f.Values[0];
        if (f.Values[1] != u"S" && f.Values[1] != u"H")
            return where + QStringLiteral("Soll/Haben");
        if (!konto.match(f.Values[6]).hasMatch() || !konto.match(f.Values[7]).hasMatch())
            return where + QStringLiteral("Konto/Gegenkonto");
        // The date is day then month: 2103 in a batch of 2023 becomes 21 March 2023. Text that is
        // no number turns into 0 and makes the date invalid.
        const QDate d(von.year(), f.Values[9].right(2).toInt(), f.Values[9].left(2).toInt());
        // The length matters because the two halves may overlap: 103 would otherwise read as 10
        // March.
        if (f.Values[9].size() != 4 || !d.isValid() || d < von || d > bis)
            return where + QStringLiteral("Belegdatum ") + f.Values[9];
        if (!beleg.match(f.Values[10]).hasMatch())
            return where + QStringLiteral("Belegfeld 1");
        if (f.Values[13].size() > 60)
            return where + QStringLiteral("Buchungstext");
    }
    return QString();
}

// "amount mark account counter-account date document text" of each record.
inline QStringList DatevRecords(const QByteArray &bytes)
{
    QStringList lines = FromAnsi(bytes).split(QStringLiteral("\r\n"));
    QStringList out;
    // Skips the header and the column line; the empty piece after the final CR LF is dropped
    // inside the loop.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const QStringList v = DatevSplit(lines[i]).Values;
        // Needs at least 14 fields in the line, which DatevChecker confirms when it is run first.
        // An empty field stays visible as two blanks in a row.
        out << QStringList {v[0], v[1], v[6], v[7], v[9], v[10], v[13]}.join(u' ');
    }
    return out;
}

} // namespace ExportFixture

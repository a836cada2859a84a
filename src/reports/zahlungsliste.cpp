#include "zahlungsliste.h"

#include "db/rows/BUCH.h"
#include "db/rows/KASSE.h"
#include "db/rows/KND.h"
#include "db/rows/RECHNUNG.h"
#include "db/rows/ZAHLART.h"
#include "db/rows/ZAHLUNG.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/money/money.h"

#include <QMap>

#include <cmath>
#include <limits>
#include <memory>
#include <tuple>

namespace {

namespace ZlZ = tbl::ZAHLUNG;
namespace ZlR = tbl::RECHNUNG;

constexpr int kZlSteuerCodes = 10;

const QString kZlSummen = QStringLiteral("ZAHLUNGSUMMEN.");
const QString kZlSteuer = QStringLiteral("ZAHLUNGSTEUERSUMMEN.");

// Where a first key without values sorts, the same on both databases: before the others when
// ascending, after them when descending (SQLite's own order of NULLs).
QString ZlNulls(bool descending)
{
    if (DbKindOf(DDBasic->Connection()) != TDbKind::Postgres)
        return QString();
    return descending ? QStringLiteral(" nulls last") : QStringLiteral(" nulls first");
}

// The day of a payment as one number (yyyymmdd), on either database.
QString ZlTag()
{
    const QSqlDatabase db = DDBasic->Connection();
    const QString z = QStringLiteral("z.") + ZlZ::Z_ZEITPUNKT;
    return QStringLiteral("(%1 * 10000 + %2 * 100 + %3)")
        .arg(SqlDatePart(db, TDatePart::Year, z), SqlDatePart(db, TDatePart::Month, z),
             SqlDatePart(db, TDatePart::Day, z));
}

// The sort keys; the first one runs descending when asked.
QString ZlOrderBy(TZahlungSortierung sort, bool descending)
{
    namespace K = tbl::KND;
    const QString zeit = QStringLiteral("z.") + ZlZ::Z_ZEITPUNKT;
    const QString rnr = QStringLiteral("z.") + ZlZ::Z_RNR;
    QString first;
    QStringList rest;
    switch (sort) {
    case TZahlungSortierung::Datum:
        first = ZlTag();
        rest = {rnr, zeit};
        break;
    case TZahlungSortierung::Betrag:
        first = QStringLiteral("z.") + ZlZ::Z_BETRAG;
        rest = {rnr, zeit};
        break;
    case TZahlungSortierung::Zahlungsart:
        first = QStringLiteral("z.") + ZlZ::Z_ZAHLART;
        rest = {rnr, zeit};
        break;
    case TZahlungSortierung::KundeGast:
        // By the booking's customer; movements without one come first.
        first = QStringLiteral("k.") + K::KND_NAME1;
        rest = {QStringLiteral("k.") + K::KND_NAME2 + ZlNulls(false),
                QStringLiteral("k.") + K::KND_NR + ZlNulls(false), ZlTag(), rnr, zeit};
        break;
    case TZahlungSortierung::Kundennummer:
        first = QStringLiteral("k.") + K::KND_NR;
        rest = {ZlTag(), rnr, zeit};
        break;
    case TZahlungSortierung::Buchungsnummer:
        first = QStringLiteral("z.") + ZlZ::Z_BUCHNR;
        rest = {zeit};
        break;
    case TZahlungSortierung::Rechnungsnummer:
        first = rnr;
        rest = {zeit};
        break;
    }
    first += (descending ? QStringLiteral(" desc") : QString()) + ZlNulls(descending);
    return QStringLiteral(" order by ") + (QStringList {first} + rest).join(QStringLiteral(", "));
}

QString ZlFilter(const TZahlungslisteAuswahl &a, const QString &alias)
{
    QString sql = QStringLiteral("%1.%2 >= :VON and %1.%2 < :BIS").arg(alias, ZlZ::Z_ZEITPUNKT);
    if (a.Kasse != 0)
        sql += QStringLiteral(" and %1.%2 = :KASSE").arg(alias, ZlZ::Z_KASSE);
    return sql;
}

QHash<QString, QVariant> ZlBindings(const TZahlungslisteAuswahl &a)
{
    QHash<QString, QVariant> b {{QStringLiteral("VON"), QVariant::fromValue(a.Period.Start())},
                                {QStringLiteral("BIS"), QVariant::fromValue(a.Period.End())}};
    if (a.Kasse != 0)
        b.insert(QStringLiteral("KASSE"), a.Kasse);
    return b;
}

// One group of the tax summary: a payment method and the rates of the invoices paid; it keeps
// the method's ZAHLART columns and the rates of its first group.
struct TZlSteuerGruppe
{
    QVariantList Zahlart;
    QVariant Art;
    QVariantList Saetze;
    int Anzahl = 0;
    TMoneySum Summe;
    bool MitRechnung = false;
    TMoneySum NSumme[kZlSteuerCodes];
    TMoneySum StSumme[kZlSteuerCodes];
};

// The key of a group: the method, then the invoice's rates in ten-thousandths; the payments
// without invoice form a group of their own before those with one.
struct TZlSteuerKey
{
    qint64 Zahlart = 0;
    bool MitRechnung = false;
    QList<qint64> Saetze;

    bool operator<(const TZlSteuerKey &o) const
    {
        return std::tie(Zahlart, MitRechnung, Saetze) < std::tie(o.Zahlart, o.MitRechnung, o.Saetze);
    }
};

// Per method, in the order of their numbers, with the method's columns.
struct TZlSumme
{
    QVariantList Zahlart;
    QVariant Art;
    int Anzahl = 0;
    TMoneySum Summe;
};

// Both summaries of a run and the number of payments they cover.
struct TZlSummen
{
    QMap<qint64, TZlSumme> JeArt;
    QMap<TZlSteuerKey, TZlSteuerGruppe> Steuer;
    int Payments = 0;
};

// The columns of the statement of the sums, in the order ZlSummenSql selects them.
enum TZlSummenSpalte {
    kZsArt,
    kZsTyp,
    kZsMitRechnung,
    kZsSatz0,
    kZsAnzahl = kZsSatz0 + kZlSteuerCodes,
    kZsArtAnzahl,
    kZsBetrag,
    kZsNSumme0, // then STSUMME0, NSUMME1, STSUMME1, ...
    kZsZahlart0 = kZsNSumme0 + 2 * kZlSteuerCodes,
};

// The payments of the period in groups of method, kind, invoice or none and the invoice's
// rates, each with its number of payments, of those with a method, its amount and the
// receipts' shares of their invoices' net and tax sums. A receipt's share is its amount over
// the sum of all the invoice's receipts (by number when they add up to nothing), so that an
// invoice paid in parts counts once. The database adds up: the payments are read once, by
// the list, and not a second time for the sums. Each payment's share is found once (the
// payments are taken apart first), and only for a payment of an invoice: the payments
// without one may be many.
QString ZlSummenSql(const TZahlungslisteAuswahl &a)
{
    namespace ZA = tbl::ZAHLART;
    const QString anteil
        = QStringLiteral("case when exists (select 1 from %1 i where i.%2 = z.%3) then (select case "
                         "when sum(w.%4) <> 0 then z.%4 / sum(w.%4) when count(*) > 0 then 1.0 / "
                         "count(*) else 1.0 end from %5 w where w.%6 = 0 and w.%3 = z.%3) end")
              .arg(ZlR::TABLE, ZlR::R_NR, ZlZ::Z_RNR, ZlZ::Z_BETRAG, ZlZ::TABLE, ZlZ::Z_TYP);
    const QString zahlungen
        = QStringLiteral("with p as materialized (select z.%1, z.%2, z.%3, z.%4, %5 as P_ANTEIL from "
                         "%6 z where ")
              .arg(ZlZ::Z_ZAHLART, ZlZ::Z_TYP, ZlZ::Z_RNR, ZlZ::Z_BETRAG, anteil, ZlZ::TABLE)
        + ZlFilter(a, QStringLiteral("z")) + QStringLiteral(") ");
    QStringList saetze;
    QStringList summen;
    for (int c = 0; c < kZlSteuerCodes; ++c) {
        saetze << QStringLiteral("r.R_STSATZ%1").arg(c);
        summen << QStringLiteral("sum(p.P_ANTEIL * coalesce(r.R_NSUMME%1, 0))").arg(c)
               << QStringLiteral("sum(p.P_ANTEIL * coalesce(r.R_STSUMME%1, 0))").arg(c);
    }
    QStringList zahlart;
    for (const QLatin1StringView &c : ZA::Columns)
        zahlart << QStringLiteral("za.") + c;
    const QString mitRechnung
        = QStringLiteral("case when r.%1 is null then 0 else 1 end").arg(ZlR::R_NR);
    return zahlungen
        + QStringLiteral("select p.%1, p.%2, %3, %4, count(*), count(p.%1), sum(p.%5), %6, %7 from p "
                         "left join %8 r on r.%9 = p.%10 ")
              .arg(ZlZ::Z_ZAHLART, ZlZ::Z_TYP, mitRechnung, saetze.join(QStringLiteral(", ")),
                   ZlZ::Z_BETRAG, summen.join(QStringLiteral(", ")),
                   zahlart.join(QStringLiteral(", ")), ZlR::TABLE, ZlR::R_NR)
              .arg(ZlZ::Z_RNR)
        + QStringLiteral("left join %1 za on za.%2 = p.%3 group by p.%3, za.%2, p.%4, %5, %6")
              .arg(ZA::TABLE, ZA::ZA_NR, ZlZ::Z_ZAHLART, ZlZ::Z_TYP, mitRechnung,
                   saetze.join(QStringLiteral(", ")));
}

// A method's number as a key: none sorts first, as the statements group it.
qint64 ZlArtKey(const QVariant &art)
{
    return art.isNull() ? std::numeric_limits<qint64>::min() : art.toLongLong();
}

// The summaries of the period, from the groups of ZlSummenSql: the tax summary counts receipts
// only, the summary per method every payment.
TZlSummen ZlSummenLesen(const TZahlungslisteAuswahl &a)
{
    TQuery q(DDBasic->Connection(), ZlSummenSql(a));
    const QHash<QString, QVariant> b = ZlBindings(a);
    q.SetParams(b);
    const int zaCount = int(std::size(tbl::ZAHLART::Columns));
    const auto zahlartOf = [&q, zaCount]() {
        QVariantList za;
        za.reserve(zaCount);
        for (int i = kZsZahlart0; i < kZsZahlart0 + zaCount; ++i)
            za << q.Field(i);
        return za;
    };
    TZlSummen out;
    for (q.Open(); !q.Eof(); q.Next()) {
        const QVariant art = q.Field(kZsArt);
        const int anzahl = VariantToInt(q.Field(kZsArtAnzahl));
        const double betrag = q.Field(kZsBetrag).toDouble();
        out.Payments += VariantToInt(q.Field(kZsAnzahl));
        TZlSumme &sum = out.JeArt[ZlArtKey(art)];
        if (sum.Zahlart.isEmpty()) {
            sum.Zahlart = zahlartOf();
            sum.Art = art;
        }
        sum.Anzahl += anzahl;
        sum.Summe += betrag;
        if (VariantToInt(q.Field(kZsTyp)) != 0)
            continue; // the tax summary counts receipts only
        const bool mitRechnung = VariantToInt(q.Field(kZsMitRechnung)) != 0;
        TZlSteuerKey key {ZlArtKey(art), mitRechnung, {}};
        if (mitRechnung)
            for (int c = 0; c < kZlSteuerCodes; ++c)
                key.Saetze << std::llround(q.Field(kZsSatz0 + c).toDouble() * 10000.0);
        TZlSteuerGruppe &g = out.Steuer[key];
        if (g.Zahlart.isEmpty()) {
            g.Zahlart = zahlartOf();
            g.Art = art;
            for (int c = 0; c < kZlSteuerCodes; ++c)
                g.Saetze << q.Field(kZsSatz0 + c);
        }
        g.Anzahl += anzahl;
        g.Summe += betrag;
        if (!mitRechnung)
            continue;
        g.MitRechnung = true;
        for (int c = 0; c < kZlSteuerCodes; ++c) {
            g.NSumme[c] += q.Field(kZsNSumme0 + 2 * c).toDouble();
            g.StSumme[c] += q.Field(kZsNSumme0 + 2 * c + 1).toDouble();
        }
    }
    return out;
}

} // namespace

QString ZahlungslisteSummenSql(const TZahlungslisteAuswahl &auswahl)
{
    return ZlSummenSql(auswahl);
}

QStringList ZahlungSortierungen()
{
    return {QStringLiteral("Datum"),          QStringLiteral("Betrag"),
            QStringLiteral("Zahlungsart"),    QStringLiteral("Kunde / Gast"),
            QStringLiteral("Kundennummer"),   QStringLiteral("Buchungsnummer"),
            QStringLiteral("Rechnungsnummer")};
}

QList<QPair<int, QString>> ZahlungslisteKassen()
{
    namespace KS = tbl::KASSE;
    TQuery q(DDBasic->Connection(),
             QStringLiteral("select %1, %2 from %3 order by %1").arg(KS::KS_NR, KS::KS_BEZ, KS::TABLE));
    QList<QPair<int, QString>> out;
    for (q.Open(); !q.Eof(); q.Next())
        out.append({VariantToInt(q.Field(0)), q.Field(1).toString()});
    return out;
}

TReportSource ZahlungslisteSource(const TZahlungslisteAuswahl &a)
{
    namespace B = tbl::BUCH;
    namespace K = tbl::KND;
    namespace ZA = tbl::ZAHLART;
    TListStatement s;
    s.Columns.Table(QStringLiteral("ZAHLUNG"), ZlZ::TABLE, ZlZ::Columns, QStringLiteral("z"))
        .Table(QStringLiteral("BUCH"), B::TABLE, B::Columns, QStringLiteral("b"))
        .Table(QStringLiteral("KND"), K::TABLE, K::Columns, QStringLiteral("k"))
        .Table(QStringLiteral("RECHNUNG"), ZlR::TABLE, ZlR::Columns, QStringLiteral("r"))
        .Table(QStringLiteral("ZAHLART"), ZA::TABLE, ZA::Columns, QStringLiteral("za"));
    // The sums' fields: empty in the payments' records, filled in their own.
    const QString leer = QStringLiteral("null");
    s.Columns.Value(kZlSummen + QStringLiteral("ZAHLART"), leer, TFieldClass::Integer)
        .Value(kZlSummen + QStringLiteral("ANZAHL"), leer, TFieldClass::Integer)
        .Value(kZlSummen + QStringLiteral("SUMME"), leer, TFieldClass::Float)
        .Value(kZlSteuer + QStringLiteral("ZAHLART"), leer, TFieldClass::Integer)
        .Value(kZlSteuer + QStringLiteral("ANZAHL"), leer, TFieldClass::Integer)
        .Value(kZlSteuer + QStringLiteral("SUMME"), leer, TFieldClass::Float);
    for (int c = 0; c < kZlSteuerCodes; ++c)
        s.Columns.Value(kZlSteuer + QStringLiteral("NSUMME%1").arg(c), leer, TFieldClass::Float)
            .Value(kZlSteuer + QStringLiteral("STSATZ%1").arg(c), leer, TFieldClass::Float)
            .Value(kZlSteuer + QStringLiteral("STSUMME%1").arg(c), leer, TFieldClass::Float);
    s.Columns.Value(QStringLiteral("Satzart"), QStringLiteral("1"), TFieldClass::Integer);
    s.From = QStringLiteral("from %1 z left join %2 b on b.%3 = z.%4 left join %5 k on k.%6 = b.%7 "
                            "left join %8 r on r.%9 = z.%10 left join %11 za on za.%12 = z.%13 where ")
                 .arg(ZlZ::TABLE, B::TABLE, B::BUCH_NR, ZlZ::Z_BUCHNR, K::TABLE, K::KND_NR,
                      B::BUCH_KNDNR, ZlR::TABLE, ZlR::R_NR)
                 .arg(ZlZ::Z_RNR, ZA::TABLE, ZA::ZA_NR, ZlZ::Z_ZAHLART)
        + ZlFilter(a, QStringLiteral("z")) + ZlOrderBy(a.Sortierung, a.Absteigend);
    s.Bindings = ZlBindings(a);

    const TListColumns &cols = s.Columns;
    const int zaFirst = cols.IndexOf(QStringLiteral("ZAHLART.") + ZA::Columns[0]);
    const int sumFirst = cols.IndexOf(kZlSummen + QStringLiteral("ZAHLART"));
    const int steuerFirst = cols.IndexOf(kZlSteuer + QStringLiteral("ZAHLART"));
    const int satzart = cols.IndexOf(QStringLiteral("Satzart"));
    const QSqlRecord blank = cols.BlankRow();

    // The payments and both kinds of sums, counted once the sums are read.
    auto recordCount = std::make_shared<int>(0);
    TReportSource src = s.Source(QStringLiteral("Zahlungen"));
    // Read as each run starts, after its payments: the sums are those of the same run.
    src.RowsAfter = [=]() {
        const TZlSummen done = ZlSummenLesen(a);
        auto withZahlart = [&](const QVariantList &zahlart, int kind) {
            QSqlRecord r = blank;
            for (int i = 0; i < zahlart.size(); ++i)
                r.setValue(zaFirst + i, zahlart[i]);
            r.setValue(satzart, kind);
            return r;
        };
        QList<QSqlRecord> rows;
        for (auto it = done.JeArt.constBegin(); it != done.JeArt.constEnd(); ++it) {
            QSqlRecord r = withZahlart(it->Zahlart, 2);
            r.setValue(sumFirst, it->Art);
            r.setValue(sumFirst + 1, it->Anzahl);
            r.setValue(sumFirst + 2, it->Summe.Value());
            rows << r;
        }
        for (auto it = done.Steuer.constBegin(); it != done.Steuer.constEnd(); ++it) {
            QSqlRecord r = withZahlart(it->Zahlart, 3);
            r.setValue(steuerFirst, it->Art);
            r.setValue(steuerFirst + 1, it->Anzahl);
            r.setValue(steuerFirst + 2, it->Summe.Value());
            if (it->MitRechnung) {
                for (int c = 0; c < kZlSteuerCodes; ++c) {
                    r.setValue(steuerFirst + 3 + 3 * c, it->NSumme[c].Value());
                    r.setValue(steuerFirst + 4 + 3 * c, it->Saetze[c]);
                    r.setValue(steuerFirst + 5 + 3 * c, it->StSumme[c].Value());
                }
            }
            rows << r;
        }
        *recordCount = done.Payments + int(rows.size());
        if (*recordCount == 0) {
            // One empty record, so that the layout prints its frame and sums of nothing.
            QSqlRecord r = blank;
            r.setValue(satzart, 3);
            rows << r;
        }
        return rows;
    };
    src.Params = {{QStringLiteral("DatumVon"), QVariant::fromValue(a.Period.Start())},
                  {QStringLiteral("DatumBis"), QVariant::fromValue(a.Period.Bis.dateOnly())}};
    src.DefineVariables = [recordCount](TL20_ *ll) {
        LLDefineVarInt(ll, QStringLiteral("Parameter.RecordCount"), *recordCount);
    };
    return src;
}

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
#include <QSqlField>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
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

// The sum of all receipts and their number per invoice paid by a receipt of the period: the
// whole that each receipt's share of the invoice is taken from.
struct TZlQuittungen
{
    double Summe = 0;
    int Anzahl = 0;
};

QHash<int, TZlQuittungen> ZlQuittungenJeRechnung(const TZahlungslisteAuswahl &a)
{
    TQuery q(DDBasic->Connection(),
             QStringLiteral("select %1, sum(%2), count(*) from %3 where %4 = 0 and %1 in (select "
                            "z.%1 from %3 z where z.%4 = 0 and %5) group by %1")
                 .arg(ZlZ::Z_RNR, ZlZ::Z_BETRAG, ZlZ::TABLE, ZlZ::Z_TYP, ZlFilter(a, QStringLiteral("z"))));
    const QHash<QString, QVariant> b = ZlBindings(a);
    for (auto it = b.constBegin(); it != b.constEnd(); ++it)
        q.SetParam(it.key(), it.value());
    QHash<int, TZlQuittungen> out;
    for (q.Open(); !q.Eof(); q.Next())
        out.insert(VariantToInt(q.Field(0)), {q.Field(1).toDouble(), VariantToInt(q.Field(2))});
    return out;
}

// One group of the tax summary: a payment method and the rates of the invoices paid; it keeps
// the method's ZAHLART columns and the rates of its first payment.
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

// What a run adds up while the feed reads the payments.
struct TZlSummen
{
    QMap<qint64, TZlSumme> JeArt;
    QMap<TZlSteuerKey, TZlSteuerGruppe> Steuer;
    int Payments = 0;
    int RecordCount = 0; // of the run read last
};

// The invoice columns of the tax codes in the statement's rows.
struct TZlSpalten
{
    int NSumme[kZlSteuerCodes];
    int StSatz[kZlSteuerCodes];
    int StSumme[kZlSteuerCodes];
};

// A method's number as a key: none sorts first, as the statements group it.
qint64 ZlArtKey(const QVariant &art)
{
    return art.isNull() ? std::numeric_limits<qint64>::min() : art.toLongLong();
}

} // namespace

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

    TListColumns &cols = s.Columns;
    // The columns the sums read are read whatever the layout shows.
    auto need = [&cols](const QString &field) { return cols.Need(field); };
    auto at = [&cols](const QString &field) { return cols.IndexOf(field); };
    const int zTyp = need(QStringLiteral("ZAHLUNG.") + ZlZ::Z_TYP);
    const int zArt = need(QStringLiteral("ZAHLUNG.") + ZlZ::Z_ZAHLART);
    const int zBetrag = need(QStringLiteral("ZAHLUNG.") + ZlZ::Z_BETRAG);
    const int zRnr = need(QStringLiteral("ZAHLUNG.") + ZlZ::Z_RNR);
    const int rNr = need(QStringLiteral("RECHNUNG.") + ZlR::R_NR);
    const int zaFirst = at(QStringLiteral("ZAHLART.") + ZA::Columns[0]);
    const int zaCount = int(std::size(ZA::Columns));
    for (int i = 0; i < zaCount; ++i)
        need(QStringLiteral("ZAHLART.") + ZA::Columns[i]);
    const int sumFirst = at(kZlSummen + QStringLiteral("ZAHLART"));
    const int steuerFirst = at(kZlSteuer + QStringLiteral("ZAHLART"));
    const int satzart = at(QStringLiteral("Satzart"));
    TZlSpalten sp;
    for (int c = 0; c < kZlSteuerCodes; ++c) {
        sp.NSumme[c] = need(QStringLiteral("RECHNUNG.R_NSUMME%1").arg(c));
        sp.StSatz[c] = need(QStringLiteral("RECHNUNG.R_STSATZ%1").arg(c));
        sp.StSumme[c] = need(QStringLiteral("RECHNUNG.R_STSUMME%1").arg(c));
    }

    // The sums are added up as the feed reads the payments' records: one statement gives both.
    auto sums = std::make_shared<TZlSummen>();
    // Read before the walk: a statement run during it would end its rows on PostgreSQL.
    const QHash<int, TZlQuittungen> quittungen = ZlQuittungenJeRechnung(a);
    const auto zahlartOf = [zaFirst, zaCount](const TQuery &row) {
        QVariantList za;
        for (int i = zaFirst; i < zaFirst + zaCount; ++i)
            za << row.Field(i);
        return za;
    };
    TReportSource src = s.Source(QStringLiteral("Zahlungen"));
    src.EachRow = [=](const TQuery &row) {
        ++sums->Payments;
        const QVariant art = row.Field(zArt);
        const double betrag = row.Field(zBetrag).toDouble();
        TZlSumme &sum = sums->JeArt[ZlArtKey(art)];
        if (sum.Zahlart.isEmpty()) {
            sum.Zahlart = zahlartOf(row);
            sum.Art = art;
        }
        sum.Anzahl += art.isNull() ? 0 : 1;
        sum.Summe += betrag;
        if (VariantToInt(row.Field(zTyp)) != 0)
            return; // the tax summary counts receipts only
        const bool mitRechnung = !row.Field(rNr).isNull();
        TZlSteuerKey key {ZlArtKey(art), mitRechnung, {}};
        if (mitRechnung)
            for (int c = 0; c < kZlSteuerCodes; ++c)
                key.Saetze << std::llround(row.Field(sp.StSatz[c]).toDouble() * 10000.0);
        TZlSteuerGruppe &g = sums->Steuer[key];
        if (g.Zahlart.isEmpty()) {
            g.Zahlart = zahlartOf(row);
            g.Art = art;
            for (int c = 0; c < kZlSteuerCodes; ++c)
                g.Saetze << row.Field(sp.StSatz[c]);
        }
        g.Anzahl += art.isNull() ? 0 : 1;
        g.Summe += betrag;
        if (!mitRechnung)
            return;
        g.MitRechnung = true;
        const TZlQuittungen whole = quittungen.value(VariantToInt(row.Field(zRnr)));
        const double share = whole.Summe != 0 ? betrag / whole.Summe
            : whole.Anzahl > 0                ? 1.0 / whole.Anzahl
                                              : 1.0;
        for (int c = 0; c < kZlSteuerCodes; ++c) {
            g.NSumme[c] += share * row.Field(sp.NSumme[c]).toDouble();
            g.StSumme[c] += share * row.Field(sp.StSumme[c]).toDouble();
        }
    };

    QSqlRecord blank;
    for (int i = 0; i < cols.Count(); ++i)
        blank.append(QSqlField(QStringLiteral("LISTVALUE%1").arg(i), QMetaType::fromType<QString>()));
    src.RowsAfter = [=]() {
        // Taken out: the next run adds up afresh.
        const TZlSummen done = std::exchange(*sums, TZlSummen());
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
        sums->RecordCount = done.Payments + int(rows.size());
        if (sums->RecordCount == 0) {
            // One empty record, so that the layout prints its frame and sums of nothing.
            QSqlRecord r = blank;
            r.setValue(satzart, 3);
            rows << r;
        }
        return rows;
    };
    src.Params = {{QStringLiteral("DatumVon"), QVariant::fromValue(a.Period.Start())},
                  {QStringLiteral("DatumBis"), QVariant::fromValue(a.Period.Bis.dateOnly())}};
    // The payments and both kinds of sums, counted once the feed read them.
    src.DefineVariables = [sums](TL20_ *ll) {
        LLDefineVarInt(ll, QStringLiteral("Parameter.RecordCount"), sums->RecordCount);
    };
    return src;
}

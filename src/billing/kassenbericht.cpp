/*
 * Turns one till closing, or the movements still open, into the flat rows a report engine prints.
 * KassenberichtQuelle reads movements, sums and end balances inside one read transaction and
 * appends them as rows of a common layout, told apart by "Satzart". Felder holds that layout:
 * LeererSatz makes a blank row from it, Set fills fields by name, and the DefineFields callback
 * later walks the same list to hand the values over. Condition and Bind go by the same Abschluss
 * and must be used as a pair.
 */
#include "billing/kassenbericht.h"

#include "billing/kasse.h"
#include "db/tables/BUCH.h"
#include "db/tables/KND.h"
#include "db/tables/ZAHLART.h"
#include "db/tables/ZAHLUNG.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/money/money.h"
#include "frontdesk/zahlungen.h"
#include "printing/llhelpers.h"

#include <QSqlField>
#include <QSqlRecord>

namespace Z = tbl::ZAHLUNG;
namespace ZA = tbl::ZAHLART;
namespace B = tbl::BUCH;
namespace K = tbl::KND;

namespace {

// Picks the conversion and the LLDefineField call a value gets in DefineFields; a new kind needs
// its own case there.
enum class TKind { Text, Int, Float, Date };

struct TFeld
{
    QString Name; // the report's field name
    TKind Kind;
};

// Every field of every record, in this order; a record sets the fields of its kind.
const QList<TFeld> &Felder()
{
    // Built once, on the first call, and shared by all later ones. The names must match those
    // passed to Set, prefix and dot included.
    static const QList<TFeld> felder = [] {
        QList<TFeld> f;
        auto add = [&f](const QString &prefix, QLatin1StringView col, TKind kind) {
            f.append({prefix + u'.' + col, kind});
        };
        const QString z = QStringLiteral("ZAHLUNG");
        add(z, Z::Z_GUID, TKind::Text);
        add(z, Z::Z_TYP, TKind::Int);
        add(z, Z::Z_ZEITPUNKT, TKind::Date);
        add(z, Z::Z_ZAHLART, TKind::Int);
        add(z, Z::Z_KASSE, TKind::Int);
        add(z, Z::Z_RNR, TKind::Int);
        add(z, Z::Z_BUCHNR, TKind::Int);
        add(z, Z::Z_ZWECK, TKind::Text);
        add(z, Z::Z_FREMDWRG, TKind::Text);
        add(z, Z::Z_FWBETRAG, TKind::Float);
        add(z, Z::Z_WRG, TKind::Text);
        add(z, Z::Z_BETRAG, TKind::Float);
        add(z, Z::Z_USER, TKind::Text);
        const QString s = QStringLiteral("ZAHLUNG_SALDO");
        for (const char *c : {"ZS_TYP", "ZS_ZAHLART"})
            f.append({s + u'.' + QLatin1String(c), TKind::Int});
        f.append({s + QStringLiteral(".ZS_FREMDWRG"), TKind::Text});
        f.append({s + QStringLiteral(".ZS_FWBETRAG"), TKind::Float});
        f.append({s + QStringLiteral(".ZS_WRG"), TKind::Text});
        f.append({s + QStringLiteral(".ZS_BETRAG"), TKind::Float});
        const QString e = QStringLiteral("ZAHLUNG_ENDBEST");
        f.append({e + QStringLiteral(".ZE_ZAHLART"), TKind::Int});
        f.append({e + QStringLiteral(".ZE_FREMDWRG"), TKind::Text});
        f.append({e + QStringLiteral(".ZE_FWBETRAG"), TKind::Float});
        f.append({e + QStringLiteral(".ZE_WRG"), TKind::Text});
        f.append({e + QStringLiteral(".ZE_BETRAG"), TKind::Float});
        add(QStringLiteral("BUCH"), B::BUCH_NR, TKind::Int);
        add(QStringLiteral("BUCH"), B::BUCH_KNDNR, TKind::Int);
        add(QStringLiteral("KND"), K::KND_NAME1, TKind::Text);
        add(QStringLiteral("KND"), K::KND_NAME2, TKind::Text);
        add(QStringLiteral("KND"), K::KND_ORT, TKind::Text);
        add(QStringLiteral("ZAHLART"), ZA::ZA_NR, TKind::Int);
        add(QStringLiteral("ZAHLART"), ZA::ZA_BEZ, TKind::Text);
        f.append({QStringLiteral("ZAHLTYP.ZT_TYP"), TKind::Int});
        f.append({QStringLiteral("ZAHLTYP.ZT_BEZ"), TKind::Text});
        f.append({QStringLiteral("Satzart"), TKind::Int});
        return f;
    }();
    return felder;
}

// The fields get a name but no type or value, so whatever a record does not set stays null and
// comes out as "", 0, 0.0 or a default date.
QSqlRecord LeererSatz()
{
    QSqlRecord r;
    for (const TFeld &f : Felder())
        r.append(QSqlField(f.Name));
    return r;
}

// QSqlRecord ignores a name it does not hold: a misspelled field raises no error, its value is
// just missing from the report.
void Set(QSqlRecord &r, const QString &name, const QVariant &v)
{
    r.setValue(name, v);
}

// The alias "z" is fixed here, so a query that uses this condition has to call the payment table
// z.
QString Condition(const TKassenbericht &b)
{
    return Kasse::BewegungenSql(!b.Abschluss.isEmpty(), QStringLiteral("z"));
}

void Bind(TQuery &q, const TKassenbericht &b)
{
    Kasse::BindBewegungen(q, b.Kasse, b.Abschluss);
}

void Typ(QSqlRecord &r, int typ, const QString &zahlArtBez, int zahlArt)
{
    Set(r, QStringLiteral("ZAHLTYP.ZT_TYP"), typ);
    Set(r, QStringLiteral("ZAHLTYP.ZT_BEZ"), ZahlungsTypBez(typ));
    Set(r, QStringLiteral("ZAHLART.ZA_NR"), zahlArt);
    Set(r, QStringLiteral("ZAHLART.ZA_BEZ"), zahlArtBez);
}

} // namespace

TReportSource KassenberichtQuelle(const TKassenbericht &Bericht)
{
    TReportSource src;
    src.RepTyp = QStringLiteral("Kassenbericht");
    // Von and Bis only go out as parameters; the rows are chosen by Kasse and Abschluss alone.
    src.Params = {{QStringLiteral("DatumVon"), QVariant::fromValue(Bericht.Von)},
                  {QStringLiteral("DatumBis"), QVariant::fromValue(Bericht.Bis)},
                  {QStringLiteral("Kasse"), Bericht.Kasse}};

    // Movements, sums and end balances from one state of the till, also while payments are
    // being stored.
    const TReadTransaction lesen(DDBasic->Connection());

    // The movements, with their booking's customer and their payment type.
    auto q = DDBasic->NewQuery(
        QStringLiteral("select z.%1, z.%2, z.%3, z.%4, z.%5, z.%6, z.%7, z.%8, z.%9, z.%10, z.%11, "
                       "z.%12, z.%13, a.%14, b.%15, b.%16, k.%17, k.%18, k.%19 from %20 z "
                       "left join %21 a on a.%22 = z.%4 left join %23 b on b.%15 = z.%7 "
                       "left join %24 k on k.%25 = b.%16 where %26 order by z.%3, z.%6")
            .arg(Z::Z_GUID, Z::Z_TYP, Z::Z_ZEITPUNKT, Z::Z_ZAHLART, Z::Z_KASSE, Z::Z_RNR,
                 Z::Z_BUCHNR, Z::Z_ZWECK, Z::Z_FREMDWRG, Z::Z_FWBETRAG, Z::Z_WRG, Z::Z_BETRAG,
                 Z::Z_USER, ZA::ZA_BEZ, B::BUCH_NR, B::BUCH_KNDNR, K::KND_NAME1, K::KND_NAME2,
                 K::KND_ORT, Z::TABLE, ZA::TABLE, ZA::ZA_NR, B::TABLE, K::TABLE, K::KND_NR)
            .arg(Condition(Bericht)));
    // The 25 names fill %1 to %25 in one step, and the second arg() puts the condition into the
    // %26 left over. The joins are left joins, so a payment without a booking, customer or known
    // payment type still gives its row, with those fields null.
    Bind(*q, Bericht);
    for (q->Open(); !q->Eof(); q->Next()) {
        QSqlRecord r = LeererSatz();
        // The time goes in as a TDateTime because DefineFields takes it out with
        // value<TDateTime>(); the other columns keep the variant the query returns.
        for (QLatin1StringView c : {Z::Z_GUID, Z::Z_TYP, Z::Z_ZEITPUNKT, Z::Z_ZAHLART, Z::Z_KASSE,
                                    Z::Z_RNR, Z::Z_BUCHNR, Z::Z_ZWECK, Z::Z_FREMDWRG,
                                    Z::Z_FWBETRAG, Z::Z_WRG, Z::Z_BETRAG, Z::Z_USER})
            Set(r, QStringLiteral("ZAHLUNG.") + c,
                c == Z::Z_ZEITPUNKT ? QVariant::fromValue(q->AsDateTime(c)) : q->FieldByName(c));
        Set(r, QStringLiteral("BUCH.") + B::BUCH_NR, q->FieldByName(B::BUCH_NR));
        Set(r, QStringLiteral("BUCH.") + B::BUCH_KNDNR, q->FieldByName(B::BUCH_KNDNR));
        for (QLatin1StringView c : {K::KND_NAME1, K::KND_NAME2, K::KND_ORT})
            Set(r, QStringLiteral("KND.") + c, q->FieldByName(c));
        Typ(r, q->AsInteger(Z::Z_TYP), q->AsString(ZA::ZA_BEZ), q->AsInteger(Z::Z_ZAHLART));
        Set(r, QStringLiteral("Satzart"), 1);
        src.Rows << r;
    }
    q->Close();

    // The sums per type, payment type and currency.
    for (const TKassenSumme &s : Kasse::Summen(Bericht.Kasse, Bericht.Abschluss)) {
        QSqlRecord r = LeererSatz();
        Set(r, QStringLiteral("ZAHLUNG_SALDO.ZS_TYP"), s.Typ);
        Set(r, QStringLiteral("ZAHLUNG_SALDO.ZS_ZAHLART"), s.ZahlArt);
        Set(r, QStringLiteral("ZAHLUNG_SALDO.ZS_FREMDWRG"), s.FremdWrg);
        Set(r, QStringLiteral("ZAHLUNG_SALDO.ZS_FWBETRAG"), s.FWSumme);
        Set(r, QStringLiteral("ZAHLUNG_SALDO.ZS_BETRAG"), s.Summe);
        Typ(r, s.Typ, s.ZahlArtBez, s.ZahlArt);
        Set(r, QStringLiteral("Satzart"), 2);
        src.Rows << r;
    }

    // The end balance per payment type and currency.
    auto e = DDBasic->NewQuery(
        QStringLiteral("select s.*, a.%1 from (select z.%2, z.%3, z.%4, sum(z.%5) as FWSUMME, "
                       "sum(z.%6) as SUMME from %7 z where %8 group by z.%2, z.%3, z.%4) s "
                       "left join %9 a on a.%10 = s.%2 order by s.%2, s.%3, s.%4")
            .arg(ZA::ZA_BEZ, Z::Z_ZAHLART, Z::Z_FREMDWRG, Z::Z_WRG, Z::Z_FWBETRAG, Z::Z_BETRAG,
                 Z::TABLE, Condition(Bericht), ZA::TABLE, ZA::ZA_NR));
    // The inner select groups under the alias z that the condition expects; the label is joined on
    // afterwards and so stays out of the grouping. This second statement needs its own binding.
    Bind(*e, Bericht);
    for (e->Open(); !e->Eof(); e->Next()) {
        QSqlRecord r = LeererSatz();
        Set(r, QStringLiteral("ZAHLUNG_ENDBEST.ZE_ZAHLART"), e->AsInteger(Z::Z_ZAHLART));
        Set(r, QStringLiteral("ZAHLUNG_ENDBEST.ZE_FREMDWRG"), e->AsString(Z::Z_FREMDWRG));
        // Adding doubles can leave a tiny residue, such as 0.1 + 0.2 giving 0.30000000000000004,
        // so both totals are rounded before they are stored.
        Set(r, QStringLiteral("ZAHLUNG_ENDBEST.ZE_FWBETRAG"),
            RoundMoney(e->AsFloat(QStringLiteral("FWSUMME"))));
        Set(r, QStringLiteral("ZAHLUNG_ENDBEST.ZE_WRG"), e->AsString(Z::Z_WRG));
        Set(r, QStringLiteral("ZAHLUNG_ENDBEST.ZE_BETRAG"),
            RoundMoney(e->AsFloat(QStringLiteral("SUMME"))));
        // An end balance runs across all types, so its type is -1. Typ also looks up a text for
        // that -1, which the next line blanks again and must therefore follow this call.
        Typ(r, -1, e->AsString(ZA::ZA_BEZ), e->AsInteger(Z::Z_ZAHLART));
        Set(r, QStringLiteral("ZAHLTYP.ZT_BEZ"), QString());
        Set(r, QStringLiteral("Satzart"), 3);
        src.Rows << r;
    }
    e->Close();
    // Reached when neither the two queries nor Summen gave a row. The row added carries the same
    // -1 and 3 as a real end balance, so a layout can treat it alike.
    if (src.Rows.isEmpty()) {
        QSqlRecord r = LeererSatz();
        Set(r, QStringLiteral("ZAHLTYP.ZT_TYP"), -1);
        Set(r, QStringLiteral("Satzart"), 3);
        src.Rows << r;
    }

    // The lambda captures nothing, so it can run after Bericht and the queries are gone. Each call
    // defines all fields, also those the row leaves null, so no value of the row before lingers.
    // With empty set, the row is not read and every field gets its blank value.
    src.DefineFields = [](TL20_ *ll, const QSqlRecord &row, bool empty) {
        for (const TFeld &f : Felder()) {
            const QVariant v = empty ? QVariant() : row.value(f.Name);
            switch (f.Kind) {
            case TKind::Text:
                LLDefineFieldText(ll, f.Name, v.toString());
                break;
            case TKind::Int:
                LLDefineFieldInt(ll, f.Name, v.toLongLong());
                break;
            case TKind::Float:
                LLDefineFieldFloat(ll, f.Name, v.toDouble());
                break;
            case TKind::Date:
                LLDefineFieldDate(ll, f.Name, v.value<TDateTime>());
                break;
            }
        }
    };
    return src;
}

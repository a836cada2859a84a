/*
 * Holds the common parts of the turnover statistics: the lodging test, the filter by origin and
 * category, the split of an amount into net, tax and gross, the report variables and the choices
 * for the filters. The lodging test exists once as SQL and once as code, and the two must be
 * changed together. Statements are extended by text fragments, with filter values passed as
 * bindings.
 */
#include "statumsatz.h"

#include "db/tables/BUCH.h"
#include "db/tables/BUCHHERKUNFT.h"
#include "db/tables/BUCHTYP.h"
#include "db/tables/KND.h"
#include "db/tables/KNDHERKUNFT.h"
#include "db/tables/KNDTYP.h"
#include "db/tables/LEISTKONTO.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/money/money.h"
#include "printing/llhelpers.h"

// The argument is the alias of LEISTKONTO in the caller's statement. The outer brackets keep the
// "or" together when further conditions are added. With kind 0 a null reference does not meet the
// condition, so a caller of StatIstLogis must pass -1 for null to get the same answer.
QString StatLogisBedingung(const QString &a)
{
    namespace L = tbl::LEISTKONTO;
    return QStringLiteral("(%1.%2 in (1, 2, 3, 5) or (%1.%2 = 0 and %1.%3 <> -1))")
        .arg(a, L::LK_LSTART, L::LK_REF);
}

// Kind 0 with reference 7 counts as lodging, with -1 it does not; kind 4 does not with either.
bool StatIstLogis(int lstArt, int ref)
{
    return lstArt == 1 || lstArt == 2 || lstArt == 3 || lstArt == 5 || (lstArt == 0 && ref != -1);
}

// The result begins with " and ", so it must follow an existing condition, and it is empty when no
// filter is set. The statement must contain the aliases of the filters in use. Only these filters
// add to bindings, where an entry of the same name is replaced.
QString TStatHerkunft::Where(const QString &buch, const QString &knd,
                             QHash<QString, QVariant> &bindings) const
{
    namespace B = tbl::BUCH;
    namespace K = tbl::KND;
    const struct
    {
        const QString &Value;
        QString Column;
        const char *Param;
    } filters[] = {
        {BuchHerkunft, buch + QLatin1Char('.') + B::BUCH_HERKUNFT, "BUCHHERKUNFT"},
        {BuchKategorie, buch + QLatin1Char('.') + B::BUCH_KATEGORIE, "BUCHKATEGORIE"},
        {KndHerkunft, knd + QLatin1Char('.') + K::KND_HERKUNFT, "KNDHERKUNFT"},
        {KndKategorie, knd + QLatin1Char('.') + K::KND_KATEGORIE, "KNDKATEGORIE"},
    };
    QString where;
    for (const auto &f : filters) {
        if (f.Value.isEmpty())
            continue;
        where += QStringLiteral(" and %1 = :%2").arg(f.Column, QLatin1String(f.Param));
        bindings.insert(QLatin1String(f.Param), f.Value);
    }
    return where;
}

// At 19 percent a net 100 gives 100, 19 and 119, and so does a gross 119, whose net part is 119 /
// 1.19. Nothing is rounded here.
TStatBetrag TStatBetrag::Of(double summe, bool netto, double satz)
{
    if (netto)
        return {summe, summe * satz / 100, summe * (1 + satz / 100)};
    const double n = summe / (1 + satz / 100);
    return {n, n * satz / 100, summe};
}

// Each part is rounded by itself, so net and tax need not add up to gross: 10.034, 1.0034 and
// 11.0374 become 10.03, 1.00 and 11.04.
TStatBetrag TStatBetrag::Gerundet() const
{
    return {RoundMoneyAwayFromZero(Netto), RoundMoneyAwayFromZero(MwSt),
            RoundMoneyAwayFromZero(Brutto)};
}

// Parameters are added to those already there, but a DefineVariables set earlier is replaced. The
// display values are copied into the callback, so the caller's object need not outlive the call.
void StatUmsatzVariablen(TReportSource &src, TStatUmsatzArt art, const TStatUmsatzAnzeige &a)
{
    src.Params.append({QStringLiteral("Brutto"), a.Brutto});
    src.Params.append({QStringLiteral("Netto"), a.Netto});
    src.Params.append({QStringLiteral("MwSt"), a.MwSt});
    src.DefineVariables = [art, a](TL20_ *ll) {
        LLDefineVarBool(ll, QStringLiteral("Filter.LogisUmsatz"), art == TStatUmsatzArt::Logis);
        LLDefineVarBool(ll, QStringLiteral("Filter.ServiceUmsatz"), art == TStatUmsatzArt::Service);
        LLDefineVarText(ll, QStringLiteral("Filter.BuchHerkunft"), a.BuchHerkunft);
        LLDefineVarText(ll, QStringLiteral("Filter.BuchKategorie"), a.BuchKategorie);
        LLDefineVarText(ll, QStringLiteral("Filter.KndHerkunft"), a.KndHerkunft);
        LLDefineVarText(ll, QStringLiteral("Filter.KndKategorie"), a.KndKategorie);
    };
}

QList<QPair<QString, QString>> StatHerkunftEintraege(TStatHerkunftArt art)
{
    QLatin1StringView table, guid, bez;
    switch (art) {
    case TStatHerkunftArt::BuchKategorie:
        table = tbl::BUCHTYP::TABLE, guid = tbl::BUCHTYP::BT_GUID, bez = tbl::BUCHTYP::BT_BEZ;
        break;
    case TStatHerkunftArt::BuchHerkunft:
        table = tbl::BUCHHERKUNFT::TABLE, guid = tbl::BUCHHERKUNFT::BH_GUID,
        bez = tbl::BUCHHERKUNFT::BH_BEZ;
        break;
    case TStatHerkunftArt::KndKategorie:
        table = tbl::KNDTYP::TABLE, guid = tbl::KNDTYP::KTYP_GUID, bez = tbl::KNDTYP::KTYP_BEZ;
        break;
    case TStatHerkunftArt::KndHerkunft:
        table = tbl::KNDHERKUNFT::TABLE, guid = tbl::KNDHERKUNFT::KHER_GUID,
        bez = tbl::KNDHERKUNFT::KHER_BEZ;
        break;
    }
    // The key comes first and the label second in each pair; the database sorts by label, and a
    // null in either becomes an empty string.
    TQuery q(DDBasic->Connection(),
             QStringLiteral("select %1, %2 from %3 order by %2").arg(guid, bez, table));
    q.Open();
    QList<QPair<QString, QString>> out;
    for (; !q.Eof(); q.Next())
        out.append({q.Field(0).toString(), q.Field(1).toString()});
    return out;
}

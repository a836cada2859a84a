#include "billing/rechnungsuebersicht.h"

#include "db/tables/KND.h"
#include "db/tables/RECHNUNG.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"

namespace RU = tbl::RECHNUNG;
namespace RUK = tbl::KND;

namespace {

// The columns the list shows, in the order RueRead reads them.
enum RueColumn {
    rcNr,
    rcBuchNr,
    rcKndNr,
    rcDatum,
    rcName1,
    rcName2,
    rcNetto,
    rcMwSt,
    rcBrutto,
    rcRabatt,
    rcSaldo,
    rcPlz,
    rcOrt,
    rcLand,
    rcKasse,
    rcFest
};

// The numbers through VariantToInt: a reload converts half a million of them, and QVariant's
// general conversion of the drivers' 64-bit integers costs many times more.
void RueRead(const TQuery &q, TRechUebersichtZeile &z)
{
    z.Nr = VariantToInt(q.Field(rcNr));
    z.BuchNr = VariantToInt(q.Field(rcBuchNr));
    z.KndNr = VariantToInt(q.Field(rcKndNr));
    z.Datum = VariantToDateTime(q.Field(rcDatum));
    z.Name1 = q.Field(rcName1).toString();
    z.Name2 = q.Field(rcName2).toString();
    z.Netto = q.Field(rcNetto).toDouble();
    z.MwSt = q.Field(rcMwSt).toDouble();
    z.Brutto = q.Field(rcBrutto).toDouble();
    z.Rabatt = q.Field(rcRabatt).toDouble();
    z.Saldo = q.Field(rcSaldo).toDouble();
    z.Plz = q.Field(rcPlz).toString();
    z.Ort = q.Field(rcOrt).toString();
    z.Land = q.Field(rcLand).toString();
    z.Kasse = VariantToInt(q.Field(rcKasse));
    z.Fest = VariantToInt(q.Field(rcFest)) == 1;
}

} // namespace

namespace RechnungsUebersicht {

QString ListSql(int SortIndex)
{
    const QList<TRechIndex> &index = RechIndexListe();
    // The order column comes from the program's own list, never from text of the user.
    const QString order = SortIndex >= 0 && SortIndex < index.size()
                              ? index[SortIndex].FieldName
                              : QString(RU::R_NR);
    QString columns;
    for (QLatin1StringView c :
         {RU::R_NR, RU::R_BUCHNR, RU::R_KNDNR, RU::R_DATUM, RU::R_NAME1, RU::R_NAME2,
          RU::R_SUMME_NETTO, RU::R_SUMME_MWST, RU::R_SUMME_BRUTTO, RU::R_SUMME_RABATT, RU::R_SALDO,
          RU::R_PLZ, RU::R_ORT, RU::R_LAND, RU::R_KASSE, RU::R_FEST})
        columns += (columns.isEmpty() ? QStringLiteral("r.") : QStringLiteral(", r.")) + c;
    QString sql = QStringLiteral("select %1 from %2 r join %3 k on k.%4 = r.%5 order by r.%6")
                      .arg(columns, RU::TABLE, RUK::TABLE, RUK::KND_NR, RU::R_KNDNR, order);
    if (order != QString(RU::R_NR))
        sql += QStringLiteral(", r.") + RU::R_NR;
    return sql;
}

TRechFilterWerte KeinFilter()
{
    TRechFilterWerte f;
    f.Filter = false;
    return f;
}

bool Passt(const TRechFilterWerte &Filter, const TRechUebersichtZeile &Zeile)
{
    if (!Filter.Filter)
        return true;
    if (Filter.OpenOnly && !IsOffen(Zeile.Saldo))
        return false;
    return Filter.Passt(Zeile.Nr, Zeile.Datum);
}

QList<TRechUebersichtZeile> Laden(int SortIndex, const TRechFilterWerte &Filter,
                                  QList<TRechUebersichtZeile> Platz)
{
    QList<TRechUebersichtZeile> rows = std::move(Platz);
    rows.clear(); // keeps the memory
    auto q = DDBasic->NewQuery(ListSql(SortIndex));
    // Each row is read in its place; one the filter refuses gives its place back.
    for (q->Open(); !q->Eof(); q->Next()) {
        RueRead(*q, rows.emplaceBack());
        if (!Passt(Filter, rows.last()))
            rows.removeLast();
    }
    return rows;
}

int Position(const QList<TRechUebersichtZeile> &Zeilen, int VorherNr, int FolgeNr)
{
    for (int nr : {VorherNr, FolgeNr}) {
        if (nr == 0)
            continue;
        for (int i = 0; i < Zeilen.size(); ++i)
            if (Zeilen[i].Nr == nr)
                return i;
    }
    return -1;
}

} // namespace RechnungsUebersicht

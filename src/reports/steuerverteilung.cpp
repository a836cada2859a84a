#include "steuerverteilung.h"

#include "db/rows/RECHNUNG.h"
#include "foundation/db/dbconnection.h"
#include "foundation/money/money.h"
#include "printing/engine/reportvalue.h"
#include "printing/llhelpers.h"

#include <QHash>
#include <QLocale>
#include <QVarLengthArray>

#include <algorithm>
#include <array>

#include <memory>

namespace {

// Net and VAT of one rate.
struct TStvSatz
{
    double Satz = 0;
    TMoneySum Netto, MwSt;
};
// By rate, ascending: an invoice has one or two, so a short sorted array rather than a map
// allocated per invoice.
using TStvSaetze = QVarLengthArray<TStvSatz, 4>;

void AddSatz(TStvSaetze &saetze, double satz, double netto, double mwst)
{
    auto it = std::lower_bound(saetze.begin(), saetze.end(), satz,
                               [](const TStvSatz &s, double v) { return s.Satz < v; });
    if (it == saetze.end() || it->Satz != satz)
        it = saetze.insert(it, TStvSatz {satz, {}, {}});
    it->Netto += netto;
    it->MwSt += mwst;
}

// The columns of the ten tax codes, by code: net, rate, VAT.
struct TStvSpalten
{
    int Netto[10], Satz[10], MwSt[10];
    int Saldo = -1;
};

// The rates an invoice uses, each with its net and VAT: a code counts when its net or its VAT
// is not nothing. Two codes of one rate (a rate that changed) add up.
TStvSaetze StvSaetze(const TReportRow &row, const TStvSpalten &c)
{
    TStvSaetze out;
    for (int kz = 0; kz < 10; ++kz) {
        const double netto = row.At(c.Netto[kz]).toDouble();
        const double mwst = row.At(c.MwSt[kz]).toDouble();
        if (SameMoney(netto, 0) && SameMoney(mwst, 0))
            continue;
        AddSatz(out, row.At(c.Satz[kz]).toDouble(), netto, mwst);
    }
    return out;
}

// The names of the four texts under a prefix, made once rather than for every record.
struct TStvNamen
{
    QString Satz, Netto, MwSt, Brutto;
    // The four as fields of a record: which the layout uses and their slots are found once a
    // run, not by name for every record.
    TLLColumns Felder;
    // The text of each rate met so far: a list has a few rates and many invoices.
    mutable QHash<double, QString> SatzTexte;
    explicit TStvNamen(const QString &prefix)
        : Satz(prefix + QStringLiteral(".SteuerSatz"))
        , Netto(prefix + QStringLiteral(".SteuerNetto"))
        , MwSt(prefix + QStringLiteral(".SteuerMwSt"))
        , Brutto(prefix + QStringLiteral(".SteuerBrutto"))
    {
        Felder.Names = {Satz, Netto, MwSt, Brutto};
        Felder.Classes = QList<TFieldClass>(4, TFieldClass::Text);
    }
};

// One line per rate in each of the four texts: "7 %", net, VAT, gross; a text not wanted stays
// empty.
std::array<QString, 4> StvTexte(const TStvNamen &namen, const TStvSaetze &saetze,
                                const std::array<bool, 4> &wanted)
{
    std::array<QString, 4> out;
    static const QLocale german(QLocale::German, QLocale::Germany);
    for (qsizetype i = 0; i < saetze.size(); ++i) {
        const TStvSatz &s = saetze[i];
        if (i > 0)
            for (int k = 0; k < 4; ++k)
                if (wanted[size_t(k)])
                    out[size_t(k)] += u'\n';
        if (wanted[0]) {
            auto text = namen.SatzTexte.constFind(s.Satz);
            if (text == namen.SatzTexte.cend())
                text = namen.SatzTexte.insert(s.Satz, german.toString(s.Satz) + QStringLiteral(" %"));
            out[0] += *text;
        }
        if (wanted[1])
            out[1] += FormatReportNumber(s.Netto.Value(), 2);
        if (wanted[2])
            out[2] += FormatReportNumber(s.MwSt.Value(), 2);
        if (wanted[3]) {
            TMoneySum b = s.Netto;
            b += s.MwSt.Value();
            out[3] += FormatReportNumber(b.Value(), 2);
        }
    }
    return out;
}

// The four texts as variables (the sums of the list).
void StvDefineVariables(TL20_ *ll, const TStvNamen &namen, const TStvSaetze &saetze)
{
    const std::array<QString, 4> texte = StvTexte(namen, saetze, {true, true, true, true});
    LLDefineVarText(ll, namen.Satz, texte[0]);
    LLDefineVarText(ll, namen.Netto, texte[1]);
    LLDefineVarText(ll, namen.MwSt, texte[2]);
    LLDefineVarText(ll, namen.Brutto, texte[3]);
}

// The four texts as fields of a record: only those the layout uses are made.
void StvDefineFields(TL20_ *ll, const TStvNamen &namen, const TStvSaetze &saetze)
{
    const QList<bool> &used = LLUsedFields(ll, namen.Felder);
    const std::array<QString, 4> texte
        = StvTexte(namen, saetze, {used[0], used[1], used[2], used[3]});
    for (int k = 0; k < 4; ++k)
        DefineLLColumnField(ll, namen.Felder, k, texte[size_t(k)]);
}

} // namespace

TReportSource SteuerverteilungSource(const TSteuerverteilungAuswahl &a)
{
    namespace R = tbl::RECHNUNG;
    TListStatement s;
    s.Columns.Table(QStringLiteral("RECH"), R::TABLE, R::Columns, QStringLiteral("r"));
    TStvSpalten spalten;
    for (int kz = 0; kz < 10; ++kz) {
        spalten.Netto[kz] = s.Columns.Need(QStringLiteral("RECH.R_NSUMME%1").arg(kz));
        spalten.Satz[kz] = s.Columns.Need(QStringLiteral("RECH.R_STSATZ%1").arg(kz));
        spalten.MwSt[kz] = s.Columns.Need(QStringLiteral("RECH.R_STSUMME%1").arg(kz));
    }
    spalten.Saldo = s.Columns.Need(QStringLiteral("RECH.R_SALDO"));
    const int nr = s.Columns.Need(QStringLiteral("RECH.R_NR"));
    s.From
        = QStringLiteral("from %1 r where r.%2 >= :VON and r.%2 < :BIS").arg(R::TABLE, R::R_DATUM);
    s.Bindings = {{QStringLiteral("VON"), QVariant::fromValue(a.Period.Start())},
                  {QStringLiteral("BIS"), QVariant::fromValue(a.Period.End())}};
    if (a.NrBis != 0) {
        s.From += QStringLiteral(" and r.%1 >= :NRVON and r.%1 <= :NRBIS").arg(R::R_NR);
        s.Bindings.insert(QStringLiteral("NRVON"), a.NrVon);
        s.Bindings.insert(QStringLiteral("NRBIS"), a.NrBis);
    }
    s.From += a.NachDatum ? QStringLiteral(" order by r.%1, r.%2").arg(R::R_DATUM, R::R_NR)
                          : QStringLiteral(" order by r.%1").arg(R::R_NR);
    TReportSource src = s.Source(QStringLiteral("Steuerverteilungsliste"));
    src.ReadsByPosition = true;
    src.Params = {{QStringLiteral("DatumVon"), QVariant::fromValue(a.Period.Start())},
                  {QStringLiteral("DatumBis"), QVariant::fromValue(a.Period.Bis.dateOnly())},
                  {QStringLiteral("NrVon"), a.NrVon},
                  {QStringLiteral("NrBis"), a.NrBis},
                  {QStringLiteral("OpenOnly"), a.OpenOnly}};
    // The split of every invoice, and of all of them in "Summe.": what the layout shows with
    // "nur offene Rechnungen" is what the total adds up. Each invoice's split is made once, as
    // the total is, and its record takes it by the invoice's number.
    struct TSumme
    {
        TStvSaetze Saetze;
        QHash<int, TStvSaetze> Rechnungen;
        bool Fertig = false; // a run's rows were all seen: the next run starts afresh
    };
    auto summe = std::make_shared<TSumme>();
    const bool openOnly = a.OpenOnly;
    src.EachRecord = [summe, spalten, openOnly, nr](const TReportRow &row) {
        if (summe->Fertig)
            *summe = TSumme();
        const TStvSaetze &saetze = summe->Rechnungen[VariantToInt(row.At(nr))]
            = StvSaetze(row, spalten);
        if (openOnly && SameMoney(row.At(spalten.Saldo).toDouble(), 0))
            return;
        for (const TStvSatz &s : saetze)
            AddSatz(summe->Saetze, s.Satz, s.Netto.Value(), s.MwSt.Value());
    };
    src.RowsAfter = [summe] {
        // No row since the last run: nothing of it may stay.
        if (summe->Fertig)
            *summe = TSumme();
        summe->Fertig = true;
        return QList<QSqlRecord>();
    };
    src.DefineVariables = [summe](TL20_ *ll) {
        StvDefineVariables(ll, TStvNamen(QStringLiteral("Summe")), summe->Saetze);
    };
    const auto namen = std::make_shared<const TStvNamen>(QStringLiteral("RECH"));
    src.DefineFields = [summe, spalten, nr, namen](TL20_ *ll, const TReportRow &row, bool empty) {
        if (empty) {
            StvDefineFields(ll, *namen, TStvSaetze());
            return;
        }
        const auto it = summe->Rechnungen.constFind(VariantToInt(row.At(nr)));
        StvDefineFields(ll, *namen, it != summe->Rechnungen.cend() ? *it : StvSaetze(row, spalten));
    };
    return src;
}

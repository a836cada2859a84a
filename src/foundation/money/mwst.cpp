#include "foundation/money/mwst.h"

#include "foundation/db/query.h"
#include "foundation/messages/msgdlg.h"

#include "db/tables/MWST.h"

#include <QLocale>

TMwst *Mwst = nullptr;

namespace {
namespace M = tbl::MWST;

// A day far beyond any document date: the end of the window when no rate starts later.
const TDateTime kFarFuture = TDateTime::fromDays(2147483647.0);
constexpr int kTextLength = 30;
constexpr int kExtKzLength = 2;
} // namespace

TMwst::TMwst(const QSqlDatabase &cn) : FConnection(cn)
{
    ReadRows();
    SetBelegdatum(TDateTime::Today());
}

TMwst::TMwst(const QList<TRateRow> &rows, const TDateTime &Belegdatum) : FRows(rows)
{
    SetBelegdatum(Belegdatum);
}

void TMwst::ReadRows()
{
    FOwner.Check();
    // Rates given in memory stand for the table.
    if (!FConnection.isValid() && FRows)
        return;
    TQuery q(FConnection, QStringLiteral("select * from %1").arg(M::TABLE));
    q.Open();
    QList<TRateRow> rows;
    for (; !q.Eof(); q.Next()) {
        TRateRow r;
        r.Stkz = q.AsInteger(M::MWST_STKZ);
        r.GueltigAb = q.AsDateTime(M::MWST_GUELTIGAB);
        r.Satz = q.AsFloat(M::MWST_STSATZ);
        r.ImHundert = q.AsInteger(M::MWST_IMHUNDERT) == 1;
        r.Text = q.AsString(M::MWST_TEXT).left(kTextLength);
        r.ExtKz = q.AsString(M::MWST_EXTKZ).left(kExtKzLength);
        rows.append(r);
    }
    q.Close();
    FRows = std::move(rows);
}

void TMwst::SetActive(bool active)
{
    FOwner.Check();
    if (active == Active() || !FConnection.isValid())
        return;
    if (active)
        ReadRows();
    else
        FRows.reset();
}

void TMwst::SetBelegdatum(const TDateTime &x)
{
    FOwner.Check();
    if (!FDate.isZero() && x >= FFirstDate && x < FLastDate) {
        FDate = x;
        return;
    }
    if (!FRows)
        ReadRows();

    std::array<TMwstKzData, KzCount> data;
    for (TMwstKzData &kz : data)
        kz.GueltigAb = x;
    std::array<bool, KzCount> hasRow {};
    TDateTime first;
    TDateTime last = kFarFuture;
    for (const TRateRow &r : *FRows) {
        const TDateTime d = r.GueltigAb;
        if (d <= x && d > first)
            first = d;
        if (d >= x && d < last)
            last = d;
        if (!IsValidKz(r.Stkz) || d > x)
            continue;
        TMwstKzData &kz = data[r.Stkz];
        // The latest start wins; of two rows with the same start, the one read last.
        if (hasRow[r.Stkz] && d < kz.GueltigAb)
            continue;
        hasRow[r.Stkz] = true;
        kz.Satz = r.Satz;
        kz.ImHundert = r.ImHundert;
        kz.Bezeichnung = r.Text;
        kz.ExternKennz = r.ExtKz;
        kz.GueltigAb = d;
    }
    FData = data;
    FFirstDate = first;
    FLastDate = last;
    FDate = x;
}

void TMwst::ReLoad()
{
    FOwner.Check();
    const TDateTime date = FDate.isZero() ? TDateTime::Today() : FDate;
    if (FConnection.isValid()) {
        FRows.reset();
        ReadRows();
    }
    FDate = TDateTime(); // recompute whatever the window says
    SetBelegdatum(date);
}

void TMwst::KennzListe(QStringList &l)
{
    l.clear();
    for (int kz = 0; kz < KzCount; ++kz)
        l << QString::number(kz);
}

double TMwst::Satz(int Kz) const
{
    FOwner.Check();
    return IsValidKz(Kz) ? FData[Kz].Satz : 0.0;
}

bool TMwst::ImHundert(int Kz) const
{
    FOwner.Check();
    return IsValidKz(Kz) ? FData[Kz].ImHundert : true;
}

QString TMwst::Bezeichnung(int Kz) const
{
    FOwner.Check();
    return IsValidKz(Kz) ? FData[Kz].Bezeichnung : QString();
}

QString TMwst::ExternKennz(int Kz) const
{
    FOwner.Check();
    return IsValidKz(Kz) ? FData[Kz].ExternKennz : QString();
}

TDateTime TMwst::GueltigAb(int Kz) const
{
    FOwner.Check();
    return IsValidKz(Kz) ? FData[Kz].GueltigAb : TDateTime();
}

bool TMwst::CanConvert(int Kz, double divisor) const
{
    if (divisor != 0.0)
        return true;
    const QLocale german(QLocale::German, QLocale::Germany);
    ShowMsgDlg(
        QStringLiteral("Mit dem Steuersatz von %1 % (\"%2\") des Steuer-Kennzeichens %3 kann kein "
                       "Betrag umgerechnet werden.\rBitte prüfen Sie die Steuersätze.")
            .arg(german.toString(FData[Kz].Satz),
                 FData[Kz].ImHundert ? QStringLiteral("im Hundert") : QStringLiteral("von Hundert"))
            .arg(Kz),
        mtError, mbOK, 0);
    return false;
}

void TMwst::BruttoNetto(int Kz, double Brutto, double &Netto, double &Steuer) const
{
    FOwner.Check();
    if (!IsValidKz(Kz))
        return;
    const long double s = FData[Kz].Satz;
    const long double brutto = Brutto;
    if (FData[Kz].ImHundert) {
        const long double divisor = s + 100.0L;
        if (!CanConvert(Kz, double(divisor))) {
            Netto = 0;
            Steuer = 0;
            return;
        }
        Netto = double(brutto / divisor * 100.0L);
        Steuer = double(brutto - Netto);
    } else {
        Steuer = double(s * (brutto / 100.0L));
        Netto = double(brutto - Steuer);
    }
}

void TMwst::NettoBrutto(int Kz, double Netto, double &Brutto, double &Steuer) const
{
    FOwner.Check();
    if (!IsValidKz(Kz))
        return;
    const long double s = FData[Kz].Satz;
    const long double netto = Netto;
    if (FData[Kz].ImHundert) {
        Steuer = double(s * (netto / 100.0L));
        Brutto = double(netto + Steuer);
    } else {
        const long double divisor = 100.0L - s;
        if (!CanConvert(Kz, double(divisor))) {
            Brutto = 0;
            Steuer = 0;
            return;
        }
        Brutto = double(netto / divisor * 100.0L);
        Steuer = double(Brutto - netto);
    }
}

double TMwst::Netto(int Kz, double Brutto) const
{
    double netto = Brutto, steuer = 0;
    BruttoNetto(Kz, Brutto, netto, steuer);
    return netto;
}

double TMwst::SteuerVonBrutto(int Kz, double Brutto) const
{
    double netto = Brutto, steuer = 0;
    BruttoNetto(Kz, Brutto, netto, steuer);
    return steuer;
}

double TMwst::Brutto(int Kz, double Netto) const
{
    double brutto = Netto, steuer = 0;
    NettoBrutto(Kz, Netto, brutto, steuer);
    return brutto;
}

double TMwst::SteuerVonNetto(int Kz, double Netto) const
{
    double brutto = Netto, steuer = 0;
    NettoBrutto(Kz, Netto, brutto, steuer);
    return steuer;
}

int TMwst::GetKZ(double Satz) const
{
    FOwner.Check();
    for (int kz = 0; kz < KzCount; ++kz)
        if (FData[kz].Satz == Satz)
            return kz;
    return -1;
}

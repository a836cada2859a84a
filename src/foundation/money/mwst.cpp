/*
 * Finds the VAT rate of a tax code for a day and splits amounts into net, tax and gross with it.
 * TMwstSaetze sorts the rate rows once and searches only the rows of the code asked for. TMwst
 * holds such a set together with the values of its ten codes at one document date, and its getters
 * and conversions read only those values. SetBelegdatum fills them and remembers the span of dates
 * they stand for, so a move within that span merely stores the new date.
 */
#include "foundation/money/mwst.h"

#include "foundation/db/query.h"
#include "foundation/messages/msgdlg.h"

#include "db/tables/MWST.h"

#include <QLocale>

#include <algorithm>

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

// FConnection stays invalid here. ReadRows takes that as the sign to keep the given rows, and
// SetActive to do nothing.
TMwst::TMwst(const QList<TRateRow> &rows, const TDateTime &Belegdatum) : FRows(std::in_place, rows)
{
    SetBelegdatum(Belegdatum);
}

TMwstSaetze::TMwstSaetze(const QSqlDatabase &cn)
{
    TQuery q(cn, QStringLiteral("select * from %1").arg(M::TABLE));
    q.Open();
    for (; !q.Eof(); q.Next()) {
        TMwstRate r;
        r.Stkz = q.AsInteger(M::MWST_STKZ);
        r.GueltigAb = q.AsDateTime(M::MWST_GUELTIGAB);
        r.Satz = q.AsFloat(M::MWST_STSATZ);
        r.ImHundert = q.AsInteger(M::MWST_IMHUNDERT) == 1;
        r.Text = q.AsString(M::MWST_TEXT).left(kTextLength);
        r.ExtKz = q.AsString(M::MWST_EXTKZ).left(kExtKzLength);
        m_rows.append(r);
    }
    q.Close();
    Index();
}

TMwstSaetze::TMwstSaetze(const QList<TMwstRate> &rows) : m_rows(rows)
{
    Index();
}

void TMwstSaetze::Index()
{
    // Of two rows with the same start, the one read last counts: it stays behind the other.
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const TMwstRate &a, const TMwstRate &b) {
        return a.Stkz != b.Stkz ? a.Stkz < b.Stkz : a.GueltigAb.dateOnly() < b.GueltigAb.dateOnly();
    });
    // After the sort the rows of a code lie side by side, so a first index and a count describe
    // them: codes 1, 2, 1 become 1, 1, 2 and give 1 -> (0, 2) and 2 -> (2, 1). This may run only
    // once per object, because a second pass would add to the counts already there.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        auto it = m_codes.find(m_rows[i].Stkz);
        if (it == m_codes.end())
            m_codes.insert(m_rows[i].Stkz, {i, 1});
        else
            ++it->second;
    }
}

const TMwstRate *TMwstSaetze::Am(int Kz, const TDateTime &Tag) const
{
    const auto it = m_codes.constFind(Kz);
    if (it == m_codes.cend())
        return nullptr;
    const TDateTime tag = Tag.dateOnly();
    const TMwstRate *found = nullptr;
    // The rows ascend by day, so the last one passed before a later start is the one that applies.
    // With starts on 01.01.2007 and 01.07.2020, the day 30.06.2020 gives the first row and
    // 01.07.2020 the second, whatever the time of day. The pointer leads into m_rows and is good
    // only as long as this set lives unchanged.
    for (qsizetype i = it->first; i < it->first + it->second; ++i) {
        if (m_rows[i].GueltigAb.dateOnly() > tag)
            break;
        found = &m_rows[i];
    }
    return found;
}

double TMwstSaetze::Satz(int Kz, const TDateTime &Tag) const
{
    const TMwstRate *r = Am(Kz, Tag);
    return r ? r->Satz : 0.0;
}

void TMwst::ReadRows()
{
    FOwner.Check();
    // Rates given in memory stand for the table.
    if (!FConnection.isValid() && FRows)
        return;
    // The rows are read into a local first, so that a database error leaves the set held so far in
    // place.
    TMwstSaetze read(FConnection);
    FRows = std::move(read);
}

void TMwst::SetActive(bool active)
{
    FOwner.Check();
    // Without a connection the rows could not be read again, so they are not closed. Closing drops
    // only the rows; the values in FData go on answering the getters.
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
    // The span includes its first date and excludes its last. With starts on 01.01.2007 and
    // 01.07.2020, a date in March 2010 sets it to these two days, and a move to May 2015 ends
    // here. A zero FDate means nothing is computed yet.
    if (!FDate.isZero() && x >= FFirstDate && x < FLastDate) {
        FDate = x;
        return;
    }
    if (!FRows)
        ReadRows();

    // The values stand until the next day on which a rate starts.
    const TDateTime tag = x.dateOnly();
    TDateTime first;
    TDateTime last = kFarFuture;
    // The bounds come from the rows of all codes, since one span serves the whole of FData. If no
    // rate has started by then, first stays at day 0.
    for (const TRateRow &r : FRows->Rows()) {
        const TDateTime d = r.GueltigAb.dateOnly();
        if (d <= tag && d > first)
            first = d;
        if (d >= tag && d < last)
            last = d;
    }
    std::array<TMwstKzData, KzCount> data;
    for (int kz = 0; kz < KzCount; ++kz) {
        TMwstKzData &v = data[size_t(kz)];
        // A code without a row by this date keeps rate 0 "im Hundert" and gets the requested date
        // as its start.
        v.GueltigAb = x;
        if (const TMwstRate *r = FRows->Am(kz, x))
            v = {r->Satz, r->ImHundert, r->Text, r->ExtKz, r->GueltigAb};
    }
    // The members change only from here on, after the reading and the lookups, so an error before
    // this point leaves values, span and date matching each other.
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
        // If the read that follows throws, the rows stay closed while the values and the date
        // remain. The next SetBelegdatum outside the span then reads the table again.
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

// Kz must already be checked, because FData is indexed with it directly; both conversions do so
// before they call this.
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
        // At 19 % a gross of 119 gives 119 / 119 * 100 = 100 net and 19 tax. The divisor is 0 for
        // a rate of -100.
        const long double divisor = s + 100.0L;
        if (!CanConvert(Kz, double(divisor))) {
            Netto = 0;
            Steuer = 0;
            return;
        }
        Netto = double(brutto / divisor * 100.0L);
        // The tax is the remainder and not a second calculation from the rate, so the two parts
        // add up to the gross within double precision.
        Steuer = double(brutto - Netto);
    } else {
        // Here the rate applies to the gross: 19 % of 100 is 19 tax, which leaves 81 net.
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
        // The way back from that case: 81 net at 19 % gives 81 / 81 * 100 = 100 gross and 19 tax.
        // A rate of 100 makes the divisor 0.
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
    // The starting values are the answer for an invalid code, since BruttoNetto then returns
    // without writing: code 12 with 50 gives 50 net. The three methods below rely on the same
    // rule.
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
    // The comparison is exact, so a rate that was calculated may miss by its last digit. Codes
    // without a row hold rate 0 and can therefore be the answer for 0.
    for (int kz = 0; kz < KzCount; ++kz)
        if (FData[kz].Satz == Satz)
            return kz;
    return -1;
}

/*
 * Turns a reservation from outside into a new address and a booking within one save. A caller asks
 * Problem first; Save relies on that answer and does not check again. Inside the save the address
 * is inserted before the booking, because the booking carries its number; then each stay becomes a
 * reservation, the booking is stored and the caller's own writes run last. A false from any of
 * these steps ends the save with false.
 */
#include "interfaces/onlinetakeover.h"

#include "db/tables/BUCH.h"

#include "db/tables/KND.h"
#include "foundation/dictionary/ddbasic.h"
#include "frontdesk/kndaccess.h"

#include <cmath>

namespace {

namespace K = tbl::KND;

// The address as the reservation gives it, every text cut to its column with a note.
void OtFillKunde(TKndAccess &knd, const TOnlineReservation &r, QStringList &notes)
{
    const TOnlineAddress &a = r.Kunde;
    const std::pair<QLatin1StringView, const std::optional<QString> *> columns[] = {
        {K::KND_NAME1, &a.Name1},
        {K::KND_NAME2, &a.Name2},
        {K::KND_NAME3, &a.Name3},
        {K::KND_NAME4, &a.Name4},
        {K::KND_ANREDE, &a.Anrede},
        {K::KND_TITEL, &a.Titel},
        {K::KND_MATCHCODE, &a.Matchcode},
        {K::KND_STRASSE, &a.Strasse},
        {K::KND_HAUSNR, &a.HausNr},
        {K::KND_PLZ, &a.Plz},
        {K::KND_ORT, &a.Ort},
        {K::KND_LAND, &a.Land},
        {K::KND_TEL1, &a.Tel},
        {K::KND_FAX1, &a.Fax},
        {K::KND_EMAIL, &a.Email},
    };
    // Comes before the values below: what it puts into the record stays wherever the reservation
    // leaves a field unset.
    knd.InitData();
    if (a.Typ)
        knd.FieldValues.SetValue(K::KND_TYP, *a.Typ);
    // The test asks whether the optional is set, not whether its text is empty. A set but empty
    // text therefore still replaces the new address's value.
    for (const auto &[column, value] : columns)
        if (*value)
            knd.FieldValues.SetValue(column,
                                     OnlineCutToColumn(K::TABLE, column, **value, r.Owner, &notes));
}

} // namespace

TOnlineTakeover::TOnlineTakeover() : TOnlineTakeover(TOnlineLimits::Read(), TDateTime::Today())
{
}

TOnlineTakeover::TOnlineTakeover(const TOnlineLimits &Limits, const TDateTime &Today)
    : m_limits(Limits), m_today(Today)
{
}

TOnlineProblem TOnlineTakeover::Problem(const TOnlineReservation &r) const
{
    // Two passes, so that a broken stay is reported before an exceeded limit: with a stay too long
    // at index 0 and one without category at index 2, the answer is Kategorie for stay 2.
    for (qsizetype i = 0; i < r.Stays.size(); ++i) {
        const TOnlineStay &s = r.Stays[i];
        if (s.Kategorie.isEmpty())
            return {TOnlineProblem::Kategorie, i, {}};
        // Compared by day, without the time: 14:00 to 18:00 on one date is no night and is
        // refused.
        if (s.Bis.dateOnly() <= s.Von.dateOnly())
            return {TOnlineProblem::Zeitraum, i,
                    QStringLiteral("der Aufenthalt vom %1 endet nicht nach seinem Beginn")
                        .arg(s.Von.date().toString(QStringLiteral("dd.MM.yyyy")))};
    }
    for (qsizetype i = 0; i < r.Stays.size(); ++i) {
        const TOnlineStay &s = r.Stays[i];
        // The first clause that is not empty wins, the stay's limits before the three guest
        // counts.
        for (const QString &why :
             {OnlineStayProblem(s.Von, s.Bis, m_today, m_limits), OnlineGuestCountProblem(s.Erw),
              OnlineGuestCountProblem(s.Kind1), OnlineGuestCountProblem(s.Kind2)})
            if (!why.isEmpty())
                return {TOnlineProblem::Grenze, i, why};
    }
    return {};
}

bool TOnlineTakeover::Save(TOnlineReservation &r, TKndAccess &knd, TBuchung &b,
                           QStringList &Notes) const
{
    // The message names the step that failed; RunSave reads it when it shows the error.
    QString failure = r.FehlerKunde;
    // Collected apart from the caller's Notes and handed over once at the end, whether the save
    // succeeded, failed or threw.
    QStringList cut;
    const auto body = [&] {
        // Keeps a repeated run of the body from listing the same cuts twice.
        cut.clear();
        OtFillKunde(knd, r, cut);
        if (!knd.Insert())
            return false;
        // The address is in; a failure from here on belongs to the booking.
        failure = r.FehlerBuchung;
        b.InitBuchung();
        b.KndNr = knd.KndNr();
        // A portal's name or id longer than its column is cut, not refused by the database.
        b.Portal = OnlineCutToColumn(tbl::BUCH::TABLE, tbl::BUCH::BUCH_PORTAL, r.Portal, r.Owner, &cut);
        b.PortalID = OnlineCutToColumn(tbl::BUCH::TABLE, tbl::BUCH::BUCH_PORTALID, r.PortalID, r.Owner, &cut);
        // By reference, since the reservation made is written back into the caller's stay.
        for (TOnlineStay &s : r.Stays) {
            TResDetailList details;
            for (const auto &[von, preis] : s.Tagespreise) {
                TResDetail *d = details.Add();
                d->von = von;
                d->PreisTyp = r.Preisliste;
                d->AnzErw = d->TaxAnzErw = s.Erw;
                d->AnzAK1 = d->TaxAnzAK1 = s.Kind1;
                d->AnzAK2 = d->TaxAnzAK2 = s.Kind2;
                d->Arrang = 0;
                d->Preis = preis;
                // A day priced 80 is fixed at 80; a day priced 0 is left not manual.
                d->Manuell = preis != 0;
            }
            s.Res = b.AddRes(r.Typ, s.Von.dateOnly(), s.Bis.dateOnly(), s.Kategorie,
                             TDateTime(), s.WunschObj, false, s.Erw, s.Kind1, s.Kind2, s.Erw,
                             s.Kind1, s.Kind2, 0, r.Preisliste, s.Preis,
                             s.Tagespreise.isEmpty() ? nullptr : &details);
            // Ends the body before anything of the booking is stored.
            if (!s.Res)
                return false;
        }
        const bool stored
            = r.Speichern == TOnlineSpeichern::WieDialog ? b.SaveBuchung() : b.InsertBuchung();
        // Nachher is optional and runs only once the booking is stored, so its writes can rely on
        // it.
        return stored && (!r.Nachher || r.Nachher(b));
    };
    bool saved = false;
    try {
        saved = r.Unbeaufsichtigt ? RunSaveUnattended(failure, body, r.FehlerButtons)
                                  : RunSave(failure, body, r.FehlerButtons);
    } catch (...) {
        Notes << cut;
        throw;
    }
    Notes << cut;
    return saved;
}

/*
 * Guards the writing of seasons and calendar events and splits a time span into seasons.
 * TSaisonAccess refuses a season that overlaps another one, while TKalenderAccess lets events
 * overlap but protects the name of an event that price rules refer to. The checks run before the
 * inherited Insert, Update or Delete, show their own message and return false, so a caller needs
 * no second message for them. GetSaisonsInTimeFrame delivers the frames whose days
 * SumSaisonTimeFrame adds up.
 */
#include "masterdata/saisonaccess.h"

#include "db/tables/PREISREGEL.h"
#include "db/tables/SAISON.h"
#include "db/tables/SSKUERZEL.h"
#include "db/tables/VERANSTALTUNG.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/messages/msgdlg.h"

#include <cmath>

namespace SA = tbl::SAISON;
namespace VA = tbl::VERANSTALTUNG;

namespace {

QStringList DistinctSorted(QLatin1StringView table, QLatin1StringView column)
{
    TQuery q(DDBasic->Connection(),
             QStringLiteral("select distinct %1 from %2 where %1 is not null").arg(column, table));
    q.Open();
    QStringList out;
    for (; !q.Eof(); q.Next())
        out << q.Field(0).toString();
    // The sort ignores case but removeDuplicates does not, so spellings that differ only in case
    // both stay in the list.
    out.sort(Qt::CaseInsensitive);
    out.removeDuplicates();
    return out;
}

int WholeDays(const TDateTime &from, const TDateTime &to)
{
    // Cuts off the started day: from noon on the 1st to 10:00 on the 3rd is about 1.9 days and
    // counts as 1.
    return int(std::trunc(to.days() - from.days()));
}

TDateTime DateOf(TDDAccess &record, const QString &column)
{
    // A column without a date yields a default TDateTime. If both bounds are missing they are
    // equal, and the callers' test that bis lies after von refuses the record.
    return record.FieldValues.GetValue(column).value<TDateTime>();
}

} // namespace

namespace SaisonText {
QString VonBisFalsch()
{
    return QStringLiteral("Bitte überprüfen Sie Ihre Eingabe.\r\nVon-Datum muß kleiner als Bis-Datum sein.");
}
QString SaisonUeberschneidung()
{
    return QStringLiteral("Bitte überprüfen Sie Ihre Eingabe.\r\nDie Saisonzeiträume dürfen sich nicht überschneiden !");
}
QString VeranstaltungVerwendet()
{
    return QStringLiteral("Die Veranstaltung kann nicht gelöscht werden. Sie wird in den Preisregeln verwendet !");
}
} // namespace SaisonText

TSaisonAccess::TSaisonAccess() : TDDAccess(SA::TABLE, {SA::SS_NR})
{
}

bool TSaisonAccess::IsValidSaison(const TDateTime &von, const TDateTime &bis)
{
    if (!(bis > von)) {
        ShowMsgDlg(SaisonText::VonBisFalsch(), mtInformation, mbOK);
        return false;
    }
    // The record's own number is passed along so that a stored season does not collide with
    // itself. A record without a number gives 0.
    if (FindUeberschneidung(von, bis, FieldValues.GetValue(SA::SS_NR).toInt()) != 0) {
        ShowMsgDlg(SaisonText::SaisonUeberschneidung(), mtInformation, mbOK);
        return false;
    }
    return true;
}

bool TSaisonAccess::Update()
{
    // The order matters: when the check fails, && keeps the inherited write from being reached.
    return IsValidSaison(DateOf(*this, SA::SS_VON), DateOf(*this, SA::SS_BIS)) && TDDAccess::Update();
}

bool TSaisonAccess::Insert()
{
    return IsValidSaison(DateOf(*this, SA::SS_VON), DateOf(*this, SA::SS_BIS)) && TDDAccess::Insert();
}

QStringList TSaisonAccess::GetSaisonKuerzelList()
{
    return DistinctSorted(SA::TABLE, SA::SS_KUERZEL);
}

QStringList TSaisonAccess::GetKuerzelAuswahl()
{
    return DistinctSorted(tbl::SSKUERZEL::TABLE, tbl::SSKUERZEL::SSK_KUERZEL);
}

int TSaisonAccess::FindUeberschneidung(const TDateTime &von, const TDateTime &bis, int ExceptNr)
{
    // The strict comparisons let seasons touch: one that ends exactly when the next begins is no
    // hit. Each row found is tested again by IsZeitraumUeberschneidung, and the earliest match is
    // returned.
    TQuery q(DDBasic->Connection(),
             QStringLiteral("select %1, %2, %3 from %4 where %2 < :Ende and %3 > :Beginn order by %2")
                 .arg(SA::SS_NR, SA::SS_VON, SA::SS_BIS, SA::TABLE));
    q.SetParam(QStringLiteral("Ende"), QVariant::fromValue(bis));
    q.SetParam(QStringLiteral("Beginn"), QVariant::fromValue(von));
    q.Open();
    for (; !q.Eof(); q.Next()) {
        const int nr = q.AsInteger(SA::SS_NR);
        if (nr != ExceptNr
            && IsZeitraumUeberschneidung(von, bis, q.AsDateTime(SA::SS_VON), q.AsDateTime(SA::SS_BIS)))
            return nr;
    }
    return 0;
}

// Walks through the seasons by begin, with pos marking how far the span is covered; stretches
// without a season get the code "0". For the 1st to the 11th and a season from the 4th to the
// 20th, the result is "0" with 3 days and the season with 7.
QList<TSaisonFrame> TSaisonAccess::GetSaisonsInTimeFrame(const TDateTime &Anfang, const TDateTime &Ende)
{
    QList<TSaisonFrame> out;
    TDateTime pos = Anfang;
    TQuery q(DDBasic->Connection(),
             QStringLiteral("select %1, %2, %3 from %4 where %1 < :Ende and %2 > :Anfang order by %1")
                 .arg(SA::SS_VON, SA::SS_BIS, SA::SS_KUERZEL, SA::TABLE));
    q.SetParam(QStringLiteral("Ende"), QVariant::fromValue(Ende));
    q.SetParam(QStringLiteral("Anfang"), QVariant::fromValue(Anfang));
    q.Open();
    for (; !q.Eof(); q.Next()) {
        const TDateTime von = q.AsDateTime(SA::SS_VON);
        const TDateTime bis = q.AsDateTime(SA::SS_BIS);
        // A season that ends within the part already covered adds nothing, so no day is counted
        // twice.
        if (!(bis > pos))
            continue;
        if (von > pos) {
            out.append({QStringLiteral("0"), pos, von, WholeDays(pos, von)});
            pos = von;
        }
        const TDateTime end = bis < Ende ? bis : Ende;
        // The frame keeps the season's full bounds, even outside the span; only the day count is
        // limited to the part from pos to end.
        out.append({q.AsString(SA::SS_KUERZEL), von, bis, WholeDays(pos, end)});
        pos = end;
    }
    // Fills the rest after the last season, or the whole span when no season was found. A season
    // reaching past Ende has set pos to Ende, so nothing follows it.
    if (Ende > pos)
        out.append({QStringLiteral("0"), pos, Ende, WholeDays(pos, Ende)});
    return out;
}

int TSaisonAccess::SumSaisonTimeFrame(const QList<TSaisonFrame> &Frames)
{
    // Each frame was cut to whole days on its own, so the sum can be below the length of the span:
    // two frames of 1.5 days give 2, not 3.
    int sum = 0;
    for (const TSaisonFrame &f : Frames)
        sum += f.OverLap;
    return sum;
}

TKalenderAccess::TKalenderAccess() : TDDAccess(VA::TABLE, {VA::VA_NR})
{
}

bool TKalenderAccess::IsValidVeranstaltung(const TDateTime &von, const TDateTime &bis)
{
    if (!(bis > von)) {
        ShowMsgDlg(SaisonText::VonBisFalsch(), mtInformation, mbOK);
        return false;
    }
    return true;
}

bool TKalenderAccess::Update()
{
    if (!IsValidVeranstaltung(DateOf(*this, VA::VA_VON), DateOf(*this, VA::VA_BIS)))
        return false;
    // Rules refer to an event by its name, and the record may already hold the new one, so the
    // name is read from the table. Comparing first means an unchanged name needs no search in the
    // rules and the other fields stay editable. A change of case alone counts as a new name.
    const QString stored = StoredBez(FieldValues.GetValue(VA::VA_NR).toInt());
    if (!stored.isEmpty() && stored != FieldValues.GetValue(VA::VA_BEZ).toString()
        && UsedByPreisRegeln(stored))
        return false;
    return TDDAccess::Update();
}

bool TKalenderAccess::Insert()
{
    return IsValidVeranstaltung(DateOf(*this, VA::VA_VON), DateOf(*this, VA::VA_BIS))
        && TDDAccess::Insert();
}

bool TKalenderAccess::Delete()
{
    const QString stored = StoredBez(FieldValues.GetValue(VA::VA_NR).toInt());
    // The stored name decides, because an edited but unsaved name would miss the rules. The name
    // in the record serves only when no stored one is found.
    if (UsedByPreisRegeln(stored.isEmpty() ? FieldValues.GetValue(VA::VA_BEZ).toString() : stored))
        return false;
    return TDDAccess::Delete();
}

bool TKalenderAccess::IsUsedByPreisRegeln(const QString &Bez)
{
    namespace PR = tbl::PREISREGEL;
    TQuery q(DDBasic->Connection(),
             QStringLiteral("select count(*) from %1 where lower(%2) = lower(:Bez)").arg(PR::TABLE, PR::PR_VERANSTALTUNG));
    q.SetParam(QStringLiteral("Bez"), Bez);
    q.Open();
    return q.Field(0).toInt() > 0;
}

bool TKalenderAccess::UsedByPreisRegeln(const QString &Bez)
{
    // An empty name is never looked up. Unlike IsUsedByPreisRegeln, which only answers the
    // question, this method also tells the user, so true means the message has been shown.
    if (Bez.isEmpty() || !IsUsedByPreisRegeln(Bez))
        return false;
    ShowMsgDlg(SaisonText::VeranstaltungVerwendet(), mtInformation, mbOK);
    return true;
}

QString TKalenderAccess::StoredBez(int VaNr)
{
    // Number 0 stands for a record not stored yet. The empty result is the same as for a missing
    // row, and Update then skips the rename check.
    if (VaNr == 0)
        return {};
    TQuery q(DDBasic->Connection(),
             QStringLiteral("select %1 from %2 where %3 = :Nr").arg(VA::VA_BEZ, VA::TABLE, VA::VA_NR));
    q.SetParam(QStringLiteral("Nr"), VaNr);
    q.Open();
    return q.Eof() ? QString() : q.AsString(VA::VA_BEZ);
}

QStringList TKalenderAccess::GetKalenderList()
{
    return DistinctSorted(VA::TABLE, VA::VA_BEZ);
}

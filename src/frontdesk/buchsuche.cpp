/*
 * Searches bookings by guest name, room, reservation number or booking number within a period, and
 * formats names for display. The input check comes first and gives the message to show; the search
 * itself does not repeat it and simply converts the text to a number. The search turns the chosen
 * period into two dates, picks the statement for the mode, binds its parameters and fills the
 * caller's list, one entry per row. The column aliases set in the select text are the names by
 * which the rows are read, so both must change together.
 */
#include "frontdesk/buchsuche.h"

#include "db/tables/BUCH.h"
#include "db/tables/BUCHGAST.h"
#include "db/tables/KND.h"
#include "db/tables/RES.h"
#include "foundation/db/dberror.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/dictionary/ddsearch.h"
#include "foundation/messages/msgdlg.h"

#include <exception>

namespace {

namespace B = tbl::BUCH;
namespace G = tbl::BUCHGAST;
namespace K = tbl::KND;
namespace R = tbl::RES;

// The columns every mode reads; the tables are b (booking), r (reservation), k (its customer),
// bg (the reservation's guests) and gast (a guest's address).
const QString kColumns
    = QStringLiteral("select b.%1, r.%2, k.%3, r.%4, k.%5, k.%6, "
                     "gast.%5 as GastName1, gast.%6 as GastName2, gast.%3 as GastNr, "
                     "r.%7, r.%8, bg.%9 as GastVon, bg.%10 as GastBis ")
          .arg(B::BUCH_NR, R::RES_NR, K::KND_NR, R::RES_OBJ, K::KND_NAME1, K::KND_NAME2, R::RES_VON,
               R::RES_BIS, G::BG_VON, G::BG_BIS);

// Reservations with their guests, their booking and its customer.
const QString kFromRes
    = QStringLiteral("from %1 r left join %2 bg on bg.%3 = r.%4 "
                     "join %5 b on r.%6 = b.%7 "
                     "join %8 k on b.%9 = k.%10 "
                     "left join %8 gast on bg.%11 = gast.%10 ")
          .arg(R::TABLE, G::TABLE, G::BG_RESNR, R::RES_NR, B::TABLE, R::RES_BUCHNR, B::BUCH_NR,
               K::TABLE, B::BUCH_KNDNR, K::KND_NR, G::BG_KNDNR);

// Two periods overlap when each begins no later than the other ends. Both ends count: a stay from
// the 3rd to the 7th is found by a search from the 7th to the 10th.
const QString kPeriod
    = QStringLiteral("(r.%1 <= :Bis) and (r.%2 >= :Von)").arg(R::RES_VON, R::RES_BIS);

// The guests are joined with left joins, so a reservation with three guests gives three rows and
// one without guests still gives one. A mode not listed gives an empty statement.
QString Statement(TSearchMode mode)
{
    switch (mode) {
    case stModeGast:
        return kColumns + kFromRes
            + QStringLiteral("where ((k.%1 like :KndName1) or "
                             "(k.%2 like :KndName2) or "
                             "(gast.%1 like :GastName1) or "
                             "(gast.%2 like :GastName2)) and "
                             "(r.%3 <> 1) and ")
                  .arg(K::KND_NAME1, K::KND_NAME2, R::RES_DATASTORNO)
            + kPeriod + QStringLiteral(" order by k.%1, r.%2").arg(K::KND_NAME1, R::RES_VON);
    case stModeZimmer:
        return kColumns + kFromRes
            + QStringLiteral("where (r.%1 <> 1) and (r.%2 = :Zimmer) and ")
                  .arg(R::RES_DATASTORNO, R::RES_OBJ)
            + kPeriod + QStringLiteral(" order by r.%1, r.%2").arg(R::RES_OBJ, R::RES_VON);
    case stModeReservierung:
        return kColumns + kFromRes
            + QStringLiteral("where (r.%1 <> 1) and (r.%2 = :Reservierung) and ")
                  .arg(R::RES_DATASTORNO, R::RES_NR)
            + kPeriod + QStringLiteral(" order by r.%1, r.%2").arg(R::RES_NR, R::RES_VON);
    case stModeBuchung:
        // This search starts from the booking, not the reservation. The conditions on cancellation
        // and period belong to the join: in the where clause they would drop a booking that has no
        // matching reservation, which now still gives a row with its customer and empty
        // reservation columns.
        return kColumns
            + QStringLiteral("from %1 b join %2 k on b.%3 = k.%4 "
                             "left join %5 r on b.%6 = r.%7 and "
                             "(r.%8 <> 1) and ")
                  .arg(B::TABLE, K::TABLE, B::BUCH_KNDNR, K::KND_NR, R::TABLE, B::BUCH_NR,
                       R::RES_BUCHNR, R::RES_DATASTORNO)
            + kPeriod
            + QStringLiteral(" left join %1 bg on bg.%2 = r.%3 "
                             "left join %4 gast on bg.%5 = gast.%6 "
                             "where (b.%7 = :Buchung) "
                             "order by b.%7, r.%8, r.%9")
                  .arg(G::TABLE, G::BG_RESNR, R::RES_NR, K::TABLE, G::BG_KNDNR, K::KND_NR,
                       B::BUCH_NR, R::RES_VON, R::RES_OBJ);
    }
    return QString();
}

bool IsWholeNumber(const QString &text)
{
    // Surrounding blanks are allowed, a sign is not. isDigit also accepts digits of other scripts,
    // hence the limit to ASCII, and toInt at the end rejects what exceeds an int, such as
    // 2147483648.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    for (const QChar c : t)
        if (!c.isDigit() || c.unicode() > 127)
            return false;
    bool ok = false;
    t.toInt(&ok);
    return ok;
}

// The first and last day of all reservations; today to today when they cannot be read.
std::pair<TDateTime, TDateTime> DataRange()
{
    try {
        auto q = DDBasic->NewQuery(QStringLiteral("select min(%1) as MinRes, max(%2) as MaxRes from %3")
                                       .arg(R::RES_VON, R::RES_BIS, R::TABLE));
        q->Open();
        // min and max give one row even for an empty table, with null in it, so the end-of-data
        // test alone would not catch that case.
        if (!q->Eof() && !q->Field(0).isNull())
            return {q->AsDateTime(QStringLiteral("MinRes")), q->AsDateTime(QStringLiteral("MaxRes"))};
    } catch (const std::exception &) {
    }
    return {TDateTime::Today(), TDateTime::Today()};
}

} // namespace

QString NameVorname(const QString &name, const QString &vorname)
{
    // With one part empty the other stands alone, without a comma.
    if (name.isEmpty() || vorname.isEmpty())
        return name + vorname;
    return name + QStringLiteral(", ") + vorname;
}

QString CheckBuchSucheEingabe(const TBuchSuche &suche, int *typ)
{
    int dummy = 0;
    int &t = typ ? *typ : dummy;
    if (suche.Zeitraum == TSuchZeitraum::alles && suche.Eingabe.trimmed().isEmpty()) {
        t = mtInformation;
        return QStringLiteral("Bitte geben Sie einen Suchbegriff ein.");
    }
    // The type is set before the input is known to be wrong, so an accepted number also leaves
    // mtError here. The caller has to go by the text, which is empty for a valid number.
    t = mtError;
    if (suche.Mode == stModeGast) {
        t = mtWarning;
        return WildcardText(suche.Eingabe);
    }
    if (IsWholeNumber(suche.Eingabe))
        return QString();
    switch (suche.Mode) {
    case stModeZimmer:
        return QStringLiteral("Bitte geben Sie eine gültige Zimmernummer ein.");
    case stModeReservierung:
        return QStringLiteral("Bitte geben Sie eine gültige Reservierungsnummer ein.");
    default:
        return QStringLiteral("Bitte geben Sie eine gültige Buchungsnummer ein.");
    }
}

bool ReadSearchResults(const TBuchSuche &suche, TBuchSearchList &list, QString *error)
{
    list.clear();
    TDateTime von, bis;
    // Read for every kind of period, though only the open-ended ones use it. It stands outside the
    // try block below, which works because DataRange catches its own database errors.
    const auto range = DataRange();
    switch (suche.Zeitraum) {
    case TSuchZeitraum::am:
        von = bis = suche.Von;
        break;
    case TSuchZeitraum::ab:
        von = suche.Von;
        bis = range.second;
        break;
    case TSuchZeitraum::vonBis:
        von = suche.Von;
        // An end before the start shrinks the period to the start day instead of finding nothing.
        bis = suche.Bis < suche.Von ? suche.Von : suche.Bis;
        break;
    case TSuchZeitraum::alles:
        von = range.first;
        bis = range.second;
        break;
    }
    try {
        auto q = DDBasic->NewQuery(Statement(suche.Mode));
        q->SetParam(QStringLiteral("Von"), QVariant::fromValue(von));
        q->SetParam(QStringLiteral("Bis"), QVariant::fromValue(bis));
        const QString input = suche.Eingabe.trimmed();
        // Each mode binds just the placeholders its statement contains, besides the two dates that
        // all of them share.
        switch (suche.Mode) {
        case stModeGast: {
            // The text may stand anywhere in a name: "mei" becomes "%mei%" and finds "Obermeier".
            // Empty input, possible when a period is given, becomes a lone "%" and so matches any
            // name.
            const QString pattern = input.isEmpty()
                ? QStringLiteral("%")
                : u'%' + input + u'%';
            for (const char *p : {"KndName1", "KndName2", "GastName1", "GastName2"})
                q->SetParam(QLatin1String(p), pattern);
            break;
        }
        case stModeZimmer:
            q->SetParam(QStringLiteral("Zimmer"), input.toInt());
            break;
        case stModeReservierung:
            q->SetParam(QStringLiteral("Reservierung"), input.toInt());
            break;
        case stModeBuchung:
            q->SetParam(QStringLiteral("Buchung"), input.toInt());
            break;
        }
        for (q->Open(); !q->Eof(); q->Next()) {
            TBuchSearchInfo info;
            info.BuchNr = q->AsInteger(B::BUCH_NR);
            info.ResNr = q->AsInteger(R::RES_NR);
            info.GastNr = q->AsInteger(QStringLiteral("GastNr"));
            info.MasterNr = q->AsInteger(K::KND_NR);
            info.ZimmerNr = q->AsInteger(R::RES_OBJ);
            info.MName = q->AsString(K::KND_NAME1);
            info.MVorname = q->AsString(K::KND_NAME2);
            info.GName = q->AsString(QStringLiteral("GastName1"));
            info.GVorname = q->AsString(QStringLiteral("GastName2"));
            // A row with a guest shows the dates of that guest's own entry, one without a guest
            // those of the reservation.
            const bool gast = info.GastNr > 0;
            info.resvon = q->AsDateTime(gast ? QStringLiteral("GastVon") : QString(R::RES_VON));
            info.resbis = q->AsDateTime(gast ? QStringLiteral("GastBis") : QString(R::RES_BIS));
            list << info;
        }
    } catch (const std::exception &e) {
        // Rows read before the failure stay in the list, so only the answer false tells that it is
        // incomplete.
        if (error)
            *error = ExceptionText(e);
        return false;
    }
    return true;
}

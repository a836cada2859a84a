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

// The columns every mode reads; the guest's address is "gast".
const QString kColumns = QStringLiteral(
    "select BUCH.BUCH_NR, RES.RES_NR, KND.KND_NR, RES.RES_OBJ, KND.KND_NAME1, KND.KND_NAME2, "
    "gast.KND_NAME1 as GastName1, gast.KND_NAME2 as GastName2, gast.KND_NR as GastNr, "
    "RES.RES_VON, RES.RES_BIS, BUCHGAST.BG_VON as GastVon, BUCHGAST.BG_BIS as GastBis ");

// Reservations with their guests, their booking and its customer.
const QString kFromRes = QStringLiteral(
    "from RES left join BUCHGAST on BUCHGAST.BG_RESNR = RES.RES_NR "
    "join BUCH on RES.RES_BUCHNR = BUCH.BUCH_NR "
    "join KND on BUCH.BUCH_KNDNR = KND.KND_NR "
    "left join KND gast on BUCHGAST.BG_KNDNR = gast.KND_NR ");

const QString kPeriod = QStringLiteral("(RES.RES_VON <= :Bis) and (RES.RES_BIS >= :Von)");

QString Statement(TSearchMode mode)
{
    switch (mode) {
    case stModeGast:
        return kColumns + kFromRes
            + QStringLiteral("where ((KND.KND_NAME1 like :KndName1) or "
                             "(KND.KND_NAME2 like :KndName2) or "
                             "(gast.KND_NAME1 like :GastName1) or "
                             "(gast.KND_NAME2 like :GastName2)) and "
                             "(RES.RES_DATASTORNO <> 1) and ")
            + kPeriod + QStringLiteral(" order by KND.KND_NAME1, RES.RES_VON");
    case stModeZimmer:
        return kColumns + kFromRes
            + QStringLiteral("where (RES.RES_DATASTORNO <> 1) and (RES.RES_OBJ = :Zimmer) and ")
            + kPeriod + QStringLiteral(" order by RES.RES_OBJ, RES.RES_VON");
    case stModeReservierung:
        return kColumns + kFromRes
            + QStringLiteral("where (RES.RES_DATASTORNO <> 1) and (RES.RES_NR = :Reservierung) "
                             "and ")
            + kPeriod + QStringLiteral(" order by RES.RES_NR, RES.RES_VON");
    case stModeBuchung:
        return kColumns
            + QStringLiteral("from BUCH join KND on BUCH.BUCH_KNDNR = KND.KND_NR "
                             "left join RES on BUCH.BUCH_NR = RES.RES_BUCHNR and "
                             "(RES.RES_DATASTORNO <> 1) and ")
            + kPeriod
            + QStringLiteral(" left join BUCHGAST on BUCHGAST.BG_RESNR = RES.RES_NR "
                             "left join KND gast on BUCHGAST.BG_KNDNR = gast.KND_NR "
                             "where (BUCH.BUCH_NR = :Buchung) "
                             "order by BUCH.BUCH_NR, RES.RES_VON, RES.RES_OBJ");
    }
    return QString();
}

bool IsWholeNumber(const QString &text)
{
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
        if (!q->Eof() && !q->Field(0).isNull())
            return {q->AsDateTime(QStringLiteral("MinRes")), q->AsDateTime(QStringLiteral("MaxRes"))};
    } catch (const std::exception &) {
    }
    return {TDateTime::Today(), TDateTime::Today()};
}

} // namespace

QString NameVorname(const QString &name, const QString &vorname)
{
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
        switch (suche.Mode) {
        case stModeGast: {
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
            const bool gast = info.GastNr > 0;
            info.resvon = q->AsDateTime(gast ? QStringLiteral("GastVon") : QString(R::RES_VON));
            info.resbis = q->AsDateTime(gast ? QStringLiteral("GastBis") : QString(R::RES_BIS));
            list << info;
        }
    } catch (const std::exception &e) {
        if (error)
            *error = ExceptionText(e);
        return false;
    }
    return true;
}

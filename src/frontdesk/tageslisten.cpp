#include "frontdesk/tageslisten.h"

#include "booking/buchung.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"

#include "db/tables/BUCH.h"
#include "db/tables/BUCHGAST.h"
#include "db/tables/KND.h"
#include "db/tables/RES.h"

namespace {

namespace TLB = tbl::BUCH;
namespace TLG = tbl::BUCHGAST;
namespace TLK = tbl::KND;
namespace TLR = tbl::RES;

// The guest condition is a subquery rather than a join with distinct rows: one row per
// reservation, read through the index of the day column. It asks for the lowest guest status
// of the room (0: a guest still to come) rather than whether one exists: PostgreSQL would
// answer an exists inside the or by hashing every stay of the table, a cost that grows with
// the history; the aggregate runs per listed room through the index of BG_RESNR.
QString TagesResSql(TTagesArt Art)
{
    const QString select = QStringLiteral(
        "select B.%1, B.%2, B.%3, B.%4, K.%5, K.%6, R.%7, R.%8, R.%9, R.%10, R.%11 "
        "from %12 R join %13 B on B.%1 = R.%14 join %15 K on K.%5 = B.%16 "
        "where R.%17 <> 1 and coalesce(B.%18, 0) <> 1 ")
        .arg(TLB::BUCH_NR, TLB::BUCH_TEXT, TLB::BUCH_ANZAHLUNG, TLB::BUCH_VERSION, TLK::KND_NR,
             TLK::KND_NAME1, TLR::RES_NR, TLR::RES_VON, TLR::RES_BIS)
        .arg(TLR::RES_OBJTYP, TLR::RES_OBJ, TLR::TABLE, TLB::TABLE, TLR::RES_BUCHNR, TLK::TABLE,
             TLB::BUCH_KNDNR, TLR::RES_DATASTORNO, TLB::BUCH_DATASTORNO);
    const QString order = QStringLiteral(" order by K.%1, R.%2, R.%3")
                              .arg(TLK::KND_NAME1, TLR::RES_OBJ, TLR::RES_NR);
    if (Art == TTagesArt::Anreise)
        return select
            + QStringLiteral("and R.%1 >= :VON and R.%1 < :BIS and (R.%2 = 0 or (select min(G.%8) "
                             "from %3 G where G.%4 = R.%5 and G.%6 = R.%7) = 0)")
                  .arg(TLR::RES_VON, TLR::RES_STATUS, TLG::TABLE, TLG::BG_RESNR, TLR::RES_NR,
                       TLG::BG_BUCHNR, TLR::RES_BUCHNR, TLG::BG_STATUS)
            + order;
    return select
        + QStringLiteral("and R.%1 >= :VON and R.%1 < :BIS and (R.%2 = :STATUS1 or R.%2 = "
                         ":STATUS2)")
              .arg(TLR::RES_BIS, TLR::RES_STATUS)
        + order;
}

QString TagesGastSql(TTagesArt Art)
{
    const QString select = QStringLiteral(
        "select G.%1, G.%2, G.%3, G.%4, G.%5, K.%6, K.%7, B.%8 from %9 G "
        "join %10 K on K.%11 = G.%3 join %12 B on B.%13 = G.%1 where G.%2 = :RESNR ")
        .arg(TLG::BG_BUCHNR, TLG::BG_RESNR, TLG::BG_KNDNR, TLG::BG_VON, TLG::BG_BIS,
             TLK::KND_NAME1, TLK::KND_NAME2, TLB::BUCH_VERSION, TLG::TABLE)
        .arg(TLK::TABLE, TLK::KND_NR, TLB::TABLE, TLB::BUCH_NR);
    const QString order = QStringLiteral(" order by G.%1, K.%2, G.%3")
                              .arg(TLG::BG_VON, TLK::KND_NAME1, TLG::BG_KNDNR);
    if (Art == TTagesArt::Anreise)
        return select
            + QStringLiteral("and G.%1 >= :VON and G.%1 < :BIS and G.%2 = 0")
                  .arg(TLG::BG_VON, TLG::BG_STATUS)
            + order;
    return select
        + QStringLiteral("and G.%1 >= :VON and G.%1 < :BIS and (G.%2 = :STATUS1 or G.%2 = "
                         ":STATUS2)")
              .arg(TLG::BG_BIS, TLG::BG_STATUS)
        + order;
}

void TagesParams(TQuery &q, TTagesArt Art, const TDateTime &Tag)
{
    const TDateTime von = Tag.dateOnly();
    q.SetParam(QStringLiteral("VON"), QVariant::fromValue(von));
    q.SetParam(QStringLiteral("BIS"), QVariant::fromValue(von.addDays(1)));
    if (Art == TTagesArt::Abreise) {
        q.SetParam(QStringLiteral("STATUS1"), int(resCheckedIn));
        q.SetParam(QStringLiteral("STATUS2"), int(resMovedIn));
    }
}

void TagesFehler(const char *text)
{
    ShowMsgDlg(QString::fromUtf8(text), mtError, mbCancel);
}

const char *const kTagesLadeFehler[] = {"Fehler beim Laden der Buchung !",
                                        "Fehler beim laden der Buchung !"};

// Loads the booking for a step on a listed row: Fehler after the load's message, Veraendert
// after saying that the booking was saved elsewhere since the list was read.
TTagesErgebnis TagesLaden(TBuchung &b, int BuchNr, int Version, bool Abreise)
{
    if (!b.LoadBuchung(BuchNr)) {
        TagesFehler(kTagesLadeFehler[Abreise ? 1 : 0]);
        return TTagesErgebnis::Fehler;
    }
    if (b.StoredVersion != Version) {
        ShowMsgDlg(TagesVeraendertText(BuchNr), mtWarning, mbOK);
        return TTagesErgebnis::Veraendert;
    }
    return TTagesErgebnis::Erledigt;
}

TTagesErgebnis TagesFehlt(int BuchNr)
{
    // Same version, yet the row is missing: the list was read from rows changed meanwhile.
    ShowMsgDlg(TagesVeraendertText(BuchNr), mtWarning, mbOK);
    return TTagesErgebnis::Veraendert;
}

TTagesErgebnis TagesSpeichern(TBuchung &b)
{
    if (!b.SaveBuchung()) {
        TagesFehler("Fehler beim Speichern der Buchung !");
        return TTagesErgebnis::Fehler;
    }
    return TTagesErgebnis::Erledigt;
}

} // namespace

std::vector<TTagesRes> LoadTagesRes(TTagesArt Art, const TDateTime &Tag)
{
    std::vector<TTagesRes> list;
    auto q = DDBasic->NewQuery(TagesResSql(Art));
    TagesParams(*q, Art, Tag);
    // By place in the select list: a name looked up per value would cost as much as the read.
    for (q->Open(); !q->Eof(); q->Next()) {
        TTagesRes r;
        r.BuchNr = VariantToInt(q->Field(0));
        r.BText = q->Field(1).toString();
        r.Anzahlung = q->Field(2).toDouble();
        r.Version = VariantToInt(q->Field(3));
        r.KndNr = VariantToInt(q->Field(4));
        r.KndName1 = q->Field(5).toString();
        r.ResNr = VariantToInt(q->Field(6));
        r.Von = VariantToDateTime(q->Field(7));
        r.Bis = VariantToDateTime(q->Field(8));
        r.ObjTyp = q->Field(9).toString();
        r.Obj = VariantToInt(q->Field(10));
        list.push_back(std::move(r));
    }
    return list;
}

std::vector<TTagesGast> LoadTagesGaeste(TTagesArt Art, int ResNr, const TDateTime &Tag)
{
    std::vector<TTagesGast> list;
    auto q = DDBasic->NewQuery(TagesGastSql(Art));
    q->SetParam(QStringLiteral("RESNR"), ResNr);
    TagesParams(*q, Art, Tag);
    for (q->Open(); !q->Eof(); q->Next()) {
        TTagesGast g;
        g.BuchNr = VariantToInt(q->Field(0));
        g.ResNr = VariantToInt(q->Field(1));
        g.KndNr = VariantToInt(q->Field(2));
        g.Von = VariantToDateTime(q->Field(3));
        g.Bis = VariantToDateTime(q->Field(4));
        g.Name1 = q->Field(5).toString();
        g.Name2 = q->Field(6).toString();
        g.Version = VariantToInt(q->Field(7));
        list.push_back(std::move(g));
    }
    return list;
}

QString TagesResStatement(TTagesArt Art)
{
    return TagesResSql(Art);
}

QString TagesVeraendertText(int BuchNr)
{
    return QStringLiteral("Die Buchung Nr. %1 wurde inzwischen an einem anderen Arbeitsplatz "
                          "geändert. Es wurde nichts gespeichert; die Liste wird neu geladen.")
        .arg(BuchNr);
}

TTagesErgebnis ZimmerCheckIn(const TTagesRes &Res)
{
    TBuchung b;
    if (const auto e = TagesLaden(b, Res.BuchNr, Res.Version, false); e != TTagesErgebnis::Erledigt)
        return e;
    TReserv *r = b.ResByNr(Res.ResNr);
    if (!r)
        return TagesFehlt(Res.BuchNr);
    // The reservation's own arrival, whatever day the window shows.
    if (!b.CheckInRes(r, Res.Von)) {
        TagesFehler("Fehler beim Einchecken !");
        return TTagesErgebnis::Fehler;
    }
    return TagesSpeichern(b);
}

TTagesErgebnis ZimmerCheckOut(const TTagesRes &Res)
{
    TBuchung b;
    if (const auto e = TagesLaden(b, Res.BuchNr, Res.Version, true); e != TTagesErgebnis::Erledigt)
        return e;
    TReserv *r = b.ResByNr(Res.ResNr);
    if (!r)
        return TagesFehlt(Res.BuchNr);
    if (!b.AuscheckenTrotzOffenerLeistungen({r}))
        return TTagesErgebnis::Fehler;
    if (!b.CheckOutRes(r, Res.Bis)) {
        TagesFehler("Fehler beim Auschecken !");
        return TTagesErgebnis::Fehler;
    }
    return TagesSpeichern(b);
}

TTagesErgebnis GastCheckIn(const TTagesGast &Gast)
{
    TBuchung b;
    if (const auto e = TagesLaden(b, Gast.BuchNr, Gast.Version, false);
        e != TTagesErgebnis::Erledigt)
        return e;
    TReserv *r = b.ResByNr(Gast.ResNr);
    TGast *g = r ? b.GetGast(r, Gast.KndNr, Gast.Von) : nullptr;
    if (!g)
        return TagesFehlt(Gast.BuchNr);
    if (!b.CheckInGast(r, g, g->von)) {
        TagesFehler("Fehler beim Einchecken !");
        return TTagesErgebnis::Fehler;
    }
    return TagesSpeichern(b);
}

TTagesErgebnis GastCheckOut(const TTagesGast &Gast)
{
    TBuchung b;
    if (const auto e = TagesLaden(b, Gast.BuchNr, Gast.Version, true);
        e != TTagesErgebnis::Erledigt)
        return e;
    TReserv *r = b.ResByNr(Gast.ResNr);
    TGast *g = r ? b.GetGast(r, Gast.KndNr, Gast.Von) : nullptr;
    if (!g)
        return TagesFehlt(Gast.BuchNr);
    if (!b.AuscheckenTrotzOffenerLeistungen({r}, g))
        return TTagesErgebnis::Fehler;
    if (!b.CheckOutGast(r, g, g->bis)) {
        TagesFehler("Fehler beim Auschecken !");
        return TTagesErgebnis::Fehler;
    }
    return TagesSpeichern(b);
}

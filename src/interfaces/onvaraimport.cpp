/*
 * Lists the portal bookings still open, and takes one over into the program's own address and
 * booking or refuses it. A takeover first gathers and checks everything without writing: the room
 * lines, their categories, periods and limits, then the customer. Only then does TOnlineTakeover
 * store address and booking, and the portal booking is marked inside that same save. If another
 * workstation was quicker, the mark fails and the new address and booking are rolled back with it.
 * A booking's status is 0 while open, 1 once taken over and 2 when refused.
 */
#include "interfaces/onvaraimport.h"

#include "booking/buchung.h"
#include "db/tables/OBJTYP.h"
#include "db/tables/ONVAONLBUCH.h"
#include "db/tables/ONVAONLKND.h"
#include "db/tables/ONVAONLRES.h"
#include "foundation/db/query.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"
#include "frontdesk/kndaccess.h"
#include "interfaces/onlinetakeover.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcOnvaraImport, "gastrion.onvara")

namespace OK = tbl::ONVAONLKND;
namespace OB = tbl::ONVAONLBUCH;
namespace OR = tbl::ONVAONLRES;

const QString kOvPreisliste = QStringLiteral("STANDARD");

// Marks the portal booking and its room lines with the outcome, for the portal to learn of it.
// Only a booking still open is marked: one another workstation handled meanwhile is refused.
bool OvMarkBooking(const TOVBooking &ov, int status)
{
    // The test for status 0 is part of the update itself, so checking and marking are one step. If
    // two workstations handle the same booking, the first changes one row and the second none.
    auto b = DDBasic->NewQuery(QStringLiteral("update %1 set %2 = :STATUS, %3 = 2 where %4 = :ID "
                                              "and %2 = 0")
                                   .arg(OB::TABLE, OB::OVOB_STATUS, OB::OVOB_OVSTATUS, OB::OVOB_ID));
    b->SetParam(QStringLiteral("STATUS"), status);
    b->SetParam(QStringLiteral("ID"), ov.Id);
    // Anything but one changed row means the booking is no longer open. The false makes the
    // surrounding save undo what it has written so far.
    if (b->ExecSQL() != 1) {
        ShowMsgDlg(QStringLiteral("Die Onvara-Buchung wurde inzwischen bereits bearbeitet."),
                   mtWarning, mbOK);
        return false;
    }
    // The room lines need no status test of their own, since the booking's row above has already
    // decided. All lines of the booking get its outcome, confirmed or not.
    auto r = DDBasic->NewQuery(QStringLiteral("update %1 set %2 = :STATUS, %3 = 2 where %4 = :ID")
                                   .arg(OR::TABLE, OR::OVOR_STATUS, OR::OVOR_OVSTATUS,
                                        OR::OVOR_BUCH));
    r->SetParam(QStringLiteral("STATUS"), status);
    r->SetParam(QStringLiteral("ID"), ov.Id);
    r->ExecSQL();
    return true;
}

// The address as the portal's customer gives it; an empty field keeps a new address's value
// (country, salutation).
bool OvReadKunde(TOnlineAddress &a, int KndId)
{
    auto q = DDBasic->NewQuery(
        QStringLiteral("select * from %1 where %2 = :ID").arg(OK::TABLE, OK::OVOK_ID));
    q->SetParam(QStringLiteral("ID"), KndId);
    q->Open();
    // Reachable for a booking in the list, because the list also shows bookings whose customer row
    // is missing.
    if (q->Eof()) {
        ShowMsgDlg(QStringLiteral("Der Kunde der Onvara-Buchung fehlt."), mtError, mbOK);
        return false;
    }
    const std::pair<std::optional<QString> *, QString> columns[] = {
        {&a.Name1, OK::OVOK_NAME1}, {&a.Name2, OK::OVOK_NAME2}, {&a.Name3, OK::OVOK_NAME3},
        {&a.Anrede, OK::OVOK_ANR},  {&a.Titel, OK::OVOK_TITEL}, {&a.Strasse, OK::OVOK_STR1},
        {&a.HausNr, OK::OVOK_STR2}, {&a.Plz, OK::OVOK_PLZ},     {&a.Ort, OK::OVOK_ORT},
        {&a.Land, OK::OVOK_LAND},   {&a.Tel, OK::OVOK_TEL},     {&a.Fax, OK::OVOK_FAX},
        {&a.Email, OK::OVOK_EMAIL},
    };
    a.Typ = q->AsInteger(OK::OVOK_TYP);
    // An empty text leaves the optional unset. Storing it as a set empty string would overwrite
    // the new address's value later, in the takeover.
    for (const auto &[field, ovColumn] : columns)
        if (const QString value = q->AsString(ovColumn); !value.isEmpty())
            *field = value;
    // Taken from the first name column alone, and set even when that is empty, unlike the fields
    // above.
    a.Matchcode = UnicodeUpper(q->AsString(OK::OVOK_NAME1));
    return true;
}

// Whether the portal's room category exists here.
bool OvKategorieBekannt(const QString &ObjTyp)
{
    auto cat = DDBasic->NewQuery(QStringLiteral("select count(*) as ANZ from %1 where %2 = :KZ")
                                     .arg(tbl::OBJTYP::TABLE, tbl::OBJTYP::OBJT_KUERZEL));
    cat->SetParam(QStringLiteral("KZ"), ObjTyp);
    cat->Open();
    return cat->AsInteger(QStringLiteral("ANZ")) != 0;
}

} // namespace

QList<TOVBooking> LoadOpenOVBookings(const QSqlDatabase &cn)
{
    // The left join keeps a booking whose customer row is missing in the list, with empty names.
    // The first arg call fills %1 to %9 and the second %10 to %12; a value added to one of them
    // shifts the numbers, so text and calls have to change together.
    TQuery q(cn, QStringLiteral("select %1, %2, %3, %4 from %5 left join %6 on %7 = %2 "
                                "where %8 = 0 and %9 > :OVSTATUS and exists (select * from %10 "
                                "where %11 = :BEST and %12 = %1) order by %1")
                     .arg(OB::OVOB_ID, OB::OVOB_KND, OK::OVOK_NAME1, OK::OVOK_NAME2, OB::TABLE,
                          OK::TABLE, OK::OVOK_ID, OB::OVOB_STATUS, OB::OVOB_OVSTATUS)
                     .arg(OR::TABLE, OR::OVOR_BEST, OR::OVOR_BUCH));
    q.SetParam(QStringLiteral("OVSTATUS"), 0);
    q.SetParam(QStringLiteral("BEST"), 1);
    QList<TOVBooking> list;
    for (q.Open(); !q.Eof(); q.Next())
        list.append({q.AsInteger(OB::OVOB_ID), q.AsInteger(OB::OVOB_KND),
                     q.AsString(OK::OVOK_NAME1), q.AsString(OK::OVOK_NAME2)});
    return list;
}

QList<TOVResLine> LoadOVResLines(const QSqlDatabase &cn, int OvobId)
{
    // Brings all lines of the booking, without the test on OVOR_BEST that the list makes.
    TQuery q(cn, QStringLiteral("select * from %1 where %2 = :BUCHNR order by %3")
                     .arg(OR::TABLE, OR::OVOR_BUCH, OR::OVOR_ID));
    q.SetParam(QStringLiteral("BUCHNR"), OvobId);
    QList<TOVResLine> lines;
    for (q.Open(); !q.Eof(); q.Next()) {
        TOVResLine l;
        l.Id = q.AsInteger(OR::OVOR_ID);
        l.ObjTyp = q.AsString(OR::OVOR_OBJTYP);
        l.ObjNr = q.AsInteger(OR::OVOR_OBJNR);
        l.Anreise = q.AsDateTime(OR::OVOR_ANREISE);
        l.Abreise = q.AsDateTime(OR::OVOR_ABREISE);
        l.Erw = q.AsInteger(OR::OVOR_ERW);
        l.Kind1 = q.AsInteger(OR::OVOR_KIND1);
        l.Kind2 = q.AsInteger(OR::OVOR_KIND2);
        l.Preis = q.AsFloat(OR::OVOR_PREIS);
        lines.append(l);
    }
    return lines;
}

bool TakeOverOVBooking(const TOVBooking &ov, TBuchung &Buchung)
{
    // Read through the dictionary's connection, as the other queries of the takeover are.
    const QList<TOVResLine> lines = LoadOVResLines(DDBasic->Connection(), ov.Id);
    if (lines.isEmpty()) {
        ShowMsgDlg(QStringLiteral("Die Onvara-Buchung enthält keine Zimmer."), mtWarning, mbOK);
        return false;
    }
    TOnlineReservation r;
    r.Owner = QStringLiteral("Onvara-Kunde %1").arg(ov.KndId);
    r.Typ = rtFest;
    r.Preisliste = kOvPreisliste;
    // One stay per line in the same order, so that a stay's index in the problem below also finds
    // its line.
    for (const TOVResLine &l : lines) {
        TOnlineStay s;
        s.Von = l.Anreise;
        s.Bis = l.Abreise;
        // An unknown category is none.
        s.Kategorie = OvKategorieBekannt(l.ObjTyp) ? l.ObjTyp : QString();
        s.WunschObj = l.ObjNr;
        s.Erw = l.Erw;
        s.Kind1 = l.Kind1;
        s.Kind2 = l.Kind2;
        s.Preis = l.Preis;
        r.Stays.append(s);
    }
    // Made for each takeover, so changed limits and a new day count from the next booking on.
    const TOnlineTakeover takeover;
    // The unknown category's name is taken from the line, because the stay's own was emptied
    // above. Nothing has been written yet, so returning is enough.
    if (const TOnlineProblem p = takeover.Problem(r)) {
        QString text;
        if (p.Art == TOnlineProblem::Kategorie)
            text = QStringLiteral("Die Zimmerkategorie \"%1\" der Onvara-Buchung gibt es nicht. "
                                  "Die Buchung wurde nicht übernommen.")
                       .arg(lines[p.Stay].ObjTyp);
        else if (p.Art == TOnlineProblem::Zeitraum)
            text = QStringLiteral("Die Onvara-Buchung hat eine Abreise vor oder am Tag der "
                                  "Anreise. Die Buchung wurde nicht übernommen.");
        else
            text = QStringLiteral("Die Onvara-Buchung kann nicht übernommen werden: %1.").arg(p.Text);
        ShowMsgDlg(text, mtWarning, mbOK);
        return false;
    }
    // Shows its own message when the customer is missing, hence the plain return.
    if (!OvReadKunde(r.Kunde, ov.KndId))
        return false;
    r.FehlerKunde = QStringLiteral("Fehler beim Einfügen des Kunden: ");
    r.FehlerBuchung = QStringLiteral("Fehler beim Speichern der Buchung: ");
    r.FehlerButtons = mbOK;
    // Runs inside the save, after the booking is stored. It captures by reference, which holds
    // because Save calls it before this function returns.
    r.Nachher = [&](const TBuchung &) {
        // Comes first: when the booking is no longer open, the customer's row is not touched and
        // the false rolls back the new address and booking.
        if (!OvMarkBooking(ov, 1))
            return false;
        auto k = DDBasic->NewQuery(QStringLiteral("update %1 set %2 = 0 where %3 = :ID")
                                       .arg(OK::TABLE, OK::OVOK_OVSTATUS, OK::OVOK_ID));
        k->SetParam(QStringLiteral("ID"), ov.KndId);
        k->ExecSQL();
        return true;
    };
    TKndAccess knd(true);
    QStringList notes;
    // Speichern and Unbeaufsichtigt keep their defaults: the booking is stored by InsertBuchung,
    // and a lost connection is left to RunSave like other errors, not passed on to end a run.
    const bool taken = takeover.Save(r, knd, Buchung, notes);
    // Logged after a failed save too, as the notes tell which texts were too long either way. They
    // are not shown to the user.
    for (const QString &n : std::as_const(notes))
        qCInfo(lcOnvaraImport) << n;
    return taken;
}

bool RefuseOVBooking(const TOVBooking &ov)
{
    // Creates no address and no booking, only the mark. False when the booking was handled
    // meanwhile, after the message OvMarkBooking shows.
    return RunSave(QStringLiteral("Fehler beim Ablehnen der Onvara-Buchung: "),
                   [&] { return OvMarkBooking(ov, 2); }, mbOK);
}

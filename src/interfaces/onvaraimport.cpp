#include "interfaces/onvaraimport.h"

#include "booking/buchung.h"
#include "db/tables/KND.h"
#include "db/tables/OBJTYP.h"
#include "db/tables/ONVAONLBUCH.h"
#include "db/tables/ONVAONLKND.h"
#include "db/tables/ONVAONLRES.h"
#include "foundation/db/query.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"
#include "frontdesk/kndaccess.h"
#include "interfaces/onlinelimits.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcOnvaraImport, "gastrion.onvara")

namespace OK = tbl::ONVAONLKND;
namespace OB = tbl::ONVAONLBUCH;
namespace OR = tbl::ONVAONLRES;
namespace K = tbl::KND;

const QString kOvPreisliste = QStringLiteral("STANDARD");

// Marks the portal booking and its room lines with the outcome, for the portal to learn of it.
// Only a booking still open is marked: one another workstation handled meanwhile is refused.
bool OvMarkBooking(const TOVBooking &ov, int status)
{
    auto b = DDBasic->NewQuery(QStringLiteral("update %1 set %2 = :STATUS, %3 = 2 where %4 = :ID "
                                              "and %2 = 0")
                                   .arg(OB::TABLE, OB::OVOB_STATUS, OB::OVOB_OVSTATUS, OB::OVOB_ID));
    b->SetParam(QStringLiteral("STATUS"), status);
    b->SetParam(QStringLiteral("ID"), ov.Id);
    if (b->ExecSQL() != 1) {
        ShowMsgDlg(QStringLiteral("Die Onvara-Buchung wurde inzwischen bereits bearbeitet."),
                   mtWarning, mbOK);
        return false;
    }
    auto r = DDBasic->NewQuery(QStringLiteral("update %1 set %2 = :STATUS, %3 = 2 where %4 = :ID")
                                   .arg(OR::TABLE, OR::OVOR_STATUS, OR::OVOR_OVSTATUS,
                                        OR::OVOR_BUCH));
    r->SetParam(QStringLiteral("STATUS"), status);
    r->SetParam(QStringLiteral("ID"), ov.Id);
    r->ExecSQL();
    return true;
}

// The address as the portal's customer gives it; everything else keeps a new address's values.
bool OvFillKunde(TKndAccess &knd, int KndId)
{
    auto q = DDBasic->NewQuery(
        QStringLiteral("select * from %1 where %2 = :ID").arg(OK::TABLE, OK::OVOK_ID));
    q->SetParam(QStringLiteral("ID"), KndId);
    q->Open();
    if (q->Eof()) {
        ShowMsgDlg(QStringLiteral("Der Kunde der Onvara-Buchung fehlt."), mtError, mbOK);
        return false;
    }
    const std::pair<QString, QString> columns[] = {
        {K::KND_NAME1, OK::OVOK_NAME1},  {K::KND_NAME2, OK::OVOK_NAME2},
        {K::KND_NAME3, OK::OVOK_NAME3},  {K::KND_ANREDE, OK::OVOK_ANR},
        {K::KND_TITEL, OK::OVOK_TITEL},  {K::KND_STRASSE, OK::OVOK_STR1},
        {K::KND_HAUSNR, OK::OVOK_STR2},  {K::KND_PLZ, OK::OVOK_PLZ},
        {K::KND_ORT, OK::OVOK_ORT},      {K::KND_LAND, OK::OVOK_LAND},
        {K::KND_TEL1, OK::OVOK_TEL},     {K::KND_FAX1, OK::OVOK_FAX},
        {K::KND_EMAIL, OK::OVOK_EMAIL},
    };
    // A text longer than its column is cut to it, the derived match code too, with a note.
    QStringList notes;
    const QString owner = QStringLiteral("Onvara-Kunde %1").arg(KndId);
    auto set = [&](const QString &column, const QString &value) {
        knd.FieldValues.SetValue(column, OnlineCutToColumn(K::TABLE, column, value, owner, &notes));
    };
    knd.InitData();
    knd.FieldValues.SetValue(K::KND_TYP, q->AsInteger(OK::OVOK_TYP));
    for (const auto &[kndColumn, ovColumn] : columns) {
        const QString value = q->AsString(ovColumn);
        // An empty portal field leaves the new address's default (country, salutation).
        if (!value.isEmpty())
            set(kndColumn, value);
    }
    set(K::KND_MATCHCODE, UnicodeUpper(q->AsString(OK::OVOK_NAME1)));
    for (const QString &n : notes)
        qCInfo(lcOnvaraImport) << n;
    return true;
}

} // namespace

QList<TOVBooking> LoadOpenOVBookings(const QSqlDatabase &cn)
{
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
    const QList<TOVResLine> lines = LoadOVResLines(DDBasic->Connection(), ov.Id);
    if (lines.isEmpty()) {
        ShowMsgDlg(QStringLiteral("Die Onvara-Buchung enthält keine Zimmer."), mtWarning, mbOK);
        return false;
    }
    const TOnlineLimits limits = TOnlineLimits::Read();
    for (const TOVResLine &l : lines) {
        auto cat = DDBasic->NewQuery(QStringLiteral("select count(*) as ANZ from %1 where %2 = :KZ")
                                         .arg(tbl::OBJTYP::TABLE, tbl::OBJTYP::OBJT_KUERZEL));
        cat->SetParam(QStringLiteral("KZ"), l.ObjTyp);
        cat->Open();
        if (cat->AsInteger(QStringLiteral("ANZ")) == 0) {
            ShowMsgDlg(QStringLiteral("Die Zimmerkategorie \"%1\" der Onvara-Buchung gibt es "
                                      "nicht. Die Buchung wurde nicht übernommen.")
                           .arg(l.ObjTyp),
                       mtWarning, mbOK);
            return false;
        }
        if (l.Abreise.dateOnly() <= l.Anreise.dateOnly()) {
            ShowMsgDlg(QStringLiteral("Die Onvara-Buchung hat eine Abreise vor oder am Tag der "
                                      "Anreise. Die Buchung wurde nicht übernommen."),
                       mtWarning, mbOK);
            return false;
        }
        // The limits every booking from outside keeps.
        QString why = OnlineStayProblem(l.Anreise, l.Abreise, TDateTime::Today(), limits);
        for (const int count : {l.Erw, l.Kind1, l.Kind2})
            if (why.isEmpty())
                why = OnlineGuestCountProblem(count);
        if (!why.isEmpty()) {
            ShowMsgDlg(QStringLiteral("Die Onvara-Buchung kann nicht übernommen werden: %1.").arg(why),
                       mtWarning, mbOK);
            return false;
        }
    }

    TKndAccess knd(true);
    // The message names the step that failed; RunSave reads it when it shows the error.
    QString failure = QStringLiteral("Fehler beim Einfügen des Kunden: ");
    return RunSave(
        failure,
        [&] {
            if (!OvFillKunde(knd, ov.KndId) || !knd.Insert())
                return false;
            failure = QStringLiteral("Fehler beim Speichern der Buchung: ");
            Buchung.InitBuchung();
            Buchung.KndNr = knd.KndNr();
            for (const TOVResLine &l : lines)
                if (!Buchung.AddRes(rtFest, l.Anreise.dateOnly(), l.Abreise.dateOnly(), l.ObjTyp,
                                    TDateTime(), l.ObjNr, false, l.Erw, l.Kind1, l.Kind2, l.Erw,
                                    l.Kind1, l.Kind2, 0, kOvPreisliste, l.Preis))
                    return false;
            if (!OvMarkBooking(ov, 1))
                return false;
            auto k = DDBasic->NewQuery(QStringLiteral("update %1 set %2 = 0 where %3 = :ID")
                                           .arg(OK::TABLE, OK::OVOK_OVSTATUS, OK::OVOK_ID));
            k->SetParam(QStringLiteral("ID"), ov.KndId);
            k->ExecSQL();
            return Buchung.InsertBuchung();
        },
        mbOK);
}

bool RefuseOVBooking(const TOVBooking &ov)
{
    return RunSave(QStringLiteral("Fehler beim Ablehnen der Onvara-Buchung: "),
                   [&] { return OvMarkBooking(ov, 2); }, mbOK);
}

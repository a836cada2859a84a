#include "masterdata/telconfig.h"

#include "db/rows/TELCONF.h"
#include "db/tables/LEISTUNG.h"
#include "db/tables/OBJEKT.h"
#include "db/tables/TELZUORD.h"
#include "foundation/db/query.h"
#include "foundation/messages/msgdlg.h"

namespace TC = tbl::TELCONF;
namespace TZ = tbl::TELZUORD;

namespace {

bool TelExists(const QString &table, const QString &column, int value)
{
    const std::unique_ptr<TQuery> q
        = DDBasic->NewQuery(QStringLiteral("select %1 from %2 where %1 = :NR").arg(column, table));
    q->SetParam(QStringLiteral("NR"), value);
    q->Open();
    return !q->Eof();
}

} // namespace

TTelConfig TTelConfig::Load()
{
    TTelConfig c;
    const std::unique_ptr<TQuery> q = DDBasic->NewQuery(
        QStringLiteral("select %1 from %2 where %3 = 0").arg(TC::SelectList(), TC::TABLE, TC::TC_ANLAGE));
    q->Open();
    if (q->Eof())
        return c;
    TC::TRow r;
    TC::Read(*q, r);
    c.An = r.TC_AN != 0;
    c.LstNr = r.TC_LSTNR;
    c.ZeitZeigen = r.TC_ZEITZEIGEN != 0;
    c.NrZeigen = r.TC_NRZEIGEN != 0;
    c.StellenKzg = r.TC_STELLENKZG;
    c.SockelBetr = r.TC_SOCKELBETR;
    c.SockelAlsEinh = r.TC_SOCKELALSEINH != 0;
    c.SockelAnrech = r.TC_SOCKELANRECH != 0;
    return c;
}

bool TTelConfig::Save() const
{
    if (An && (LstNr <= 0 || !TelExists(tbl::LEISTUNG::TABLE, tbl::LEISTUNG::LST_NR, LstNr))) {
        ShowMsgDlg(QStringLiteral("Bitte wählen Sie die Leistung für die Gebührensätze aus."),
                   mtInformation, mbOK, 0);
        return false;
    }
    TC::TRow r;
    r.TC_ANLAGE = 0;
    r.TC_AN = An ? 1 : 0;
    r.TC_LSTNR = LstNr;
    r.TC_ZEITZEIGEN = ZeitZeigen ? 1 : 0;
    r.TC_NRZEIGEN = NrZeigen ? 1 : 0;
    r.TC_STELLENKZG = qBound(0, StellenKzg, 10);
    r.TC_SOCKELBETR = SockelBetr;
    r.TC_SOCKELALSEINH = SockelAlsEinh ? 1 : 0;
    r.TC_SOCKELANRECH = SockelAnrech ? 1 : 0;
    return RunSave(QStringLiteral("Fehler beim Speichern der Konfigurationsdaten: "), [&] {
        const std::unique_ptr<TQuery> del = DDBasic->NewQuery(
            QStringLiteral("delete from %1 where %2 = 0").arg(TC::TABLE, TC::TC_ANLAGE));
        del->ExecSQL();
        const std::unique_ptr<TQuery> ins = DDBasic->NewQuery(TC::InsertSql());
        TC::Bind(*ins, r);
        ins->ExecSQL();
        return true;
    });
}

TTelZuordAccess::TTelZuordAccess() : TDDAccess(TZ::TABLE, {TZ::TZ_NEBENST}, DeferInit {})
{
    FinishConstruction();
}

QString TTelZuordAccess::CheckRefs()
{
    const int obj = FieldValues.GetValue(TZ::TZ_OBJNR).toInt();
    if (obj != 0 && !TelExists(tbl::OBJEKT::TABLE, tbl::OBJEKT::OBJ_NR, obj))
        return QStringLiteral("Ein Zimmer mit der Nummer %1 ist nicht vorhanden.").arg(obj);
    const int lst = FieldValues.GetValue(TZ::TZ_LSTNR).toInt();
    if (lst != 0 && !TelExists(tbl::LEISTUNG::TABLE, tbl::LEISTUNG::LST_NR, lst))
        return QStringLiteral("Eine Leistung mit der Nummer %1 ist nicht vorhanden.").arg(lst);
    return QString();
}

bool TTelZuordAccess::Insert()
{
    // Checked inside the write's transaction, so that a room deleted meanwhile is seen.
    return RunSave(QStringLiteral("Fehler beim Einfügen des Datensatzes: "), [this] {
        if (const QString problem = CheckRefs(); !problem.isEmpty()) {
            ShowMsgDlg(problem, mtError, mbOK, 0);
            return false;
        }
        return TDDAccess::Insert();
    });
}

bool TTelZuordAccess::Update()
{
    return RunSave(QStringLiteral("Fehler beim Speichern des Datensatzes: "), [this] {
        if (const QString problem = CheckRefs(); !problem.isEmpty()) {
            ShowMsgDlg(problem, mtError, mbOK, 0);
            return false;
        }
        return TDDAccess::Update();
    });
}

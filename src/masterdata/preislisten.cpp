#include "masterdata/preislisten.h"

#include "booking/prices/preis.h"
#include "booking/prices/zeiteinheit.h"
#include "db/tables/KONDITION.h"
#include "db/tables/PREISLISTE.h"
#include "db/tables/PREISTYP.h"
#include "db/tables/RES.h"
#include "db/tables/RESDET.h"
#include "foundation/core/datetime.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"

namespace PL = tbl::PREISLISTE;
namespace KO = tbl::KONDITION;
namespace R = tbl::RES;
namespace RD = tbl::RESDET;

namespace {

// The first customer condition that books by this list, empty when none does.
QString KonditionMitPreisliste(const QString &PLName)
{
    auto q = DDBasic->NewQuery(QStringLiteral("select min(%1) as KOND from %2 where %3 = :PLName")
                                   .arg(KO::KOND_BEZ, KO::TABLE, KO::KOND_PREISLISTE));
    q->SetParam(QStringLiteral("PLName"), PLName);
    q->Open();
    return q->Eof() ? QString() : q->AsString(QStringLiteral("KOND"));
}

// The first booking with a reservation that is not cancelled, departs today or later and has a
// detail that books by this list; 0 when there is none.
int BuchungMitPreisliste(const QString &PLName)
{
    auto q = DDBasic->NewQuery(
        QStringLiteral("select min(%1) as BUCHNR from %2 join %3 on %4 = %5 "
                       "where %6 = :PLName and %7 <> 1 and %8 >= :Heute")
            .arg(R::RES_BUCHNR, R::TABLE, RD::TABLE, RD::RDET_RESNR, R::RES_NR, RD::RDET_PREISTYP,
                 R::RES_DATASTORNO, R::RES_BIS));
    q->SetParam(QStringLiteral("PLName"), PLName);
    q->SetParam(QStringLiteral("Heute"), QVariant::fromValue(TDateTime::Today()));
    q->Open();
    return q->Eof() ? 0 : q->AsInteger(QStringLiteral("BUCHNR"));
}

} // namespace

QString PreislistenName(const QString &Typed)
{
    if (Typed.trimmed().isEmpty())
        return {};
    return UnicodeUpper(Typed).left(30);
}

bool PreislisteExists(const QString &PLName)
{
    auto q = DDBasic->NewQuery(
        QStringLiteral("select count(*) from %1 where %2 = :PLName").arg(PL::TABLE, PL::PL_NAME));
    q->SetParam(QStringLiteral("PLName"), PLName);
    q->Open();
    return q->Field(0).toInt() > 0;
}

QString PreislisteNichtLoeschbarText(const QString &PLName)
{
    return QStringLiteral("Preisliste \"%1\" kann nicht gelöscht werden !").arg(PLName);
}

bool DeletePreislisteMitPreisen(const QString &PLName)
{
    if (PLName == StandardPreisliste) {
        ShowMsgDlg(PreislisteNichtLoeschbarText(PLName), mtError, mbOK);
        return false;
    }
    // Checked inside the transaction, so a condition saved meanwhile is seen; the message waits
    // until the rollback, so that no open transaction waits for the user.
    QString kondition;
    int buchung = 0;
    const bool deleted = RunSave(QStringLiteral("Fehler beim Entfernen der Preisliste: "), [&] {
        kondition = KonditionMitPreisliste(PLName);
        if (!kondition.isEmpty())
            throw ESilentAbort();
        // Their details would still name the list and be priced by "STANDARD" unseen.
        buchung = BuchungMitPreisliste(PLName);
        if (buchung != 0)
            throw ESilentAbort();
        TPreisListe liste;
        liste.LoadPreisListe(PLName);
        for (const TPreisInfo &info : std::as_const(liste)) {
            TPreis preis;
            // A price removed meanwhile needs no removing.
            if (!preis.LoadPreis(PLName, info.Kenner, info.KeyValue))
                continue;
            if (!preis.deletePreis())
                throw ESilentAbort();
        }
        if (!liste.DeletePreisliste(PLName))
            throw ESilentAbort();
        return true;
    });
    if (!kondition.isEmpty())
        ShowMsgDlg(PreislisteInKonditionText(PLName, kondition), mtError, mbOK);
    else if (buchung != 0)
        ShowMsgDlg(PreislisteInBuchungText(PLName, buchung), mtError, mbOK);
    return deleted;
}

QString PreislisteInKonditionText(const QString &PLName, const QString &Kondition)
{
    return QStringLiteral("Die Preisliste \"%1\" kann nicht gelöscht werden. Sie wird in der "
                          "Kondition \"%2\" verwendet !")
        .arg(PLName, Kondition);
}

QString PreislisteInBuchungText(const QString &PLName, int BuchNr)
{
    return QStringLiteral("Die Preisliste \"%1\" kann nicht gelöscht werden. Sie wird in der "
                          "Buchung Nr. %2 verwendet !")
        .arg(PLName)
        .arg(BuchNr);
}

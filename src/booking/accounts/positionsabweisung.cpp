/*
 * Turns a refused write of a position into one message and an aborted save. Abweisen gathers the
 * words of the outermost TPositionsAbweisung on the thread, prepares a closure that rereads the
 * row through Befund, and throws ESilentAbort; inside a transaction the closure is left for after
 * the rollback. BuchungGeloescht joins the same three parts for a deleted booking, but only
 * returns the text. The words and the addition are collected before the throw, because the objects
 * that supply them belong to scopes the exception unwinds.
 */
#include "booking/accounts/positionsabweisung.h"

#include "booking/accounts/kontomitschnitt.h"
#include "booking/buchungspeicher.h"
#include "foundation/core/silentabort.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"

#include "db/tables/RECHNUNG.h"

#include <algorithm>
#include <utility>

namespace {
namespace L = tbl::LEISTKONTO;
namespace R = tbl::RECHNUNG;

// The row does not say which window or workstation changed it.
const QLatin1StringView kAnderswo("in einem anderen Fenster oder an einem anderen Arbeitsplatz");

// An empty result means that the row is gone. The select has no condition on cancellation, so a
// cancelled row still comes back and Befund can tell the two cases apart.
std::optional<L::TRow> RowNow(int Pos)
{
    TQuery &q = DDBasic->KeptQuery(QStringLiteral("select %1 from %2 where %3 = :POS")
                                       .arg(L::SelectList(), L::TABLE, L::LK_POS));
    q.SetParam(QStringLiteral(":POS"), Pos);
    q.Open();
    std::optional<L::TRow> row;
    if (!q.Eof()) {
        row.emplace();
        L::Read(q, *row);
    }
    // The connection keeps this statement beyond the call, so the result set is closed here
    // instead of ending with a local query object.
    q.Close();
    return row;
}

// Gives the children in ascending order, which the binary searches in Befund rely on. Rows with
// LK_DATASTORNO = 1 do not count as children.
std::vector<int> ChildrenNow(int Pos)
{
    TQuery &q = DDBasic->KeptQuery(QStringLiteral("select %1 from %2 where %3 = :POS and %4 <> 1")
                                       .arg(L::LK_POS, L::TABLE, L::LK_OBERPOS, L::LK_DATASTORNO));
    q.SetParam(QStringLiteral(":POS"), Pos);
    std::vector<int> children;
    for (q.Open(); !q.Eof(); q.Next())
        children.push_back(q.Field(0).toInt());
    q.Close();
    std::sort(children.begin(), children.end());
    return children;
}

// The cancellation invoice of invoice RNr, 0 when it has none: a position cancelled on its own
// (a counter-position in its account) leaves its invoice standing.
int StornoRechnung(int RNr)
{
    // "R_STORNOVON > 0" is the condition of the cancellations' index (RECHNUNG.tbl), as written
    // there.
    TQuery &q
        = DDBasic->KeptQuery(QStringLiteral("select min(%1) from %2 where %3 > 0 and %3 = :NR")
                                 .arg(R::R_NR, R::TABLE, R::R_STORNOVON));
    q.SetParam(QStringLiteral(":NR"), RNr);
    q.Open();
    // min() without a group returns a row even when nothing matches; its null becomes 0 through
    // toInt. Where several cancellations name the invoice, the smallest number is given.
    const int nr = q.Eof() ? 0 : q.Field(0).toInt();
    q.Close();
    return nr;
}

// What became of the position, and whether it still stands open on its booking, so that the
// change may be made again.
std::pair<QString, bool> Befund(const L::TRow &Read, const QString &name,
                                const std::optional<std::vector<int>> &Kinder)
{
    const QString position
        = QStringLiteral("Die Position \"%1\" der Buchung Nr. %2").arg(name).arg(Read.LK_BUCHNR);
    const std::optional<L::TRow> now = RowNow(Read.LK_POS);
    // The cases run from the most final to the most general, and the first that fits is reported:
    // a row both moved and invoiced since is reported as moved.
    if (!now) {
        if (TBuchungSpeicher::Geloescht(Read.LK_BUCHNR))
            return {QStringLiteral("Die Position \"%1\" wurde inzwischen mit der Buchung Nr. %2 "
                                   "gelöscht.")
                        .arg(name)
                        .arg(Read.LK_BUCHNR),
                    false};
        return {position + QStringLiteral(" wurde inzwischen gelöscht."), false};
    }
    if (now->LK_BUCHNR != Read.LK_BUCHNR)
        return {position
                    + QStringLiteral(" wurde inzwischen auf die Buchung Nr. %1 umgebucht.")
                          .arg(now->LK_BUCHNR),
                false};
    // Only a difference from the row as read counts. A position that was already invoiced when
    // read passes on to the cancellation and children checks.
    if (now->LK_ABGERECHNET == 1 && Read.LK_ABGERECHNET != 1) {
        const QString abgerechnet = position
            + QStringLiteral(" wurde inzwischen mit der Rechnung Nr. %1 abgerechnet")
                  .arg(now->LK_ABGERECHNETAUF);
        // Invoiced and cancelled since: its invoice no longer stands.
        if (now->LK_STORNIERT == 0 || Read.LK_STORNIERT != 0)
            return {abgerechnet + u'.', false};
        // Example: the position was read open and now stands on invoice 500, cancelled. If invoice
        // 512 cancels 500, the text names both numbers; if the query gives 0, it ends with "und
        // storniert." alone.
        const int storno = StornoRechnung(now->LK_ABGERECHNETAUF);
        return {
            abgerechnet
                + (storno > 0
                       ? QStringLiteral(" und mit der Stornorechnung Nr. %1 storniert.").arg(storno)
                       : QStringLiteral(" und storniert.")),
            false};
    }
    if ((now->LK_STORNIERT != 0 && Read.LK_STORNIERT == 0)
        || (now->LK_DATASTORNO == 1 && Read.LK_DATASTORNO != 1))
        return {position + QStringLiteral(" wurde inzwischen storniert."), false};
    // The children are looked at only when the caller passed the list it read and the row's own
    // values are unchanged. A row that differs itself gets the general text at the end.
    if (Kinder && TKontoStand::Werte(*now) == TKontoStand::Werte(Read)) {
        const std::vector<int> children = ChildrenNow(Read.LK_POS);
        // Kinder is searched as it was passed in, so it has to arrive in ascending order too.
        const bool added = std::any_of(children.begin(), children.end(), [&](int c) {
            return !std::binary_search(Kinder->begin(), Kinder->end(), c);
        });
        const bool removed = std::any_of(Kinder->begin(), Kinder->end(), [&](int c) {
            return !std::binary_search(children.begin(), children.end(), c);
        });
        // Read {11, 12}, now {11, 12, 15}: only added is true, so children were added. Now {11,
        // 15}: both are true, and with equal lists both are false; these two cases get the wording
        // for changed children. The arg call with three texts fills its places in one pass, so the
        // %1 and %2 inside the inserted sentence start survive for the name and booking number.
        if (added != removed)
            return {QStringLiteral("%1 wurden inzwischen %2 Unterpositionen %3.")
                        .arg(added ? QStringLiteral("Zur Position \"%1\" der Buchung Nr. %2")
                                   : QStringLiteral("Aus der Position \"%1\" der Buchung Nr. %2"),
                             kAnderswo,
                             added ? QStringLiteral("hinzugefügt") : QStringLiteral("entfernt"))
                        .arg(name)
                        .arg(Read.LK_BUCHNR),
                    true};
        return {QStringLiteral("Die Unterpositionen der Position \"%1\" der Buchung Nr. %2 wurden "
                               "inzwischen %3 geändert.")
                    .arg(name)
                    .arg(Read.LK_BUCHNR)
                    .arg(kAnderswo),
                true};
    }
    return {position + QStringLiteral(" wurde inzwischen %1 geändert.").arg(kAnderswo), true};
}
} // namespace

// The fallbacks read m_weiter, not the parameter, which has been moved from by then. This works
// because m_weiter is declared before the two members that use it, and members are initialised in
// the order of declaration.
TPositionsAbweisung::TPositionsAbweisung(QString NichtGespeichert, QString Weiter,
                                         QString WeiterErneut, QString WeiterGeloescht)
    : m_nichtGespeichert(std::move(NichtGespeichert))
    , m_weiter(std::move(Weiter))
    , m_weiterErneut(WeiterErneut.isEmpty() ? m_weiter : std::move(WeiterErneut))
    , m_weiterGeloescht(!WeiterGeloescht.isEmpty() || m_weiter.isEmpty()
                            ? std::move(WeiterGeloescht)
                            : QStringLiteral("Bitte legen Sie die Buchung bei Bedarf neu an."))
{
}

QString TPositionsAbweisung::BuchungGeloescht(int BuchNr)
{
    // Saves made without a window of their own.
    QString nicht = QStringLiteral("Die Änderungen wurden nicht gespeichert.");
    QString weiter = QStringLiteral("Bitte legen Sie die Buchung bei Bedarf neu an.");
    // Goes from the innermost object outwards and overwrites each time, so the words of the
    // outermost one remain. With none on the thread the defaults above stand.
    for (TPositionsAbweisung *s = Current(); s; s = s->Outer()) {
        nicht = s->m_nichtGespeichert;
        weiter = s->m_weiterGeloescht;
    }
    // The addition is appended to the first part without a separator, so it has to bring its own
    // leading space.
    const TPositionenNachsatz *nachsatz = TPositionenNachsatz::Current();
    const QString zusatz = nachsatz ? nachsatz->Zusatz() : QString();
    QStringList teile;
    for (const QString &t :
         {nicht + zusatz, TBuchungSpeicher::GeloeschtText(BuchNr, QString()), weiter})
        if (!t.trimmed().isEmpty())
            teile << t.trimmed();
    return teile.join(u' ');
}

void TPositionsAbweisung::Abweisen(const L::TRow &Read,
                                   const std::optional<std::vector<int>> &Kinder)
{
    // Saves made without a window of their own.
    QString nicht = QStringLiteral("Die Änderungen wurden nicht gespeichert.");
    QString weiter = QStringLiteral("Bitte laden Sie die Buchung neu.");
    QString erneut = QStringLiteral("Bitte laden Sie die Buchung neu und erfassen Sie Ihre "
                                    "Änderung erneut.");
    // Each object on the way outwards is marked as refused, while only the outermost one's words
    // are kept.
    for (TPositionsAbweisung *s = Current(); s; s = s->Outer()) {
        s->m_abgewiesen = true;
        nicht = s->m_nichtGespeichert;
        weiter = s->m_weiter;
        erneut = s->m_weiterErneut;
    }
    // Named as the window read it.
    const QString name = PositionsName(Read);
    // Asked now, while the save's memory is as it was when refused.
    const TPositionenNachsatz *nachsatz = TPositionenNachsatz::Current();
    const QString zusatz = nachsatz ? nachsatz->Zusatz() : QString();
    // Said once the save is rolled back: what became of the position is read then, outside the
    // transaction, with what the other save committed.
    auto sagen = [=] {
        // Read, name and Kinder are the closure's own copies here, as [=] copies the object behind
        // a reference. The caller's row may no longer exist when this runs.
        std::pair<QString, bool> befund;
        try {
            befund = Befund(Read, name, Kinder);
        } catch (const std::exception &) {
            // If the reread fails, the user still learns of the refusal, in the general wording
            // and with the advice for a position that stands open.
            befund = {QStringLiteral("Die Position \"%1\" der Buchung Nr. %2 wurde inzwischen "
                                     "%3 geändert.")
                          .arg(name)
                          .arg(Read.LK_BUCHNR)
                          .arg(kAnderswo),
                      true};
        }
        QStringList teile;
        for (const QString &t : {nicht + zusatz, befund.first, befund.second ? erneut : weiter})
            if (!t.trimmed().isEmpty())
                teile << t.trimmed();
        ShowMsgDlg(teile.join(u' '), zusatz.isEmpty() ? mtError : mtWarning, mbOK, 0);
    };
    // Without a transaction no rollback will come to trigger the message, so it is shown at once,
    // before the throw.
    if (DDBasic->InTransaction())
        TTransaction::AfterRollback(sagen);
    else
        sagen();
    throw ESilentAbort();
}

#pragma once

#include "foundation/messages/workcontext.h"

#include <functional>
#include <memory>

class TBuchung;
class TGast;
class TReserv;
class TTelVerbuch;
class TVKTPreisRegel;

// The keys of the questions the booking model asks, by which a worker's caller states its
// answers (TBuchungContext::ForWorker).
namespace TBuchungFrage {
// Cancelling a room whose account still holds positions: Yes cancels them, No moves them to
// the booking's account.
inline const QString ZimmerkontoStornieren = QStringLiteral("ZimmerkontoStornieren");
// Changing the room category of a stored reservation: Yes changes it.
inline const QString KategorieUmbuchen = QStringLiteral("KategorieUmbuchen");
// Checking in a reservation marked "No Show": Yes clears the mark first.
inline const QString NoShowLoeschen = QStringLiteral("NoShowLoeschen");
// A room move from today: Yes checks out of the old room and into the new one at once.
inline const QString UmzugSofort = QStringLiteral("UmzugSofort");
// A changed VAT code of a service or price: Yes gives the open positions it names the new code.
inline const QString SteuerkennzeichenNachziehen = QStringLiteral("SteuerkennzeichenNachziehen");
// That follow-up failed, the code already stored: Yes tries it once more at once. A worker that
// states Yes is asked again after each failure, so only a caller that ends the cause may.
inline const QString SteuerkennzeichenWiederholen = QStringLiteral("SteuerkennzeichenWiederholen");
// Checking out a room whose account holds positions nobody invoiced: Yes checks out all the
// same.
inline const QString OffeneLeistungenAuschecken = QStringLiteral("OffeneLeistungenAuschecken");
} // namespace TBuchungFrage

// The context of the booking model (see TWorkContext): besides defaults, answers and messages
// it holds the link to the telephone and till systems, and the dialogs the windows fill in; a
// worker's context has none, so work on a worker never opens a window.
class TBuchungContext : public TWorkContext
{
public:
    // For work on the main thread: the program's link and the dialogs the windows installed.
    static std::shared_ptr<TBuchungContext> ForMainThread();
    // Made on the main thread for work on another. Without a link of its own, check-ins,
    // check-outs and the till's room file go to the main thread's link, which tells them
    // after the work; pending charges are posted by the next load on the main thread.
    static std::shared_ptr<TBuchungContext> ForWorker(const QHash<QString, int> &answers = {},
                                                      std::shared_ptr<TTelVerbuch> tel = {});
    // The main thread's context when no other is installed; the windows' installer fills its
    // dialogs.
    static TBuchungContext &MainDefault();

    TTelVerbuch &Tel() const;

    // The dialog in which the user fixes a stay's own arrival and departure; true on OK.
    // Empty: the proposed period is checked as it stands.
    std::function<bool(TBuchung *, TReserv *, TGast *)> SetGastvonbis;
    // The dialog that edits a monthly price model; true when it was confirmed. Empty: nothing
    // is edited.
    std::function<bool(TVKTPreisRegel &)> EditVKTPreisRegel;

private:
    TBuchungContext(bool asksUser, const QHash<QString, int> &answers, bool copyDefaults,
                    bool collects, std::shared_ptr<TTelVerbuch> tel);

    std::shared_ptr<TTelVerbuch> m_tel; // null: the program's link
};

// The booking model's context on the calling thread: the installed one, else the main thread's
// default. Booking work on another thread must be handed a TBuchungContext: without one it
// fails at once with "Programmfehler: …".
TBuchungContext &BuchungContext();

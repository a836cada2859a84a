#pragma once

// What the main window, the plan windows and the booking inquiry call of the front desk: the
// booking dialog, the guest documents, the searches, the address form and the front-desk
// windows. Each entry stays empty until the front desk fills it at start-up (in
// InstallFrontdeskEntries, frontdeskinstall.cpp); a caller offers what it opens only while the
// entry is filled. Every entry that shows a window receives the main window as its owner first.

#include "foundation/core/datetime.h"
#include "foundation/ui/forms/formentry.h"
#include "frontdesk/buchsuche.h"

#include <QVariantMap>

#include <functional>

class QWidget;
class TBuchung;
class TDDAccess;

enum TBuchMode { bmNew, bmEdit };
enum TKndDlgMode { kdStamm, kdNeu, kdedit };

namespace FrontdeskEntry {

// The booking dialog. ResNr names the reservation to select (-1, or a number not in the
// booking, selects the last one). BuchNr and ResNr come back as the booking's number and the
// reservation selected in the dialog (-1: none) on OK, unchanged on cancel. Without a booking
// object the dialog works on its own one; the caller keeps ownership of one it hands in. True
// when the booking was validated and saved.
inline std::function<bool(QWidget *owner, TBuchMode Mode, int &BuchNr, int &ResNr,
                          TBuchung *Buchung)>
    ExecBuchungDlg;

// Prints the booking confirmation, or with NurAngebot the offer of the offered reservations.
inline std::function<void(int BuchNr, bool NurAngebot)> PrintBuchung;

// The registration forms of a booking's guests; true when closed with OK.
inline std::function<bool(QWidget *owner, int BuchNr)> ExecMeldeschein;

// The spa card of a reservation.
inline std::function<void(QWidget *owner, int ResNr)> ExecKurkarte;

// The booking and guest search. On OK the numbers and the date (cut to the day) of the chosen
// hit come back and the result is true; otherwise the arguments stay as they were.
inline std::function<bool(QWidget *owner, int &BuchNr, int &ResNr, int &KndNr, TSearchMode Mode,
                          bool UseResult, bool AutoClose, TDateTime &Datum, int &ZimmerNr,
                          int &GastNr)>
    ExecFindGastBuch;

// The arrivals and the departures window, each a new child window of the main window.
inline std::function<void(QWidget *mainForm)> ShowCheckIn;
inline std::function<void(QWidget *mainForm)> ShowCheckOut;

// The choice of a booking with items not invoiced up to Datum; -1 when nothing was chosen.
inline std::function<int(QWidget *owner, const TDateTime &Datum)> ExecSelectBuch;

// The address form. Knd null: the form uses an access object of its own. NeueWerte: proposed
// values of a new address (column name to value). True when it closed with OK.
inline std::function<bool(QWidget *owner, TKndDlgMode Mode, int KndNr, TDDAccess *Knd,
                          const QVariantMap &NeueWerte)>
    ExecKundeDlg;

// Child windows (one instance each): deposit monitor, option monitor.
inline TFormEntry TfrmDeposit;
inline TFormEntry TfrmOption;

// Modal editors of the address lookup tables.
inline TFormEntry TDlgSprachen;
inline TFormEntry TDlgLaender;
inline TFormEntry TDlgBundeslaender;
inline TFormEntry TDlgPostleitzahlen;

} // namespace FrontdeskEntry

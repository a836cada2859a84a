#pragma once

#include "foundation/db/datenkorrektur.h"
#include "interfaces/onvarasync.h"

#include <QSqlDatabase>
#include <QString>

// The web portal's settings row and the work around a synchronisation run.

// The first settings row of ONVARA; every field empty, 0 or false when there is none.
TOnvaraConfig ReadOnvaraConfig(const QSqlDatabase &cn);
// Reads it into AppConfig->Onvara (when the main window made one).
void LoadOnvaraConfig();

// The open portal bookings: not taken over or refused, not in step with the portal, with at
// least one confirmed room line.
int CountOVBookings(const QSqlDatabase &cn);
// Counts them into AppConfig->NewOVBookings. A database error leaves the count 0, reconnects the
// main connection and comes back as "DB Connection Error." with its text; empty otherwise.
QString CheckForOVBookings();

// Marks every row of the eight outgoing tables other than the room categories for sending again
// and every address as in step, in one transaction; false after the error was shown.
[[nodiscard]] bool ResetOnvaraStatus();

// Gives every stored booking, reservation, price and price rule the id the portal knows it by,
// where it has none (a database of an earlier version): the booking's, reservation's and price's
// number, and for rules numbers above the largest id (the program raises the rules' counter at
// its next start). One transaction on the connection; returns the rows given an id. As a dry
// run it counts the rows without an id.
int FillOnvaraIds(const QSqlDatabase &cn, TKorrekturModus modus = TKorrekturModus::Ausfuehren);

// One run on the main connection with the settings read afresh, followed by the count (its
// database error into countError). Throws EGastrionError (nothing stored, the count not
// refreshed) when the run fails, and ESilentAbort when it was cancelled through progress
// before its store was committed (nothing stored).
TOnvaraSync::TResult RunOnvaraTransfer(int timeoutSeconds = 30, QString *countError = nullptr,
                                       TOnvaraProgress *progress = nullptr);
// True while a run is under way (its waits let timers and windows turn).
bool OnvaraTransferRunning();

// The run the main window starts (at start-up and on its timer): a failure is shown once per
// streak of failing runs, not once per tick, a cancelled run says nothing; a run started while
// one is under way does nothing.
void OnvaraTransferFromMain(TOnvaraProgress *progress = nullptr);

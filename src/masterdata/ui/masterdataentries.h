#pragma once

// What the main window calls of master data and settings: the user's cash desk, the settings
// dialog, backup and restore, and the editors it opens without arguments. Each entry stays
// empty until master data fills it at start-up (in InstallMasterdataEntries,
// masterdatainstall.cpp); the main window offers what it opens only while the entry is filled.
// Every entry that shows a window receives the main window as its owner first.

#include "foundation/ui/forms/formentry.h"

#include <QString>

#include <functional>

class QWidget;

namespace MasterdataEntry {

// Reads the user's default reception cash desk and sets UserKasseNr (1 when none is set).
inline std::function<void(const QString &UserID)> LoadUserKasse;
// Sets UserKasseNr; refuses numbers below 1.
inline std::function<bool(int KassenNr)> SetUserKasse;

// The settings dialog "Einstellungen / Vorgaben"; true when applied (hotel defaults reloaded).
inline std::function<bool(QWidget *owner)> ExecVorgabe;

// The backup and the restore of the database.
inline std::function<void(QWidget *owner)> RunBackupDialog;
inline std::function<void(QWidget *owner)> RunRestoreDialog;

// The price-list editor, which runs its own showing.
inline std::function<void(QWidget *owner)> ShowPreisliste;

// Editors opened without arguments.
inline TFormEntry TdlgObjektTyp;
inline TFormEntry TfrmObjekt;
inline TFormEntry TdlgLeistungsKat;
inline TFormEntry TdlgLeistungen;
inline TFormEntry TDlgAutoLeistungen;
inline TFormEntry TdlgArrangement;
inline TFormEntry TDlgRoomRate;
inline TFormEntry TfrmKondition;
inline TFormEntry TdlgAnreden;
inline TFormEntry TdlgTitel;
inline TFormEntry TdlgBranchen;
inline TFormEntry TdlgStellungen;
inline TFormEntry TdlgKreditkarten;
inline TFormEntry TdlgZahlungsart;
inline TFormEntry TdlgBuchungsHerkunft;
inline TFormEntry TdlgBuchungsKategorie;
inline TFormEntry TdlgKundenHerkunft;
inline TFormEntry TdlgKundenKategorie;
inline TFormEntry TDlgKundeneigenschaften;
inline TFormEntry TDlgObjekteigenschaften;
inline TFormEntry TdlgRezeptionskassen;
inline TFormEntry TDlgMeldewesen;
inline TFormEntry TdlgTelConfig;
inline TFormEntry TDlgUserVorgabe;
inline TFormEntry TdlgTextbaustein;
inline TFormEntry TDlgKurtaxe;
// Editors of seasons, events, holidays and out-of-order periods; each broadcasts
// WM_PLAN_CHANGED when it closes.
inline TFormEntry TDlgSaisons;
inline TFormEntry TDlgVeranstaltungen;
inline TFormEntry TDlgFeiertage;
inline TFormEntry TDlgOutOfOrder;
// The currency calculator: one more child window per call.
inline TFormEntry TfrmQSCurrChanger;

} // namespace MasterdataEntry

#pragma once

// What the main window calls of the channel manager, the web portal, the availability upload
// and the imports. Each entry stays empty until the interfaces fill it at start-up (in
// InstallInterfacesEntries, interfacesinstall.cpp); the main window offers what it opens, and runs
// a transfer, only while the entry is filled. Every entry that shows a window receives the
// main window as its owner first.

#include "foundation/settings/interfacesettings.h"
#include "foundation/ui/forms/formentry.h"

#include <functional>

class QObject;
class QThread;
class QWidget;

namespace InterfacesEntry {

// The web portal: reads its settings row into AppConfig->Onvara; one synchronisation on the
// calling thread, shown in the status line of Sender (the main window) with its "Abbrechen";
// counts the bookings waiting into AppConfig->NewOVBookings.
inline std::function<void()> LoadOnvaraConfig;
inline std::function<void(QObject *Sender)> OnvaraTransfer;
inline std::function<void()> CheckForOVBookings;

// The availability upload: reads its settings row into AppConfig->HotelPartner; builds and
// uploads the availability file.
inline std::function<void()> LoadHotelPartnerConfig;
inline std::function<void()> HotelPartnerFTPUpload;

// The channel manager: reads its settings row into AppConfig->HotelSpider.
inline std::function<void()> LoadHotelSpiderConfig;
// Makes one transfer thread (Msg -1: a full run), not yet started. The main window owns and
// starts it, refuses it while a thread of the same class is still running, and deletes it when
// it has finished; a thread must not delete itself. Sender is the main window: the thread
// reports its outcome through a queued call of its invokable SetHotelSpiderStatus(int) and
// watches isInterruptionRequested(), which is set when the program closes.
inline std::function<QThread *(QObject *Sender, int Msg, int Version)> CreateHSTransferThread;

// The import of contacts.
inline std::function<void(QWidget *owner)> ExecOutlookImport;

// Windows opened modally without arguments.
inline TFormEntry TDlgKndImport;
inline TFormEntry TDlgHotelSpiderImport;
inline TFormEntry TDlgOnvaraConfig;
inline TFormEntry TDlgHotelPartnerConfig;
inline TFormEntry TDlgHotelSpiderConfig;
// The web-portal booking takeover; when it closes it recounts the waiting bookings and hides
// the main window's web-portal tool bar when none is left.
inline TFormEntry TDlgOnvaraImport;

} // namespace InterfacesEntry

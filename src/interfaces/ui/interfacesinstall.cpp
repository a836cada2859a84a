/*
 * Connects the entries through which the main window reaches the interfaces with the functions and
 * dialogs behind them. InstallInterfacesEntries fills each entry and ResetInterfacesEntries
 * empties the same set, so a line added to one needs its counterpart in the other. Filling an
 * entry runs nothing yet; the work starts when the main window calls it.
 */
#include "interfacesinstall.h"

#include "interfacesentries.h"

#include "interfaces/hotelpartner.h"
#include "interfaces/onvara.h"
#include "interfaces/ui/dlghotelpartnerconfig.h"
#include "interfaces/ui/dlgkndimport.h"
#include "interfaces/ui/dlgoutlookimport.h"
#include "interfaces/ui/dlgonvaraconfig.h"
#include "interfaces/ui/dlgonvaraimport.h"
#include "interfaces/ui/onvararunpanel.h"
#include "foundation/settings/configstatus.h"
#include "interfaces/hotelspider/hsconfig.h"
#include "interfaces/hotelspider/hstransferthread.h"
#include "interfaces/ui/dlghotelspiderconfig.h"
#include "interfaces/ui/dlghotelspiderimport.h"

void InstallInterfacesEntries()
{
    // Each window and operation of this part that is built adds its line here.
    InterfacesEntry::LoadOnvaraConfig = [] { ::LoadOnvaraConfig(); };
    // OnvaraTransferShown returns at once while a transfer is running, and shows its panel only if
    // Sender is a QMainWindow; with another Sender the transfer runs without a display.
    InterfacesEntry::OnvaraTransfer = [](QObject *Sender) { OnvaraTransferShown(Sender); };
    InterfacesEntry::CheckForOVBookings = [] { ::CheckForOVBookings(); };
    InterfacesEntry::TDlgOnvaraConfig = FormEntryOf<::TDlgOnvaraConfig>();
    InterfacesEntry::TDlgOnvaraImport = FormEntryOf<::TDlgOnvaraImport>();
    // AppConfig is looked up at each call, not when the entry is filled, so filling does not
    // depend on the configuration existing. While either pointer is null the call does nothing.
    InterfacesEntry::LoadHotelSpiderConfig = [] {
        if (AppConfig && AppConfig->HotelSpider)
            LoadHotelSpiderConfig(*AppConfig->HotelSpider);
    };
    InterfacesEntry::CreateHSTransferThread = [](QObject *Sender, int Msg, int Version) -> QThread * {
        return new THSTransferThread(Sender, Msg, Version);
    };
    InterfacesEntry::TDlgHotelSpiderConfig = FormEntryOf<TDlgHotelSpiderConfig>();
    InterfacesEntry::TDlgHotelSpiderImport = FormEntryOf<::TDlgHotelSpiderImport>();
    InterfacesEntry::LoadHotelPartnerConfig = [] { ::LoadHotelPartnerConfig(); };
    InterfacesEntry::HotelPartnerFTPUpload = [] { HotelPartnerUploadFromMain(); };
    InterfacesEntry::TDlgHotelPartnerConfig = FormEntryOf<::TDlgHotelPartnerConfig>();
    InterfacesEntry::ExecOutlookImport = [](QWidget *owner) { ::ExecOutlookImport(owner); };
    InterfacesEntry::TDlgKndImport = FormEntryOf<::TDlgKndImport>();
}

void ResetInterfacesEntries()
{
    // An empty std::function tests as false, which is how a caller sees that the entry is gone;
    // calling it untested would throw std::bad_function_call.
    InterfacesEntry::LoadOnvaraConfig = {};
    InterfacesEntry::OnvaraTransfer = {};
    InterfacesEntry::CheckForOVBookings = {};
    InterfacesEntry::LoadHotelPartnerConfig = {};
    InterfacesEntry::HotelPartnerFTPUpload = {};
    InterfacesEntry::LoadHotelSpiderConfig = {};
    InterfacesEntry::CreateHSTransferThread = {};
    InterfacesEntry::ExecOutlookImport = {};
    InterfacesEntry::TDlgKndImport.Clear();
    InterfacesEntry::TDlgHotelSpiderImport.Clear();
    InterfacesEntry::TDlgOnvaraConfig.Clear();
    InterfacesEntry::TDlgHotelPartnerConfig.Clear();
    InterfacesEntry::TDlgHotelSpiderConfig.Clear();
    InterfacesEntry::TDlgOnvaraImport.Clear();
}

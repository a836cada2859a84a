#include "interfacesinstall.h"

#include "interfacesentries.h"

void InstallInterfacesEntries()
{
    // Each window and operation of this part that is built adds its line here.
}

void ResetInterfacesEntries()
{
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

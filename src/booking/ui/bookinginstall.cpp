/*
 * Connects the bookings, which know their dialogs only as functions in the booking context, with
 * the windows that implement them. Installing fills these functions and the channel-manager
 * switch.
 */
#include "bookinginstall.h"

#include "dlgsetgastvonbis.h"
#include "dlgvktpreisregel.h"

#include "booking/buchung.h"
#include "booking/buchungcontext.h"
#include "booking/buchungspeicher.h"
#include "booking/channelmanagerswitch.h"
#include "booking/prices/vktpreisregel.h"
#include "booking/telverbuch.h"
#include "foundation/db/dm.h"

void InstallBookingEntries()
{
    InstallVKTPreisRegelEditor();
    InstallSetGastvonbisDialog();
    TBuchungSpeicher::ChannelManagerActive = ChannelManagerSwitchOn;
    UpdateChannelManagerSwitch();
    // The link lives with the database layer: built after its own objects, freed before them.
    RegisterLayerObject(QStringLiteral("TelVerbuch"), CreateTelVerbuch, DestroyTelVerbuch);
}

void ResetBookingEntries()
{
    // An empty function is a valid state: TVKTPreisRegel::EditRegel then answers false without
    // showing anything.
    TBuchungContext::MainDefault().EditVKTPreisRegel = {};
    TBuchungContext::MainDefault().SetGastvonbis = {};
    TBuchungSpeicher::ChannelManagerActive = {};
}

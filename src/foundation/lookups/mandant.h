#pragma once

#include "foundation/core/datetime.h"
#include "foundation/core/ownerthread.h"

#include <QString>
#include <QUuid>

class TDDAccess;

// The hotel-wide defaults of the company row (table MANDANT, M_NR = 1), read by every subsystem.
// Each field is named after its column without the prefix "M_"; Booleans are true when the
// column is not 0. Zeros and empty texts until the first successful load.
struct TMandantVorgaben
{
    bool PREISANGLEICHUNG = false; // prices follow the season and event of each day of a stay
    bool UEBERBUCHEN = false; // categories may be overbooked
    TDateTime VGCHECKINZEIT; // time of day on day 0
    TDateTime VGCHECKOUTZEIT;
    int VGSTKZLOGIS = 0; // VAT code 0 to 9 of lodging
    int VGSTKZSERVICE = 0; // VAT code of services
    bool VGNETTO = false; // prices are entered net of VAT
    int VGSKONTOTAGE = 0;
    double VGSKONTOSATZ = 0;
    int VGNETTOTAGE = 0;
    int VGANZAHLUNGTAGE = 0;
    int VGOPTIONSTAGE = 0;
    int VGOPTIONSFINAL = 0;
    QString VGSPRACHE; // at most 30 characters
    QString VGANREDE; // at most 30 characters
    QString VGLAND; // at most 30 characters, without surrounding blanks
    int KURTAXE = 0; // 2: spa tax is posted with the lodging
    int BETTENSTEUER = 0;
    int BETTENSTEUERABSORREL = 0;
    int BETTENSTEUERBASIS = 0;
    QUuid BETTENSTEUERLST; // the service under which bed tax is posted
    int BETTENSTEUERLSTNR = 0; // its LST_NR, 0 when there is no such service
    QString BETTENSTEUERLSTBEZ; // its LST_BEZ, empty when there is no such service
    double BETTENSTEUERSATZ = 0;
    int BETTENSTEUERAUSWEIS = 0;
    int BETTENSTEUERINKL = 0;
    int KURKARTE = 0;
    QUuid VGBUCHKATEGORIE;
    QUuid VGBUCHHERKUNFT;
    QUuid VGKNDKATEGORIE;
    QUuid VGKNDHERKUNFT;
    int VGRECHGAESTE = 0;
    int VGRECHOBJTEXT = 0;
    int VGRECHPOSSORT = 0;
    int VGBUCHGAESTE = 0;
    int VGBUCHOBJTEXT = 0;
    int VGOPTIONTYP = 0; // 1: an option ends VGOPTIONSTAGE days after booking, else before arrival
    int VGANZAHLUNGTYP = 0;
    bool LOGISRABATT = false;
    QString NAME1; // the hotel's name
    QString ORT; // the hotel's town

    friend bool operator==(const TMandantVorgaben &, const TMandantVorgaben &) = default;
};

// The defaults of the running program. They belong to the main thread, which loads them anew
// when the company row changes: a worker that reaches them fails at once (TOwnerThread); work on
// another thread reads the copy in the context it was handed (WorkContext().Vorgaben()).
class TMandantVorgabenHolder
{
public:
    TMandantVorgaben *operator->() { return &Checked(); }
    TMandantVorgaben &operator*() { return Checked(); }
    void operator=(const TMandantVorgaben &v) { Checked() = v; }
    TMandantVorgabenHolder() = default;
    TMandantVorgabenHolder(const TMandantVorgabenHolder &) = delete;
    TMandantVorgabenHolder &operator=(const TMandantVorgabenHolder &) = delete;
    bool IsOwner() const { return m_owner.IsOwner(); }

private:
    TMandantVorgaben &Checked()
    {
        m_owner.Check();
        return m_v;
    }

    TOwnerThread m_owner {"MandantVorgaben"};
    TMandantVorgaben m_v;
};
extern TMandantVorgabenHolder MandantVorgaben;

// The bed-tax switches and lodging shares per person class: adults, children of class 1 and 2.
class TBettenSteuerInfo
{
public:
    bool AktivErw = false;
    bool AktivAK1 = false;
    bool AktivAK2 = false;
    double LogisAnteilErw = 0;
    double LogisAnteilAK1 = 0;
    double LogisAnteilAK2 = 0;
};

// Created by the first load of the company row and kept to the end of the program; tests may
// install their own.
extern TBettenSteuerInfo *BettenSteuerInfo;

// Loads the company row into MandantVorgaben and BettenSteuerInfo, sets the lead and second
// currency of CurrencyCalc (when there is one) and looks up the bed-tax service. With a null
// access it uses an access object of its own on MANDANT; a given one (a dialog's) holds the row
// afterwards. False when there is no row: the defaults then keep their values. A database error
// or a GUID column holding no GUID throws, leaving the defaults as they were; a lead or second
// currency missing from the currency table is named and throws ESilentAbort, the defaults
// again as they were.
bool LoadMandant(TDDAccess *access);

// Stores a new company row (the access holds it, M_NR set). Day one's defaults fill what the row
// leaves empty: the default country of new addresses is the hotel's country, their salutation
// the first of the table, and the second currency the lead currency. When its country is
// "Deutschland" the German VAT rates are stored with it in the same transaction
// (TMwstTable::GermanRates), for every code that has no rate yet, and the row's lodging and
// service codes are set to the codes used. False when nothing was stored; the reason has been
// shown and the row's values are as they were. With storedElsewhere given (a caller outside any
// save), a row that another login stored meanwhile, so that this one could not be, is not
// said: *storedElsewhere is set and the caller tells it in its own words.
bool InsertMandant(TDDAccess &access, bool *storedElsewhere = nullptr);

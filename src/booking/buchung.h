#pragma once

#include "foundation/core/datetime.h"

#include "db/rows/BUCH.h"
#include "db/rows/RES.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <vector>

class TLeistKonten;
class TLeistKonto;
class TNumberBlocks;
struct TKontoStand;
class TPreisQuelle;

enum TReservTyp { rtFest = 0, rtOption = 1 };
enum TReservStatus {
    resNone = 0,
    resCheckedIn = 1,
    resCheckedOut = 2,
    resMovedOut = 3,
    resMovedIn = 4,
    resNoShow = 5,
    resOffer = 6
};
enum TReservFlag { rfNone = 0, rfIndi1 = 1, rfIndi2 = 2 };
// The channel manager's send state of a reservation row (RES_HSSTATUS).
namespace THSStatus {
constexpr int Sent = 0;
constexpr int Changed = 1; // what every row a booking save writes carries: it is sent again
constexpr int Due = 3; // marked for the next send by the availability calculation
} // namespace THSStatus

enum TGastStatus { gsNone = 0, gsCheckedIn = 1, gsCheckedOut = 2, gsMovedOut = 3, gsMovedIn = 4 };
enum TBuchungTyp { btNormal = 0, btKont = 1, btKontAbruf = 2 };

// The settings of a reservation from one date on (one row of RESDET).
struct TResDetail
{
    TDateTime von;
    QString PreisTyp = QStringLiteral("STANDARD");
    int AnzErw = 1, AnzAK1 = 0, AnzAK2 = 0;
    int TaxAnzErw = 1, TaxAnzAK1 = 0, TaxAnzAK2 = 0;
    bool Manuell = false; // not stored: a manual price is Preis <> 0
    double Preis = 0;
    int Arrang = 0;
};

// The details of one reservation in ascending order of their start.
class TResDetailList
{
public:
    int Count() const { return int(m_items.size()); }
    TResDetail *Items(int i) { return m_items[i].get(); }
    const TResDetail *Items(int i) const { return m_items[i].get(); }
    TResDetail *First() { return m_items.empty() ? nullptr : m_items.front().get(); }
    TResDetail *Last() { return m_items.empty() ? nullptr : m_items.back().get(); }
    TResDetail *Add();
    void Delete(int i) { m_items.erase(m_items.begin() + i); }

    const TResDetail *GetResDetByDate(const TDateTime &d) const;
    static void CopyResDetData(const TResDetail &from, TResDetail &to);
    void CopyResDetsFrom(const TResDetailList &details);
    void ClearResDets() { m_items.clear(); }
    int GetMaxPersAnz(int Art) const;
    int GetMaxAnzErw() const { return GetMaxPersAnz(0); }
    int GetMaxAnzAK1() const { return GetMaxPersAnz(1); }
    int GetMaxAnzAK2() const { return GetMaxPersAnz(2); }
    bool DifferPersAnz(int Art) const;
    bool DifferAnzErw() const { return DifferPersAnz(0); }
    bool DifferAnzAK1() const { return DifferPersAnz(1); }
    bool DifferAnzAK2() const { return DifferPersAnz(2); }
    bool DifferTaxPersAnz(int Art) const;
    bool DifferTaxAnzErw() const { return DifferTaxPersAnz(0); }
    bool DifferTaxAnzAK1() const { return DifferTaxPersAnz(1); }
    bool DifferTaxAnzAK2() const { return DifferTaxPersAnz(2); }
    bool DifferArrang() const;
    bool DifferPreisListe() const;
    bool DifferPreis() const;

private:
    std::vector<std::unique_ptr<TResDetail>> m_items;
};

// What IsSimplePreis reports of one reservation.
struct TSimplePreis
{
    bool Simple = false;
    double Einzel = 0, Gesamt = 0;
};

// One room reservation of a booking (one row of RES).
class TReserv
{
public:
    TReserv() { Init(); }
    TReserv(const TReserv &) = delete;
    TReserv &operator=(const TReserv &) = delete;

    void Init();
    // Every field, the move references as they are and copies of the details; not validiert.
    void CopyResFrom(const TReserv &res);
    // Whether the stored room account of this reservation (booking BuchNr) holds one uniform
    // amount per position, read from the database without changing it: Einzel that amount (0
    // for an account without positions), Gesamt the account's balance. False, both 0, when the
    // accounts cannot be loaded.
    bool IsSimplePreis(int BuchNr, double &Einzel, double &Gesamt) const;
    // The same for each of the stored reservations listed, from one read of the booking's
    // accounts; empty when they cannot be loaded.
    static QHash<int, TSimplePreis> SimplePreise(int BuchNr, const QList<int> &ResNrs);
    // The user gives the reservation a room, or takes it away (0: it waits for one).
    void ChooseObj(int room);
    // The option becomes a firm reservation; its offer mark goes with it, as a firm stay is no
    // offer (the plan would draw it as not arrived and the statistics would skip it).
    void OptionBestaetigen();

    int Nr = 0;
    TReservTyp Typ = rtFest;
    TDateTime von, bis;
    bool WarteListe = false;
    bool timeChanged = true;
    QString ObjTyp;
    TDateTime Optbis;
    int WunschObj = 0;
    bool Verpflegung = false;
    QString Hinweis, Bemerkung;
    QString Individual[6];
    QString Herkunft, Kategorie; // GUIDs in braces
    int Color = 0;
    bool DataStorno = false;
    TDateTime HSbis;
    int ObjNr = 0;
    // The room of the stored row as loaded or last saved; 0 without one or before a save. Only
    // that room, for an unchanged period, is taken as it stands; one handed out in memory is
    // assigned anew.
    int StoredObjNr = 0;
    // The user chose ObjNr (ChooseObj): the assignment keeps it, and the save checks that it
    // is still free and refuses otherwise, never moving the reservation to another room.
    bool ObjChosen = false;
    TReservStatus Status = resNone;
    TReservFlag Flag = rfNone;
    int ResNrVon = 0, ResNrZu = 0;
    TReserv *ResRefVon = nullptr;
    TReserv *ResRefZu = nullptr;
    TDateTime ResCheckInZeit, ResCheckOutZeit;
    // The send state as stored; a save writes the row as changed since the last send.
    int HSStatus = THSStatus::Changed;
    bool validiert = false;
    // The room assignment's next free rooms of the reservation's category and period, lowest
    // first: when another save holds the room given, the save takes one of these instead of
    // searching again. Not copied.
    std::vector<int> NextFree;
    TResDetailList Details;
    // The row as read; a save writes the fields above over it, so that the columns they do not
    // hold (the portal's identifiers and send state) go back unchanged.
    tbl::RES::TRow Row;

    // Board on for new reservations: a client-variant switch.
    static bool VerpflegungDefault;
};

// One stay of one guest in a booking (one row of BUCHGAST).
class TGast
{
public:
    int KndNr = 0;
    int KndTyp = 0;
    QString Name1, Name2, Strasse, HausNr, Plz, Ort, Land; // from the address, for display
    TDateTime von, bis;
    TReserv *Res = nullptr;
    int BeSteuer = 0;
    TGastStatus Status = gsNone;
    TReserv *ResVon = nullptr;
    TReserv *ResZu = nullptr;
};

using TReservList = std::vector<std::unique_ptr<TReserv>>;
using TGastList = std::vector<std::unique_ptr<TGast>>;

// The order in which reservations are given rooms: category (ordinal text), arrival,
// departure, firm before option; -1, 0 or 1.
int CompareResForValidate(const TReserv *a, const TReserv *b);

// The first reservation with that number; 0 finds the first one without number.
TReserv *ResByNr(const TReservList &list, int ResNr);

// A booking: the customer with reservations, guest stays and service accounts, loaded and
// saved as a whole by TBuchungSpeicher.
class TBuchung
{
public:
    TBuchung();
    ~TBuchung();
    TBuchung(const TBuchung &) = delete;
    TBuchung &operator=(const TBuchung &) = delete;

    // Resets to a new booking with the hotel's defaults.
    void InitBuchung();

    int Nr = 0;
    TBuchungTyp Typ = btNormal;
    TDateTime Datum;
    int KndNr = 0;
    int KontingentNr = 0;
    bool Deaktiviert = false;
    QString BText;
    double Anzahlung = 0;
    TDateTime AnzFaelligam, AnzBezahltam;
    QString Bezeichnung, Bemerkung, Hinweis;
    QString Herkunft, Kategorie;
    int Color = 0;
    QString BuchCode;
    QString Individual[6];
    int BeSteuer = 0;
    QString Portal, PortalID;
    bool DataStorno = false;
    TReservList ReservList;
    TGastList GastList;
    QStringList oldResNrs;
    std::unique_ptr<TLeistKonten> Konten;
    // Where the lodging postings find their prices; null: each posting reads them anew. Work
    // that makes many bookings at once hands all of them one source, owned by the caller.
    TPreisQuelle *PreisQuelle = nullptr;
    // Where a save draws its booking, reservation and position numbers; null: each save draws
    // its own. Work that saves many bookings in a row hands all of them blocks drawn ahead,
    // owned by the caller, so that most saves write no counter.
    TNumberBlocks *NumberBlocks = nullptr;
    // Set by work that saves the booking right after building it, with no window showing it
    // in between: a reservation's lodging is posted without a room, and the save's assignment
    // gives the room and names it in the lodging, so that each stay is searched for once.
    bool RoomsFromSave = false;
    bool InTelGebTemp = false;
    // A check-in (with the name the telephone shows) or check-out of a room, told to the
    // telephone system once the booking that holds it is stored.
    struct TTelNotice
    {
        bool CheckIn = false;
        int ObjNr = 0;
        QString Name;
    };
    std::vector<TTelNotice> TelNotices;
    // The row as read; a save writes the fields above over it, so that the columns they do not
    // hold go back unchanged.
    tbl::BUCH::TRow Row;
    // The save count of the stored row when it was loaded or last saved by this object; -1
    // while the object stands for no stored row.
    int StoredVersion = -1;

    // The colour of new bookings and reservations: the plan's colour of reserved bars, set by
    // the plan settings when they are loaded.
    static int NewBookingColor;

    // Storage (buchungspeicher.cpp). Load: false when the booking does not exist or anything
    // failed, without a message. Save: checks, assigns rooms and writes the whole booking in
    // one transaction; false, with the reason shown, when anything failed (nothing is stored
    // then). A save refuses a booking that another workstation saved after it was loaded.
    // Memory follows the outermost transaction: the object counts as stored, and the windows
    // are told (WM_BUCHUNG_CHANGED with its number), only once that transaction is committed;
    // a rollback gives it back the numbers it had.
    bool LoadBuchung(int BuchNr);
    [[nodiscard]] bool InsertBuchung();
    // Deletes the booking as a whole (the plan's delete action): refused while anything is
    // invoiced or paid, and takes its open account positions along. Gesehen: the accounts the
    // person confirmed the deletion with; a live position added or changed since refuses it,
    // naming the position. A window that stores a changed booking saves it with SaveBuchung, never by
    // deleting and inserting it.
    [[nodiscard]] bool DeleteBuchung(int BuchNr, const TKontoStand *Gesehen = nullptr);
    [[nodiscard]] bool SaveBuchung();
    void HSResCopy(int BuchNr);
    void SetKontenResRefs();

    // Room assignment (validateres.cpp): gives every reservation that is not fixed a room or a
    // place on the waiting list; false only with ShowMsg when rooms are short beyond what
    // overbooking allows (its messages shown). The rooms taken count as not free.
    bool ValidateRes(bool ShowMsg);
    bool ValidateRes(bool ShowMsg, const QSet<int> &taken);
    // Fixed: the room is a checked-in guest's, or the stored row's for an unchanged period;
    // neither searched, checked nor locked again.
    static bool IsFixed(const TReserv &r);
    // Kept as the user chose it (or checked a guest in to it before it was stored), but
    // checked and locked by the save.
    static bool IsChosen(const TReserv &r);

    // Reservations (buchungres.cpp): each change posts the lodging in memory at once.
    // Details: the settings from their dates on, fitted to the period as ChangeRes fits them,
    // in place of the one detail of the values given; null after "Interner Fehler".
    TReserv *AddRes(TReservTyp Typ, const TDateTime &von, const TDateTime &bis,
                    const QString &ObjTyp, const TDateTime &Optbis, int WunschObj, bool Verpflegung,
                    int AnzErw, int AnzAK1, int AnzAK2, int TaxAnzErw, int TaxAnzAK1, int TaxAnzAK2,
                    int Arrang, const QString &PreisTyp, double Preis,
                    const TResDetailList *Details = nullptr);
    // Anzahl equal reservations, as many calls of the one above would add them, with the rooms
    // assigned once for all of them where that ends alike. Answers them in their order.
    std::vector<TReserv *> AddRes(int Anzahl, TReservTyp Typ, const TDateTime &von,
                                  const TDateTime &bis, const QString &ObjTyp,
                                  const TDateTime &Optbis, int WunschObj, bool Verpflegung,
                                  int AnzErw, int AnzAK1, int AnzAK2, int TaxAnzErw,
                                  int TaxAnzAK1, int TaxAnzAK2, int Arrang,
                                  const QString &PreisTyp, double Preis);
    bool ChangeRes(TReserv *res, TReservTyp Typ, const TDateTime &von, const TDateTime &bis,
                   const QString &ObjTyp, const TDateTime &Optbis, int WunschObj, bool Verpflegung,
                   const TResDetailList *Details, bool checkGast);
    // Fits details and (with checkGast) stays to a new period; false after "Interner Fehler".
    bool CheckResDet(TReserv *res, const TDateTime &newvon, const TDateTime &newbis,
                     bool checkGast);
    bool DeleteRes(TReserv *res);
    // Posts the lodging; assignRooms false when the rooms were just assigned.
    bool VerbucheRes(TReserv *Res, bool assignRooms = true);
    // Replaces the spa tax of the reservation: each night at the rate valid on its date, from
    // that rate's minimum night of the stay on; nights before the first rate are not charged.
    void VerbucheKurtaxe(TReserv *Res);
    bool StorniereRes(TReserv *Res, bool MoveToMainKto);
    // Drops stays that repeat another stay of the same customer in the same room; the linked
    // stays of a room move are kept.
    void DropDoubleGaeste();

    // Guest stays (buchunggast.cpp). A room holds as many guests on a night as its detail of
    // that night has adults.
    int GastCountAtTime(const TReserv *res, const TDateTime &at) const;
    bool GetNextGastvonbis(const TReserv *res, TDateTime &von, TDateTime &bis, bool &diff) const;
    bool CompareGastListToResDet(const TReserv *res) const;
    TGast *GetFirstGast(int KndNr) const;
    TGast *GetGast(const TReserv *res, int KndNr, const TDateTime &von) const;
    QList<TGast *> GetUniqueGastList(const TReserv *res) const;
    TGast *CheckForDoubleGast(const TGast *gast, bool intersect, bool showMsg) const;
    bool BindGastToRes(TReserv *res, TGast *gast);

    // Check-in, check-out and room moves (buchungcheckin.cpp).
    bool CheckInRes(TReserv *res, const TDateTime &CheckInDat);
    bool ReCheckInRes(TReserv *res);
    bool CheckOutRes(TReserv *res, const TDateTime &CheckOutDat);
    bool ReCheckOutRes(TReserv *res);
    bool CheckInGast(TReserv *res, TGast *gast, const TDateTime &CheckInDat);
    bool ReCheckInGast(TReserv *res, TGast *gast);
    bool CheckOutGast(TReserv *res, TGast *gast, const TDateTime &CheckOutDat);
    // Before checking out these rooms, or the guest given of the first one: when the account of
    // a room holds a stored position nobody invoiced, asks whether to check out all the same.
    // A guest who leaves others in the room takes nothing open with him. True: go on.
    bool AuscheckenTrotzOffenerLeistungen(const std::vector<TReserv *> &rooms,
                                          const TGast *gast = nullptr) const;
    bool ReCheckOutGast(TReserv *res, TGast *gast);
    // Whether the stay belongs to the room and is checked in (or moved in), or checked out (or
    // moved out).
    bool IsGastCheckedIn(const TReserv *res, const TGast *gast) const;
    bool IsGastCheckedOut(const TReserv *res, const TGast *gast) const;
    // Whether another booking has checked in to the room.
    bool IsObjectCheckedIn(int obj) const;
    // Queues the notice of a check-in (Freigabe) or check-out for the telephone system; the
    // save that stores the booking tells it after its commit (TellTelNotices), so a save that
    // fails or is never made leaves no extension switched for a room not checked in.
    void SyncExternalRes(const TReserv *Res, const TGast *Gast, bool Freigabe);
    // Tells the telephone link of the queued notices, in their order, and forgets them.
    void TellTelNotices();
    bool MoveResTo(TReserv *res, const TDateTime &ab, const QString &ObjTyp, int WunschObj);
    bool MoveGastTo(TReserv *resFrom, TReserv *resTo, TGast *gast, const TDateTime &MoveDat,
                    bool adhoc, bool showMsg);
    void DeleteGast(int Index);
    // The first stay of the room, or null.
    TGast *FirstGastOf(const TReserv *res) const;

    // The reservation at that position or with that number.
    TReserv *ResByNr(int ResNr) const { return ::ResByNr(ReservList, ResNr); }
    int IndexOfRes(const TReserv *res) const;
    int IndexOfGast(const TGast *gast) const;

private:
    // The free rooms the assignment found, reused while the embedded database is unchanged
    // (validateres.cpp).
    struct TFreeRoomSearches;
    std::shared_ptr<TFreeRoomSearches> m_freeRoomSearches;

    bool LoadKontenOnDemand();
    // Clears every reference of the accounts to a reservation that leaves the booking.
    void ForgetResInKonten(const TReserv *res);
    void StorniereKurtaxe(TLeistKonto *konto);
    static bool FitDetails(TResDetailList &details, const TDateTime &oldvon,
                           const TDateTime &oldbis, const TDateTime &newvon,
                           const TDateTime &newbis);
    void FitGaeste(TReserv *res, const TDateTime &newvon, const TDateTime &newbis);
};

#pragma once

#include "booking/accounts/leistkonto.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>

// All service accounts of one booking, loaded and saved together as the rows of LEISTKONTO.
class TLeistKonten
{
public:
    TLeistKonten() = default;
    TLeistKonten(const TLeistKonten &) = delete;
    TLeistKonten &operator=(const TLeistKonten &) = delete;

    void ClearKonten() { KontoList.clear(); }

    // The account with that key, created and appended when missing. With ResNr other than 0
    // the reservation object is ignored; without a number the object names the reservation.
    TLeistKonto *GetKonto(int BuchNr, int ResNr, int KNDNr, int UKtoNr, const TReserv *resRef);
    bool KontoExists(int BuchNr, int ResNr, int KNDNr, int UKtoNr, const TReserv *resRef) const;
    // The highest sub-account number of the account; 0 when it has none.
    int GetMaxUKto(int BuchNr, int ResNr, int KNDNr, const TReserv *resRef) const;
    void SetNewBuchNr(int BuchNr);
    double GetGesamtSaldo(bool OnlyOpen, bool OnlyMarked) const;
    // Every marked live position (and marked live child) becomes invoiced on that invoice.
    void SetMarkedToAbgerechnet(int RNr, const TDateTime &RDat);
    // The first top-level position numbered PosNr, with its account; children are not searched.
    TLeistKontoPos *GetLstPosByPosNr(int PosNr, TLeistKonto *&kto) const;
    TLeistKonto *GetKontoByPosRef(const TLeistKontoPos *kpos) const;
    bool IsPosAfterDate(const TDateTime &date) const;
    void ResolveAllTil(const TDateTime &Datum);
    void MarkAll(bool Mark);
    void MarkAllTil(const TDateTime &Datum);

    // Loads every account of the booking; false when a child's parent is missing (after a
    // message) or on a database error.
    bool LoadKonten(int PBuchNr, int PResNr = -1, int PKNDNr = -1);
    // Loads, in one statement, the accounts of every booking the subquery Numbers selects (its
    // values bound from Bindings) into the set Konten gives for its number; a booking without
    // positions is not asked for. False as LoadKonten.
    static bool LoadKontenMany(const QString &Numbers, const QHash<QString, QVariant> &Bindings,
                               const std::function<TLeistKonten &(int BuchNr)> &Konten);
    // Stores every account in one transaction (joining an open one), drawing the numbers of all
    // new positions as one block; a failure leaves the stored positions as they were. Once it
    // returns true the positions count as stored: when an outer transaction it joined is rolled
    // back afterwards, the accounts must be loaded again. With blocks drawn ahead, a run of
    // saves takes the position numbers from there.
    [[nodiscard]] bool SaveKonten(TNumberBlocks *ahead = nullptr);

    std::vector<std::unique_ptr<TLeistKonto>> KontoList;

private:
    TLeistKonto *FindKonto(int BuchNr, int ResNr, int KNDNr, int UKtoNr,
                           const TReserv *resRef) const;
};

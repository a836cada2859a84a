#pragma once

#include "foundation/db/query.h"

#include "db/rows/LEISTKONTO.h"

class TLeistKonto;
class TLeistKontoPos;

// Writes single positions of an account to LEISTKONTO, each statement prepared once per save on
// its first use.
// A stored row is updated or deleted only while its invoice, cancel and soft-delete columns hold
// what this workstation last read; otherwise the save is refused with a message. A row read as
// invoiced, cancelled or counter-position changes only in its invoice mark and cancellation, and
// is never deleted. Every refusal throws ESilentAbort, every database error EDatabaseError.
class TLeistKontoWriter
{
public:
    explicit TLeistKontoWriter(const QSqlDatabase &db);

    void Insert(const TLeistKonto &konto, const TLeistKontoPos &pos);
    void Update(const TLeistKonto &konto, const TLeistKontoPos &pos);
    void Delete(const TLeistKontoPos &pos);

    // The row a position of the account is stored as.
    static tbl::LEISTKONTO::TRow Row(const TLeistKonto &konto, const TLeistKontoPos &pos);

private:
    void BindGuard(TQuery &q, const TLeistKontoPos &pos);
    void Run(TQuery &q, const TLeistKontoPos &pos, bool guarded);

    TQuery m_insert;
    TQuery m_update;
    TQuery m_closedUpdate;
    TQuery m_delete;
};

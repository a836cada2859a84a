#pragma once

#include "foundation/db/query.h"

#include "db/rows/LEISTKONTO.h"

#include <vector>

class TLeistKonto;
class TLeistKontoPos;

// Writes the positions of accounts to LEISTKONTO through statements the connection keeps
// prepared from one save to the next. New positions are inserted several rows a statement: they
// wait in the writer until an update or delete comes, or Flush.
// A stored row is updated or deleted only while its invoice, cancel and soft-delete columns hold
// what this workstation last read; otherwise the save is refused with a message. A row read as
// invoiced, cancelled or counter-position changes only in its invoice mark and cancellation, and
// is never deleted. Every refusal throws ESilentAbort, every database error EDatabaseError.
class TLeistKontoWriter
{
public:
    TLeistKontoWriter();

    void Insert(const TLeistKonto &konto, const TLeistKontoPos &pos);
    void Update(const TLeistKonto &konto, const TLeistKontoPos &pos);
    void Delete(const TLeistKontoPos &pos);
    // Writes the new positions that wait; the writer's user calls it after the last position.
    void Flush();

    // The row a position of the account is stored as.
    static tbl::LEISTKONTO::TRow Row(const TLeistKonto &konto, const TLeistKontoPos &pos);

private:
    void BindGuard(TQuery &q, const TLeistKontoPos &pos);
    void Run(TQuery &q, const TLeistKontoPos &pos, bool guarded);

    std::vector<tbl::LEISTKONTO::TRow> m_new;
};

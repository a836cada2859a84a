#pragma once

#include "foundation/core/threadwatch.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"

#include "db/rows/LEISTKONTO.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class TLeistKonto;
class TLeistKontoPos;

// Writes the positions of accounts to LEISTKONTO through statements the connection keeps
// prepared from one save to the next. New positions are inserted several rows a statement;
// updates and deletes wait in the writer as well, until Flush, which first reads in one
// statement what they need to know of the stored rows and then writes them all.
// A stored row is updated or deleted only while it holds exactly the row this workstation last
// read or wrote (TLeistKontoPosStored: every column, NULL as NULL, texts with their case), and a
// top-level position only while its stored children are the ones it read; otherwise the whole
// save is refused with a message that names the position. A row read as invoiced, cancelled or
// counter-position changes only in its invoice mark and cancellation, and is never deleted.
// Every refusal throws ESilentAbort, every database error EDatabaseError.
class TLeistKontoWriter
{
public:
    TLeistKontoWriter();

    // Insert returns the row the save leaves, Update sets it as the position's Geschrieben: the
    // window's stored row once the save is committed. A position updated or deleted is read
    // again at Flush (its stored row and children, the row written): it lives until then.
    tbl::LEISTKONTO::TRow Insert(const TLeistKonto &konto, const TLeistKontoPos &pos);
    void Update(const TLeistKonto &konto, TLeistKontoPos &pos);
    void Delete(const TLeistKontoPos &pos);
    // Writes what waits; the writer's user calls it after the last position.
    void Flush();

    // The row a position of the account is stored as.
    static tbl::LEISTKONTO::TRow Row(const TLeistKonto &konto, const TLeistKontoPos &pos);

private:
    enum class TArt { Update, Closed, Delete };
    // The rows are the position's own, not copies.
    struct TWrite
    {
        TArt Art;
        const tbl::LEISTKONTO::TRow &Read; // the row as this workstation read or last wrote it
        const tbl::LEISTKONTO::TRow *After; // the row it writes (Update, Closed)
        const std::vector<int> *Kinder; // a top-level position's children as read
    };

    void Queue(TWrite write);
    void WriteQueued();
    void InsertNew();

    std::vector<tbl::LEISTKONTO::TRow> m_new;
    std::vector<TWrite> m_writes;
};


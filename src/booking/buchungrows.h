#pragma once

#include "db/rows/BUCH.h"
#include "db/rows/BUCHGAST.h"
#include "db/rows/RES.h"
#include "db/rows/RESDET.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class TBuchung;
class TReserv;
struct TResDetail;
class TGast;

// A booking's model and its rows: which field goes to which column of BUCH, RES, RESDET and
// BUCHGAST, both ways. A row carries the columns the model holds no field for back as read.
namespace TBuchungRows {

void Read(TBuchung &b, const tbl::BUCH::TRow &row);
tbl::BUCH::TRow Row(const TBuchung &b, int version);

void Read(TReserv &r, const tbl::RES::TRow &row);
// Every written reservation row counts as changed for the channel manager.
tbl::RES::TRow Row(const TBuchung &b, const TReserv &r);

void Read(TResDetail &d, const tbl::RESDET::TRow &row);
tbl::RESDET::TRow Row(const TReserv &r, const TResDetail &d);

// The stay's reservations are found in the booking by their numbers.
void Read(TGast &g, const TBuchung &b, const tbl::BUCHGAST::TRow &row);
tbl::BUCHGAST::TRow Row(const TBuchung &b, const TGast &g);

// Reads the stored booking's rows into the model (emptied by the caller); false when there
// is no such booking. Database errors throw.
bool Load(TBuchung &b, int BuchNr);
// Reads, in statements that do not grow with their number, every stored booking the subquery
// Numbers selects (its values bound from Bindings) into the model Model gives for its number.
// Database errors throw.
void LoadMany(const QString &Numbers, const QHash<QString, QVariant> &Bindings,
              const std::function<TBuchung &(int BuchNr)> &Model);

// Inserts the rows of a save on the calling thread's connection, through statements the
// connection keeps prepared from one save to the next. Reservations, details and stays wait in
// the writer and go several rows a statement at Flush.
class TWriter
{
public:
    // stored: the booking's row is stored and is brought to the model's values where it
    // differs, left in place.
    void Buch(const TBuchung &b, int version, bool stored = false);
    void Res(const TBuchung &b, const TReserv &r);
    // A reservation whose live row is stored: the row is brought to the model's values where
    // it differs, and left in place.
    void StoredRes(const TBuchung &b, const TReserv &r);
    void Detail(const TReserv &r, const TResDetail &d);
    void Gast(const TBuchung &b, const TGast &g);
    void Flush();

private:
    std::vector<tbl::RES::TRow> m_res;
    std::vector<tbl::RES::TRow> m_storedRes;
    std::vector<tbl::RESDET::TRow> m_detail;
    std::vector<tbl::BUCHGAST::TRow> m_gast;
};

} // namespace TBuchungRows

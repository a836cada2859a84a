/*
 * Reads the reservation book in one statement and turns each row into a TResBuchZeile, with totals
 * and periods worked out by the database.
 */
#include "resbuch.h"

#include "db/tables/BUCH.h"
#include "db/tables/KND.h"
#include "db/tables/LEISTKONTO.h"
#include "db/tables/RES.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"

// Positions and reservations are each grouped by booking before they are joined. Joined directly,
// a booking with 2 reservations and 3 positions would give 6 rows and double its total. The inner
// joins leave out bookings without a customer or without a counted position; the left join keeps
// those without a reservation.
QList<TResBuchZeile> LoadResBuch()
{
    namespace B = tbl::BUCH;
    namespace K = tbl::KND;
    namespace L = tbl::LEISTKONTO;
    namespace R = tbl::RES;
    // Cancelled reservations would set a period the booking no longer has.
    static const QString sql
        = QStringLiteral("select b.%1, b.%2, b.%3, k.%4, k.%5, s.SUMME, r.RESMIN, r.RESMAX "
                         "from %6 b inner join %7 k on k.%8 = b.%9 "
                         "inner join (select %10, sum(%11) as SUMME from %12 "
                         "where %13 <> 1 and %14 = 0 group by %10) s on s.%10 = b.%1 "
                         "left join (select %15, min(%16) as RESMIN, max(%17) as RESMAX from %18 "
                         "where %19 <> 1 group by %15) r on r.%15 = b.%1 "
                         "where coalesce(b.%20, 0) <> 1 order by b.%1 desc")
              .arg(B::BUCH_NR, B::BUCH_DATUM, B::BUCH_BEZEICHNUNG, K::KND_NAME1, K::KND_NAME2,
                   B::TABLE, K::TABLE, K::KND_NR, B::BUCH_KNDNR)
              .arg(L::LK_BUCHNR, L::LK_SUMME, L::TABLE, L::LK_DATASTORNO, L::LK_HATUNTERPOS,
                   R::RES_BUCHNR, R::RES_VON, R::RES_BIS, R::TABLE)
              .arg(R::RES_DATASTORNO, B::BUCH_DATASTORNO);
    TQuery q(DDBasic->Connection(), sql);
    q.Open();
    QList<TResBuchZeile> rows;
    while (!q.Eof()) {
        TResBuchZeile z;
        // Fields are read by their place in the select list, so a change there must be repeated
        // here.
        z.BuchNr = VariantToInt(q.Field(0));
        z.Datum = VariantToDateTime(q.Field(1));
        z.Bezeichnung = q.Field(2).toString();
        z.Name1 = q.Field(3).toString();
        z.Name2 = q.Field(4).toString();
        z.Summe = q.Field(5).toDouble();
        // Both are null when the booking has no reservation left that counts.
        z.ResMin = VariantToDateTime(q.Field(6));
        z.ResMax = VariantToDateTime(q.Field(7));
        rows << z;
        q.Next();
    }
    return rows;
}

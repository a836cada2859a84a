/*
 * Builds two room lists for one day, both sorted by RoomOrder and bound through RoomDayBindings.
 * The cleaning list runs one statement with a single reservation per room; while the feed walks
 * it, rooms that are not clean are counted by category, and the counts follow as extra records.
 * The housekeeper list can show a room several times, once per reservation touching the day. It
 * reads the customers' notes into memory while the source is built, and works out extra beds and
 * linen change record by record.
 */
#include "reinigungslisten.h"

#include "db/rows/BUCH.h"
#include "db/rows/KND.h"
#include "db/rows/OBJEKT.h"
#include "db/rows/RES.h"
#include "db/rows/RESDET.h"
#include "db/tables/KNDTEXT.h"
#include "db/tables/KNDTEXTTYP.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/indexhint.h"
#include "foundation/db/query.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/dictionary/ddbasic.h"

#include <QMap>

#include <memory>
#include <utility>

namespace {

namespace O = tbl::OBJEKT;
namespace R = tbl::RES;
namespace D = tbl::RESDET;
namespace B = tbl::BUCH;
namespace K = tbl::KND;

// The terms carry the alias o, under which both statements read the rooms. Floor and group are
// followed by the room number, so rooms that share a floor or group keep a fixed order.
QString RoomOrder(TReinigungsAuswahl::TGruppe g)
{
    switch (g) {
    case TReinigungsAuswahl::Etage:
        return QStringLiteral("o.%1, o.%2").arg(O::OBJ_ETAGE, O::OBJ_NR);
    case TReinigungsAuswahl::Gruppe:
        return QStringLiteral("o.%1, o.%2").arg(O::OBJ_GRUPPE, O::OBJ_NR);
    case TReinigungsAuswahl::Nummer:
        break;
    }
    return QStringLiteral("o.%1").arg(O::OBJ_NR);
}

// The fields every record of both lists ends with; the cleaning list fills them in its sums.
void AddSumColumns(TListColumns &c)
{
    // As constants of the statement these give each room record 'E' and zero counts, so detail and
    // sum records have the same fields; only RowsAfter of the cleaning list puts other values in.
    c.Value(QStringLiteral("SatzArt"), QStringLiteral("'E'"), TFieldClass::Text)
        .Value(QStringLiteral("Summen.Kategorie"), QStringLiteral("''"), TFieldClass::Text)
        .Value(QStringLiteral("Summen.Anreise"), QStringLiteral("0"), TFieldClass::Integer)
        .Value(QStringLiteral("Summen.Abreise"), QStringLiteral("0"), TFieldClass::Integer)
        .Value(QStringLiteral("Summen.Bleiben"), QStringLiteral("0"), TFieldClass::Integer)
        .Value(QStringLiteral("Summen.Leer"), QStringLiteral("0"), TFieldClass::Integer);
}

// The task of a room that is not clean, by its reservation of the day (RoomDayJoins): "K"
// arrives on the day, "G" departs on it, "L" arrives later, "B" stays over; "N" a clean room
// or one without reservation from the day on.
QString CleaningTask()
{
    // The first branch that matches wins, so their order matters: a reservation that arrives and
    // departs on the same day is 'K', not 'G'. For 5 March, a stay from 3 to 7 March passes none
    // of the tests and ends as 'B', while one arriving on 6 March is 'L'. A null status counts as
    // clean.
    return QStringLiteral("case when coalesce(o.%1, 0) = 0 or r.%2 is null then 'N' "
                          "when r.%3 >= :TAG and r.%3 < :TAGNACH then 'K' "
                          "when r.%4 >= :TAG and r.%4 < :TAGNACH then 'G' "
                          "when r.%3 >= :TAGNACH or r.%4 < :TAG then 'L' else 'B' end")
        .arg(O::OBJ_STATUS, R::RES_NR, R::RES_VON, R::RES_BIS);
}

// The rooms of one category, counted by task. The counts start at zero because the map creates an
// entry the first time a category is met.
struct TSumEntry
{
    int Anreise = 0;
    int Abreise = 0;
    int Bleiben = 0;
    int Leer = 0;
};

} // namespace

// Gives the bare column name, while RoomOrder gives the matching sort terms. Both switches must
// treat a new enumerator alike, or the rows would not arrive sorted by the column named to the
// layout.
QString ReinigungsSortOrder(TReinigungsAuswahl::TGruppe gruppe)
{
    switch (gruppe) {
    case TReinigungsAuswahl::Etage:
        return QString(O::OBJ_ETAGE);
    case TReinigungsAuswahl::Gruppe:
        return QString(O::OBJ_GRUPPE);
    case TReinigungsAuswahl::Nummer:
        break;
    }
    return QString(O::OBJ_NR);
}

TReportSource ReinigungsSource(const TReinigungsAuswahl &a)
{
    TListStatement s;
    s.Columns.Table(QStringLiteral("OBJEKT"), O::TABLE, O::Columns, QStringLiteral("o"))
        .Table(QStringLiteral("RES"), R::TABLE, R::Columns, QStringLiteral("r"))
        .Value(QStringLiteral("Mode"), CleaningTask(), TFieldClass::Text)
        .Table(QStringLiteral("RESDET"), D::TABLE, D::Columns, QStringLiteral("d"))
        .Table(QStringLiteral("BUCH"), B::TABLE, B::Columns, QStringLiteral("b"));
    AddSumColumns(s.Columns);
    s.From = QStringLiteral("from %1 o ").arg(O::TABLE) + RoomDayJoins()
        + QStringLiteral("order by ") + RoomOrder(a.Sortierung);
    RoomDayBindings(s.Bindings, a.Tag);

    TListColumns &c = s.Columns;
    const auto need = [&c](const char *name) { return c.Need(QString::fromLatin1(name)); };
    // EachRecord reads these three, so they are marked before Source is called; without the mark a
    // layout that does not use them could leave them unread.
    const int status = need("OBJEKT.OBJ_STATUS"), typ = need("OBJEKT.OBJ_TYP"),
              mode = need("Mode");
    const auto at = [&c](const char *name) { return c.IndexOf(QString::fromLatin1(name)); };
    // These are only written into the added sum records and not read from the statement's rows, so
    // the index is enough.
    const int satzArt = at("SatzArt"), kategorie = at("Summen.Kategorie"),
              anreise = at("Summen.Anreise"), abreise = at("Summen.Abreise"),
              bleiben = at("Summen.Bleiben"), leer = at("Summen.Leer");
    TReportSource src = s.Source(QStringLiteral("Reinigungsliste"));
    src.ReadsByPosition = true;

    // The sums are counted as the feed reads the rooms: one statement gives both. Categories
    // compared without regard to case, kept in that order.
    using TSums = QMap<QString, QPair<QString, TSumEntry>>;
    // Shared because both callbacks capture by value: they must work on the same map, and it has
    // to outlive this function.
    auto sums = std::make_shared<TSums>();
    // A clean room (status 0) adds nothing to the sums, so a category whose rooms are all clean
    // gets no sum record.
    src.EachRecord = [=](const TReportRow &row) {
        if (VariantToInt(row.At(status)) == 0)
            return;
        // The upper-case key joins spellings: "dz" and "DZ" are counted in one entry, shown in the
        // spelling of the first room met that is not clean.
        auto &entry = (*sums)[UnicodeUpper(row.At(typ).toString())];
        if (entry.first.isEmpty())
            entry.first = row.At(typ).toString();
        TSumEntry &sum = entry.second;
        // Each room raises exactly one count: three rooms of a category with the tasks "K", "K"
        // and "L" give Anreise 2 and Leer 1.
        const QString task = row.At(mode).toString();
        if (task == QLatin1String("K"))
            ++sum.Anreise;
        else if (task == QLatin1String("G"))
            ++sum.Abreise;
        else if (task == QLatin1String("B"))
            ++sum.Bleiben;
        else
            ++sum.Leer; // "L", or "N": no reservation from the day on
    };
    // Taken here by value, because c refers to the local statement, which no longer exists when
    // the callbacks run.
    const QSqlRecord blank = c.BlankRow();
    src.RowsAfter = [=]() {
        // Taken out: the next run counts afresh.
        const TSums done = std::exchange(*sums, TSums());
        QList<QSqlRecord> rows;
        // Iterating a QMap yields its values in key order, so name is the spelling kept in the
        // pair, not the upper-case key.
        for (const auto &[name, sum] : done) {
            QSqlRecord r = blank;
            r.setValue(mode, QStringLiteral("N"));
            r.setValue(satzArt, QStringLiteral("S"));
            r.setValue(kategorie, name);
            r.setValue(anreise, sum.Anreise);
            r.setValue(abreise, sum.Abreise);
            r.setValue(bleiben, sum.Bleiben);
            r.setValue(leer, sum.Leer);
            rows << r;
        }
        return rows;
    };
    src.Params = {{QStringLiteral("Datum"), QVariant::fromValue(a.Tag.dateOnly())},
                  {QStringLiteral("Sortierung"), ReinigungsSortOrder(a.Sortierung)}};
    return src;
}

// The notes are read while the source is built, not during the walk, so a source kept for later
// still shows the notes of that moment.
TReportSource HausdamenSource(const TReinigungsAuswahl &a)
{
    TListStatement s;
    // The stays of the day are sought by their departure, not by walking each room's arrivals
    // of the years before it.
    const QString off = SqliteIndexOff(DDBasic->Connection());
    // "RES" holds the room's columns and the reservation's, as one row of both.
    s.Columns.Table(QStringLiteral("RES"), O::TABLE, O::Columns, QStringLiteral("o"))
        .Table(QStringLiteral("RES"), R::TABLE, R::Columns, QStringLiteral("r"))
        .Table(QStringLiteral("OBJEKT"), O::TABLE, O::Columns, QStringLiteral("o"))
        .Table(QStringLiteral("RESDET"), D::TABLE, D::Columns, QStringLiteral("d"))
        .Table(QStringLiteral("BUCH"), B::TABLE, B::Columns, QStringLiteral("b"))
        .Table(QStringLiteral("KND"), K::TABLE, K::Columns, QStringLiteral("k"));
    // The conditions on the reservation stand in the join, not in a where clause: there they would
    // also drop the free rooms that the left join keeps. On 5 March a stay from 3 to 5 March and
    // one from 5 to 8 March both match, so a room changing guests gives two records. The detail is
    // the one with the latest start before the next day.
    const QString joins
        = QStringLiteral("%1 join %2 r on r.%3 = o.%4 and r.%5 <> 1 and %8r.%6 < :TAGNACH2 and "
                         "r.%7 >= :TAG ")
              .arg(a.NurBelegt ? QStringLiteral("inner") : QStringLiteral("left"), R::TABLE,
                   R::RES_OBJ, O::OBJ_NR, R::RES_DATASTORNO, R::RES_VON, R::RES_BIS, off)
        + QStringLiteral("left join %1 d on d.%2 = r.%3 and d.%4 = (select max(d2.%4) from %1 d2 "
                         "where d2.%2 = r.%3 and d2.%4 < :TAGNACH) ")
              .arg(D::TABLE, D::RDET_RESNR, R::RES_NR, D::RDET_VON)
        + QStringLiteral("left join %1 b on b.%2 = r.%3 left join %4 k on k.%5 = b.%6 ")
              .arg(B::TABLE, B::BUCH_NR, R::RES_BUCHNR, K::TABLE, K::KND_NR, B::BUCH_KNDNR);
    // Within a room the earlier arrival comes first, so on a change of guests the departing one
    // precedes the arriving one. The prefix off stands before the arrival column here as in the
    // join.
    s.From = QStringLiteral("from %1 o ").arg(O::TABLE) + joins
        + QStringLiteral("order by %1, %4r.%2, r.%3")
              .arg(RoomOrder(a.Sortierung), R::RES_VON, R::RES_NR, off);
    RoomDayBindings(s.Bindings, a.Tag);
    // The same moment under a second name: the join compares the arrival with TAGNACH2, the
    // subselect for the detail uses TAGNACH.
    s.Bindings.insert(QStringLiteral("TAGNACH2"), s.Bindings.value(QStringLiteral("TAGNACH")));

    // The note kinds, and the notes of the customers listed, each read once.
    namespace T = tbl::KNDTEXT;
    namespace TT = tbl::KNDTEXTTYP;
    // Read in the order of the kinds' numbers, which is also the order the note fields are defined
    // in. The guid is put in upper case here and in the notes, so the two match whatever their
    // letter case.
    QList<QPair<QString, QString>> kinds; // guid, field name
    {
        TQuery q(DDBasic->Connection(),
                 QStringLiteral("select %1, %2 from %3 order by %4")
                     .arg(TT::KTT_GUID, TT::KTT_BEZ, TT::TABLE, TT::KTT_NR));
        q.Open();
        for (; !q.Eof(); q.Next())
            kinds << qMakePair(UnicodeUpper(q.Field(0).toString()),
                               QStringLiteral("KND.KNDTEXT.") + q.Field(1).toString());
    }
    // Customer number to the notes by kind. A customer has one text per kind: a further row of the
    // same kind replaces the one before.
    QHash<int, QHash<QString, QString>> notes;
    {
        // The customers of the reservations touching the day, without the rooms and details
        // the list itself joins: a note of a customer no record shows is never asked for.
        TQuery q(DDBasic->Connection(),
                 QStringLiteral("select t.%1, t.%2, t.%3 from %4 t where t.%1 in (select b.%5 "
                                "from %6 o inner join %7 r on r.%8 = o.%9 and r.%10 <> 1 and "
                                "%16r.%11 < :TAGNACH and r.%12 >= :TAG inner join %13 b on b.%14 = "
                                "r.%15)")
                     .arg(T::KT_KNDNR, T::KT_TYP, T::KT_TEXT, T::TABLE, B::BUCH_KNDNR, O::TABLE,
                          R::TABLE, R::RES_OBJ, O::OBJ_NR)
                     .arg(R::RES_DATASTORNO, R::RES_VON, R::RES_BIS, B::TABLE, B::BUCH_NR,
                          R::RES_BUCHNR, off));
        // The same day bounds as the list's own statement, so both cover the same reservations.
        // Free rooms need no notes, hence the inner joins even without NurBelegt.
        q.SetParam(QStringLiteral("TAG"), s.Bindings.value(QStringLiteral("TAG")));
        q.SetParam(QStringLiteral("TAGNACH"), s.Bindings.value(QStringLiteral("TAGNACH")));
        q.Open();
        for (; !q.Eof(); q.Next())
            notes[VariantToInt(q.Field(0))].insert(UnicodeUpper(q.Field(1).toString()),
                                                   q.Field(2).toString());
    }

    AddSumColumns(s.Columns);
    TListColumns &c = s.Columns;
    // Unlike in the cleaning list, all of these are read by the callback, so all are marked as
    // needed.
    const auto at = [&c](const char *name) { return c.Need(QString::fromLatin1(name)); };
    const int resNr = at("RES.RES_NR"), von = at("RES.RES_VON"), kndNr = at("KND.KND_NR"),
              erw = at("RESDET.RDET_ANZERW"), ak1 = at("RESDET.RDET_ANZAK1"),
              betten = at("OBJEKT.OBJ_BETTEN"), wechsel = at("OBJEKT.OBJ_WWECHSEL");
    TReportSource src = s.Source(QStringLiteral("Hausdamenliste"));
    src.ReadsByPosition = true;
    const TDateTime tag = a.Tag.dateOnly();
    // Defines the computed fields on every call, also for an empty record or a free room, which
    // get empty texts, 0 and false.
    src.DefineFields = [=](TL20_ *ll, const TReportRow &row, bool empty) {
        // A free room kept by the left join has a null reservation number.
        const bool hasRes = !empty && !row.At(resNr).isNull();
        const QHash<QString, QString> own
            = hasRes ? notes.value(VariantToInt(row.At(kndNr))) : QHash<QString, QString>();
        // Walks the kinds, not the customer's notes, so a kind without a note still gets its
        // field, with an empty text.
        for (const auto &[guid, name] : kinds)
            LLDefineFieldText(ll, name, own.value(guid));
        int extra = 0;
        // A room without a bed count gives no extra beds, as there is nothing to compare with.
        // With 2 beds, 2 adults and 1 child the result is 1; with a single adult the difference of
        // -1 becomes 0.
        const int beds = hasRes ? VariantToInt(row.At(betten)) : 0;
        if (hasRes && beds >= 1)
            extra = std::max(0, VariantToInt(row.At(erw)) + VariantToInt(row.At(ak1)) - beds);
        LLDefineFieldInt(ll, QStringLiteral("RES.ZUSTELLBETTEN.Erwachsene"), extra);
        LLDefineFieldInt(ll, QStringLiteral("RES.ZUSTELLBETTEN.Kind I"), 0);
        LLDefineFieldInt(ll, QStringLiteral("RES.ZUSTELLBETTEN.Kind II"), 0);
        const int interval = hasRes ? VariantToInt(row.At(wechsel)) : 0;
        // Both sides are cut to the day, so the hour of arrival does not shift the count.
        const qint64 days = hasRes
            ? (tag.msecs() - VariantToDateTime(row.At(von)).dateOnly().msecs())
                / TDateTime::MSecsPerDay
            : 0;
        // The interval is tested first, which keeps the remainder from dividing by zero. With an
        // interval of 3 and arrival on 2 March, 8 March is 6 days on and true, 7 March is 5 days
        // on and false; the day of arrival counts as 0 and is true.
        LLDefineFieldBool(ll, QStringLiteral("WW"),
                          interval > 0 && days >= 0 && days % interval == 0);
    };
    src.Params = {{QStringLiteral("Datum"), QVariant::fromValue(tag)},
                  {QStringLiteral("Gruppierung"), ReinigungsSortOrder(a.Sortierung)}};
    return src;
}

/*
 * Turns rows of the booking, reservation, detail and guest tables into models and back, and loads
 * and saves them. A load runs from the top down, bookings, then reservations, their details and
 * last the guests, because later steps look up what earlier ones put into the model. Booking and
 * reservation models keep the row they were read from, and the way back starts from that row, so
 * columns without a model field survive a save. On saving, the booking row is handled at once
 * while the other rows collect in the writer until it is flushed. If a row gather is current, both
 * steps pass their rows to it instead of executing statements.
 */
#include "booking/buchungrows.h"

#include "booking/buchung.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/rowgather.h"
#include "foundation/db/schema.h"
#include "foundation/dictionary/ddbasic.h"

#include "db/tables/KND.h"

#include <QHash>

namespace {
namespace B = tbl::BUCH;
namespace R = tbl::RES;
namespace D = tbl::RESDET;
namespace G = tbl::BUCHGAST;
namespace K = tbl::KND;

// Used in both directions: an empty text becomes kNullGuid on reading and on writing, so neither
// the model filled here nor the row written from it carries an empty guid.
QString GuidFrom(const QString &text)
{
    return text.isEmpty() ? QString(kNullGuid) : text;
}

// The address columns a guest row shows, read after the stay's own.
const QLatin1StringView kGastAddress[] = {K::KND_TYP, K::KND_NAME1, K::KND_NAME2,   K::KND_PLZ,
                                          K::KND_ORT, K::KND_LAND,  K::KND_STRASSE, K::KND_HAUSNR};
} // namespace

namespace TBuchungRows {

// Leaves b.Nr alone; the loader sets it right after this call.
void Read(TBuchung &b, const B::TRow &row)
{
    b.Typ = TBuchungTyp(int(row.BUCH_TYP));
    b.Datum = row.BUCH_DATUM;
    b.KndNr = row.BUCH_KNDNR;
    b.KontingentNr = row.BUCH_KONTINGENT;
    b.Deaktiviert = row.BUCH_DEAKTIVIERT != 0;
    b.BText = row.BUCH_TEXT;
    b.Anzahlung = row.BUCH_ANZAHLUNG;
    b.AnzFaelligam = row.BUCH_ANZFAELLIG;
    b.AnzBezahltam = row.BUCH_ANZBEZAHLT;
    b.Bezeichnung = row.BUCH_BEZEICHNUNG;
    b.Bemerkung = row.BUCH_BEMERKUNG;
    b.Hinweis = row.BUCH_HINWEIS;
    b.Herkunft = GuidFrom(row.BUCH_HERKUNFT);
    b.Kategorie = GuidFrom(row.BUCH_KATEGORIE);
    b.Color = row.BUCH_COLOR;
    b.BuchCode = row.BUCH_BUCHCODE;
    // Pointers to the six columns let a loop copy them by position: BUCH_INDIVIDUAL1 goes to
    // Individual[0], BUCH_INDIVIDUAL6 to Individual[5].
    const QString *ind[6] = {&row.BUCH_INDIVIDUAL1, &row.BUCH_INDIVIDUAL2, &row.BUCH_INDIVIDUAL3,
                             &row.BUCH_INDIVIDUAL4, &row.BUCH_INDIVIDUAL5, &row.BUCH_INDIVIDUAL6};
    for (int i = 0; i < 6; ++i)
        b.Individual[i] = *ind[i];
    b.BeSteuer = row.BUCH_BESTEUER;
    b.Portal = row.BUCH_PORTAL;
    b.PortalID = row.BUCH_PORTALID;
    // Only the value 1 sets this flag, whereas BUCH_DEAKTIVIERT above counts as set for any
    // nonzero value.
    b.DataStorno = row.BUCH_DATASTORNO == 1;
    b.StoredVersion = row.BUCH_VERSION;
    // Row() starts from this copy, so it must hold the complete row and not just the columns
    // mapped above.
    b.Row = row;
}

// Builds the row to store. The version comes from the caller; b.StoredVersion, the one last read,
// is not used here.
B::TRow Row(const TBuchung &b, int version)
{
    // Columns the model does not map, such as BUCH_ID and BUCH_OVSTATUS, come from the row last
    // read; a booking that was never loaded brings whatever row its model holds.
    B::TRow row = b.Row;
    row.BUCH_NR = b.Nr;
    row.BUCH_TYP = int(b.Typ);
    row.BUCH_DATUM = b.Datum;
    row.BUCH_KNDNR = b.KndNr;
    row.BUCH_KONTINGENT = b.KontingentNr;
    row.BUCH_DEAKTIVIERT = b.Deaktiviert ? 1 : 0;
    row.BUCH_TEXT = b.BText;
    row.BUCH_ANZAHLUNG = b.Anzahlung;
    row.BUCH_ANZFAELLIG = b.AnzFaelligam;
    row.BUCH_ANZBEZAHLT = b.AnzBezahltam;
    row.BUCH_BEZEICHNUNG = b.Bezeichnung;
    row.BUCH_BEMERKUNG = b.Bemerkung;
    row.BUCH_HINWEIS = b.Hinweis;
    row.BUCH_HERKUNFT = GuidFrom(b.Herkunft);
    row.BUCH_KATEGORIE = GuidFrom(b.Kategorie);
    row.BUCH_COLOR = b.Color;
    row.BUCH_BUCHCODE = b.BuchCode;
    QString *ind[6] = {&row.BUCH_INDIVIDUAL1, &row.BUCH_INDIVIDUAL2, &row.BUCH_INDIVIDUAL3,
                       &row.BUCH_INDIVIDUAL4, &row.BUCH_INDIVIDUAL5, &row.BUCH_INDIVIDUAL6};
    for (int i = 0; i < 6; ++i)
        *ind[i] = b.Individual[i];
    row.BUCH_BESTEUER = b.BeSteuer;
    row.BUCH_PORTAL = b.Portal;
    row.BUCH_PORTALID = b.PortalID;
    row.BUCH_DATASTORNO = b.DataStorno ? 1 : 0;
    row.BUCH_VERSION = version;
    // The web portal knows the booking by its number and learns of every rewrite; a booking it
    // has not been sent yet stays new.
    if (row.BUCH_ID.IsNull() || row.BUCH_ID == 0)
        row.BUCH_ID = b.Nr;
    // A 1 stays 1 and any other value becomes 2: 0 turns into 2, and 2 stays 2, so saving
    // repeatedly does not change the outcome.
    row.BUCH_OVSTATUS = row.BUCH_OVSTATUS == 1 ? 1 : 2;
    return row;
}

// Copies plain column values only. ResNrVon and ResNrZu stay numbers here; the loader resolves
// them to ResRefVon and ResRefZu once the booking's whole reservation list exists.
void Read(TReserv &r, const R::TRow &row)
{
    r.Nr = row.RES_NR;
    r.Typ = TReservTyp(int(row.RES_TYP));
    r.von = row.RES_VON;
    r.bis = row.RES_BIS;
    r.ObjTyp = row.RES_OBJTYP;
    r.Optbis = row.RES_OPTBIS;
    r.WunschObj = row.RES_WUNSCHOBJ;
    r.Verpflegung = row.RES_VERPFLEGUNG != 0;
    r.Hinweis = row.RES_HINWEIS;
    r.Bemerkung = row.RES_BEMERKUNG;
    const QString *ind[6] = {&row.RES_INDIVIDUAL1, &row.RES_INDIVIDUAL2, &row.RES_INDIVIDUAL3,
                             &row.RES_INDIVIDUAL4, &row.RES_INDIVIDUAL5, &row.RES_INDIVIDUAL6};
    for (int i = 0; i < 6; ++i)
        r.Individual[i] = *ind[i];
    r.Herkunft = GuidFrom(row.RES_HERKUNFT);
    r.Kategorie = GuidFrom(row.RES_KATEGORIE);
    r.Color = row.RES_COLOR;
    r.DataStorno = row.RES_DATASTORNO == 1;
    r.HSbis = row.RES_HSBIS;
    r.ObjNr = row.RES_OBJ;
    r.Status = TReservStatus(int(row.RES_STATUS));
    r.Flag = TReservFlag(int(row.RES_FLAG));
    r.ResNrVon = row.RES_RESVON;
    r.ResNrZu = row.RES_RESZU;
    r.ResCheckInZeit = row.RES_CHECKINZEIT;
    r.ResCheckOutZeit = row.RES_CHECKOUTZEIT;
    r.HSStatus = row.RES_HSSTATUS;
    r.Row = row;
}

// The booking number is taken from b and not from the row kept in r, so the reservation is stored
// under the booking it is passed with. Both numbers must be assigned before this call.
R::TRow Row(const TBuchung &b, const TReserv &r)
{
    R::TRow row = r.Row;
    row.RES_NR = r.Nr;
    row.RES_BUCHNR = b.Nr;
    row.RES_TYP = int(r.Typ);
    row.RES_VON = r.von;
    row.RES_BIS = r.bis;
    row.RES_OBJTYP = r.ObjTyp;
    row.RES_OPTBIS = r.Optbis;
    row.RES_WUNSCHOBJ = r.WunschObj;
    row.RES_VERPFLEGUNG = r.Verpflegung ? 1 : 0;
    row.RES_HINWEIS = r.Hinweis;
    row.RES_BEMERKUNG = r.Bemerkung;
    QString *ind[6] = {&row.RES_INDIVIDUAL1, &row.RES_INDIVIDUAL2, &row.RES_INDIVIDUAL3,
                       &row.RES_INDIVIDUAL4, &row.RES_INDIVIDUAL5, &row.RES_INDIVIDUAL6};
    for (int i = 0; i < 6; ++i)
        *ind[i] = r.Individual[i];
    row.RES_HERKUNFT = GuidFrom(r.Herkunft);
    row.RES_KATEGORIE = GuidFrom(r.Kategorie);
    row.RES_COLOR = r.Color;
    row.RES_DATASTORNO = r.DataStorno ? 1 : 0;
    row.RES_HSBIS = r.HSbis;
    row.RES_OBJ = r.ObjNr;
    row.RES_STATUS = int(r.Status);
    row.RES_FLAG = int(r.Flag);
    row.RES_RESVON = r.ResNrVon;
    row.RES_RESZU = r.ResNrZu;
    row.RES_CHECKINZEIT = r.ResCheckInZeit;
    row.RES_CHECKOUTZEIT = r.ResCheckOutZeit;
    // The model's HSStatus is not written back: a row built here is marked Changed whatever status
    // was read.
    row.RES_HSSTATUS = THSStatus::Changed;
    // The same for the web portal, which knows the reservation by its number.
    if (row.RES_ID.IsNull() || row.RES_ID == 0)
        row.RES_ID = r.Nr;
    row.RES_OVSTATUS = row.RES_OVSTATUS == 1 ? 1 : 2;
    return row;
}

// The reservation number in RDET_RESNR is not kept in the detail; the caller uses it to find the
// reservation the detail belongs to.
void Read(TResDetail &d, const D::TRow &row)
{
    d.von = row.RDET_VON;
    d.PreisTyp = row.RDET_PREISTYP;
    d.AnzErw = row.RDET_ANZERW;
    d.AnzAK1 = row.RDET_ANZAK1;
    d.AnzAK2 = row.RDET_ANZAK2;
    d.TaxAnzErw = row.RDET_TAXANZERW;
    d.TaxAnzAK1 = row.RDET_TAXANZAK1;
    d.TaxAnzAK2 = row.RDET_TAXANZAK2;
    d.Preis = row.RDET_PREIS;
    d.Arrang = row.RDET_ARRANG;
    // No column stores this flag, so a detail read from the database starts out as not manual.
    d.Manuell = false;
}

// Unlike bookings and reservations, a detail keeps no stored row, so this starts from a fresh one
// and the values come from the model. The link to the reservation is r.Nr, which must be assigned
// by now.
D::TRow Row(const TReserv &r, const TResDetail &d)
{
    D::TRow row;
    row.RDET_RESNR = r.Nr;
    row.RDET_VON = d.von;
    row.RDET_PREISTYP = d.PreisTyp;
    row.RDET_ANZERW = d.AnzErw;
    row.RDET_ANZAK1 = d.AnzAK1;
    row.RDET_ANZAK2 = d.AnzAK2;
    row.RDET_TAXANZERW = d.TaxAnzErw;
    row.RDET_TAXANZAK1 = d.TaxAnzAK1;
    row.RDET_TAXANZAK2 = d.TaxAnzAK2;
    row.RDET_PREIS = d.Preis;
    row.RDET_ARRANG = d.Arrang;
    return row;
}

// Turns the three reservation numbers into pointers by looking them up in b, so b's reservations
// must be loaded before its guests. The number 0 stands for no reservation and gives a null
// pointer without a lookup.
void Read(TGast &g, const TBuchung &b, const G::TRow &row)
{
    g.KndNr = row.BG_KNDNR;
    g.von = row.BG_VON;
    g.bis = row.BG_BIS;
    g.BeSteuer = row.BG_BESTEUER;
    g.Status = TGastStatus(int(row.BG_STATUS));
    const int resNr = row.BG_RESNR;
    const int vonNr = row.BG_RESNRVON;
    const int zuNr = row.BG_RESNRZU;
    g.Res = resNr ? b.ResByNr(resNr) : nullptr;
    g.ResVon = vonNr ? b.ResByNr(vonNr) : nullptr;
    g.ResZu = zuNr ? b.ResByNr(zuNr) : nullptr;
}

// The reverse of Read: a null reservation pointer is stored as 0, otherwise the number the
// reservation has at this moment. Reservations therefore need their final numbers before a guest
// row is built. The address fields are not part of this row.
G::TRow Row(const TBuchung &b, const TGast &g)
{
    G::TRow row;
    row.BG_BUCHNR = b.Nr;
    row.BG_KNDNR = g.KndNr;
    row.BG_VON = g.von;
    row.BG_BIS = g.bis;
    row.BG_RESNR = g.Res ? g.Res->Nr : 0;
    row.BG_BESTEUER = g.BeSteuer;
    row.BG_STATUS = int(g.Status);
    row.BG_RESNRVON = g.ResVon ? g.ResVon->Nr : 0;
    row.BG_RESNRZU = g.ResZu ? g.ResZu->Nr : 0;
    return row;
}

} // namespace TBuchungRows

namespace {

// Which stored bookings a load reads: Cond follows the booking number column ("= :BUCH_NR",
// "in (select ...)"); rows of many bookings are sorted by booking first.
struct TBuchungLoadScope
{
    // Becomes part of the SQL text, behind a different booking number column in each statement;
    // the values belong in Bindings. For one booking it reads "= :BUCH_NR", so the text is the
    // same for every number.
    QString Cond;
    QHash<QString, QVariant> Bindings;
    // Decides both whether the query is kept by the connection or owned by the load, and whether
    // rows are sorted by booking first.
    bool Many = false;
};

// A load's statement, open on its first row and closed when it goes. One booking's texts never
// change, so the connection keeps them prepared: on the server a statement prepared for one
// load costs a round trip to prepare and one to free. The texts of many bookings vary.
class TBuchungLoadQuery
{
public:
    // A kept query is shared through the connection, so parameters are set anew for each load
    // before it is opened.
    TBuchungLoadQuery(const TBuchungLoadScope &scope, const QString &sql)
    {
        if (scope.Many) {
            m_own = DDBasic->NewQuery(sql);
            m_q = m_own.get();
        } else {
            m_q = &DDBasic->KeptQuery(sql);
        }
        m_q->SetParams(scope.Bindings);
        m_q->Open();
    }
    // A kept query outlives this object, so it has to be closed explicitly. An owned one is still
    // alive here, as members are destroyed only after the destructor's body.
    ~TBuchungLoadQuery() { m_q->Close(); }
    // A copy would refer to the same query and close it a second time, possibly while the other
    // still reads.
    TBuchungLoadQuery(const TBuchungLoadQuery &) = delete;
    TBuchungLoadQuery &operator=(const TBuchungLoadQuery &) = delete;
    TQuery *operator->() const { return m_q; }
    TQuery &operator*() const { return *m_q; }

private:
    // Stays null for a single booking; m_q then points to the connection's query, which is not
    // owned here.
    std::unique_ptr<TQuery> m_own;
    TQuery *m_q = nullptr;
};

// Reads the bookings' rows into the models model gives per number (null: not wanted), each
// emptied by the caller.
void BuchungLoadRows(const TBuchungLoadScope &scope, const std::function<TBuchung *(int)> &model)
{
    using namespace TBuchungRows;
    // Column lists made once: every load of a booking names every column.
    static const QString buchColumns = B::SelectList(), resColumns = R::SelectList(),
                         detColumns = D::SelectList(),
                         gastColumns
        = G::SelectList(u"G") + QStringLiteral(", ") + RowSelectList(kGastAddress, u"K");
    // Gives the leading sort column with its comma, or nothing. Reservations of many bookings are
    // ordered by RES_BUCHNR, RES_VON, RES_NR, those of one booking by RES_VON, RES_NR.
    const auto order = [&](const QString &column) {
        return scope.Many ? column + QStringLiteral(", ") : QString();
    };
    // Holds only the bookings the caller wants. The later statements may return rows of others,
    // which are skipped when their number is not found here.
    QHash<int, TBuchung *> bookings;
    {
        TBuchungLoadQuery qb(scope,
                             QStringLiteral("select %1 from %2 where %3 %4")
                                 .arg(buchColumns, B::TABLE, B::BUCH_NR, scope.Cond));
        B::TRow row;
        for (; !qb->Eof(); qb->Next()) {
            // Two steps with similar names: B::Read fills the row from the query's current record,
            // and the Read further down carries the row into the model.
            B::Read(*qb, row);
            TBuchung *b = model(row.BUCH_NR);
            if (!b)
                continue;
            Read(*b, row);
            b->Nr = row.BUCH_NR;
            bookings.insert(row.BUCH_NR, b);
        }
    }
    // Without a wanted booking the other three statements are not sent.
    if (bookings.isEmpty())
        return;

    {
        TBuchungLoadQuery qr(
            scope,
            QStringLiteral("select %1 from %2 where %3 <> 1 and %4 %5 order by %6%7, %8")
                .arg(resColumns, R::TABLE, R::RES_DATASTORNO, R::RES_BUCHNR, scope.Cond,
                     order(R::RES_BUCHNR), R::RES_VON, R::RES_NR));
        R::TRow row;
        for (; !qr->Eof(); qr->Next()) {
            R::Read(*qr, row);
            TBuchung *b = bookings.value(row.RES_BUCHNR);
            if (!b)
                continue;
            auto r = std::make_unique<TReserv>();
            Read(*r, row);
            // Set after Read, so that a freshly loaded reservation does not count as changed in
            // time.
            r->timeChanged = false;
            r->WarteListe = r->ObjNr == 0;
            // Remembers the object number as stored, so it can still be told from ObjNr after that
            // one changes. An ObjNr of 0 puts the reservation on the WarteListe.
            r->StoredObjNr = r->ObjNr;
            b->oldResNrs << QString::number(r->Nr);
            // Moves r away, so everything that needs it has to come before this line.
            b->ReservList.push_back(std::move(r));
        }
    }

    // The details of every live reservation in one statement.
    struct TDetailTarget
    {
        TReserv *Res;
        // Whether a stored detail has reached the reservation yet.
        bool Read;
    };
    // Keyed by reservation number. The plain pointers stay valid because each reservation is held
    // by a unique_ptr in its booking's list.
    QHash<int, TDetailTarget> targets;
    for (TBuchung *b : std::as_const(bookings))
        for (const auto &r : b->ReservList) {
            // This needs a second pass, since a reservation can refer to one that is read after
            // it: if 10 points to 12 and 12 arrives later, a lookup while reading 10 would come
            // too early.
            r->ResRefVon = r->ResNrVon ? b->ResByNr(r->ResNrVon) : nullptr;
            r->ResRefZu = r->ResNrZu ? b->ResByNr(r->ResNrZu) : nullptr;
            targets.insert(r->Nr, {r.get(), false});
        }
    // Only the details are skipped when there are no reservations; guests are still read below.
    if (!targets.isEmpty()) {
        TBuchungLoadQuery qd(
            scope,
            QStringLiteral("select %1 from %2 where %3 in (select %4 from %5 where %6 <> 1 "
                           "and %7 %8) order by %3, %9")
                .arg(detColumns, D::TABLE, D::RDET_RESNR, R::RES_NR, R::TABLE, R::RES_DATASTORNO,
                     R::RES_BUCHNR, scope.Cond, D::RDET_VON));
        D::TRow row;
        for (; !qd->Eof(); qd->Next()) {
            D::Read(*qd, row);
            // Details whose reservation belongs to a booking the caller did not want have no
            // target and are passed over.
            const auto t = targets.find(row.RDET_RESNR);
            if (t == targets.end())
                continue;
            TResDetailList &list = t->Res->Details;
            // A new reservation already has one default detail. The first stored row overwrites it
            // and later rows are appended, so three rows give three details and not four.
            Read(t->Read ? *list.Add() : *list.First(), row);
            t->Read = true;
        }
    }
    // A reservation stored without details keeps the default one, from its arrival.
    for (const TDetailTarget &t : std::as_const(targets))
        if (!t.Read)
            t.Res->Details.First()->von = t.Res->von;

    // Stays whose address row is gone are kept (without name), so that a save does not drop
    // them.
    TBuchungLoadQuery qg(
        scope,
        QStringLiteral("select %1 from %2 G left join %3 K on K.%4 = G.%5 where G.%6 %7 "
                       "order by %8G.%9, G.%10, G.%5")
            .arg(gastColumns, G::TABLE, K::TABLE, K::KND_NR, G::BG_KNDNR, G::BG_BUCHNR, scope.Cond,
                 order(QStringLiteral("G.") + G::BG_BUCHNR), G::BG_VON)
            .arg(G::BG_RESNR));
    // Index of the first address field, as the select list names the guest columns first. If G had
    // 9 columns, they would be fields 0 to 8 and KND_TYP field 9. The offsets below must follow
    // the order of kGastAddress.
    constexpr int address = int(std::size(G::Columns));
    G::TRow row;
    for (; !qg->Eof(); qg->Next()) {
        G::Read(*qg, row);
        TBuchung *b = bookings.value(row.BG_BUCHNR);
        if (!b)
            continue;
        auto g = std::make_unique<TGast>();
        // Resolves reservation pointers within the booking, which works because the reservations
        // were attached above.
        Read(*g, *b, row);
        g->KndTyp = VariantToInt(qg->Field(address));
        // When the left join finds no address row, these fields are null and toString gives empty
        // texts.
        g->Name1 = qg->Field(address + 1).toString();
        g->Name2 = qg->Field(address + 2).toString();
        g->Plz = qg->Field(address + 3).toString();
        g->Ort = qg->Field(address + 4).toString();
        g->Land = qg->Field(address + 5).toString();
        g->Strasse = qg->Field(address + 6).toString();
        g->HausNr = qg->Field(address + 7).toString();
        b->GastList.push_back(std::move(g));
    }
}

} // namespace

namespace TBuchungRows {

// Returns false if no booking has this number; b is then left as it was, because the row reader
// stops before touching a model. On success the rows are added to b's lists, so b has to come in
// empty.
bool Load(TBuchung &b, int BuchNr)
{
    bool found = false;
    BuchungLoadRows({QStringLiteral("= :BUCH_NR"), {{QStringLiteral("BUCH_NR"), BuchNr}}, false},
                    [&](int nr) {
                        found = nr == BuchNr;
                        return found ? &b : nullptr;
                    });
    return found;
}

// Numbers is the text inside "in (...)", a list or a select, with its values in Bindings. Model is
// called for bookings that were found, so a number without a row goes unreported. The addresses of
// the returned models are held until the load ends: references into a container that moves its
// elements as it grows would not do.
void LoadMany(const QString &Numbers, const QHash<QString, QVariant> &Bindings,
              const std::function<TBuchung &(int BuchNr)> &Model)
{
    BuchungLoadRows({QStringLiteral("in (%1)").arg(Numbers), Bindings, true},
                    [&](int nr) { return &Model(nr); });
}

namespace {
// Gives the row helpers and the gather below their queries by SQL text, from those the connection
// keeps.
TQuery &Kept(const QString &sql)
{
    return DDBasic->KeptQuery(sql);
}

// Brings stored rows of a mapper's table to the rows given where they differ, without a gather
// of the save: on the server through one of their own. sqls: the table's RowUpdateChangedSqls.
template<class Row>
void ChangeStored(QLatin1StringView table, std::span<const QLatin1StringView> columns,
                  std::span<const QLatin1StringView> key, const std::vector<Row> &rows,
                  void (*bind)(TQuery &, const Row &, int), const QStringList &sqls)
{
    if (rows.empty())
        return;
    const QSqlDatabase db = DDBasic->Connection();
    // The gather builds its own statements from the columns and key, so sqls is used only on the
    // other databases.
    if (DbKindOf(db) == TDbKind::Postgres) {
        TRowGather own(db, Kept);
        own.AddChanged(table, columns, key, rows, bind);
        own.Run();
        return;
    }
    RowUpdateChanged(rows, sqls, bind, Kept);
}
} // namespace

// Acts at once instead of waiting for Flush, so calling it first puts the booking ahead of its
// reservations, details and guests. stored says whether the row already exists: true updates it
// where it differs, false inserts it.
void TWriter::Buch(const TBuchung &b, int version, bool stored)
{
    // A list of one, because the gather and the update helper take lists of rows.
    const std::vector<B::TRow> rows {Row(b, version)};
    if (TRowGather *gather = TRowGather::Current()) {
        if (stored)
            gather->AddChanged(B::TABLE, B::Columns, B::Key, rows, B::Bind);
        else
            gather->Add(B::TABLE, B::Columns, rows, B::Bind);
        return;
    }
    if (stored) {
        // Built on first use and kept, as the texts depend only on the table's fixed columns and
        // key.
        static const QStringList sqls = RowUpdateChangedSqls(B::TABLE, B::Columns, B::Key);
        ChangeStored(B::TABLE, B::Columns, B::Key, rows, B::Bind, sqls);
        return;
    }
    TQuery &q = Kept(B::InsertSql());
    B::Bind(q, rows.front());
    q.ExecSQL();
}

// Queues a new reservation for insertion. The row is built now, so changes made to r between this
// call and Flush are not written.
void TWriter::Res(const TBuchung &b, const TReserv &r)
{
    m_res.push_back(Row(b, r));
}

// For a reservation that already has a row: it goes into a separate list, which Flush turns into
// updates by key instead of inserts.
void TWriter::StoredRes(const TBuchung &b, const TReserv &r)
{
    m_storedRes.push_back(Row(b, r));
}

// Details are only inserted by this writer; there is no counterpart to StoredRes for rows that
// already exist.
void TWriter::Detail(const TReserv &r, const TResDetail &d)
{
    m_detail.push_back(Row(r, d));
}

// Guests are inserted only, like details. The reservations g points to must have their numbers
// already, since those are copied into the row here.
void TWriter::Gast(const TBuchung &b, const TGast &g)
{
    m_gast.push_back(Row(b, g));
}

// Hands over the queued rows, new reservations ahead of the details and guests that carry their
// numbers, and changes to stored reservations last. Both branches keep this order and empty the
// four lists, so the writer can be used again without writing a row twice.
void TWriter::Flush()
{
    if (TRowGather *gather = TRowGather::Current()) {
        gather->Add(R::TABLE, R::Columns, m_res, R::Bind);
        gather->Add(D::TABLE, D::Columns, m_detail, D::Bind);
        gather->Add(G::TABLE, G::Columns, m_gast, G::Bind);
        gather->AddChanged(R::TABLE, R::Columns, R::Key, m_storedRes, R::Bind);
        m_storedRes.clear();
        m_res.clear();
        m_detail.clear();
        m_gast.clear();
        return;
    }
    const QSqlDatabase db = DDBasic->Connection();
    // RowsPerInsert takes the connection and the table's MaxInsertRows, so the number of rows per
    // statement can differ between databases and tables.
    RowInsertMany(m_res, RowsPerInsert(db, R::MaxInsertRows), R::InsertSql, R::Bind, Kept);
    RowInsertMany(m_detail, RowsPerInsert(db, D::MaxInsertRows), D::InsertSql, D::Bind, Kept);
    RowInsertMany(m_gast, RowsPerInsert(db, G::MaxInsertRows), G::InsertSql, G::Bind, Kept);
    static const QStringList storedRes = RowUpdateChangedSqls(R::TABLE, R::Columns, R::Key);
    ChangeStored(R::TABLE, R::Columns, R::Key, m_storedRes, R::Bind, storedRes);
    m_storedRes.clear();
    m_res.clear();
    m_detail.clear();
    m_gast.clear();
}

} // namespace TBuchungRows

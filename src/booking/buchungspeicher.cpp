// Loading and saving a booking as a whole: the rows of BUCH, RES, RESDET and BUCHGAST and the
// booking's service accounts. A save deletes the booking's rows and writes them anew, all in
// one transaction, so a failure at any statement leaves the stored booking as it was.

#include "booking/buchungspeicher.h"
#include "booking/buchung.h"

#include "booking/accounts/leistkonten.h"
#include "booking/telverbuch.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dberror.h"
#include "foundation/db/schema.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"

#include "db/tables/BUCH.h"
#include "db/tables/BUCHGAST.h"
#include "db/tables/KND.h"
#include "db/tables/LEISTKONTO.h"
#include "db/tables/RES.h"
#include "db/tables/RESDET.h"
#include "db/tables/RESSTORNO.h"
#include "db/tables/ZAHLUNG.h"

#include <QHash>

#include <map>

namespace {
namespace B = tbl::BUCH;
namespace R = tbl::RES;
namespace D = tbl::RESDET;
namespace G = tbl::BUCHGAST;
namespace K = tbl::KND;
namespace L = tbl::LEISTKONTO;
namespace Z = tbl::ZAHLUNG;

const QString kNullGuid = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
const QString kSaveError = QStringLiteral("Fehler beim Speichern der Buchung: ");
const QString kDeleteError = QStringLiteral("Fehler beim Löschen der Buchung: ");

QVariant Moment(const TDateTime &d)
{
    return QVariant::fromValue(d);
}

QString GuidFrom(const QString &text)
{
    return text.isEmpty() ? kNullGuid : text;
}

// The prepared statements of the save running on this thread.
thread_local std::map<QString, std::unique_ptr<TQuery>> *Statements = nullptr;

class TStatementScope
{
public:
    TStatementScope()
    {
        if (!Statements) {
            Statements = &m_own;
            m_owner = true;
        }
    }
    ~TStatementScope()
    {
        if (m_owner)
            Statements = nullptr;
    }

private:
    std::map<QString, std::unique_ptr<TQuery>> m_own;
    bool m_owner = false;
};

// One row to insert: the columns in the table's order, each with its value.
class TRowValues
{
public:
    void Set(QLatin1StringView column, const QVariant &value) { m_values.insert(column, value); }
    void SetExtra(const QVariantMap &extra)
    {
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            if (!m_values.contains(it.key()))
                m_values.insert(it.key(), it.value());
    }
    // Columns without a value take the database's defaults. The statements of one save are
    // prepared once each.
    void Insert(QLatin1StringView table)
    {
        const TTableDef *def = BuiltInSchema().Table(table);
        QStringList cols, params;
        int n = 0;
        for (const TColumnDef &c : def->Columns) {
            auto it = m_values.constFind(c.Name);
            if (it == m_values.constEnd())
                continue;
            cols << c.Name;
            params << QStringLiteral(":P%1").arg(n);
            m_bound << qMakePair(QStringLiteral("P%1").arg(n), *it);
            ++n;
        }
        const QString sql = QStringLiteral("insert into %1 (%2) values (%3)")
                                .arg(table, cols.join(u", "), params.join(u", "));
        std::unique_ptr<TQuery> &q = (*Statements)[sql];
        if (!q)
            q = DDBasic->NewCommand(sql);
        q->ClearParams();
        for (const auto &[name, value] : m_bound)
            q->SetParam(name, value);
        q->ExecSQL();
    }

private:
    QHash<QString, QVariant> m_values;
    QList<QPair<QString, QVariant>> m_bound;
};

// The columns a field of the model holds; the row's other columns go to Extra.
bool IsModelColumn(const QString &name, std::initializer_list<QLatin1StringView> mapped)
{
    for (QLatin1StringView m : mapped)
        if (name.compare(m, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QVariantMap ExtraColumns(const TQuery &q, std::initializer_list<QLatin1StringView> mapped)
{
    QVariantMap extra;
    const QSqlRecord &rec = q.Record();
    for (int i = 0; i < rec.count(); ++i) {
        const QString name = rec.fieldName(i).toUpper();
        if (!IsModelColumn(name, mapped))
            extra.insert(name, q.Field(i));
    }
    return extra;
}

const std::initializer_list<QLatin1StringView> kBuchColumns
    = {B::BUCH_NR,          B::BUCH_TYP,         B::BUCH_DATUM,       B::BUCH_KNDNR,
       B::BUCH_KONTINGENT,  B::BUCH_DEAKTIVIERT, B::BUCH_TEXT,        B::BUCH_ANZAHLUNG,
       B::BUCH_ANZFAELLIG,  B::BUCH_ANZBEZAHLT,  B::BUCH_BEZEICHNUNG, B::BUCH_BEMERKUNG,
       B::BUCH_HINWEIS,     B::BUCH_HERKUNFT,    B::BUCH_KATEGORIE,   B::BUCH_COLOR,
       B::BUCH_BUCHCODE,    B::BUCH_INDIVIDUAL1, B::BUCH_INDIVIDUAL2, B::BUCH_INDIVIDUAL3,
       B::BUCH_INDIVIDUAL4, B::BUCH_INDIVIDUAL5, B::BUCH_INDIVIDUAL6, B::BUCH_BESTEUER,
       B::BUCH_PORTAL,      B::BUCH_PORTALID,    B::BUCH_DATASTORNO,  B::BUCH_VERSION};

const std::initializer_list<QLatin1StringView> kResColumns
    = {R::RES_NR,          R::RES_BUCHNR,      R::RES_TYP,         R::RES_VON,
       R::RES_BIS,         R::RES_OBJTYP,      R::RES_OPTBIS,      R::RES_WUNSCHOBJ,
       R::RES_VERPFLEGUNG, R::RES_HINWEIS,     R::RES_BEMERKUNG,   R::RES_INDIVIDUAL1,
       R::RES_INDIVIDUAL2, R::RES_INDIVIDUAL3, R::RES_INDIVIDUAL4, R::RES_INDIVIDUAL5,
       R::RES_INDIVIDUAL6, R::RES_HERKUNFT,    R::RES_KATEGORIE,   R::RES_COLOR,
       R::RES_DATASTORNO,  R::RES_HSBIS,       R::RES_OBJ,         R::RES_STATUS,
       R::RES_FLAG,        R::RES_RESVON,      R::RES_RESZU,       R::RES_CHECKINZEIT,
       R::RES_CHECKOUTZEIT};

const QLatin1StringView kBuchIndividual[6]
    = {B::BUCH_INDIVIDUAL1, B::BUCH_INDIVIDUAL2, B::BUCH_INDIVIDUAL3,
       B::BUCH_INDIVIDUAL4, B::BUCH_INDIVIDUAL5, B::BUCH_INDIVIDUAL6};
const QLatin1StringView kResIndividual[6]
    = {R::RES_INDIVIDUAL1, R::RES_INDIVIDUAL2, R::RES_INDIVIDUAL3,
       R::RES_INDIVIDUAL4, R::RES_INDIVIDUAL5, R::RES_INDIVIDUAL6};

void ReadBuch(TBuchung &b, const TQuery &q)
{
    b.Typ = TBuchungTyp(q.AsInteger(B::BUCH_TYP));
    b.Datum = q.AsDateTime(B::BUCH_DATUM);
    b.KndNr = q.AsInteger(B::BUCH_KNDNR);
    b.KontingentNr = q.AsInteger(B::BUCH_KONTINGENT);
    b.Deaktiviert = q.AsInteger(B::BUCH_DEAKTIVIERT) != 0;
    b.BText = q.AsString(B::BUCH_TEXT);
    b.Anzahlung = q.AsFloat(B::BUCH_ANZAHLUNG);
    b.AnzFaelligam = q.AsDateTime(B::BUCH_ANZFAELLIG);
    b.AnzBezahltam = q.AsDateTime(B::BUCH_ANZBEZAHLT);
    b.Bezeichnung = q.AsString(B::BUCH_BEZEICHNUNG);
    b.Bemerkung = q.AsString(B::BUCH_BEMERKUNG);
    b.Hinweis = q.AsString(B::BUCH_HINWEIS);
    b.Herkunft = GuidFrom(q.AsString(B::BUCH_HERKUNFT));
    b.Kategorie = GuidFrom(q.AsString(B::BUCH_KATEGORIE));
    b.Color = q.AsInteger(B::BUCH_COLOR);
    b.BuchCode = q.AsString(B::BUCH_BUCHCODE);
    for (int i = 0; i < 6; ++i)
        b.Individual[i] = q.AsString(kBuchIndividual[i]);
    b.BeSteuer = q.AsInteger(B::BUCH_BESTEUER);
    b.Portal = q.AsString(B::BUCH_PORTAL);
    b.PortalID = q.AsString(B::BUCH_PORTALID);
    b.DataStorno = q.AsInteger(B::BUCH_DATASTORNO) == 1;
    b.StoredVersion = q.AsInteger(B::BUCH_VERSION);
    b.Extra = ExtraColumns(q, kBuchColumns);
}

void ReadRes(TReserv &r, const TQuery &q)
{
    r.Nr = q.AsInteger(R::RES_NR);
    r.Typ = TReservTyp(q.AsInteger(R::RES_TYP));
    r.von = q.AsDateTime(R::RES_VON);
    r.bis = q.AsDateTime(R::RES_BIS);
    r.ObjTyp = q.AsString(R::RES_OBJTYP);
    r.Optbis = q.AsDateTime(R::RES_OPTBIS);
    r.WunschObj = q.AsInteger(R::RES_WUNSCHOBJ);
    r.Verpflegung = q.AsInteger(R::RES_VERPFLEGUNG) != 0;
    r.Hinweis = q.AsString(R::RES_HINWEIS);
    r.Bemerkung = q.AsString(R::RES_BEMERKUNG);
    for (int i = 0; i < 6; ++i)
        r.Individual[i] = q.AsString(kResIndividual[i]);
    r.Herkunft = GuidFrom(q.AsString(R::RES_HERKUNFT));
    r.Kategorie = GuidFrom(q.AsString(R::RES_KATEGORIE));
    r.Color = q.AsInteger(R::RES_COLOR);
    r.DataStorno = q.AsInteger(R::RES_DATASTORNO) == 1;
    r.HSbis = q.AsDateTime(R::RES_HSBIS);
    r.ObjNr = q.AsInteger(R::RES_OBJ);
    r.Status = TReservStatus(q.AsInteger(R::RES_STATUS));
    r.Flag = TReservFlag(q.AsInteger(R::RES_FLAG));
    r.ResNrVon = q.AsInteger(R::RES_RESVON);
    r.ResNrZu = q.AsInteger(R::RES_RESZU);
    r.ResCheckInZeit = q.AsDateTime(R::RES_CHECKINZEIT);
    r.ResCheckOutZeit = q.AsDateTime(R::RES_CHECKOUTZEIT);
    r.Extra = ExtraColumns(q, kResColumns);
}

void ReadDetail(TResDetail &d, const TQuery &q)
{
    d.von = q.AsDateTime(D::RDET_VON);
    d.PreisTyp = q.AsString(D::RDET_PREISTYP);
    d.AnzErw = q.AsInteger(D::RDET_ANZERW);
    d.AnzAK1 = q.AsInteger(D::RDET_ANZAK1);
    d.AnzAK2 = q.AsInteger(D::RDET_ANZAK2);
    d.TaxAnzErw = q.AsInteger(D::RDET_TAXANZERW);
    d.TaxAnzAK1 = q.AsInteger(D::RDET_TAXANZAK1);
    d.TaxAnzAK2 = q.AsInteger(D::RDET_TAXANZAK2);
    d.Preis = q.AsFloat(D::RDET_PREIS);
    d.Arrang = q.AsInteger(D::RDET_ARRANG);
    d.Manuell = false;
}

void InsertBuchRow(const TBuchung &b, int version)
{
    TRowValues v;
    v.Set(B::BUCH_NR, b.Nr);
    v.Set(B::BUCH_TYP, int(b.Typ));
    v.Set(B::BUCH_DATUM, Moment(b.Datum));
    v.Set(B::BUCH_KNDNR, b.KndNr);
    v.Set(B::BUCH_KONTINGENT, b.KontingentNr);
    v.Set(B::BUCH_DEAKTIVIERT, b.Deaktiviert ? 1 : 0);
    v.Set(B::BUCH_TEXT, b.BText);
    v.Set(B::BUCH_ANZAHLUNG, b.Anzahlung);
    v.Set(B::BUCH_ANZFAELLIG, Moment(b.AnzFaelligam));
    v.Set(B::BUCH_ANZBEZAHLT, Moment(b.AnzBezahltam));
    v.Set(B::BUCH_BEZEICHNUNG, b.Bezeichnung);
    v.Set(B::BUCH_BEMERKUNG, b.Bemerkung);
    v.Set(B::BUCH_HINWEIS, b.Hinweis);
    v.Set(B::BUCH_HERKUNFT, GuidFrom(b.Herkunft));
    v.Set(B::BUCH_KATEGORIE, GuidFrom(b.Kategorie));
    v.Set(B::BUCH_COLOR, b.Color);
    v.Set(B::BUCH_BUCHCODE, b.BuchCode);
    for (int i = 0; i < 6; ++i)
        v.Set(kBuchIndividual[i], b.Individual[i]);
    v.Set(B::BUCH_BESTEUER, b.BeSteuer);
    v.Set(B::BUCH_PORTAL, b.Portal);
    v.Set(B::BUCH_PORTALID, b.PortalID);
    v.Set(B::BUCH_DATASTORNO, b.DataStorno ? 1 : 0);
    v.Set(B::BUCH_VERSION, version);
    v.SetExtra(b.Extra);
    v.Insert(B::TABLE);
}

void InsertResRow(const TBuchung &b, const TReserv &r)
{
    TRowValues v;
    v.Set(R::RES_NR, r.Nr);
    v.Set(R::RES_BUCHNR, b.Nr);
    v.Set(R::RES_TYP, int(r.Typ));
    v.Set(R::RES_VON, Moment(r.von));
    v.Set(R::RES_BIS, Moment(r.bis));
    v.Set(R::RES_OBJTYP, r.ObjTyp);
    v.Set(R::RES_OPTBIS, Moment(r.Optbis));
    v.Set(R::RES_WUNSCHOBJ, r.WunschObj);
    v.Set(R::RES_VERPFLEGUNG, r.Verpflegung ? 1 : 0);
    v.Set(R::RES_HINWEIS, r.Hinweis);
    v.Set(R::RES_BEMERKUNG, r.Bemerkung);
    for (int i = 0; i < 6; ++i)
        v.Set(kResIndividual[i], r.Individual[i]);
    v.Set(R::RES_HERKUNFT, GuidFrom(r.Herkunft));
    v.Set(R::RES_KATEGORIE, GuidFrom(r.Kategorie));
    v.Set(R::RES_COLOR, r.Color);
    v.Set(R::RES_DATASTORNO, r.DataStorno ? 1 : 0);
    v.Set(R::RES_HSBIS, Moment(r.HSbis));
    v.Set(R::RES_OBJ, r.ObjNr);
    v.Set(R::RES_STATUS, int(r.Status));
    v.Set(R::RES_FLAG, int(r.Flag));
    v.Set(R::RES_RESVON, r.ResNrVon);
    v.Set(R::RES_RESZU, r.ResNrZu);
    v.Set(R::RES_CHECKINZEIT, Moment(r.ResCheckInZeit));
    v.Set(R::RES_CHECKOUTZEIT, Moment(r.ResCheckOutZeit));
    v.SetExtra(r.Extra);
    v.Insert(R::TABLE);
}

void InsertDetailRow(const TReserv &r, const TResDetail &d)
{
    TRowValues v;
    v.Set(D::RDET_RESNR, r.Nr);
    v.Set(D::RDET_VON, Moment(d.von));
    v.Set(D::RDET_PREISTYP, d.PreisTyp);
    v.Set(D::RDET_ANZERW, d.AnzErw);
    v.Set(D::RDET_ANZAK1, d.AnzAK1);
    v.Set(D::RDET_ANZAK2, d.AnzAK2);
    v.Set(D::RDET_TAXANZERW, d.TaxAnzErw);
    v.Set(D::RDET_TAXANZAK1, d.TaxAnzAK1);
    v.Set(D::RDET_TAXANZAK2, d.TaxAnzAK2);
    v.Set(D::RDET_PREIS, d.Preis);
    v.Set(D::RDET_ARRANG, d.Arrang);
    v.Insert(D::TABLE);
}

void InsertGastRow(const TBuchung &b, const TGast &g)
{
    TRowValues v;
    v.Set(G::BG_BUCHNR, b.Nr);
    v.Set(G::BG_KNDNR, g.KndNr);
    v.Set(G::BG_VON, Moment(g.von));
    v.Set(G::BG_BIS, Moment(g.bis));
    v.Set(G::BG_RESNR, g.Res ? g.Res->Nr : 0);
    v.Set(G::BG_BESTEUER, g.BeSteuer);
    v.Set(G::BG_STATUS, int(g.Status));
    v.Set(G::BG_RESNRVON, g.ResVon ? g.ResVon->Nr : 0);
    v.Set(G::BG_RESNRZU, g.ResZu ? g.ResZu->Nr : 0);
    v.Insert(G::TABLE);
}

void Exec(const QString &sql, int BuchNr)
{
    auto q = DDBasic->NewCommand(sql);
    q->SetParam(QStringLiteral("NR"), BuchNr);
    q->ExecSQL();
}

// The rows of the booking itself: stays, details and live reservations, and the booking row.
void DeleteRows(TBuchung &b, int BuchNr)
{
    Exec(QStringLiteral("delete from %1 where %2 = :NR").arg(G::TABLE, G::BG_BUCHNR), BuchNr);
    Exec(QStringLiteral("delete from %1 where %2 in (select %3 from %4 where %5 <> 1 and %6 = :NR)")
             .arg(D::TABLE, D::RDET_RESNR, R::RES_NR, R::TABLE, R::RES_DATASTORNO, R::RES_BUCHNR),
         BuchNr);
    if (TBuchungSpeicher::ChannelManagerActive && TBuchungSpeicher::ChannelManagerActive())
        b.HSResCopy(BuchNr);
    Exec(QStringLiteral("delete from %1 where %2 <> 1 and %3 = :NR")
             .arg(R::TABLE, R::RES_DATASTORNO, R::RES_BUCHNR),
         BuchNr);
    Exec(QStringLiteral("delete from %1 where %2 = :NR").arg(B::TABLE, B::BUCH_NR), BuchNr);
}

// What the object had before a save drew numbers, put back when the save fails, so that a
// rolled-back number is never used again by this object.
struct TNumbers
{
    int BuchNr;
    QList<std::array<int, 3>> Res;
    QStringList OldResNrs;
    QList<bool> TimeChanged;

    explicit TNumbers(const TBuchung &b) : BuchNr(b.Nr), OldResNrs(b.oldResNrs)
    {
        for (const auto &r : b.ReservList) {
            Res << std::array<int, 3> {r->Nr, r->ResNrVon, r->ResNrZu};
            TimeChanged << r->timeChanged;
        }
    }
    void Restore(TBuchung &b) const
    {
        b.Nr = BuchNr;
        b.oldResNrs = OldResNrs;
        for (size_t i = 0; i < b.ReservList.size() && int(i) < Res.size(); ++i) {
            b.ReservList[i]->Nr = Res[i][0];
            b.ReservList[i]->ResNrVon = Res[i][1];
            b.ReservList[i]->ResNrZu = Res[i][2];
            b.ReservList[i]->timeChanged = TimeChanged[i];
        }
    }
};

QList<int> Assignment(const TBuchung &b)
{
    QList<int> rooms;
    for (const auto &r : b.ReservList)
        rooms << (r->WarteListe ? -1 : r->ObjNr);
    return rooms;
}

} // namespace

std::function<bool()> TBuchungSpeicher::ChannelManagerActive;
std::function<void(TBuchung &, int)> TBuchungSpeicher::BeforeStatement;

bool TBuchung::LoadBuchung(int BuchNr)
{
    try {
        if (!InTelGebTemp)
            TelVerbuch().ReadTelGebuehren();
        InitBuchung();
        auto qb = DDBasic->NewQuery(
            QStringLiteral("select * from %1 where %2 = :BUCH_NR").arg(B::TABLE, B::BUCH_NR));
        qb->SetParam(QStringLiteral("BUCH_NR"), BuchNr);
        qb->Open();
        if (qb->Eof())
            return false;
        ReadBuch(*this, *qb);
        Nr = BuchNr;
        qb->Close();

        auto qr = DDBasic->NewQuery(
            QStringLiteral("select * from %1 where %2 <> 1 and %3 = :BUCH_NR order by %4, %5")
                .arg(R::TABLE, R::RES_DATASTORNO, R::RES_BUCHNR, R::RES_VON, R::RES_NR));
        qr->SetParam(QStringLiteral("BUCH_NR"), BuchNr);
        for (qr->Open(); !qr->Eof(); qr->Next()) {
            auto r = std::make_unique<TReserv>();
            ReadRes(*r, *qr);
            r->timeChanged = false;
            r->WarteListe = r->ObjNr == 0;
            oldResNrs << QString::number(r->Nr);
            ReservList.push_back(std::move(r));
        }
        qr->Close();

        auto qd
            = DDBasic->NewQuery(QStringLiteral("select * from %1 where %2 = :RES_NR order by %3")
                                    .arg(D::TABLE, D::RDET_RESNR, D::RDET_VON));
        for (const auto &r : ReservList) {
            r->ResRefVon = r->ResNrVon ? ResByNr(r->ResNrVon) : nullptr;
            r->ResRefZu = r->ResNrZu ? ResByNr(r->ResNrZu) : nullptr;
            qd->SetParam(QStringLiteral("RES_NR"), r->Nr);
            bool first = true;
            for (qd->Open(); !qd->Eof(); qd->Next()) {
                ReadDetail(first ? *r->Details.First() : *r->Details.Add(), *qd);
                first = false;
            }
            qd->Close();
            // A reservation stored without details keeps the default one, from its arrival.
            if (first)
                r->Details.First()->von = r->von;
        }

        // Stays whose address row is gone are kept (without name), so that a save does not
        // drop them.
        auto qg = DDBasic->NewQuery(
            QStringLiteral(
                "select G.*, K.%1, K.%2, K.%3, K.%4, K.%5, K.%6 from %7 G left join %8 K "
                "on K.%9 = G.%10 where G.%11 = :BUCH_NR order by G.%12, G.%13, G.%10")
                .arg(K::KND_TYP, K::KND_NAME1, K::KND_NAME2, K::KND_PLZ, K::KND_ORT, K::KND_LAND,
                     G::TABLE, K::TABLE, K::KND_NR)
                .arg(G::BG_KNDNR, G::BG_BUCHNR, G::BG_VON, G::BG_RESNR));
        qg->SetParam(QStringLiteral("BUCH_NR"), BuchNr);
        for (qg->Open(); !qg->Eof(); qg->Next()) {
            auto g = std::make_unique<TGast>();
            g->KndNr = qg->AsInteger(G::BG_KNDNR);
            g->KndTyp = qg->AsInteger(K::KND_TYP);
            g->Name1 = qg->AsString(K::KND_NAME1);
            g->Name2 = qg->AsString(K::KND_NAME2);
            g->Plz = qg->AsString(K::KND_PLZ);
            g->Ort = qg->AsString(K::KND_ORT);
            g->Land = qg->AsString(K::KND_LAND);
            g->von = qg->AsDateTime(G::BG_VON);
            g->bis = qg->AsDateTime(G::BG_BIS);
            g->BeSteuer = qg->AsInteger(G::BG_BESTEUER);
            g->Status = TGastStatus(qg->AsInteger(G::BG_STATUS));
            const int resNr = qg->AsInteger(G::BG_RESNR);
            const int vonNr = qg->AsInteger(G::BG_RESNRVON);
            const int zuNr = qg->AsInteger(G::BG_RESNRZU);
            g->Res = resNr ? ResByNr(resNr) : nullptr;
            g->ResVon = vonNr ? ResByNr(vonNr) : nullptr;
            g->ResZu = zuNr ? ResByNr(zuNr) : nullptr;
            GastList.push_back(std::move(g));
        }
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool TBuchung::InsertBuchung()
{
    return RunSave(
        kSaveError,
        [&] {
            const int version = StoredVersion < 0 ? 0 : StoredVersion + 1;
            TStatementScope statements;
            if (Nr == 0)
                Nr = DDBasic->GetAutoIncValue(B::TABLE, B::BUCH_NR, 1);
            // The new reservations' numbers as one block.
            const int newRes = int(std::count_if(ReservList.begin(), ReservList.end(),
                                                 [](const auto &r) { return r->Nr == 0; }));
            int nextResNr = newRes > 0 ? DDBasic->GetAutoIncValue(R::TABLE, R::RES_NR, newRes) : 0;
            TBuchungSpeicher::Step(*this, 1);
            InsertBuchRow(*this, version);
            for (const auto &r : ReservList) {
                if (r->Nr == 0)
                    r->Nr = nextResNr++;
                r->ResNrVon = r->ResRefVon && r->ResRefVon->Nr ? r->ResRefVon->Nr : 0;
                r->ResNrZu = r->ResRefZu && r->ResRefZu->Nr ? r->ResRefZu->Nr : 0;
                InsertResRow(*this, *r);
                for (int i = 0; i < r->Details.Count(); ++i)
                    InsertDetailRow(*r, *r->Details.Items(i));
            }
            TBuchungSpeicher::Step(*this, 2);
            auto upd = DDBasic->NewCommand(
                QStringLiteral("update %1 set %2 = :RESREFVON, %3 = :RESREFZU where %4 = :RESNR "
                               "and %5 = :BUCHNR")
                    .arg(R::TABLE, R::RES_RESVON, R::RES_RESZU, R::RES_NR, R::RES_BUCHNR));
            for (const auto &r : ReservList) {
                if ((r->ResRefVon && r->ResNrVon == 0) || (r->ResRefZu && r->ResNrZu == 0)) {
                    r->ResNrVon = r->ResRefVon ? r->ResRefVon->Nr : 0;
                    r->ResNrZu = r->ResRefZu ? r->ResRefZu->Nr : 0;
                    upd->SetParam(QStringLiteral("RESREFVON"), r->ResNrVon);
                    upd->SetParam(QStringLiteral("RESREFZU"), r->ResNrZu);
                    upd->SetParam(QStringLiteral("RESNR"), r->Nr);
                    upd->SetParam(QStringLiteral("BUCHNR"), Nr);
                    upd->ExecSQL();
                }
            }
            for (const auto &g : GastList)
                InsertGastRow(*this, *g);
            TBuchungSpeicher::Step(*this, 3);
            StoredVersion = version;
            return true;
        },
        mbOK);
}

bool TBuchung::DeleteBuchung(int BuchNr)
{
    return RunSave(
        kDeleteError,
        [&] {
            // An invoiced position may only be cancelled by a counter-position, so a booking
            // with one stays; its open positions go with it.
            auto inv = DDBasic->NewQuery(
                QStringLiteral("select count(*) as ANZ from %1 where %2 = :NR and %3 <> 1 and "
                               "(%4 <> 0 or %5 <> 0)")
                    .arg(L::TABLE, L::LK_BUCHNR, L::LK_DATASTORNO, L::LK_ABGERECHNET,
                         L::LK_ABGERECHNETAUF));
            inv->SetParam(QStringLiteral("NR"), BuchNr);
            inv->Open();
            const int invoiced = inv->AsInteger(QStringLiteral("ANZ"));
            inv->Close();
            if (invoiced > 0) {
                ShowMsgDlg(QStringLiteral("Die Buchung enthält bereits abgerechnete Leistungen "
                                          "und kann daher nicht gelöscht werden."),
                           mtWarning, mbOK);
                return false;
            }
            // A deposit or receipt stays tied to its booking for the cash desk's records.
            auto paid
                = DDBasic->NewQuery(QStringLiteral("select count(*) as ANZ from %1 where %2 = :NR")
                                        .arg(Z::TABLE, Z::Z_BUCHNR));
            paid->SetParam(QStringLiteral("NR"), BuchNr);
            paid->Open();
            const int payments = paid->AsInteger(QStringLiteral("ANZ"));
            paid->Close();
            if (payments > 0) {
                ShowMsgDlg(QStringLiteral("Für die Buchung sind bereits Zahlungen erfasst. Sie "
                                          "kann daher nicht gelöscht werden."),
                           mtWarning, mbOK);
                return false;
            }
            DeleteRows(*this, BuchNr);
            Exec(QStringLiteral("delete from %1 where %2 = :NR").arg(L::TABLE, L::LK_BUCHNR),
                 BuchNr);
            if (BuchNr == Nr)
                StoredVersion = -1;
            return true;
        },
        mbOK);
}

void TBuchung::HSResCopy(int BuchNr)
{
    // Both column lists come from the table definitions: RS_x is the copy of RES_x.
    QStringList target, source;
    for (const TColumnDef &c : BuiltInSchema().Table(tbl::RESSTORNO::TABLE)->Columns) {
        target << c.Name;
        source << c.Name.left(1) + u'E' + c.Name.mid(1);
    }
    auto q
        = DDBasic->NewCommand(QStringLiteral("insert into %1 (%2) select %3 from %4 where %5 = :NR")
                                  .arg(tbl::RESSTORNO::TABLE, target.join(u", "),
                                       source.join(u", "), R::TABLE, R::RES_BUCHNR));
    q->SetParam(QStringLiteral("NR"), BuchNr);
    q->ExecSQL();
}

void TBuchung::SetKontenResRefs()
{
    if (!Konten)
        return;
    for (const auto &r : ReservList)
        for (const auto &k : Konten->KontoList) {
            k->SetResNrByRef(r.get(), r->Nr);
            k->SetvonResNrByRef(r.get(), r->Nr);
        }
    Konten->SetNewBuchNr(Nr);
}

bool TBuchung::SaveBuchung()
{
    if (KndNr == 0) {
        ShowMsgDlg(QStringLiteral("Bitte zuerst einen Master bzw. Kunden wählen."), mtInformation,
                   mbOK);
        return false;
    }
    if (!TBuchungSpeicher::CheckInput(*this))
        return false;
    if (!ValidateRes(true))
        return false;
    TBuchungSpeicher::Step(*this, 0);
    const QList<int> assigned = Assignment(*this);
    const TNumbers before(*this);
    const int versionBefore = StoredVersion;
    const bool ok = RunSave(
        kSaveError,
        [&] {
            TStatementScope statements;
            if (!TBuchungSpeicher::LockForSave(*this))
                throw ESilentAbort();
            // Another save may have taken rooms since the check above; its messages come again
            // only when that changed the assignment.
            if (!ValidateRes(false) || (Assignment(*this) != assigned && !ValidateRes(true)))
                return false;
            DeleteRows(*this, Nr);
            if (!InsertBuchung())
                return false;
            if (Konten) {
                SetKontenResRefs();
                if (!Konten->SaveKonten())
                    throw ESilentAbort();
            }
            TBuchungSpeicher::Step(*this, 4);
            return true;
        },
        mbOK);
    if (!ok) {
        before.Restore(*this);
        StoredVersion = versionBefore;
        return false;
    }
    // The object now equals the stored booking: its rows block their rooms for no one but
    // themselves, and its reservations are fixed as if loaded.
    oldResNrs.clear();
    for (const auto &r : ReservList) {
        oldResNrs << QString::number(r->Nr);
        r->timeChanged = false;
    }
    TelVerbuch().WriteKassenBelegungen();
    return true;
}

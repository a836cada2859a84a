// Loading and saving a booking as a whole: the rows of BUCH, RES, RESDET and BUCHGAST and the
// booking's service accounts. A save deletes the booking's rows and writes them anew, all in
// one transaction, so a failure at any statement leaves the stored booking as it was.

#include "booking/buchungspeicher.h"
#include "booking/buchung.h"

#include "booking/accounts/leistkonten.h"
#include "booking/buchungcontext.h"
#include "booking/telverbuch.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/schema.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/globalrefresh.h"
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

#include <algorithm>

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

// A moment as the databases take it (see ToBindable).
QString Moment(const TDateTime &d)
{
    return d.toSqlText();
}

QString GuidFrom(const QString &text)
{
    return text.isEmpty() ? kNullGuid : text;
}

// A column and the value a row gives it.
using TColumnValue = std::pair<QLatin1StringView, QVariant>;

// ":P0", ":P1", ...: named parameters are bound by a lookup, positional ones (in this Qt) by
// formatting their number anew at every bind.
const QString &ParamName(int i)
{
    static const QStringList names = [] {
        QStringList n;
        for (int k = 0; k < 256; ++k)
            n << QStringLiteral(":P%1").arg(k);
        return n;
    }();
    return names.at(i);
}

// The rows of one table written by one save: the columns the model holds, the same for every
// row and bound by position, and the further columns a loaded row carries, written back as
// read. Each set of columns is prepared once per save.
class TRowWriter
{
public:
    explicit TRowWriter(QLatin1StringView table) : m_table(table) { }
    TRowWriter(const TRowWriter &) = delete;
    TRowWriter &operator=(const TRowWriter &) = delete;

    // The row's values are bound as they are (numbers, texts, moments as text); the further
    // columns hold what a query read. Columns without a value take the database's defaults.
    void Insert(std::initializer_list<TColumnValue> row, const QVariantMap &extra = {})
    {
        if (m_columns.isEmpty()) {
            for (const auto &[column, value] : row)
                m_columns << column;
        } else if (!SameColumns(row)) {
            throw EGastrionError(
                QStringLiteral("Programmfehler: Zeilen von %1 mit verschiedenen Spalten.")
                    .arg(m_table));
        }
        TStatement &s = StatementFor(extra);
        int i = 0;
        for (const auto &[column, value] : row)
            s.Query.bindValue(ParamName(i++), value);
        for (const QString &column : s.Written)
            s.Query.bindValue(ParamName(i++), ToBindable(extra.value(column)));
        SqlExec(s.Query);
        s.Query.finish();
    }

private:
    struct TStatement
    {
        QStringList ExtraKeys; // as the row carried them
        QStringList Written; // those that are further columns of the table
        QSqlQuery Query;
    };

    bool SameColumns(std::initializer_list<TColumnValue> row) const
    {
        if (qsizetype(row.size()) != m_columns.size())
            return false;
        auto c = m_columns.cbegin();
        for (const auto &[column, value] : row)
            if (column != *c++)
                return false;
        return true;
    }

    // Rows mostly carry the same further columns: all of a loaded row's, or none.
    TStatement &StatementFor(const QVariantMap &extra)
    {
        for (const auto &s : m_statements) {
            if (s->ExtraKeys.size() != extra.size())
                continue;
            auto key = s->ExtraKeys.cbegin();
            auto it = extra.cbegin();
            while (it != extra.cend() && it.key() == *key) {
                ++it;
                ++key;
            }
            if (it == extra.cend())
                return *s;
        }
        auto s = std::make_unique<TStatement>(
            TStatement {extra.keys(), {}, QSqlQuery(DDBasic->Connection())});
        QStringList cols;
        for (QLatin1StringView c : m_columns)
            cols << c;
        for (const TColumnDef &c : BuiltInSchema().Table(m_table)->Columns) {
            if (!extra.contains(c.Name) || m_columns.contains(c.Name))
                continue;
            s->Written << c.Name;
            cols << c.Name;
        }
        QStringList params;
        for (int i = 0; i < cols.size(); ++i)
            params << ParamName(i);
        SqlPrepare(s->Query,
                   QStringLiteral("insert into %1 (%2) values (%3)")
                       .arg(m_table, cols.join(u", "), params.join(u", ")));
        m_statements.push_back(std::move(s));
        return *m_statements.back();
    }

    QLatin1StringView m_table;
    QList<QLatin1StringView> m_columns;
    std::vector<std::unique_ptr<TStatement>> m_statements;
};

// The rows a save writes, table by table.
struct TBuchungWriter
{
    TRowWriter Buch {tbl::BUCH::TABLE};
    TRowWriter Res {tbl::RES::TABLE};
    TRowWriter Detail {tbl::RESDET::TABLE};
    TRowWriter Gast {tbl::BUCHGAST::TABLE};
};

// The columns of a result that the model holds no field for, found once for all rows; each
// row's values of them go to the model's Extra.
class TExtraColumns
{
public:
    TExtraColumns(const TQuery &q, std::initializer_list<QLatin1StringView> mapped)
    {
        const QSqlRecord &rec = q.Record();
        for (int i = 0; i < rec.count(); ++i) {
            const QString name = rec.fieldName(i).toUpper();
            if (!IsModelColumn(name, mapped))
                m_columns << qMakePair(i, name);
        }
    }
    QVariantMap Read(const TQuery &q) const
    {
        QVariantMap extra;
        for (const auto &[i, name] : m_columns)
            extra.insert(name, q.Field(i));
        return extra;
    }

private:
    // The name comes in capitals, as the table files spell every column.
    static bool IsModelColumn(const QString &name, std::initializer_list<QLatin1StringView> mapped)
    {
        for (QLatin1StringView m : mapped)
            if (name == m)
                return true;
        return false;
    }

    QList<QPair<int, QString>> m_columns;
};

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
       R::RES_CHECKOUTZEIT, R::RES_HSSTATUS};

const QLatin1StringView kBuchIndividual[6]
    = {B::BUCH_INDIVIDUAL1, B::BUCH_INDIVIDUAL2, B::BUCH_INDIVIDUAL3,
       B::BUCH_INDIVIDUAL4, B::BUCH_INDIVIDUAL5, B::BUCH_INDIVIDUAL6};
const QLatin1StringView kResIndividual[6]
    = {R::RES_INDIVIDUAL1, R::RES_INDIVIDUAL2, R::RES_INDIVIDUAL3,
       R::RES_INDIVIDUAL4, R::RES_INDIVIDUAL5, R::RES_INDIVIDUAL6};

// A result's columns by name, each found once for all its rows.
class TRowReader
{
public:
    explicit TRowReader(const TQuery &q) : m_q(q) { }

    // The column's position; every column is looked up before the first row is read.
    int Column(const QString &name) const
    {
        const int i = m_q.FieldIndex(name);
        if (i < 0)
            throw EDatabaseError(QStringLiteral("Feld '%1' nicht gefunden").arg(name));
        return i;
    }
    QVariant Value(int column) const { return m_q.Field(column); }
    QString String(int column) const { return m_q.Field(column).toString(); }
    int Integer(int column) const { return VariantToInt(m_q.Field(column)); }
    double Float(int column) const { return m_q.Field(column).toDouble(); }
    TDateTime Date(int column) const { return VariantToDateTime(m_q.Field(column)); }

private:
    const TQuery &m_q;
};

void ReadBuch(TBuchung &b, const TQuery &q)
{
    const TRowReader r(q);
    b.Typ = TBuchungTyp(r.Integer(r.Column(B::BUCH_TYP)));
    b.Datum = r.Date(r.Column(B::BUCH_DATUM));
    b.KndNr = r.Integer(r.Column(B::BUCH_KNDNR));
    b.KontingentNr = r.Integer(r.Column(B::BUCH_KONTINGENT));
    b.Deaktiviert = r.Integer(r.Column(B::BUCH_DEAKTIVIERT)) != 0;
    b.BText = r.String(r.Column(B::BUCH_TEXT));
    b.Anzahlung = r.Float(r.Column(B::BUCH_ANZAHLUNG));
    b.AnzFaelligam = r.Date(r.Column(B::BUCH_ANZFAELLIG));
    b.AnzBezahltam = r.Date(r.Column(B::BUCH_ANZBEZAHLT));
    b.Bezeichnung = r.String(r.Column(B::BUCH_BEZEICHNUNG));
    b.Bemerkung = r.String(r.Column(B::BUCH_BEMERKUNG));
    b.Hinweis = r.String(r.Column(B::BUCH_HINWEIS));
    b.Herkunft = GuidFrom(r.String(r.Column(B::BUCH_HERKUNFT)));
    b.Kategorie = GuidFrom(r.String(r.Column(B::BUCH_KATEGORIE)));
    b.Color = r.Integer(r.Column(B::BUCH_COLOR));
    b.BuchCode = r.String(r.Column(B::BUCH_BUCHCODE));
    for (int i = 0; i < 6; ++i)
        b.Individual[i] = r.String(r.Column(kBuchIndividual[i]));
    b.BeSteuer = r.Integer(r.Column(B::BUCH_BESTEUER));
    b.Portal = r.String(r.Column(B::BUCH_PORTAL));
    b.PortalID = r.String(r.Column(B::BUCH_PORTALID));
    b.DataStorno = r.Integer(r.Column(B::BUCH_DATASTORNO)) == 1;
    b.StoredVersion = r.Integer(r.Column(B::BUCH_VERSION));
    b.Extra = TExtraColumns(q, kBuchColumns).Read(q);
}

// The reservation rows of a result, their columns found once.
class TResReader
{
public:
    explicit TResReader(const TQuery &q)
        : m_r(q)
        , m_extra(q, kResColumns)
        , Nr(m_r.Column(R::RES_NR))
        , Typ(m_r.Column(R::RES_TYP))
        , Von(m_r.Column(R::RES_VON))
        , Bis(m_r.Column(R::RES_BIS))
        , ObjTyp(m_r.Column(R::RES_OBJTYP))
        , OptBis(m_r.Column(R::RES_OPTBIS))
        , WunschObj(m_r.Column(R::RES_WUNSCHOBJ))
        , Verpflegung(m_r.Column(R::RES_VERPFLEGUNG))
        , Hinweis(m_r.Column(R::RES_HINWEIS))
        , Bemerkung(m_r.Column(R::RES_BEMERKUNG))
        , Herkunft(m_r.Column(R::RES_HERKUNFT))
        , Kategorie(m_r.Column(R::RES_KATEGORIE))
        , Color(m_r.Column(R::RES_COLOR))
        , DataStorno(m_r.Column(R::RES_DATASTORNO))
        , HSBis(m_r.Column(R::RES_HSBIS))
        , Obj(m_r.Column(R::RES_OBJ))
        , Status(m_r.Column(R::RES_STATUS))
        , Flag(m_r.Column(R::RES_FLAG))
        , ResVon(m_r.Column(R::RES_RESVON))
        , ResZu(m_r.Column(R::RES_RESZU))
        , CheckInZeit(m_r.Column(R::RES_CHECKINZEIT))
        , CheckOutZeit(m_r.Column(R::RES_CHECKOUTZEIT))
        , HSStatus(m_r.Column(R::RES_HSSTATUS))
    {
        for (int i = 0; i < 6; ++i)
            Individual[i] = m_r.Column(kResIndividual[i]);
    }

    void Read(TReserv &r, const TQuery &q) const
    {
        r.Nr = m_r.Integer(Nr);
        r.Typ = TReservTyp(m_r.Integer(Typ));
        r.von = m_r.Date(Von);
        r.bis = m_r.Date(Bis);
        r.ObjTyp = m_r.String(ObjTyp);
        r.Optbis = m_r.Date(OptBis);
        r.WunschObj = m_r.Integer(WunschObj);
        r.Verpflegung = m_r.Integer(Verpflegung) != 0;
        r.Hinweis = m_r.String(Hinweis);
        r.Bemerkung = m_r.String(Bemerkung);
        for (int i = 0; i < 6; ++i)
            r.Individual[i] = m_r.String(Individual[i]);
        r.Herkunft = GuidFrom(m_r.String(Herkunft));
        r.Kategorie = GuidFrom(m_r.String(Kategorie));
        r.Color = m_r.Integer(Color);
        r.DataStorno = m_r.Integer(DataStorno) == 1;
        r.HSbis = m_r.Date(HSBis);
        r.ObjNr = m_r.Integer(Obj);
        r.Status = TReservStatus(m_r.Integer(Status));
        r.Flag = TReservFlag(m_r.Integer(Flag));
        r.ResNrVon = m_r.Integer(ResVon);
        r.ResNrZu = m_r.Integer(ResZu);
        r.ResCheckInZeit = m_r.Date(CheckInZeit);
        r.ResCheckOutZeit = m_r.Date(CheckOutZeit);
        r.HSStatus = m_r.Integer(HSStatus);
        r.Extra = m_extra.Read(q);
    }

private:
    TRowReader m_r;
    TExtraColumns m_extra;
    int Nr, Typ, Von, Bis, ObjTyp, OptBis, WunschObj, Verpflegung, Hinweis, Bemerkung, Herkunft,
        Kategorie, Color, DataStorno, HSBis, Obj, Status, Flag, ResVon, ResZu, CheckInZeit,
        CheckOutZeit, HSStatus;
    int Individual[6];
};

// The detail rows of a result, their columns found once.
class TDetailReader
{
public:
    explicit TDetailReader(const TQuery &q)
        : m_r(q)
        , ResNr(m_r.Column(D::RDET_RESNR))
        , Von(m_r.Column(D::RDET_VON))
        , PreisTyp(m_r.Column(D::RDET_PREISTYP))
        , AnzErw(m_r.Column(D::RDET_ANZERW))
        , AnzAK1(m_r.Column(D::RDET_ANZAK1))
        , AnzAK2(m_r.Column(D::RDET_ANZAK2))
        , TaxAnzErw(m_r.Column(D::RDET_TAXANZERW))
        , TaxAnzAK1(m_r.Column(D::RDET_TAXANZAK1))
        , TaxAnzAK2(m_r.Column(D::RDET_TAXANZAK2))
        , Preis(m_r.Column(D::RDET_PREIS))
        , Arrang(m_r.Column(D::RDET_ARRANG))
    {
    }

    int ResNrOf() const { return m_r.Integer(ResNr); }
    void Read(TResDetail &d) const
    {
        d.von = m_r.Date(Von);
        d.PreisTyp = m_r.String(PreisTyp);
        d.AnzErw = m_r.Integer(AnzErw);
        d.AnzAK1 = m_r.Integer(AnzAK1);
        d.AnzAK2 = m_r.Integer(AnzAK2);
        d.TaxAnzErw = m_r.Integer(TaxAnzErw);
        d.TaxAnzAK1 = m_r.Integer(TaxAnzAK1);
        d.TaxAnzAK2 = m_r.Integer(TaxAnzAK2);
        d.Preis = m_r.Float(Preis);
        d.Arrang = m_r.Integer(Arrang);
        d.Manuell = false;
    }

private:
    TRowReader m_r;
    int ResNr, Von, PreisTyp, AnzErw, AnzAK1, AnzAK2, TaxAnzErw, TaxAnzAK1, TaxAnzAK2, Preis,
        Arrang;
};

// The guest rows of a result (stay and address columns), their columns found once.
class TGastReader
{
public:
    explicit TGastReader(const TQuery &q)
        : m_r(q)
        , KndNr(m_r.Column(G::BG_KNDNR))
        , KndTyp(m_r.Column(K::KND_TYP))
        , Name1(m_r.Column(K::KND_NAME1))
        , Name2(m_r.Column(K::KND_NAME2))
        , Plz(m_r.Column(K::KND_PLZ))
        , Ort(m_r.Column(K::KND_ORT))
        , Land(m_r.Column(K::KND_LAND))
        , Von(m_r.Column(G::BG_VON))
        , Bis(m_r.Column(G::BG_BIS))
        , BeSteuer(m_r.Column(G::BG_BESTEUER))
        , Status(m_r.Column(G::BG_STATUS))
        , ResNr(m_r.Column(G::BG_RESNR))
        , ResNrVon(m_r.Column(G::BG_RESNRVON))
        , ResNrZu(m_r.Column(G::BG_RESNRZU))
    {
    }

    void Read(TGast &g, const TBuchung &b) const
    {
        g.KndNr = m_r.Integer(KndNr);
        g.KndTyp = m_r.Integer(KndTyp);
        g.Name1 = m_r.String(Name1);
        g.Name2 = m_r.String(Name2);
        g.Plz = m_r.String(Plz);
        g.Ort = m_r.String(Ort);
        g.Land = m_r.String(Land);
        g.von = m_r.Date(Von);
        g.bis = m_r.Date(Bis);
        g.BeSteuer = m_r.Integer(BeSteuer);
        g.Status = TGastStatus(m_r.Integer(Status));
        const int resNr = m_r.Integer(ResNr);
        const int vonNr = m_r.Integer(ResNrVon);
        const int zuNr = m_r.Integer(ResNrZu);
        g.Res = resNr ? b.ResByNr(resNr) : nullptr;
        g.ResVon = vonNr ? b.ResByNr(vonNr) : nullptr;
        g.ResZu = zuNr ? b.ResByNr(zuNr) : nullptr;
    }

private:
    TRowReader m_r;
    int KndNr, KndTyp, Name1, Name2, Plz, Ort, Land, Von, Bis, BeSteuer, Status, ResNr, ResNrVon,
        ResNrZu;
};

void InsertBuchRow(TRowWriter &w, const TBuchung &b, int version)
{
    const QString(&ind)[6] = b.Individual;
    w.Insert({{B::BUCH_NR, b.Nr},
              {B::BUCH_TYP, int(b.Typ)},
              {B::BUCH_DATUM, Moment(b.Datum)},
              {B::BUCH_KNDNR, b.KndNr},
              {B::BUCH_KONTINGENT, b.KontingentNr},
              {B::BUCH_DEAKTIVIERT, b.Deaktiviert ? 1 : 0},
              {B::BUCH_TEXT, b.BText},
              {B::BUCH_ANZAHLUNG, b.Anzahlung},
              {B::BUCH_ANZFAELLIG, Moment(b.AnzFaelligam)},
              {B::BUCH_ANZBEZAHLT, Moment(b.AnzBezahltam)},
              {B::BUCH_BEZEICHNUNG, b.Bezeichnung},
              {B::BUCH_BEMERKUNG, b.Bemerkung},
              {B::BUCH_HINWEIS, b.Hinweis},
              {B::BUCH_HERKUNFT, GuidFrom(b.Herkunft)},
              {B::BUCH_KATEGORIE, GuidFrom(b.Kategorie)},
              {B::BUCH_COLOR, b.Color},
              {B::BUCH_BUCHCODE, b.BuchCode},
              {B::BUCH_INDIVIDUAL1, ind[0]},
              {B::BUCH_INDIVIDUAL2, ind[1]},
              {B::BUCH_INDIVIDUAL3, ind[2]},
              {B::BUCH_INDIVIDUAL4, ind[3]},
              {B::BUCH_INDIVIDUAL5, ind[4]},
              {B::BUCH_INDIVIDUAL6, ind[5]},
              {B::BUCH_BESTEUER, b.BeSteuer},
              {B::BUCH_PORTAL, b.Portal},
              {B::BUCH_PORTALID, b.PortalID},
              {B::BUCH_DATASTORNO, b.DataStorno ? 1 : 0},
              {B::BUCH_VERSION, version}},
             b.Extra);
}

void InsertResRow(TRowWriter &w, const TBuchung &b, const TReserv &r)
{
    const QString(&ind)[6] = r.Individual;
    w.Insert({{R::RES_NR, r.Nr},
              {R::RES_BUCHNR, b.Nr},
              {R::RES_TYP, int(r.Typ)},
              {R::RES_VON, Moment(r.von)},
              {R::RES_BIS, Moment(r.bis)},
              {R::RES_OBJTYP, r.ObjTyp},
              {R::RES_OPTBIS, Moment(r.Optbis)},
              {R::RES_WUNSCHOBJ, r.WunschObj},
              {R::RES_VERPFLEGUNG, r.Verpflegung ? 1 : 0},
              {R::RES_HINWEIS, r.Hinweis},
              {R::RES_BEMERKUNG, r.Bemerkung},
              {R::RES_INDIVIDUAL1, ind[0]},
              {R::RES_INDIVIDUAL2, ind[1]},
              {R::RES_INDIVIDUAL3, ind[2]},
              {R::RES_INDIVIDUAL4, ind[3]},
              {R::RES_INDIVIDUAL5, ind[4]},
              {R::RES_INDIVIDUAL6, ind[5]},
              {R::RES_HERKUNFT, GuidFrom(r.Herkunft)},
              {R::RES_KATEGORIE, GuidFrom(r.Kategorie)},
              {R::RES_COLOR, r.Color},
              {R::RES_DATASTORNO, r.DataStorno ? 1 : 0},
              {R::RES_HSBIS, Moment(r.HSbis)},
              {R::RES_OBJ, r.ObjNr},
              {R::RES_STATUS, int(r.Status)},
              {R::RES_FLAG, int(r.Flag)},
              {R::RES_RESVON, r.ResNrVon},
              {R::RES_RESZU, r.ResNrZu},
              {R::RES_CHECKINZEIT, Moment(r.ResCheckInZeit)},
              {R::RES_CHECKOUTZEIT, Moment(r.ResCheckOutZeit)},
              {R::RES_HSSTATUS, THSStatus::Changed}},
             r.Extra);
}

void InsertDetailRow(TRowWriter &w, const TReserv &r, const TResDetail &d)
{
    w.Insert({{D::RDET_RESNR, r.Nr},
              {D::RDET_VON, Moment(d.von)},
              {D::RDET_PREISTYP, d.PreisTyp},
              {D::RDET_ANZERW, d.AnzErw},
              {D::RDET_ANZAK1, d.AnzAK1},
              {D::RDET_ANZAK2, d.AnzAK2},
              {D::RDET_TAXANZERW, d.TaxAnzErw},
              {D::RDET_TAXANZAK1, d.TaxAnzAK1},
              {D::RDET_TAXANZAK2, d.TaxAnzAK2},
              {D::RDET_PREIS, d.Preis},
              {D::RDET_ARRANG, d.Arrang}});
}

void InsertGastRow(TRowWriter &w, const TBuchung &b, const TGast &g)
{
    w.Insert({{G::BG_BUCHNR, b.Nr},
              {G::BG_KNDNR, g.KndNr},
              {G::BG_VON, Moment(g.von)},
              {G::BG_BIS, Moment(g.bis)},
              {G::BG_RESNR, g.Res ? g.Res->Nr : 0},
              {G::BG_BESTEUER, g.BeSteuer},
              {G::BG_STATUS, int(g.Status)},
              {G::BG_RESNRVON, g.ResVon ? g.ResVon->Nr : 0},
              {G::BG_RESNRZU, g.ResZu ? g.ResZu->Nr : 0}});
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

// What the embedded database holds, as far as this connection can tell: its data version,
// which every other connection's commit counts up, and this connection's own changes. Two
// equal marks mean nothing was stored in between. PostgreSQL keeps no such mark; there the
// mark is empty and never equal to another.
struct TStoredMark
{
    qint64 DataVersion = -1;
    qint64 OwnChanges = -1;

    static TStoredMark Read()
    {
        const QSqlDatabase db = DDBasic->Connection();
        if (DbKindOf(db) != TDbKind::Sqlite)
            return {};
        QSqlQuery q = SqlRun(db,
                             QStringLiteral("select (select data_version from "
                                            "pragma_data_version()), total_changes()"));
        if (!q.next())
            return {};
        return {q.value(0).toLongLong(), q.value(1).toLongLong()};
    }
    bool SameAs(const TStoredMark &other) const
    {
        return DataVersion >= 0 && DataVersion == other.DataVersion
            && OwnChanges == other.OwnChanges;
    }
};

// Open lodging was posted with the room the reservation had then; the save may have given it
// another one (or one off the waiting list): the positions name the room it is stored with.
void LodgingFollowsRooms(TBuchung &b)
{
    auto follow = [&](const TReserv &r, TLeistKontoPos &p) {
        if (p.ZObjNr == -1 || p.ZObjNr == r.ObjNr || p.Deleted || p.Abgerechnet || p.Storno
            || p.Storniert || !p.IsLogisPos(b.Nr, r.Nr, &r))
            return;
        p.ZObjNr = r.ObjNr;
        p.Changed = true;
    };
    if (b.Konten) {
        for (const auto &r : b.ReservList)
            for (const auto &k : b.Konten->KontoList)
                for (const auto &p : k->PosList) {
                    follow(*r, *p);
                    for (const auto &c : p->UnterPosList)
                        follow(*r, *c);
                }
        return;
    }
    // The accounts are not loaded: the stored open lodging of a stored reservation whose room
    // changed.
    std::unique_ptr<TQuery> q;
    for (const auto &r : b.ReservList) {
        if (r->ObjNr == r->StoredObjNr || !b.oldResNrs.contains(QString::number(r->Nr)))
            continue;
        if (!q)
            q = DDBasic->NewCommand(
                QStringLiteral("update %1 set %2 = :OBJ where %3 = :BUCHNR and %4 = :RESNR and "
                               "%2 <> -1 and %5 in (%6, %7, %8, %9) and %10 = 0 "
                               "and %11 = 0 and %12 = 0 and %13 <> 1")
                    .arg(L::TABLE, L::LK_OBJNR, L::LK_VONBUCHNR, L::LK_VONRESNR, L::LK_LSTART)
                    .arg(int(LKA_LOGISOBJNR))
                    .arg(int(LKA_LOGISOBJTYP))
                    .arg(int(LKA_ARRLOGIS))
                    .arg(int(LKA_ARRLOGISPAUSCHAL))
                    .arg(L::LK_ABGERECHNET, L::LK_STORNO, L::LK_STORNIERT, L::LK_DATASTORNO));
        q->SetParam(QStringLiteral("OBJ"), r->ObjNr);
        q->SetParam(QStringLiteral("BUCHNR"), b.Nr);
        q->SetParam(QStringLiteral("RESNR"), r->Nr);
        q->ExecSQL();
    }
}

} // namespace

std::function<bool()> TBuchungSpeicher::ChannelManagerActive;
std::function<void(TBuchung &, int)> TBuchungSpeicher::BeforeStatement;

bool TBuchung::LoadBuchung(int BuchNr)
{
    try {
        if (!InTelGebTemp)
            BuchungContext().Tel().ReadTelGebuehren();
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
        qr->Open();
        if (!qr->Eof()) {
            const TResReader res(*qr);
            for (; !qr->Eof(); qr->Next()) {
                auto r = std::make_unique<TReserv>();
                res.Read(*r, *qr);
                r->timeChanged = false;
                r->WarteListe = r->ObjNr == 0;
                r->StoredObjNr = r->ObjNr;
                oldResNrs << QString::number(r->Nr);
                ReservList.push_back(std::move(r));
            }
        }
        qr->Close();

        // The details of every live reservation in one statement.
        struct TDetailTarget
        {
            TReserv *Res;
            bool Read;
        };
        QHash<int, TDetailTarget> targets;
        for (const auto &r : ReservList) {
            r->ResRefVon = r->ResNrVon ? ResByNr(r->ResNrVon) : nullptr;
            r->ResRefZu = r->ResNrZu ? ResByNr(r->ResNrZu) : nullptr;
            targets.insert(r->Nr, {r.get(), false});
        }
        if (!ReservList.empty()) {
            auto qd = DDBasic->NewQuery(
                QStringLiteral("select * from %1 where %2 in (select %3 from %4 where %5 <> 1 and "
                               "%6 = :BUCH_NR) order by %2, %7")
                    .arg(D::TABLE, D::RDET_RESNR, R::RES_NR, R::TABLE, R::RES_DATASTORNO,
                         R::RES_BUCHNR, D::RDET_VON));
            qd->SetParam(QStringLiteral("BUCH_NR"), BuchNr);
            qd->Open();
            if (!qd->Eof()) {
                const TDetailReader details(*qd);
                for (; !qd->Eof(); qd->Next()) {
                    const auto t = targets.find(details.ResNrOf());
                    if (t == targets.end())
                        continue;
                    TResDetailList &list = t->Res->Details;
                    details.Read(t->Read ? *list.Add() : *list.First());
                    t->Read = true;
                }
            }
            qd->Close();
        }
        // A reservation stored without details keeps the default one, from its arrival.
        for (const TDetailTarget &t : std::as_const(targets))
            if (!t.Read)
                t.Res->Details.First()->von = t.Res->von;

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
        qg->Open();
        if (qg->Eof())
            return true;
        const TGastReader gast(*qg);
        for (; !qg->Eof(); qg->Next()) {
            auto g = std::make_unique<TGast>();
            gast.Read(*g, *this);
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
            // A rolled-back number is never used again by this object.
            TTransaction::AfterRollback([this, before = TNumbers(*this)] { before.Restore(*this); });
            TTransaction::KeepForRollback(StoredVersion);
            const int version = StoredVersion < 0 ? 0 : StoredVersion + 1;
            TBuchungWriter writer;
            if (Nr == 0)
                Nr = DDBasic->GetAutoIncValue(B::TABLE, B::BUCH_NR, 1, TNumberDraw::MayHaveGaps);
            // The new reservations' numbers as one block.
            const int newRes = int(std::count_if(ReservList.begin(), ReservList.end(),
                                                 [](const auto &r) { return r->Nr == 0; }));
            int nextResNr = newRes > 0 ? DDBasic->GetAutoIncValue(R::TABLE, R::RES_NR, newRes,
                                                                 TNumberDraw::MayHaveGaps)
                                       : 0;
            TBuchungSpeicher::Step(*this, 1);
            InsertBuchRow(writer.Buch, *this, version);
            for (const auto &r : ReservList) {
                if (r->Nr == 0)
                    r->Nr = nextResNr++;
                r->ResNrVon = r->ResRefVon && r->ResRefVon->Nr ? r->ResRefVon->Nr : 0;
                r->ResNrZu = r->ResRefZu && r->ResRefZu->Nr ? r->ResRefZu->Nr : 0;
                InsertResRow(writer.Res, *this, *r);
                for (int i = 0; i < r->Details.Count(); ++i)
                    InsertDetailRow(writer.Detail, *r, *r->Details.Items(i));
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
                InsertGastRow(writer.Gast, *this, *g);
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
            // A guest in a room is checked out, not deleted with the booking.
            auto in = DDBasic->NewQuery(
                QStringLiteral("select %1 from %2 where %3 = :NR and %4 <> 1 and %5 in (%6, %7) "
                               "order by %1")
                    .arg(R::RES_OBJ, R::TABLE, R::RES_BUCHNR, R::RES_DATASTORNO, R::RES_STATUS)
                    .arg(int(resCheckedIn))
                    .arg(int(resMovedIn)));
            in->SetParam(QStringLiteral("NR"), BuchNr);
            in->Open();
            if (!in->Eof()) {
                ShowMsgDlg(QStringLiteral("Die Belegung von Zimmer %1 ist bereits eingecheckt. Die "
                                          "Buchung kann daher nicht gelöscht werden.")
                               .arg(in->AsInteger(R::RES_OBJ)),
                           mtWarning, mbOK);
                return false;
            }
            in->Close();
            DeleteRows(*this, BuchNr);
            Exec(QStringLiteral("delete from %1 where %2 = :NR").arg(L::TABLE, L::LK_BUCHNR),
                 BuchNr);
            if (BuchNr == Nr)
                TTransaction::AfterCommit([this] { StoredVersion = -1; });
            return true;
        },
        mbOK);
}

void TBuchung::HSResCopy(int BuchNr)
{
    // Both column lists come from the table definitions: RS_x is the copy of RES_x.
    static const QString sql = [] {
        QStringList target, source;
        for (const TColumnDef &c : BuiltInSchema().Table(tbl::RESSTORNO::TABLE)->Columns) {
            target << c.Name;
            source << c.Name.left(1) + u'E' + c.Name.mid(1);
        }
        return QStringLiteral("insert into %1 (%2) select %3 from %4 where %5 = :NR")
            .arg(tbl::RESSTORNO::TABLE, target.join(u", "), source.join(u", "), R::TABLE,
                 R::RES_BUCHNR);
    }();
    auto q = DDBasic->NewCommand(sql);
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
    // Only a save that hands out rooms searches for them.
    const bool searches = std::any_of(ReservList.begin(), ReservList.end(),
                                      [](const auto &r) { return !IsFixed(*r); });
    const TStoredMark checked = searches ? TStoredMark::Read() : TStoredMark();
    if (!ValidateRes(true))
        return false;
    TBuchungSpeicher::Step(*this, 0);
    const QList<int> assigned = TBuchungSpeicher::Assignment(*this);
    return RunSave(
        kSaveError,
        [&] {
            TTransaction::AfterRollback([this, before = TNumbers(*this)] { before.Restore(*this); });
            // Once stored, the object equals the stored booking: its rows block their rooms for
            // no one but themselves, and its reservations are fixed as if loaded.
            TTransaction::AfterCommit([this] {
                oldResNrs.clear();
                for (const auto &r : ReservList) {
                    oldResNrs << QString::number(r->Nr);
                    r->timeChanged = false;
                    r->StoredObjNr = r->ObjNr;
                    r->ObjChosen = false;
                    r->HSStatus = THSStatus::Changed;
                }
                BuchungContext().Tel().WriteKassenBelegungen();
                // Posted: from a worker the windows learn of it on the main thread.
                if (GlobalRefresher)
                    GlobalRefresher->SendRefreshMsg(nullptr, WM_BUCHUNG_CHANGED, 0, Nr);
            });
            // The transaction holds the embedded database's write lock from its start: when
            // nothing was stored since the check above, its rooms stand and need no second
            // search.
            const bool unchanged = searches && TStoredMark::Read().SameAs(checked);
            if (!TBuchungSpeicher::LockForSave(*this))
                throw ESilentAbort();
            // Another save may have taken rooms since the check above: each room is taken
            // under its own lock, a lost one replaced.
            if (!TBuchungSpeicher::TakeRooms(*this, assigned, unchanged))
                return false;
            // A booking without number has no rows yet.
            if (Nr != 0)
                DeleteRows(*this, Nr);
            if (!InsertBuchung())
                return false;
            if (Konten)
                SetKontenResRefs();
            LodgingFollowsRooms(*this);
            if (Konten && !Konten->SaveKonten())
                throw ESilentAbort();
            TBuchungSpeicher::Step(*this, 4);
            return true;
        },
        mbOK);
}

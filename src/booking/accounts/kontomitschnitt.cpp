#include "booking/accounts/kontomitschnitt.h"

#include "booking/accounts/leistkonto.h"
#include "booking/accounts/leistkontowriter.h"
#include "foundation/db/valuelist.h"
#include "foundation/dictionary/ddbasic.h"

#include "db/rows/ZAHLUNG.h"
#include "db/tables/ARRANGEMENT.h"
#include "db/tables/LEISTUNG.h"
#include "db/tables/OBJTYP.h"

#include <QSet>

#include <algorithm>

namespace {
namespace L = tbl::LEISTKONTO;

// The whole row as the change left it, which the writer's guard compares.
void SetStored(TLeistKontoPos &p, const L::TRow &r)
{
    p.Stored.Row = r;
}

// The account the writer stores a position of: its key comes from the row.
std::unique_ptr<TLeistKonto> KontoOf(const L::TRow &r)
{
    auto k = std::make_unique<TLeistKonto>();
    k->BuchNr = r.LK_BUCHNR;
    k->ResNr = r.LK_RESNR;
    k->KNDNr = r.LK_KNDNR;
    k->UKtoNr = r.LK_UKTONR;
    return k;
}

bool Invoiced(const L::TRow &r)
{
    return r.LK_ABGERECHNET != 0 || r.LK_ABGERECHNETAUF != 0;
}

// The name of a master record, empty when there is none.
QString StammName(QLatin1StringView Table, QLatin1StringView Name, QLatin1StringView Key,
                  const QVariant &Value)
{
    TQuery &q = DDBasic->KeptQuery(
        QStringLiteral("select %1 from %2 where %3 = :KEY").arg(Name, Table, Key));
    q.SetParam(QStringLiteral("KEY"), Value);
    q.Open();
    const QString name = q.Eof() ? QString() : q.Field(0).toString().trimmed();
    q.Close();
    return name;
}

} // namespace

// A position as the person knows it: its own text, or else, for one posted without (a
// deposit), its service's, package's or lodging's name.
QString PositionsName(const L::TRow &r)
{
    if (!r.LK_TEXT.trimmed().isEmpty())
        return r.LK_TEXT;
    const int nr = r.LK_LSTNR;
    QString name;
    switch (TLeistKtoPosArt(int(r.LK_LSTART))) {
    case LKA_LEISTUNG:
    case LKA_BETTENSTEUER:
    case LKA_KURTAXE:
        name = StammName(tbl::LEISTUNG::TABLE, tbl::LEISTUNG::LST_BEZ, tbl::LEISTUNG::LST_NR, nr);
        return name.isEmpty() ? QStringLiteral("Leistung Nr. %1").arg(nr) : name;
    case LKA_ARRLOGIS:
    case LKA_ARRLEIST:
    case LKA_ARRLOGISPAUSCHAL:
    case LKA_ARRLEISTPAUSCHAL:
        name = StammName(tbl::ARRANGEMENT::TABLE, tbl::ARRANGEMENT::ARR_BEZ,
                         tbl::ARRANGEMENT::ARR_NR, nr);
        return name.isEmpty() ? QStringLiteral("Arrangement Nr. %1").arg(nr) : name;
    case LKA_LOGISOBJNR:
        if (int(r.LK_OBJNR) > 0)
            return QStringLiteral("Logis Zimmer %1").arg(int(r.LK_OBJNR));
        [[fallthrough]];
    case LKA_LOGISOBJTYP:
        name = StammName(tbl::OBJTYP::TABLE, tbl::OBJTYP::OBJT_BEZ, tbl::OBJTYP::OBJT_KUERZEL,
                         r.LK_OBJTYP);
        return name.isEmpty() ? QStringLiteral("Logis") : QStringLiteral("Logis ") + name;
    case LKA_MIXED:
    case LKA_UNKNOWN:
        break;
    }
    return QStringLiteral("Position Nr. %1").arg(r.LK_POS);
}

TKontoStand TKontoStand::ReadPositionen(int BuchNr)
{
    TKontoStand s;
    static const QString rows = QStringLiteral("select %1 from %2 where %3 = :NR order by %4")
                                    .arg(L::SelectList(), L::TABLE, L::LK_BUCHNR, L::LK_POS);
    TQuery &q = DDBasic->KeptQuery(rows);
    q.SetParam(QStringLiteral("NR"), BuchNr);
    q.Open();
    q.ReadSqliteDirect();
    for (; !q.Eof(); q.Next()) {
        L::TRow row;
        L::Read(q, row);
        s.Values << Werte(row);
        s.Rows.push_back(std::move(row));
    }
    q.Close();
    return s;
}

TKontoStand TKontoStand::Read(int BuchNr)
{
    TKontoStand s = ReadPositionen(BuchNr);
    namespace Z = tbl::ZAHLUNG;
    static const QString paid = QStringLiteral("select %1 from %2 where %3 = :NR order by %4")
                                    .arg(Z::SelectList(), Z::TABLE, Z::Z_BUCHNR, Z::Z_GUID);
    TQuery &z = DDBasic->KeptQuery(paid);
    z.SetParam(QStringLiteral("NR"), BuchNr);
    z.Open();
    const int zColumns = int(std::size(Z::Columns));
    for (; !z.Eof(); z.Next()) {
        QVariantList values;
        // A closing stamps a booking's payments without its lock: its stamp is no change of a
        // window's save.
        for (int i = 0; i < zColumns; ++i)
            if (Z::Columns[i] != Z::Z_ABSCHLUSS)
                values << z.Field(i);
        s.Zahlungen.insert(z.Field(0).toString(), values);
    }
    z.Close();
    return s;
}

QVariantList TKontoStand::Werte(const L::TRow &Row)
{
    // The mapper's own binding, never run: one list of values for what was read and what was
    // written alike.
    TQuery bound {QSqlDatabase()};
    L::Bind(bound, Row);
    const int columns = int(std::size(L::Columns));
    QVariantList values;
    values.reserve(columns);
    for (int i = 0; i < columns; ++i)
        values << bound.PlacedValue(i);
    return values;
}

int TKontoStand::IndexOf(int Pos) const
{
    const auto at = std::lower_bound(Rows.begin(), Rows.end(), Pos,
                                     [](const L::TRow &r, int p) { return r.LK_POS < p; });
    return at != Rows.end() && at->LK_POS == Pos ? int(at - Rows.begin()) : -1;
}

void TKontoAenderung::Add(const TKontoSchreiben &Save)
{
    for (const auto &[pos, written] : Save.Positionen) {
        const auto &[start, left] = written;
        const QVariantList startWerte = start ? TKontoStand::Werte(*start) : QVariantList();
        const QVariantList leftWerte = left ? TKontoStand::Werte(*left) : QVariantList();
        auto found = Positionen.find(pos);
        // A position this change left that another save changed before this one: what this
        // one leaves is no longer a change of the row recorded before.
        if (found != Positionen.end()) {
            const TPosAenderung &a = found->second;
            const bool same = a.Danach ? start && startWerte == a.DanachWerte : !start;
            if (!same)
                found->second.Unterbrochen = true;
        }
        if (start.has_value() == left.has_value() && startWerte == leftWerte)
            continue;
        if (found == Positionen.end()) {
            TPosAenderung a;
            if (start) {
                a.Vorher = *start;
                a.VorherWerte = startWerte;
            }
            found = Positionen.emplace(pos, std::move(a)).first;
        }
        TPosAenderung &a = found->second;
        a.Danach = left;
        a.DanachWerte = leftWerte;
        if (left && Invoiced(*left) && (!start || !Invoiced(*start)))
            a.Abgerechnet = true;
        // Back where it began: no change of its own.
        if (!a.Unterbrochen && a.Vorher.has_value() == a.Danach.has_value()
            && a.VorherWerte == a.DanachWerte)
            Positionen.erase(found);
    }
    for (const auto &[pos, kinder] : Save.Kinder)
        if (const auto found = Positionen.find(pos); found != Positionen.end())
            found->second.Kinder = kinder;
    for (const QString &guid : Save.Zahlungen)
        if (!Zahlungen.contains(guid))
            Zahlungen << guid;
}

TVerwerfenGrund TKontoAenderung::Pruefen(const TKontoStand &Jetzt, QString *Text) const
{
    const auto grund = [Text](TVerwerfenGrund g, const L::TRow *row) {
        if (Text)
            *Text = row ? PositionsName(*row) : QString();
        return g;
    };
    // What the change did itself and cannot be reverted, whatever happened since: an invoiced
    // row keeps its marks, a payment stays with the cash desk's records.
    for (const auto &[pos, a] : Positionen) {
        if (a.Vorher && Invoiced(*a.Vorher)) {
            const bool cancelled
                = a.Danach && a.Danach->LK_STORNIERT != 0 && a.Vorher->LK_STORNIERT == 0;
            return grund(cancelled ? TVerwerfenGrund::EigeneStornierung
                                   : TVerwerfenGrund::Abgerechnet,
                         &*a.Vorher);
        }
        if (a.Danach && Invoiced(*a.Danach))
            return grund(a.Abgerechnet ? TVerwerfenGrund::EigeneRechnung
                                       : TVerwerfenGrund::Abgerechnet,
                         &*a.Danach);
    }
    if (!Zahlungen.isEmpty())
        return grund(TVerwerfenGrund::Zahlung, nullptr);
    // Another desk's child of a position the change removes, or of one it writes back that
    // the child joined since, would be touched.
    for (const auto &r : Jetzt.Rows) {
        const auto parent = r.LK_OBERPOS != 0 ? Positionen.find(r.LK_OBERPOS) : Positionen.end();
        if (parent == Positionen.end() || Positionen.count(r.LK_POS))
            continue;
        if (!parent->second.Vorher || !parent->second.Kinder.contains(r.LK_POS))
            return grund(TVerwerfenGrund::AndererArbeitsplatz, &r);
    }
    for (const auto &[pos, a] : Positionen) {
        const int at = Jetzt.IndexOf(pos);
        const L::TRow *now = at >= 0 ? &Jetzt.Rows[at] : nullptr;
        // Invoiced since, also between two saves of the change: the invoice is the reason.
        if (now && Invoiced(*now) && (a.Unterbrochen || Jetzt.Values[at] != a.DanachWerte))
            return grund(TVerwerfenGrund::Abgerechnet, now);
        if (a.Unterbrochen)
            return grund(TVerwerfenGrund::Geaendert, a.Danach ? &*a.Danach : now);
        if (!a.Danach) {
            if (now)
                return grund(TVerwerfenGrund::Geaendert, now);
            continue;
        }
        if (!now)
            return grund(TVerwerfenGrund::Geaendert, &*a.Danach);
        if (Jetzt.Values[at] != a.DanachWerte)
            return grund(TVerwerfenGrund::Geaendert, now);
    }
    return TVerwerfenGrund::Keiner;
}

TVerwerfenGrund TKontoAenderung::PruefenNeuanlage(const TKontoStand &Jetzt, QString *Text) const
{
    if (const TVerwerfenGrund g = Pruefen(Jetzt, Text); g != TVerwerfenGrund::Keiner)
        return g;
    // The booking goes with every row of it: each must be one the change stored.
    for (const auto &r : Jetzt.Rows) {
        const auto own = Positionen.find(r.LK_POS);
        if (own == Positionen.end() || !own->second.Danach) {
            if (Text)
                *Text = PositionsName(r);
            return TVerwerfenGrund::AndererArbeitsplatz;
        }
    }
    if (!Jetzt.Zahlungen.isEmpty()) {
        if (Text)
            Text->clear();
        return TVerwerfenGrund::AndererArbeitsplatz;
    }
    return TVerwerfenGrund::Keiner;
}

namespace {
// The rows of the positions as they stand, in one statement.
std::map<int, L::TRow> RowsNow(const std::vector<int> &Positions)
{
    std::map<int, L::TRow> rows;
    if (Positions.empty())
        return rows;
    const TDbKind kind = DbKindOf(DDBasic->Connection());
    static const auto make = [](TDbKind k) {
        return QStringLiteral("select %1 from %2 where %3")
            .arg(L::SelectList(), L::TABLE, NumbersInSql(k, L::LK_POS, QStringLiteral(":KEYS")));
    };
    static const QString pg = make(TDbKind::Postgres);
    static const QString sqlite = make(TDbKind::Sqlite);
    TQuery &q = DDBasic->KeptQuery(kind == TDbKind::Postgres ? pg : sqlite);
    q.SetParam(QStringLiteral(":KEYS"), NumbersValue(kind, Positions));
    for (q.Open(); !q.Eof(); q.Next()) {
        L::TRow row;
        L::Read(q, row);
        const int pos = row.LK_POS;
        rows.emplace(pos, std::move(row));
    }
    q.Close();
    return rows;
}
} // namespace

void TKontoAenderung::Verwerfen() const
{
    // Pruefen found every row as the change left it, under the booking's lock, which the undo
    // holds since; what differs now is the undo's own booking save (the room that follows a
    // room change back): the rows are written while they hold that.
    std::vector<int> written;
    for (const auto &[pos, a] : Positionen)
        if (a.Danach)
            written.push_back(pos);
    const std::map<int, L::TRow> now = RowsNow(written);
    const auto stored = [&now](int pos, const L::TRow &left) -> const L::TRow & {
        const auto found = now.find(pos);
        return found != now.end() ? found->second : left;
    };
    TLeistKontoWriter writer;
    // The writer reads the positions it updates or deletes at its Flush.
    std::vector<std::unique_ptr<TLeistKontoPos>> read;
    // Children before their parents: a parent never goes while a child of it stays.
    std::vector<const TPosAenderung *> inserted;
    for (const auto &[pos, a] : Positionen) {
        if (a.Danach && !a.Vorher) {
            inserted.push_back(&a);
            continue;
        }
        if (!a.Vorher)
            continue;
        auto p = TLeistKontoPos::FromRow(*a.Vorher);
        if (!a.Danach) {
            writer.Insert(*KontoOf(*a.Vorher), *p);
            continue;
        }
        // Written only while the row still holds what the change left.
        SetStored(*p, stored(pos, *a.Danach));
        writer.Update(*KontoOf(*a.Vorher), *p);
        read.push_back(std::move(p));
    }
    std::stable_sort(inserted.begin(), inserted.end(), [](const auto *a, const auto *b) {
        return (a->Danach->LK_OBERPOS != 0) > (b->Danach->LK_OBERPOS != 0);
    });
    for (const TPosAenderung *a : inserted) {
        auto p = TLeistKontoPos::FromRow(*a->Danach);
        SetStored(*p, stored(a->Danach->LK_POS, *a->Danach));
        writer.Delete(*p);
        read.push_back(std::move(p));
    }
    writer.Flush();
}

// --- the recording ----------------------------------------------------------------------------

struct TKontoMitschnitt::TState
{
    int BuchNr = 0;
    bool Neu = false; // waits for the first booking a save inserts
    // What the open transaction wrote, from its first write of the booking to its end.
    std::shared_ptr<TKontoSchreiben> Offen;
    TKontoAenderung Aenderung;
};

namespace {
thread_local TKontoMitschnitt *aktiv = nullptr;

// The children of the parents as the save leaves them, in one statement.
std::map<int, QList<int>> KinderVon(const std::vector<int> &Parents)
{
    const TDbKind kind = DbKindOf(DDBasic->Connection());
    static const auto make = [](TDbKind k) {
        return QStringLiteral("select %1, %2 from %3 where %4 order by %1, %2")
            .arg(L::LK_OBERPOS, L::LK_POS, L::TABLE,
                 NumbersInSql(k, L::LK_OBERPOS, QStringLiteral(":PARENTS")));
    };
    static const QString pg = make(TDbKind::Postgres);
    static const QString sqlite = make(TDbKind::Sqlite);
    TQuery &q = DDBasic->KeptQuery(kind == TDbKind::Postgres ? pg : sqlite);
    q.SetParam(QStringLiteral(":PARENTS"), NumbersValue(kind, Parents));
    std::map<int, QList<int>> kinder;
    for (const int p : Parents)
        kinder[p];
    for (q.Open(); !q.Eof(); q.Next())
        kinder[q.Field(0).toInt()] << q.Field(1).toInt();
    q.Close();
    return kinder;
}
} // namespace

TKontoMitschnitt::TKontoMitschnitt(int BuchNr) : m_state(std::make_shared<TState>()), m_outer(aktiv)
{
    m_state->BuchNr = BuchNr > 0 ? BuchNr : 0;
    m_state->Neu = BuchNr <= 0;
    aktiv = this;
}

TKontoMitschnitt::~TKontoMitschnitt()
{
    aktiv = m_outer;
}

int TKontoMitschnitt::BuchNr() const
{
    return m_state->BuchNr;
}

const TKontoAenderung &TKontoMitschnitt::Aenderung() const
{
    return m_state->Aenderung;
}

void TKontoMitschnitt::Angelegt(int BuchNr)
{
    if (!aktiv || !aktiv->m_state->Neu || aktiv->m_state->BuchNr != 0 || BuchNr <= 0)
        return;
    const std::shared_ptr<TState> st = aktiv->m_state;
    st->BuchNr = BuchNr;
    // A rolled-back save gives its number back: the next one draws another.
    TTransaction::AfterRollback([st] { st->BuchNr = 0; });
}

int TKontoMitschnitt::Aufnahme()
{
    if (!aktiv || aktiv->m_state->BuchNr == 0 || !DDBasic || !DDBasic->InTransaction())
        return 0;
    return aktiv->m_state->BuchNr;
}

TKontoSchreiben *TKontoMitschnitt::Schreiben(int BuchNr)
{
    const int nr = Aufnahme();
    if (nr == 0 || BuchNr != nr)
        return nullptr;
    const std::shared_ptr<TState> st = aktiv->m_state;
    if (st->Offen)
        return st->Offen.get();
    auto offen = std::make_shared<TKontoSchreiben>();
    st->Offen = offen;
    // The parents it wrote, with the children they hold at its end: a child another desk adds
    // to one later is not the change's. Read under the booking's lock, which every writer of
    // its positions takes first.
    TTransaction::BeforeCommit([st, offen] {
        std::vector<int> parents;
        for (const auto &[pos, written] : offen->Positionen) {
            const auto &[start, left] = written;
            const auto known = st->Aenderung.Positionen.find(pos);
            const bool stored = known != st->Aenderung.Positionen.end()
                ? known->second.Vorher.has_value()
                : start.has_value();
            const bool parent
                = (start && start->LK_HATUNTERPOS != 0) || (left && left->LK_HATUNTERPOS != 0);
            if (stored && parent)
                parents.push_back(pos);
        }
        if (!parents.empty())
            offen->Kinder = KinderVon(parents);
    });
    TTransaction::AfterCommit([st, offen] {
        st->Offen.reset();
        st->Aenderung.Add(*offen);
    });
    TTransaction::AfterRollback([st] { st->Offen.reset(); });
    return offen.get();
}

void TKontoMitschnitt::Position(const L::TRow *Vorher, const L::TRow *Danach)
{
    TKontoSchreiben *offen = nullptr;
    if (Vorher)
        offen = Schreiben(Vorher->LK_BUCHNR);
    if (!offen && Danach)
        offen = Schreiben(Danach->LK_BUCHNR);
    if (!offen)
        return;
    const int pos = Danach ? Danach->LK_POS : Vorher->LK_POS;
    std::optional<L::TRow> left;
    if (Danach)
        left = *Danach;
    const auto found = offen->Positionen.find(pos);
    if (found != offen->Positionen.end()) {
        found->second.second = std::move(left);
        return;
    }
    std::optional<L::TRow> start;
    if (Vorher)
        start = *Vorher;
    offen->Positionen.emplace(pos, std::make_pair(std::move(start), std::move(left)));
}

void TKontoMitschnitt::Zahlung(int BuchNr, const QString &Guid)
{
    if (TKontoSchreiben *offen = Schreiben(BuchNr); offen && !offen->Zahlungen.contains(Guid))
        offen->Zahlungen << Guid;
}

void TKontoMitschnitt::Umnummeriert(int StandIn, int Nr)
{
    if (!aktiv || !aktiv->m_state->Offen)
        return;
    for (auto &[pos, written] : aktiv->m_state->Offen->Positionen)
        if (written.second && written.second->LK_ABGERECHNETAUF == StandIn)
            written.second->LK_ABGERECHNETAUF = Nr;
}

TKontoMitschnitt::TFremd::TFremd() : m_paused(aktiv)
{
    aktiv = nullptr;
}

TKontoMitschnitt::TFremd::~TFremd()
{
    aktiv = m_paused;
}

#include "booking/accounts/kontomitschnitt.h"

#include "booking/accounts/leistkonto.h"
#include "booking/accounts/leistkontowriter.h"
#include "foundation/dictionary/ddbasic.h"

#include "db/rows/ZAHLUNG.h"
#include "db/tables/ARRANGEMENT.h"
#include "db/tables/LEISTUNG.h"
#include "db/tables/OBJTYP.h"

#include <QSet>

#include <algorithm>

namespace {
namespace L = tbl::LEISTKONTO;

// The row's invoice and cancellation marks, as the writer's guard holds them.
void SetStored(TLeistKontoPos &p, const L::TRow &r)
{
    p.Stored.Abgerechnet = r.LK_ABGERECHNET;
    p.Stored.AbgerechnetAuf = r.LK_ABGERECHNETAUF;
    p.Stored.Storno = r.LK_STORNO;
    p.Stored.Storniert = r.LK_STORNIERT;
    p.Stored.DataStorno = r.LK_DATASTORNO;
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

// A position as the person knows it: its own text, or else, for one posted without (a
// deposit), its service's, package's or lodging's name.
QString PosName(const L::TRow &r)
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

} // namespace

TKontoStand TKontoStand::Read(int BuchNr)
{
    TKontoStand s;
    static const QString rows = QStringLiteral("select %1 from %2 where %3 = :NR order by %4")
                                    .arg(L::SelectList(), L::TABLE, L::LK_BUCHNR, L::LK_POS);
    auto q = DDBasic->NewQuery(rows);
    q->SetReadWhole(true);
    q->SetParam(QStringLiteral("NR"), BuchNr);
    q->Open();
    const int columns = int(std::size(L::Columns));
    for (; !q->Eof(); q->Next()) {
        L::TRow row;
        L::Read(*q, row);
        s.Rows.push_back(std::move(row));
        QVariantList values;
        values.reserve(columns);
        for (int i = 0; i < columns; ++i)
            values << q->Field(i);
        s.Values << values;
    }
    q->Close();
    namespace Z = tbl::ZAHLUNG;
    static const QString paid = QStringLiteral("select %1 from %2 where %3 = :NR order by %4")
                                    .arg(Z::SelectList(), Z::TABLE, Z::Z_BUCHNR, Z::Z_GUID);
    auto z = DDBasic->NewQuery(paid);
    z->SetReadWhole(true);
    z->SetParam(QStringLiteral("NR"), BuchNr);
    z->Open();
    const int zColumns = int(std::size(Z::Columns));
    for (; !z->Eof(); z->Next()) {
        QVariantList values;
        // A closing stamps a booking's payments without its lock: its stamp is no change of a
        // window's save.
        for (int i = 0; i < zColumns; ++i)
            if (Z::Columns[i] != Z::Z_ABSCHLUSS)
                values << z->Field(i);
        s.Zahlungen.insert(z->Field(0).toString(), values);
    }
    z->Close();
    return s;
}

int TKontoStand::IndexOf(int Pos) const
{
    const auto at = std::lower_bound(Rows.begin(), Rows.end(), Pos,
                                     [](const L::TRow &r, int p) { return r.LK_POS < p; });
    return at != Rows.end() && at->LK_POS == Pos ? int(at - Rows.begin()) : -1;
}

void TKontoAenderung::Add(const TKontoStand &Start, const TKontoStand &Left)
{
    // A position this change left that another save changed before this one: what this one
    // leaves is no longer a change of the row recorded before.
    for (auto &[pos, a] : Positionen) {
        const int at = Start.IndexOf(pos);
        const bool same = a.Danach ? at >= 0 && Start.Values[at] == a.DanachWerte : at < 0;
        if (!same)
            a.Unterbrochen = true;
    }
    QSet<int> touched;
    for (const auto &r : Start.Rows)
        touched.insert(r.LK_POS);
    for (const auto &r : Left.Rows)
        touched.insert(r.LK_POS);
    for (int pos : std::as_const(touched)) {
        const int s = Start.IndexOf(pos), l = Left.IndexOf(pos);
        if (s >= 0 && l >= 0 && Start.Values[s] == Left.Values[l])
            continue;
        auto found = Positionen.find(pos);
        if (found == Positionen.end()) {
            TPosAenderung a;
            if (s >= 0) {
                a.Vorher = Start.Rows[s];
                a.VorherWerte = Start.Values[s];
            }
            found = Positionen.emplace(pos, std::move(a)).first;
        }
        TPosAenderung &a = found->second;
        a.Danach.reset();
        a.DanachWerte.clear();
        if (l >= 0) {
            a.Danach = Left.Rows[l];
            a.DanachWerte = Left.Values[l];
            if (Invoiced(Left.Rows[l]) && (s < 0 || !Invoiced(Start.Rows[s])))
                a.Abgerechnet = true;
        }
        // Back where it began: no change of its own.
        if (!a.Unterbrochen && a.VorherWerte == a.DanachWerte)
            Positionen.erase(found);
    }
    for (auto it = Start.Zahlungen.begin(); it != Start.Zahlungen.end(); ++it)
        if (Left.Zahlungen.value(it.key()) != it.value() && !Zahlungen.contains(it.key()))
            Zahlungen << it.key();
    for (auto it = Left.Zahlungen.begin(); it != Left.Zahlungen.end(); ++it)
        if (!Start.Zahlungen.contains(it.key()) && !Zahlungen.contains(it.key()))
            Zahlungen << it.key();
    Bekannt.clear();
    for (const auto &r : Left.Rows)
        Bekannt << r.LK_POS;
}

TVerwerfenGrund TKontoAenderung::Pruefen(const TKontoStand &Jetzt, QString *Text) const
{
    const auto grund = [Text](TVerwerfenGrund g, const L::TRow *row) {
        if (Text)
            *Text = row ? PosName(*row) : QString();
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
        if (!parent->second.Vorher || !Bekannt.contains(r.LK_POS))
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
                *Text = PosName(r);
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

void TKontoAenderung::Verwerfen() const
{
    TLeistKontoWriter writer;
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
        SetStored(*p, *a.Danach);
        writer.Update(*KontoOf(*a.Vorher), *p);
    }
    std::stable_sort(inserted.begin(), inserted.end(), [](const auto *a, const auto *b) {
        return (a->Danach->LK_OBERPOS != 0) > (b->Danach->LK_OBERPOS != 0);
    });
    for (const TPosAenderung *a : inserted)
        writer.Delete(*TLeistKontoPos::FromRow(*a->Danach));
    writer.Flush();
}

// --- the recording ----------------------------------------------------------------------------

struct TKontoMitschnitt::TState
{
    int BuchNr = 0;
    bool Neu = false; // waits for the first booking a save inserts
    bool InSave = false; // the open transaction is recorded already
    TKontoAenderung Aenderung;
};

namespace {
thread_local TKontoMitschnitt *aktiv = nullptr;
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

void TKontoMitschnitt::Gesperrt(const QList<int> &BuchNrs)
{
    if (!aktiv)
        return;
    const std::shared_ptr<TState> st = aktiv->m_state;
    if (st->InSave || st->BuchNr == 0 || !BuchNrs.contains(st->BuchNr) || !DDBasic->InTransaction())
        return;
    st->InSave = true;
    // Read once the booking's lock is held: what another desk stored before is in it, and
    // nothing of another desk follows before the commit.
    auto start = std::make_shared<TKontoStand>(TKontoStand::Read(st->BuchNr));
    auto left = std::make_shared<std::optional<TKontoStand>>();
    TTransaction::BeforeCommit([st, left] { *left = TKontoStand::Read(st->BuchNr); });
    TTransaction::AfterCommit([st, start, left] {
        st->InSave = false;
        if (*left)
            st->Aenderung.Add(*start, **left);
    });
    TTransaction::AfterRollback([st] { st->InSave = false; });
}

TKontoMitschnitt::TFremd::TFremd() : m_paused(aktiv)
{
    aktiv = nullptr;
}

TKontoMitschnitt::TFremd::~TFremd()
{
    aktiv = m_paused;
}

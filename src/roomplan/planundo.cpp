#include "roomplan/planundo.h"

#include "booking/accounts/leistkonto.h"
#include "booking/accounts/leistkontowriter.h"
#include "booking/buchung.h"
#include "booking/buchungspeicher.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"

#include "db/tables/ZAHLUNG.h"

#include <QHash>

#include <algorithm>

namespace {
namespace L = tbl::LEISTKONTO;
} // namespace

TKontoStand TKontoStand::Read(int BuchNr)
{
    TKontoStand s;
    static const QString rows = QStringLiteral("select %1 from %2 where %3 = :NR order by %4")
                                    .arg(L::SelectList(), L::TABLE, L::LK_BUCHNR, L::LK_POS);
    auto q = DDBasic->NewQuery(rows);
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
    static const QString paid = QStringLiteral("select %1 from %2 where %3 = :NR order by %1")
                                    .arg(Z::Z_GUID, Z::TABLE, Z::Z_BUCHNR);
    auto z = DDBasic->NewQuery(paid);
    z->SetParam(QStringLiteral("NR"), BuchNr);
    z->Open();
    for (; !z->Eof(); z->Next())
        s.Zahlungen << z->Field(0).toString();
    z->Close();
    return s;
}

bool TKontoStand::Restore(const TKontoStand &before, const TKontoStand &left,
                          const TKontoStand &now)
{
    if (now.Rows.size() != left.Rows.size())
        return false;
    for (size_t i = 0; i < now.Rows.size(); ++i) {
        const L::TRow &a = now.Rows[i], &b = left.Rows[i];
        if (a.LK_POS != b.LK_POS || a.LK_ABGERECHNET != b.LK_ABGERECHNET
            || a.LK_ABGERECHNETAUF != b.LK_ABGERECHNETAUF || a.LK_STORNO != b.LK_STORNO
            || a.LK_STORNIERT != b.LK_STORNIERT || a.LK_DATASTORNO != b.LK_DATASTORNO)
            return false;
    }
    QHash<int, int> nowAt;
    for (int i = 0; i < int(now.Rows.size()); ++i)
        nowAt.insert(now.Rows[i].LK_POS, i);
    // The writer stores a position of an account: both come from the row.
    auto konto = [](const L::TRow &r) {
        auto k = std::make_unique<TLeistKonto>();
        k->BuchNr = r.LK_BUCHNR;
        k->ResNr = r.LK_RESNR;
        k->KNDNr = r.LK_KNDNR;
        k->UKtoNr = r.LK_UKTONR;
        return k;
    };
    TLeistKontoWriter writer;
    for (int i = 0; i < int(before.Rows.size()); ++i) {
        const L::TRow &r = before.Rows[i];
        auto pos = TLeistKontoPos::FromRow(r);
        const int at = nowAt.value(r.LK_POS, -1);
        if (at < 0) {
            writer.Insert(*konto(r), *pos);
            continue;
        }
        nowAt.remove(r.LK_POS);
        if (before.Values[i] == now.Values[at])
            continue;
        // Written only while the row still holds what was read now.
        pos->Stored = TLeistKontoPos::FromRow(now.Rows[at])->Stored;
        writer.Update(*konto(r), *pos);
    }
    // Posted since: children before their parents.
    QList<int> since = nowAt.values();
    std::sort(since.begin(), since.end(), [&](int a, int b) {
        return (now.Rows[a].LK_OBERPOS != 0) > (now.Rows[b].LK_OBERPOS != 0);
    });
    for (int at : since)
        writer.Delete(*TLeistKontoPos::FromRow(now.Rows[at]));
    writer.Flush();
    return true;
}

TUndoListEntry::TUndoListEntry() : Buchung(std::make_unique<TBuchung>()) { }
TUndoListEntry::~TUndoListEntry() = default;

bool TPlanUndoList::Push(const QString &MenuText, bool NeuAnlage, int BuchNr,
                         const QString &BuchText)
{
    auto e = std::make_unique<TUndoListEntry>();
    e->MenuText = MenuText;
    e->BuchText = BuchText;
    e->NeuAnlage = NeuAnlage;
    if (BuchNr <= 0 || !e->Buchung->LoadBuchung(BuchNr))
        return false;
    try {
        e->Konten = TKontoStand::Read(BuchNr);
    } catch (const std::exception &) {
        return false;
    }
    // A booking made on the plan is recorded after its save: its version is the one to delete.
    if (NeuAnlage) {
        e->Version = e->Buchung->StoredVersion;
        e->KontenDanach = e->Konten;
    }
    FEntries.insert(FEntries.begin(), std::move(e));
    while (int(FEntries.size()) > MaxEntries)
        FEntries.pop_back();
    return true;
}

void TPlanUndoList::Drop()
{
    if (!FEntries.empty())
        FEntries.erase(FEntries.begin());
}

void TPlanUndoList::Settle(int Version)
{
    if (FEntries.empty())
        return;
    TKontoStand left;
    try {
        left = TKontoStand::Read(FEntries.front()->Buchung->Nr);
    } catch (const std::exception &) {
        // Unread, the state left is unknown: the entry cannot be undone.
        Version = -1;
    }
    Settle(Version, std::move(left));
}

void TPlanUndoList::Settle(int Version, TKontoStand Left)
{
    if (FEntries.empty())
        return;
    TUndoListEntry &e = *FEntries.front();
    e.Version = Version;
    e.KontenDanach = std::move(Left);
}

QString TPlanUndoList::MenuCaption(int k) const
{
    const TUndoListEntry &e = Entry(k);
    QString caption = e.MenuText;
    if (!e.BuchText.isEmpty())
        caption += QStringLiteral(" (") + e.BuchText + QLatin1Char(')');
    return caption.trimmed();
}

QString TPlanUndoList::Question(int k) const
{
    const TUndoListEntry &e = Entry(k);
    return QStringLiteral("Wollen Sie die Aktion \"%1\" der Buchung Nr. %2 verwerfen?")
        .arg(e.MenuText)
        .arg(e.Buchung->Nr);
}

bool TPlanUndoList::Undo(int k)
{
    if (k < 0 || k >= Count())
        return false;
    for (int i = 0; i <= k; ++i) {
        std::unique_ptr<TUndoListEntry> e = std::move(FEntries.front());
        FEntries.erase(FEntries.begin());
        // The state the entry recorded, before its action: the undo stores it again.
        const int versionBefore = e->Buchung->StoredVersion;
        bool done = false;
        FVeraendert = false;
        TKontoStand left;
        try {
            done = UndoEntry(*e, left);
        } catch (const std::exception &) {
            done = false;
        }
        if (!done) {
            // Changed by whichever window or workstation: the undo cannot tell, and says no more.
            ShowMsgDlg(FVeraendert ? QStringLiteral("Die Buchung Nr. %1 wurde inzwischen "
                                                    "geändert. Aktion kann nicht mehr verworfen "
                                                    "werden.")
                                         .arg(e->Buchung->Nr)
                                   : QStringLiteral("Aktion kann nicht mehr verworfen werden."),
                       mtError, mbOK);
            return false;
        }
        if (!e->NeuAnlage)
            FollowUndo(*e, versionBefore, std::move(left));
    }
    return true;
}

void TPlanUndoList::FollowUndo(const TUndoListEntry &Undone, int VersionBefore, TKontoStand Left)
{
    const int nr = Undone.Buchung->Nr;
    const auto older = std::find_if(FEntries.begin(), FEntries.end(),
                                    [nr](const auto &o) { return o->Buchung->Nr == nr; });
    if (older == FEntries.end())
        return;
    TUndoListEntry &o = **older;
    // Only when nothing came between the older action and the undone one: a change made
    // elsewhere in between is still not written over.
    if (o.Version < 0 || o.Version != VersionBefore || !o.KontenDanach.SameAs(Undone.Konten))
        return;
    o.KontenDanach = std::move(Left);
    o.Version = Undone.Buchung->StoredVersion;
}

bool TPlanUndoList::UndoEntry(TUndoListEntry &e, TKontoStand &Left)
{
    // Only over the state the action left: a pending or changed booking stays as it is.
    if (e.Version < 0)
        return false;
    TBuchung &b = *e.Buchung;
    const int nr = b.Nr;
    // The version is checked and raised under the booking's lock first; then nothing else
    // writes the booking, and its positions and payments are compared with what the action left.
    auto lockAndCompare = [&](TBuchung &locked) {
        locked.StoredVersion = e.Version;
        if (!TBuchungSpeicher::LockForSave(locked, false)) {
            FVeraendert = true;
            return false;
        }
        locked.StoredVersion = e.Version + 1;
        FVeraendert = !TKontoStand::Read(nr).SameAs(e.KontenDanach);
        return !FVeraendert;
    };
    if (e.NeuAnlage) {
        TBuchung current;
        if (!current.LoadBuchung(nr))
            return false;
        return RunSave(QStringLiteral("Fehler beim Löschen der Buchung: "), [&] {
            return lockAndCompare(current) && current.DeleteBuchung(nr);
        }, mbOK);
    }
    // The rooms are taken again as chosen: checked under their lock and refused when another
    // booking took them since, never written over it.
    for (const auto &r : b.ReservList) {
        r->StoredObjNr = 0;
        r->ObjChosen = r->ObjNr != 0;
    }
    return RunSave(QStringLiteral("Fehler beim Verwerfen der Aktion: "), [&] {
        if (!lockAndCompare(b) || !b.SaveBuchung())
            return false;
        // The booking's save may have set its lodging to its rooms: compared after it.
        if (!TKontoStand::Restore(e.Konten, e.KontenDanach, TKontoStand::Read(nr)))
            return false;
        // What the undo stored, for an older entry of the booking: read before the commit,
        // while the booking's lock keeps every other desk's posting out.
        Left = TKontoStand::Read(nr);
        return true;
    }, mbOK);
}

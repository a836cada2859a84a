#include "roomplan/planundo.h"

#include "booking/buchung.h"
#include "booking/buchungspeicher.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"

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
    // A booking made on the plan is recorded after its save: its version is the one to delete.
    if (NeuAnlage)
        e->Version = e->Buchung->StoredVersion;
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
    if (!FEntries.empty())
        FEntries.front()->Version = Version;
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
        bool done = false;
        try {
            done = UndoEntry(*e);
        } catch (const std::exception &) {
            done = false;
        }
        if (!done) {
            ShowMsgDlg(QStringLiteral("Aktion kann nicht mehr verworfen werden."), mtError, mbOK);
            return false;
        }
    }
    return true;
}

bool TPlanUndoList::UndoEntry(TUndoListEntry &e)
{
    // Only over the state the action left: a pending or changed booking stays as it is.
    if (e.Version < 0)
        return false;
    TBuchung &b = *e.Buchung;
    if (e.NeuAnlage) {
        const int nr = b.Nr;
        TBuchung current;
        if (!current.LoadBuchung(nr))
            return false;
        current.StoredVersion = e.Version;
        // The version is checked and raised under the booking's lock, then the booking goes.
        return RunSave(QStringLiteral("Fehler beim Löschen der Buchung: "), [&] {
            if (!TBuchungSpeicher::LockForSave(current))
                throw ESilentAbort();
            return current.DeleteBuchung(nr);
        }, mbOK);
    }
    b.StoredVersion = e.Version;
    // The rooms are taken again as chosen: checked under their lock and refused when another
    // booking took them since, never written over it.
    for (const auto &r : b.ReservList) {
        r->StoredObjNr = 0;
        r->ObjChosen = r->ObjNr != 0;
    }
    return b.SaveBuchung();
}

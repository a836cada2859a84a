#include "roomplan/planundo.h"

#include "booking/accounts/positionsabweisung.h"
#include "booking/buchung.h"
#include "booking/buchungspeicher.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"

#include <algorithm>

namespace {

// The reason an undo is refused, before "Aktion kann nicht mehr verworfen werden.".
QString GrundText(TVerwerfenGrund g, int BuchNr, const QString &Text)
{
    switch (g) {
    case TVerwerfenGrund::Keiner:
        break;
    case TVerwerfenGrund::Geaendert:
        return QStringLiteral("Die Buchung Nr. %1 wurde inzwischen geändert.").arg(BuchNr);
    case TVerwerfenGrund::Abgerechnet:
        return QStringLiteral("Die Position \"%2\" der Buchung Nr. %1 wurde inzwischen "
                              "abgerechnet.")
            .arg(BuchNr)
            .arg(Text);
    case TVerwerfenGrund::EigeneRechnung:
        return QStringLiteral("Die Aktion hat die Position \"%2\" der Buchung Nr. %1 "
                              "abgerechnet; eine Rechnung der Aktion kann hier nicht verworfen "
                              "werden.")
            .arg(BuchNr)
            .arg(Text);
    case TVerwerfenGrund::AndererArbeitsplatz:
        return QStringLiteral("Auf die Buchung Nr. %1 wurde inzwischen in einem anderen Fenster "
                              "oder an einem anderen Arbeitsplatz gebucht.")
            .arg(BuchNr);
    case TVerwerfenGrund::EigeneStornierung:
        return QStringLiteral("Die Aktion hat die abgerechnete Position \"%2\" der Buchung "
                              "Nr. %1 storniert; eine Stornierung kann nicht zurückgenommen "
                              "werden.")
            .arg(BuchNr)
            .arg(Text);
    case TVerwerfenGrund::Zahlung:
        return QStringLiteral("Die Aktion hat eine Zahlung der Buchung Nr. %1 gebucht; eine "
                              "Zahlung kann hier nicht verworfen werden.")
            .arg(BuchNr);
    }
    return QString();
}

} // namespace

TUndoListEntry::TUndoListEntry() : Buchung(std::make_unique<TBuchung>())
{
}
TUndoListEntry::~TUndoListEntry() = default;

bool TPlanUndoList::Push(const QString &MenuText, bool NeuAnlage, int BuchNr,
                         const QString &BuchText, const TKontoMitschnitt *Saves)
{
    auto e = std::make_unique<TUndoListEntry>();
    e->MenuText = MenuText;
    e->BuchText = BuchText;
    e->NeuAnlage = NeuAnlage;
    if (BuchNr <= 0 || !e->Buchung->LoadBuchung(BuchNr))
        return false;
    // A booking made on the plan is recorded after its save: its version is the one to delete,
    // and only what its window's saves wrote goes with it.
    if (NeuAnlage && Saves && Saves->BuchNr() == BuchNr) {
        e->Version = e->Buchung->StoredVersion;
        e->Konten = Saves->Aenderung();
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

void TPlanUndoList::Settle(int Version, const TKontoMitschnitt &Saves)
{
    if (FEntries.empty())
        return;
    TUndoListEntry &e = *FEntries.front();
    e.Version = Version;
    e.Konten = Saves.Aenderung();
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
        FGrund.clear();
        FGeloescht = false;
        // The entry is gone from the list: refused, it cannot be tried again.
        const TPositionsAbweisung worte(
            QStringLiteral("Die Aktion wurde nicht verworfen; nichts davon wurde gespeichert."),
            QStringLiteral("Die Aktion kann nicht mehr verworfen werden."));
        try {
            done = UndoEntry(*e);
        } catch (const std::exception &) {
            done = false;
        }
        // A refused write of a position has said so.
        if (!done && worte.Abgewiesen())
            return false;
        // What the undo of a booking made on the plan was to do has been done.
        if (!done && e->NeuAnlage && FGeloescht) {
            ShowMsgDlg(QStringLiteral("Die Buchung Nr. %1 wurde inzwischen gelöscht; es ist "
                                      "nichts mehr zu verwerfen.")
                           .arg(e->Buchung->Nr),
                       mtInformation, mbOK);
            continue;
        }
        if (!done) {
            const QString nicht = QStringLiteral("Aktion kann nicht mehr verworfen werden.");
            ShowMsgDlg(FGrund.isEmpty() ? nicht : FGrund + u' ' + nicht, mtError, mbOK);
            return false;
        }
        if (!e->NeuAnlage)
            FollowUndo(*e, versionBefore);
    }
    return true;
}

void TPlanUndoList::FollowUndo(const TUndoListEntry &Undone, int VersionBefore)
{
    const int nr = Undone.Buchung->Nr;
    const auto older = std::find_if(FEntries.begin(), FEntries.end(),
                                    [nr](const auto &o) { return o->Buchung->Nr == nr; });
    if (older == FEntries.end())
        return;
    TUndoListEntry &o = **older;
    // Only when no save came between the older action and the undone one. Its accounts are
    // compared position by position when it is undone.
    if (o.Version < 0 || o.Version != VersionBefore)
        return;
    o.Version = Undone.Buchung->StoredVersion;
}

bool TPlanUndoList::UndoEntry(TUndoListEntry &e)
{
    // Only over the state the action left: a pending or changed booking stays as it is.
    if (e.Version < 0)
        return false;
    TBuchung &b = *e.Buchung;
    const int nr = b.Nr;
    // The version is checked and raised under the booking's lock first; then nothing else
    // writes the booking, and the positions the action left are compared with the stored ones.
    auto lockAndCheck = [&](TBuchung &locked) {
        locked.StoredVersion = e.Version;
        if (!TBuchungSpeicher::LockForSave(locked, false)) {
            FGeloescht = TBuchungSpeicher::Geloescht(nr);
            FGrund = FGeloescht ? TBuchungSpeicher::GeloeschtText(nr, QString()).trimmed()
                                : GrundText(TVerwerfenGrund::Geaendert, nr, QString());
            return false;
        }
        locked.StoredVersion = e.Version + 1;
        const TKontoStand now = TKontoStand::Read(nr);
        QString text;
        const TVerwerfenGrund g
            = e.NeuAnlage ? e.Konten.PruefenNeuanlage(now, &text) : e.Konten.Pruefen(now, &text);
        FGrund = GrundText(g, nr, text);
        return g == TVerwerfenGrund::Keiner;
    };
    if (e.NeuAnlage) {
        TBuchung current;
        if (!current.LoadBuchung(nr)) {
            FGeloescht = TBuchungSpeicher::Geloescht(nr);
            return false;
        }
        return RunSave(
            QStringLiteral("Fehler beim Löschen der Buchung: "),
            [&] { return lockAndCheck(current) && current.DeleteBuchung(nr); }, mbOK);
    }
    // The rooms are taken again as chosen: checked under their lock and refused when another
    // booking took them since, never written over it.
    for (const auto &r : b.ReservList) {
        r->StoredObjNr = 0;
        r->ObjChosen = r->ObjNr != 0;
    }
    return RunSave(
        QStringLiteral("Fehler beim Verwerfen der Aktion: "),
        [&] {
            if (!lockAndCheck(b))
                return false;
            // Past the checks, a failure has its own message.
            FGrund.clear();
            if (!b.SaveBuchung())
                return false;
            e.Konten.Verwerfen();
            return true;
        },
        mbOK);
}

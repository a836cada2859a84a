#pragma once

#include "foundation/core/threadwatch.h"

#include "db/rows/LEISTKONTO.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The words of a refused save of positions: a position the save writes no longer holds what its
// window read (TLeistKontoWriter). The refusal is said once the save has rolled back, in three
// parts: which save was refused and that nothing of it is stored, with what the save adds
// (TPositionenNachsatz); what became of the position, read after the rollback; and what to do
// next in the window. The window or action the user started the save from says the first and
// the last while it lives: the outermost one on the thread speaks, so that the defaults of the
// saves inside it (the booking's, the services') give way to it.
class TPositionsAbweisung : public TThreadWatch<TPositionsAbweisung>
{
public:
    // NichtGespeichert: "Die Buchung wurde nicht gespeichert."; Weiter: what to do where the
    // position is gone, moved or closed; WeiterErneut: where it stands open, changed, so that
    // the change may be made again (Weiter when empty); WeiterGeloescht: where the booking the
    // save writes was deleted meanwhile (when empty, that it may be booked anew; nothing where
    // Weiter is empty too). Empty words are left out.
    TPositionsAbweisung(QString NichtGespeichert, QString Weiter, QString WeiterErneut = QString(),
                        QString WeiterGeloescht = QString());

    // True once a save under it was refused so; its message is said.
    bool Abgewiesen() const { return m_abgewiesen; }

    // The writer's refusal: Read is the row as the window read it; Kinder, for the check of a
    // top-level position's live children, the children it read. Notes what refused, says the
    // text after the rollback and throws ESilentAbort.
    [[noreturn]] static void Abweisen(const tbl::LEISTKONTO::TRow &Read,
                                      const std::optional<std::vector<int>> &Kinder);

    // The refusal of a save whose booking BuchNr was deleted meanwhile: which save stored
    // nothing, that the booking was deleted, and what to do, in the words of the outermost
    // one on the thread.
    static QString BuchungGeloescht(int BuchNr);

private:
    QString m_nichtGespeichert;
    QString m_weiter;
    QString m_weiterErneut;
    QString m_weiterGeloescht;
    bool m_abgewiesen = false;
};

// While one lives on its thread, a refusal of positions changed meanwhile adds its words to the
// save's: a save that books payments after its positions says that they were not booked either
// and that the money goes back. Zusatz is asked when the refusal comes, inside the save, and
// reads memory only.
class TPositionenNachsatz : public TThreadWatch<TPositionenNachsatz>
{
public:
    explicit TPositionenNachsatz(std::function<QString()> Zusatz) : m_zusatz(std::move(Zusatz)) { }
    QString Zusatz() const { return m_zusatz(); }

private:
    std::function<QString()> m_zusatz;
};

#pragma once

// What the saves of one window or action change in a booking's accounts. Each save is recorded
// by what it writes itself, inside its own transaction, under the booking's lock: the writer of
// positions keeps each row it inserts, updates or deletes as it was and as it left it, the
// writer of payments the key of each payment it writes. The recording costs what the rows
// written cost, not what the booking holds, and whatever another desk or another writer posted,
// invoiced or paid before, during or after it is no part of it. The room plan's undo reverts
// that change and nothing else.

#include "db/rows/LEISTKONTO.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <memory>
#include <optional>
#include <vector>

// A booking's account positions and payments as stored at one moment (the undo's check).
struct TKontoStand
{
    std::vector<tbl::LEISTKONTO::TRow> Rows; // by position number
    QList<QVariantList> Values; // the same rows' columns (Werte), to compare
    QMap<QString, QVariantList> Zahlungen; // the payments' columns by key

    static TKontoStand Read(int BuchNr);
    // The positions alone, without the payments.
    static TKontoStand ReadPositionen(int BuchNr);
    // A row's columns as a statement binds them: a row read and the same row as a writer left
    // it compare equal.
    static QVariantList Werte(const tbl::LEISTKONTO::TRow &Row);
    bool SameAs(const TKontoStand &o) const
    {
        return Values == o.Values && Zahlungen == o.Zahlungen;
    }
    // The index of position Pos in Rows, -1 when there is none.
    int IndexOf(int Pos) const;
};

// A position as the person knows it: its own text, or else, for one posted without (a
// deposit), its service's, package's or lodging's name.
QString PositionsName(const tbl::LEISTKONTO::TRow &Row);

// One position a change touched: the row before it (none for a position it inserted) and the
// row it left (none for one it deleted).
struct TPosAenderung
{
    std::optional<tbl::LEISTKONTO::TRow> Vorher, Danach;
    QVariantList VorherWerte, DanachWerte;
    // A parent's children as the last save that wrote it left them.
    QList<int> Kinder;
    // Another save changed the position between two saves of the change: the row before is
    // no longer the one to write back.
    bool Unterbrochen = false;
    // A save of the change found the position open and left it invoiced: the change's own
    // invoice.
    bool Abgerechnet = false;
};

// Why a change cannot be reverted.
enum class TVerwerfenGrund {
    Keiner,
    Geaendert, // a position of the change was changed or removed since
    Abgerechnet, // a position of the change is invoiced now
    EigeneRechnung, // the change invoiced a position itself
    AndererArbeitsplatz, // another desk's position or payment would be touched
    EigeneStornierung, // the change cancelled an invoiced position
    Zahlung, // the change took or changed a payment
};

// What one save wrote of a booking's accounts.
struct TKontoSchreiben
{
    // Each position it wrote: the row before its first write (none for one it inserted) and
    // the row its last write left (none for one it deleted).
    std::map<int,
             std::pair<std::optional<tbl::LEISTKONTO::TRow>, std::optional<tbl::LEISTKONTO::TRow>>>
        Positionen;
    QStringList Zahlungen; // the keys of the payments it wrote
    std::map<int, QList<int>> Kinder; // the children of the parents it wrote, as it left them
};

// The change of a booking's accounts by one or more saves.
class TKontoAenderung
{
public:
    std::map<int, TPosAenderung> Positionen; // by position number
    QStringList Zahlungen; // the keys of the payments it took, changed or removed

    bool IsEmpty() const { return Positionen.empty() && Zahlungen.isEmpty(); }
    // Adds a committed save's writes.
    void Add(const TKontoSchreiben &Save);

    // Whether the change can be reverted over the accounts as they stand now: each position it
    // left is still as it left it, and nothing another desk stored would be touched. Text: the
    // position the reason names, by its own text or else its service's, package's or lodging's.
    TVerwerfenGrund Pruefen(const TKontoStand &Jetzt, QString *Text = nullptr) const;
    // Inside the undo's save, after Pruefen: deletes the positions the change inserted, writes
    // back the ones it changed and inserts the ones it deleted, each while it still holds what
    // the change left (the writer refuses otherwise).
    void Verwerfen() const;
    // For an undone booking made by the change: every position of the booking now is one the
    // change left as it stands, and no payment is stored for it.
    TVerwerfenGrund PruefenNeuanlage(const TKontoStand &Jetzt, QString *Text = nullptr) const;
};

// While one lives on its thread, every save there that writes positions or payments of booking
// BuchNr (0: the first booking a save inserts) adds what it wrote to Aenderung() once it is
// committed. Windows and actions of the room plan record their saves with it; work that runs
// on the same thread for others (the telephone and till links, the follow-up of a tax code, the
// repair of missing parents) lives inside a TKontoMitschnitt::TFremd.
class TKontoMitschnitt
{
public:
    explicit TKontoMitschnitt(int BuchNr);
    ~TKontoMitschnitt();
    TKontoMitschnitt(const TKontoMitschnitt &) = delete;
    TKontoMitschnitt &operator=(const TKontoMitschnitt &) = delete;

    int BuchNr() const;
    const TKontoAenderung &Aenderung() const;

    // Called by a save that inserts booking BuchNr's row.
    static void Angelegt(int BuchNr);

    // For the writers: the booking whose writes the open transaction of this thread records, 0
    // for none. Only then does a writer read a row before it changes it.
    static int Aufnahme();
    // A position written by the open transaction: the row before (null for an insert) and as
    // the write left it (null for a delete). Recorded when either is of Aufnahme()'s booking.
    static void Position(const tbl::LEISTKONTO::TRow *Vorher, const tbl::LEISTKONTO::TRow *Danach);
    // A payment of booking BuchNr written (inserted, changed, moved or deleted) by it.
    static void Zahlung(int BuchNr, const QString &Guid);
    // An invoice of the open transaction took its number: the positions it invoiced under the
    // stand-in number carry the number now.
    static void Umnummeriert(int StandIn, int Nr);

    // The saves of its lifetime are not recorded: work for others.
    class TFremd
    {
    public:
        TFremd();
        ~TFremd();
        TFremd(const TFremd &) = delete;
        TFremd &operator=(const TFremd &) = delete;

    private:
        TKontoMitschnitt *m_paused;
    };

private:
    // The open transaction's record of booking BuchNr, made at its first write; null when this
    // thread records no save of it.
    static TKontoSchreiben *Schreiben(int BuchNr);

    struct TState;
    std::shared_ptr<TState> m_state;
    TKontoMitschnitt *m_outer;
};

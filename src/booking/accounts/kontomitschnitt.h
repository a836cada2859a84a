#pragma once

// What the saves of one window or action change in a booking's accounts. Each save is recorded
// inside its own transaction, under the booking's lock: the accounts as the save finds them
// once it holds the lock, and as it leaves them right before its commit. Their difference is
// the save's own change; whatever another desk posted, invoiced or paid before or after it is
// no part of it. The room plan's undo reverts that difference and nothing else.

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

// A booking's account positions and payments as stored at one moment.
struct TKontoStand
{
    std::vector<tbl::LEISTKONTO::TRow> Rows; // by position number
    QList<QVariantList> Values; // the same rows' columns as read, to compare
    QMap<QString, QVariantList> Zahlungen; // the payments' columns by key

    static TKontoStand Read(int BuchNr);
    bool SameAs(const TKontoStand &o) const
    {
        return Values == o.Values && Zahlungen == o.Zahlungen;
    }
    // The index of position Pos in Rows, -1 when there is none.
    int IndexOf(int Pos) const;
};

// One position a change touched: the row before it (none for a position it inserted) and the
// row it left (none for one it deleted).
struct TPosAenderung
{
    std::optional<tbl::LEISTKONTO::TRow> Vorher, Danach;
    QVariantList VorherWerte, DanachWerte;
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

// The change of a booking's accounts by one or more saves.
class TKontoAenderung
{
public:
    std::map<int, TPosAenderung> Positionen; // by position number
    QStringList Zahlungen; // the keys of the payments it took, changed or removed
    QList<int> Bekannt; // the positions stored when its last save ended

    bool IsEmpty() const { return Positionen.empty() && Zahlungen.isEmpty(); }
    // Adds a save's change: the accounts as it found them and as it left them.
    void Add(const TKontoStand &Start, const TKontoStand &Left);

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

// While one lives on its thread, every save there that locks booking BuchNr (0: the first
// booking a save inserts) adds its change to Aenderung() once it is committed. Windows and
// actions of the room plan record their saves with it; postings that run on the same thread
// for others (the telephone and till links) live inside a TKontoMitschnitt::TFremd.
class TKontoMitschnitt
{
public:
    explicit TKontoMitschnitt(int BuchNr);
    ~TKontoMitschnitt();
    TKontoMitschnitt(const TKontoMitschnitt &) = delete;
    TKontoMitschnitt &operator=(const TKontoMitschnitt &) = delete;

    int BuchNr() const;
    const TKontoAenderung &Aenderung() const;

    // Called by the booking locks inside a save: the save holds these bookings now.
    static void Gesperrt(const QList<int> &BuchNrs);
    // Called by a save that inserts booking BuchNr's row.
    static void Angelegt(int BuchNr);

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
    struct TState;
    std::shared_ptr<TState> m_state;
    TKontoMitschnitt *m_outer;
};

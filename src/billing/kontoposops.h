#pragma once

// The reworking of a booking's account positions that the service-posting dialog offers:
// splitting, grouping, dissolving, cancelling, moving to another account, adding to a parent and
// opening a further sub-account. Everything works on the accounts in memory; the accounts' save
// writes it. An operation checks every position it would change before it changes any, so a
// refusal (shown by the account model's own message) leaves the accounts as they were.

#include "booking/accounts/leistkonten.h"

#include <QList>
#include <QSet>

// The digit keys of the main keyboard row held down while the dialog has the focus. The window
// system reports no held keys on demand, so the dialog feeds every press and release here.
class THeldDigits
{
public:
    void Press(int key);
    void Release(int key);
    void Clear() { FHeld.clear(); }
    // The number of parts a split makes: the lowest held digit from 3 to 9, otherwise 2.
    int SplitAnzahl() const;

private:
    QSet<int> FHeld;
};

// The operations on the accounts of one booking. The current account is the one the account
// view lists; in the overview (no current account) a position's account is the one holding it.
class TKontoPosOps
{
public:
    TKontoPosOps(TLeistKonten &Konten, TLeistKonto *AktKto) : Konten(Konten), AktKto(AktKto) { }

    // The account that holds a top-level position or a child.
    TLeistKonto *KontoOf(const TLeistKontoPos *kpos) const;

    // Splits each position into n parts of the same quantity: the position keeps its share plus
    // what the rounding leaves over, so that the parts add up to the whole; n - 1 deep copies are
    // appended to its account. False (nothing changed) when a position may not be changed.
    bool Split(const QList<TLeistKontoPos *> &Sel, int n);

    // Puts the positions under a new parent on the account of the first; returns the parent, or
    // null (nothing changed) after a refusal.
    TLeistKontoPos *Group(const QList<TLeistKontoPos *> &Sel);

    // Dissolves every selected parent that may be changed; the others are refused with their
    // message. Answers whether any was dissolved.
    bool Resolve(const QList<TLeistKontoPos *> &Sel);

    // Cancels the positions in order, stopping at the first that may not be cancelled; returns
    // the counter-position of the last one cancelled, null when none was made.
    TLeistKontoPos *Cancel(const QList<TLeistKontoPos *> &Sel);

    // Whether dragging the selection onto that account's node is accepted.
    bool CanDropOnKonto(const TLeistKonto *Ziel, int SelCount) const;
    // Moves the positions of the current account to the target; false (nothing moved) when one
    // may not be changed.
    bool MoveToKonto(const QList<TLeistKontoPos *> &Sel, TLeistKonto *Ziel);

    // Whether dragging the selection onto that row is accepted.
    bool CanDropOnPos(const TLeistKontoPos *Ziel, const QList<TLeistKontoPos *> &Sel) const;
    // Puts the positions under the parent Ziel; false (nothing changed) after a refusal.
    bool AddToOberPos(const QList<TLeistKontoPos *> &Sel, TLeistKontoPos *Ziel);

    // Creates the next free sub-account of the current account and returns it; null without a
    // current account.
    TLeistKonto *AddUnterKonto();

private:
    // Every position may be changed (with the first refusal's message), and in the overview all
    // lie on one account. False after a message.
    bool CheckAll(const QList<TLeistKontoPos *> &Sel, const TLeistKonto *Konto) const;

    TLeistKonten &Konten;
    TLeistKonto *AktKto;
};

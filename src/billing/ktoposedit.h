#pragma once

// What the two position editors show of a position and what their buttons do to it: the
// properties of one position (text and amount) and a parent with its children. Kept apart from
// the dialogs so that the rules hold without a window.

#include "booking/accounts/leistkonto.h"

#include <QString>
#include <vector>

// The fields of "Eigenschaften Kontoposition".
struct TKtoPosAnsicht
{
    QString Bezeichnung;
    QString Summe;
    QString Zeitpunkt;
    QString Art;
    QString GebuchtDurch;
    QString GebuchtAm;
    QString AbgerechnetAm;
    QString AufRechNr;
    bool NurLesen = false; // the position may not be changed

    static TKtoPosAnsicht Of(const TLeistKontoPos &kpos);
};

// "Art der Leistung" of a position's kind; bed and spa tax name their service like a service.
QString KtoPosArtText(const TLeistKontoPos &kpos);

enum class TKtoPosEdit {
    Geaendert, // text or amount taken over, the position flagged changed
    Unveraendert, // nothing to take over, or the position may not be changed: nothing written
    KeineZahl, // the amount is no number: message shown, nothing written
};

// Takes text and amount typed into the editor over. An amount typed as shown keeps the exact
// stored value, so that opening and confirming changes nothing.
TKtoPosEdit ApplyKtoPosEdit(TLeistKontoPos &kpos, const QString &Bezeichnung,
                            const QString &Summe);

// One row of "Enthaltene Unterpositionen".
struct TUnterPosZeile
{
    QString Datum;
    QString Bezeichnung;
    QString Menge;
    QString Summe;
    QString Abgerech;
};

// The rows of the live children in the parent's order.
std::vector<TUnterPosZeile> UnterPosZeilen(const TLeistKontoPos &OberPos);
// "Saldo: " and the parent's amount.
QString OberPosSaldoText(const TLeistKontoPos &OberPos);
// "<-- Pos. herauslösen" and "Pos. stornieren" act on a chosen child of an open parent.
bool UnterPosAktionenFrei(const TLeistKontoPos &OberPos, int ZeileGewaehlt);
// Renames the parent; it is flagged changed only when the text differs. False when it may not
// be changed.
bool SetOberPosText(TLeistKontoPos &OberPos, const QString &Text);
// Cancels the live child in that row (DeletePos with the parent): false after a message when the
// parent may not be changed.
bool StorniereUnterPos(TLeistKonto &Konto, TLeistKontoPos &OberPos, int Zeile);

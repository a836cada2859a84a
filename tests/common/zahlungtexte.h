#pragma once

#include <QString>
#include <QTest>

// The refusals of a payment whose money has changed hands already, as the user reads them
// (betrag as shown: "50,00 EUR").
inline QString ZahlungZurueck(const QString &betrag)
{
    return QStringLiteral("Die Zahlung über %1 wurde nicht gebucht; bitte geben Sie den Betrag "
                          "zurück.")
        .arg(betrag);
}

// What a window says of a payment that waits, unstored, for its desk to open.
inline QString ZahlungNichtGebucht(const QString &betrag)
{
    return QStringLiteral("Die Zahlung über %1 wurde nicht gebucht.").arg(betrag);
}

inline QString BuchungGeloeschtZahlung(int buchNr, const QString &betrag)
{
    return QStringLiteral("Die Buchung Nr. %1 wurde inzwischen gelöscht. ").arg(buchNr)
        + ZahlungZurueck(betrag);
}

// zurueck: what the refusal says of the money (ZahlungZurueck, or of money paid out).
inline QString KasseFehlt(int kasse, const QString &zurueck)
{
    return QStringLiteral("Die Kasse %1 ist nicht angelegt. ").arg(kasse) + zurueck
        + QStringLiteral(" Legen Sie die Kasse unter \"Stammdaten\" → \"Weitere...\" → "
                         "\"Rezeptionskassen...\" an oder wählen Sie unter \"Optionen\" → "
                         "\"Rezeptionskasse wählen...\" eine angelegte Kasse.");
}

// The cases of a deposit of 150,00 taken at the desk that its save refuses for good: "loeschen"
// (another desk deletes the booking while the payment dialog is open), "kasseNr" (the desk the
// payment names), "text" (the refusal; empty: the deleted booking's, BuchungGeloeschtZahlung).
inline void AnzahlungAbgewiesenFaelle()
{
    QTest::addColumn<bool>("loeschen");
    QTest::addColumn<int>("kasseNr");
    QTest::addColumn<QString>("text");
    QTest::newRow("booking deleted meanwhile") << true << 1 << QString();
    QTest::newRow("desk not set up")
        << false << 9 << KasseFehlt(9, ZahlungZurueck(QStringLiteral("150,00")));
}

/*
 * Two table-driven tests cover a payment entry from input to stored record, without a database.
 * Each `_data` slot supplies the rows and QTest calls the slot of the same name once per row. The
 * first test asks PruefeZahlung for its verdict on an entry; the second lets FuelleZahlung copy an
 * entry into a TZahlungsPos and compares the fields. Both derive ZahlartSichtbar from the
 * payment's type, and the second also depends on the cash desk number held by Kasse.
 */
#include "billing/kasse.h"
#include "billing/zahlungseingabe.h"

#include <QTest>

// QTest keeps table cells as meta types, so the enum is declared as one to serve as a column.
Q_DECLARE_METATYPE(TZahlungsFehler)

class tst_ZahlungsEingabe : public QObject
{
    Q_OBJECT

private slots:
    // Which inputs the dialog books, and which it answers with a question or a refusal.
    void checks_data()
    {
        QTest::addColumn<int>("typ");
        QTest::addColumn<int>("zahlArt");
        QTest::addColumn<double>("betrag");
        QTest::addColumn<TZahlungsFehler>("fehler");
        using F = TZahlungsFehler;
        QTest::newRow("receipt") << int(Z_EINNAHME) << 1 << 10.0 << F::Keiner;
        QTest::newRow("refund: a negative receipt") << int(Z_EINNAHME) << 2 << -10.0 << F::Keiner;
        // Zero counts as incomplete, while the row above shows that a negative receipt passes.
        QTest::newRow("amount 0") << int(Z_EINNAHME) << 1 << 0.0 << F::Unvollstaendig;
        QTest::newRow("no payment type") << int(Z_EINNAHME) << -1 << 10.0 << F::Unvollstaendig;
        QTest::newRow("deposit without type") << int(Z_ANZAHLUNG) << -1 << 10.0 << F::Unvollstaendig;
        // The missing payment type (-1) does no harm here, because the choice is hidden for an
        // expense.
        QTest::newRow("expense") << int(Z_AUSGABE) << -1 << 20.0 << F::Keiner;
        QTest::newRow("negative expense") << int(Z_AUSGABE) << -1 << -20.0 << F::Negativ;
        QTest::newRow("negative cash put in") << int(Z_EINLAGE) << -1 << -5.0 << F::Negativ;
        QTest::newRow("negative withdrawal") << int(Z_ENTNAHME) << -1 << -5.0 << F::Negativ;
        QTest::newRow("withdrawal of 0") << int(Z_ENTNAHME) << -1 << 0.0 << F::Unvollstaendig;
    }
    void checks()
    {
        QFETCH(int, typ);
        QFETCH(int, zahlArt);
        QFETCH(double, betrag);
        QFETCH(TZahlungsFehler, fehler);
        TZahlungsEingabe e;
        e.Typ = TZahlungsTyp(typ);
        // Only receipts and deposits show the payment type, so only they are refused for -1.
        e.ZahlartSichtbar = e.Typ == Z_EINNAHME || e.Typ == Z_ANZAHLUNG;
        e.ZahlArt = zahlArt;
        e.Betrag = betrag;
        QCOMPARE(PruefeZahlung(e), fehler);
    }

    // What the record holds after OK.
    void record_data()
    {
        // Each row must stream its cells in this order and with these types.
        QTest::addColumn<int>("typ");
        QTest::addColumn<QString>("fremdWrg");
        QTest::addColumn<double>("betrag");
        QTest::addColumn<double>("fwBetrag");
        QTest::addColumn<int>("zahlArt");
        QTest::addColumn<double>("storedBetrag");
        QTest::addColumn<double>("storedFW");
        QTest::addColumn<int>("storedZahlArt");
        // Entry currency and own currency are both EUR, so the foreign amount of 0 is ignored and
        // 100 is stored in both fields.
        QTest::newRow("receipt by card") << int(Z_EINNAHME) << "EUR" << 100.0 << 0.0 << 2 << 100.0
                                         << 100.0 << 2;
        QTest::newRow("receipt in dollars")
            << int(Z_EINNAHME) << "USD" << 100.0 << 108.5 << 2 << 100.0 << 108.5 << 2;
        // The 20 entered becomes -20 in both amounts, and the entered payment type 3 gives way to
        // 1.
        QTest::newRow("expense stored as an outflow, always cash")
            << int(Z_AUSGABE) << "EUR" << 20.0 << 0.0 << 3 << -20.0 << -20.0 << 1;
        QTest::newRow("withdrawal") << int(Z_ENTNAHME) << "EUR" << 50.0 << 0.0 << -1 << -50.0
                                    << -50.0 << 1;
        QTest::newRow("cash put in") << int(Z_EINLAGE) << "EUR" << 50.0 << 0.0 << -1 << 50.0
                                     << 50.0 << 1;
    }
    void record()
    {
        QFETCH(int, typ);
        QFETCH(QString, fremdWrg);
        QFETCH(double, betrag);
        QFETCH(double, fwBetrag);
        QFETCH(int, zahlArt);
        QFETCH(double, storedBetrag);
        QFETCH(double, storedFW);
        QFETCH(int, storedZahlArt);
        // A desk other than the 1 restored at the end shows that the record takes the current
        // number.
        Kasse::SetUserKasseNr(3);
        TZahlungsEingabe e;
        e.Typ = TZahlungsTyp(typ);
        e.ZahlartSichtbar = e.Typ == Z_EINNAHME || e.Typ == Z_ANZAHLUNG;
        e.ZahlArt = zahlArt;
        e.ZahlArtText = QStringLiteral("Karte");
        e.Wrg = QStringLiteral("EUR");
        e.FremdWrg = fremdWrg;
        e.Betrag = betrag;
        e.FWBetrag = fwBetrag;
        e.Zweck = QStringLiteral("Blumen");
        e.Datum = QDate(2027, 5, 4);
        TZahlungsPos p;
        // Set beforehand to prove that filling the record leaves the invoice and booking numbers
        // alone.
        p.RNr = 17;
        p.BuchNr = 9;
        const TDateTime jetzt = TDateTime::fromDate(QDate(2027, 6, 1), QTime(14, 30, 5));
        FuelleZahlung(e, jetzt, p);
        QCOMPARE(int(p.Typ), typ);
        QCOMPARE(p.Betrag, storedBetrag);
        QCOMPARE(p.FWBetrag, storedFW);
        QCOMPARE(p.ZahlArt, storedZahlArt);
        // The entry carries "Karte" in every row, yet the text must stay empty where the choice is
        // hidden.
        QCOMPARE(p.LuZahlart, e.ZahlartSichtbar ? QStringLiteral("Karte") : QString());
        QCOMPARE(p.FremdWrg, fremdWrg);
        QCOMPARE(p.Wrg, QStringLiteral("EUR"));
        // The chosen day with the current time of day.
        QCOMPARE(p.Zeitpunkt, TDateTime::fromDate(QDate(2027, 5, 4), QTime(14, 30, 5)));
        QCOMPARE(p.Kasse, 3);
        QCOMPARE(p.RNr, 17);
        QCOMPARE(p.BuchNr, 9);
        QCOMPARE(p.Zweck, QStringLiteral("Blumen"));
        Kasse::SetUserKasseNr(1);
    }
};

QTEST_GUILESS_MAIN(tst_ZahlungsEingabe)
#include "tst_zahlungseingabe.moc"

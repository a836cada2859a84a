/*
 * Checks the German sentence made for XML that cannot be read to its end. Each row holds a faulty
 * document and the full sentence expected. The test reads the document with QXmlStreamReader until
 * it stops, noting whether an element was met, and then hands the reader's state, that note and
 * the bytes to XmlFaultText.
 */
#include "foundation/core/xmlfault.h"

#include <QTest>
#include <QXmlStreamReader>

class TestXmlFault : public QObject
{
    Q_OBJECT

private slots:
    // Each fault the reader stops at is named in German with the reader's line, as a clause
    // about its subject.
    void faultsAreNamed_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("text");
        // Ends in a blank, while the test passes the subject without one, so the blank before the
        // clause must come from XmlFaultText.
        const QString a = QStringLiteral("Die Antwort ");
        QTest::newRow("empty") << QByteArray()
                               << a + "ist leer (kein XML-Element bis zum Ende in Zeile 1)";
        QTest::newRow("a declaration alone")
            << QByteArray("<?xml version=\"1.0\"?>\n\n")
            << a + "ist leer (kein XML-Element bis zum Ende in Zeile 3)";
        QTest::newRow("plain text") << QByteArray("Fehler 500: Dienst nicht erreichbar")
                                    << a
                + "ist kein XML (Zeile 1: Text, wo ein XML-Element "
                  "beginnen müsste)";
        QTest::newRow("JSON") << QByteArray("\n{\"error\": 1}")
                              << a
                + "ist kein XML (Zeile 2: Text, wo ein XML-Element beginnen "
                  "müsste)";
        // Here too the document ends early, but elements were already opened, so it counts as cut
        // off and not as empty.
        QTest::newRow("cut off") << QByteArray("<r>\n<a x=\"1\">\n<b>Te")
                                 << a
                + "bricht in Zeile 3 ab, bevor alle XML-Elemente "
                  "geschlossen sind (unvollständig)";
        // The br element is still open when the body's closing tag comes; that tag ends with the
        // 29th character.
        QTest::newRow("an error page of HTML") << QByteArray("<html><body>Fehler<br></body></html>")
                                               << a
                + "ist kein gültiges XML (Zeile 1, Spalte 29: "
                  "ein schließendes Tag passt nicht zum "
                  "offenen Element)";
        QTest::newRow("Latin-1 bytes as UTF-8")
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>M\xfcller</r>")
            << a
                + "ist falsch kodiert (Zeile 2: Bytes, die in der Kodierung UTF-8 kein Zeichen "
                  "sind)";
        // Without a declaration XML is read as UTF-8, where the byte E4 needs continuation bytes
        // and not the "<" that follows.
        QTest::newRow("undeclared, not UTF-8") << QByteArray("<r>\xe4</r>")
                                               << a
                + "ist falsch kodiert (Zeile 1: Bytes, die "
                  "in der Kodierung UTF-8 kein Zeichen sind)";
        QTest::newRow("content after the root") << QByteArray("<r/>\n<s/>")
                                                << a
                + "ist kein gültiges XML (Zeile 2, Spalte 4: weiterer Inhalt nach dem Ende des "
                  "Dokuments)";
        // The column is that of the tag's end, 19 characters in, not of the second x.
        QTest::newRow("an attribute twice") << QByteArray("<r><a x='1' x='2'/></r>")
                                            << a
                + "ist kein gültiges XML (Zeile 1, Spalte 19: ein Attribut steht zweimal im "
                  "selben Element)";
        // &amp; is predefined in XML and passes; &nbsp; is known only to HTML.
        QTest::newRow("an unknown entity") << QByteArray("<r>Kaffee &amp; Kuchen &nbsp;</r>")
                                           << a
                + "ist kein gültiges XML (Zeile 1, Spalte 29: ein \"&\", das kein bekanntes "
                  "Zeichen einleitet)";
        QTest::newRow("a control character") << QByteArray("<r>a\x01</r>")
                                             << a
                + "ist kein gültiges XML (Zeile 1, Spalte 5: ein Zeichen, das dort nicht stehen "
                  "darf)";
    }
    void faultsAreNamed()
    {
        QFETCH(QByteArray, document);
        QXmlStreamReader r(document);
        bool seen = false;
        // readNext() must stand before "|| seen": the other way round, the first element found
        // would end the reading and the loop would never finish.
        while (!r.atEnd())
            seen = r.readNext() == QXmlStreamReader::StartElement || seen;
        // The loop also ends on a well-formed document, so a row without a fault is caught here.
        QVERIFY(r.hasError());
        QTEST(XmlFaultText(QStringLiteral("Die Antwort"), r, seen, document), "text");
    }
};

QTEST_MAIN(TestXmlFault)
#include "tst_xmlfault.moc"

#include "common/texts.h"
#include "interfaces/onvarashown.h"

#include <QStringEncoder>
#include <QTest>

namespace {

const QString kShownPwd = QStringLiteral("Qz9Kw4");

// A portal answer around part, the account's password element empty: the password shows only
// where part puts it.
QString ShownAnswer(const QString &part)
{
    return S("<?xml version=\"1.0\" encoding=\"%1\"?>\n<Antwort><Set><Type>Onvara</Type>"
             "<Version>2.0</Version></Set><Account><User>hotel</User><Pwd></Pwd></Account><Data>")
        + part + S("</Data></Antwort>\n");
}

// The password's letters in UTF-16 read byte by byte: each followed (or preceded) by a NUL.
QString ShownWithNuls(const QString &pwd, bool nulFirst)
{
    QString out;
    for (const QChar c : pwd)
        out += nulFirst ? QString(QChar(0)) + c : QString(c) + QChar(0);
    return out;
}

} // namespace

class TestOnvaraShown : public QObject
{
    Q_OBJECT

private slots:
    // Every occurrence of the configured password is hidden, wherever it stands and whatever
    // the answer's encoding, in a whole answer and in one cut at its first megabyte with the
    // password anywhere around the cut.
    void everyOccurrenceIsHidden_data()
    {
        QTest::addColumn<QString>("document"); // %1: the declared encoding
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<bool>("cut");
        const struct
        {
            const char *name;
            QString document;
            QString encoding;
        } cases[] = {
            {"attribute",
             ShownAnswer(S("<Login Pwd=\"Qz9Kw4\" password='Qz9Kw4' Name=\"hotel\"/>")),
             S("UTF-8")},
            {"longer text", ShownAnswer(S("<Fehler>Das Passwort Qz9Kw4 ist falsch.</Fehler>")),
             S("UTF-8")},
            {"page",
             S("<!DOCTYPE html><html><head><title>Anmeldung</title></head><body><p>Kein Zugang "
               "für hotel mit Qz9Kw4.</p></body></html>"),
             S("UTF-8")},
            {"prefix", ShownAnswer(S("<G><R><Notiz>Qz9Kw4abc</Notiz></R></G>")), S("UTF-8")},
            {"UTF-16", ShownAnswer(S("<Fehler>Passwort „Qz9Kw4“ ungültig</Fehler>")), S("UTF-16")},
            {"UTF-16 without a byte-order mark",
             ShownAnswer(S("<G><R><Notiz>Qz9Kw4</Notiz></R></G>")), S("UTF-16BE")},
            {"escaped", ShownAnswer(S("<Fehler>Passwort Qz9&#75;w4 falsch</Fehler>")), S("UTF-8")},
            {"element",
             S("<?xml version=\"1.0\" encoding=\"%1\"?><Antwort><Set><Type>Onvara</Type>"
               "<Version>2.0</Version></Set><Account><User>hotel</User><Pwd>Qz9Kw4</Pwd>"
               "</Account><Data/></Antwort>"),
             S("ISO-8859-1")},
        };
        for (const auto &c : cases)
            for (const bool cut : {false, true})
                QTest::addRow("%s, %s", c.name, cut ? "cut" : "whole")
                    << c.document << c.encoding << cut;
    }
    void everyOccurrenceIsHidden()
    {
        QFETCH(QString, document);
        QFETCH(QString, encoding);
        QFETCH(bool, cut);
        const QString doc = document.contains(S("%1")) ? document.arg(encoding) : document;
        const auto encode = [&](const QString &text) {
            if (encoding == u"UTF-16")
                return QByteArray(QStringEncoder(QStringConverter::Utf16LE,
                                                 QStringConverter::Flag::WriteBom)(text));
            if (encoding == u"UTF-16BE")
                return QByteArray(QStringEncoder(QStringConverter::Utf16BE)(text));
            if (encoding == u"ISO-8859-1")
                return text.toLatin1();
            return text.toUtf8();
        };
        // Where the password starts in the text; a cut answer has a comment in front that puts
        // it at each place around the first megabyte's end, and much behind it.
        const qsizetype at = doc.indexOf(S("Qz9"));
        QVERIFY(at > 0);
        const QList<qsizetype> cuts
            = cut ? QList<qsizetype> {-8, -1, 0, 1, 3, 5, 8} : QList<qsizetype> {0};
        for (const qsizetype c : cuts) {
            QString text = doc;
            if (cut) {
                // The comment goes after the declaration, which must stay the document's start.
                const qsizetype head = doc.startsWith(u"<?xml") ? doc.indexOf(u'>') + 1 : 0;
                const qsizetype padding = OnvaraShownBytes - at - c - 7;
                text.insert(head, S("<!--") + QString(padding, u'x') + S("-->"));
                text += S("<!--") + QString(64 * 1024, u'y') + S("-->");
            }
            const QByteArray bytes = encode(text);
            const QString shown = OnvaraShownText(bytes, kShownPwd);
            const QString where = S("at %1: ").arg(c) + shown.right(300);
            QCOMPARE(shown.contains(S("gekürzt")), cut);
            for (const QString &piece : {S("Qz9"), S("Kw4"), S("Qz9Kw4")})
                QVERIFY2(!shown.contains(piece), qPrintable(where));
            QVERIFY2(!shown.contains(ShownWithNuls(kShownPwd, false)), qPrintable(where));
            QVERIFY2(!shown.contains(ShownWithNuls(kShownPwd, true)), qPrintable(where));
            QVERIFY2(!shown.contains(QChar(0)), qPrintable(where));
            // Decoded as written: the text around the password reads as it was.
            if (!cut)
                QVERIFY2(shown.contains(S("********")), qPrintable(where));
            if (encoding.startsWith(u"UTF-16"))
                QVERIFY2(shown.contains(S("<Antwort>")), qPrintable(where));
        }
    }

    // A short password cannot be hidden in the portal's text without hiding half of it: the
    // memo shows the request, and instead of the answer why it does not.
    void aShortPasswordShowsNoAnswer_data()
    {
        QTest::addColumn<QString>("pwd");
        QTest::addColumn<bool>("answerShown");
        QTest::newRow("one character") << S("x") << false;
        QTest::newRow("three characters") << S("Ab1") << false;
        QTest::newRow("three characters with blanks") << S(" Ab1 ") << false;
        QTest::newRow("four characters") << S("Ab1x") << true;
        QTest::newRow("none") << QString() << true;
    }
    void aShortPasswordShowsNoAnswer()
    {
        QFETCH(QString, pwd);
        QFETCH(bool, answerShown);
        const QByteArray request = "<Quendel><Account><User>hotel</User><Pwd>" + pwd.toUtf8()
            + "</Pwd></Account><Data><Row>Adresse</Row></Data></Quendel>";
        const QByteArray answer = "<Antwort><Account><User>hotel</User><Pwd>" + pwd.toUtf8()
            + "</Pwd></Account><Data><Fehler>Passwort " + pwd.toUtf8()
            + " falsch</Fehler></Data></Antwort>";
        const QString shown = OnvaraShownExchange(request, answer, pwd);
        const QString marker = S("\n<<<<<<<< Response >>>>>>>>>>\n");
        QVERIFY(shown.startsWith(S("<<<<<<<< Request >>>>>>>>>>\n")));
        QVERIFY(shown.contains(marker));
        const QString shownRequest = shown.left(shown.indexOf(marker));
        const QString shownAnswer = shown.mid(shown.indexOf(marker) + marker.size());
        QVERIFY2(shownRequest.contains(S("<Row>Adresse</Row>")), qPrintable(shownRequest));
        if (answerShown) {
            QCOMPARE(shownAnswer, OnvaraShownText(answer, pwd));
        } else {
            QCOMPARE(shownAnswer, OnvaraShortPasswordNote());
            QVERIFY(shownAnswer.contains(S("weniger als 4 Zeichen")));
        }
        if (!pwd.trimmed().isEmpty())
            QVERIFY2(!shown.contains(pwd.trimmed()), qPrintable(shown));
    }
};

QTEST_GUILESS_MAIN(TestOnvaraShown)
#include "tst_onvarashown.moc"

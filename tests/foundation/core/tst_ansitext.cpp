/*
 * Checks the conversion between QString and the one-byte Windows code page, and the fixed-size
 * text fields built on it. ToAnsi and FromAnsi are tested as inverses for text the page holds, and
 * ToAnsi alone for text it must replace. A field is one length byte followed by room for maxLength
 * characters, so it takes maxLength + 1 bytes in a record; WriteAnsiField fills it and
 * ReadAnsiField reads it back without leaving its bounds.
 */
#include "foundation/core/ansitext.h"

#include <QTest>

class TestAnsiText : public QObject
{
    Q_OBJECT

private slots:
    void everyByteComesBack()
    {
        QByteArray all;
        // An int counter, since a byte could never reach 256 and the loop would not end.
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        const QString text = FromAnsi(all);
        // One character for each byte, also for bytes to which the code page gives no printable
        // character.
        QCOMPARE(text.size(), 256);
        QCOMPARE(ToAnsi(text), all);
        QVERIFY(IsAnsiText(text));
    }

    void germanLettersAndTheEuroTakeOneByte_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("umlauts") << QStringLiteral("ÄÖÜäöü")
                                 << QByteArray("\xc4\xd6\xdc\xe4\xf6\xfc");
        QTest::newRow("sharp s") << QStringLiteral("ß") << QByteArray("\xdf");
        // In Latin-1 the byte 0x80 is a control character; the euro there tells the Windows page
        // apart.
        QTest::newRow("euro") << QStringLiteral("€") << QByteArray("\x80");
        QTest::newRow("quotes") << QStringLiteral("„“") << QByteArray("\x84\x93");
        QTest::newRow("ascii") << QStringLiteral("ADMIN 303") << QByteArray("ADMIN 303");
    }
    void germanLettersAndTheEuroTakeOneByte()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(ToAnsi(text), bytes);
        QCOMPARE(FromAnsi(bytes), text);
    }

    void lettersOutsideTheCodePage()
    {
        QVERIFY(!IsAnsiText(QStringLiteral("Łódź")));
        QVERIFY(!IsAnsiText(QStringLiteral("😀")));
        // Even a letter that cannot be kept takes exactly one byte, so lengths stay predictable.
        QCOMPARE(ToAnsi(QStringLiteral("Ł")).size(), 1);
    }

    void charactersOutsideTheCodePageAreReplaced_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        // ř, ź and ő fall back to r, z and o, while á and ó exist in the page. Ł has no
        // decomposition in Unicode and becomes "?". The literal is split after \xf3 because the
        // "d" that follows would be read as another hex digit.
        QTest::newRow("accented letters keep their base letter")
            << QStringLiteral("Dvořák Łódź Kőszeg")
            << QByteArray("Dvor\xe1k ?\xf3"
                          "dz Koszeg");
        QTest::newRow("capital with caron") << QStringLiteral("Řeka") << QByteArray("Reka");
        // The letter decomposes twice, first to o with horn and then to o.
        QTest::newRow("two accents over a letter the page lacks")
            << QStringLiteral("ờ") << QByteArray("o");
        QTest::newRow("precomposed in the page stays") << QStringLiteral("é") << QByteArray("\xe9");
        // The pair is not composed to é first: the e passes and the mark is replaced by itself.
        QTest::newRow("combining mark alone") << QStringLiteral("e\u0301") << QByteArray("e?");
        QTest::newRow("no letter") << QStringLiteral("→ ✓") << QByteArray("? ?");
        QTest::newRow("ligature is no base letter") << QStringLiteral("ﬁ") << QByteArray("?");
        // Two UTF-16 units, yet a single "?".
        QTest::newRow("emoji is one character") << QStringLiteral("a😀b") << QByteArray("a?b");
        // Built from a QChar because a literal cannot hold half a surrogate pair.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + u'x' << QByteArray("?x");
        QTest::newRow("cyrillic") << QStringLiteral("Иван") << QByteArray("????");
    }
    void charactersOutsideTheCodePageAreReplaced()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(ToAnsi(text), bytes);
    }

    void readField_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("text");
        QTest::newRow("length counts, not what follows") << QByteArray("\x04"
                                                                       "Wei\xdf"
                                                                       "xyz")
                                                         << 0 << 6 << QStringLiteral("Weiß");
        // The size is given since the array would otherwise end at the leading zero byte.
        QTest::newRow("empty") << QByteArray("\x00"
                                             "abc",
                                             4)
                               << 0 << 3 << QString();
        QTest::newRow("at an offset") << QByteArray("..\x02"
                                                    "AB")
                                      << 2 << 2 << QStringLiteral("AB");
        // The length byte says 255 and six characters follow, but the field holds four at most.
        QTest::newRow("length above the maximum is cut") << QByteArray("\xff"
                                                                       "ABCDEF")
                                                         << 0 << 4 << QStringLiteral("ABCD");
        // Nine characters are claimed and twenty allowed, but the record ends after three.
        QTest::newRow("length beyond the record is cut") << QByteArray("\x09"
                                                                       "ABC")
                                                         << 0 << 20 << QStringLiteral("ABC");
        QTest::newRow("offset beyond the record") << QByteArray("\x01"
                                                                "A")
                                                  << 5 << 4 << QString();
        // A zero byte inside the counted length is a character too and does not end the text.
        QTest::newRow("every byte is a character")
            << QByteArray("\x03\x80\x81\x00", 4) << 0 << 3 << QStringLiteral("€\u0081") + QChar(0);
    }
    void readField()
    {
        QFETCH(QByteArray, record);
        QFETCH(int, offset);
        QFETCH(int, maxLength);
        QFETCH(QString, text);
        QCOMPARE(ReadAnsiField(record, offset, maxLength), text);
    }

    void writeField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QByteArray>("field");
        // Six characters of eight: the length byte, the text and two zero bytes make nine.
        QTest::newRow("fits") << QStringLiteral("Müller") << 8
                              << QByteArray("\x06M\xfcller\0\0", 9);
        QTest::newRow("empty") << QString() << 3 << QByteArray(4, '\0');
        QTest::newRow("exactly the maximum") << QStringLiteral("ABC") << 3
                                             << QByteArray("\x03"
                                                           "ABC");
        QTest::newRow("cut to the maximum") << QStringLiteral("ABCDEF") << 4
                                            << QByteArray("\x04"
                                                          "ABCD");
        // Each emoji is two UTF-16 units. Cutting the text to two units first would leave one
        // emoji and thus a single "?".
        QTest::newRow("replaced, then cut") << QStringLiteral("😀😀😀") << 2 << QByteArray("\x02??");
        // 255 is the largest length that one byte can state.
        QTest::newRow("255 characters")
            << QString(300, u'x') << 255 << QByteArray("\xff") + QByteArray(255, 'x');
    }
    void writeField()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLength);
        QFETCH(QByteArray, field);
        // Whatever stood in the record before: the field is written whole, its neighbours kept.
        QByteArray record = "<" + QByteArray(AnsiFieldSize(maxLength), '#') + ">";
        WriteAnsiField(record, 1, maxLength, text);
        QCOMPARE(record, "<" + field + ">");
        // The cast matters for the 255 row, where a signed char would give -1 as the length.
        QCOMPARE(ReadAnsiField(record, 1, maxLength), FromAnsi(field.mid(1, uchar(field[0]))));
    }

    // A guest name of 40 characters goes to the telephone system as its first 30.
    void longNameKeepsItsFirstCharacters()
    {
        // The first 30 characters contain three ü. At one byte each they fit 30 bytes exactly,
        // where UTF-8 would need 33.
        const QString name = QStringLiteral("Müller-Lüdenscheidt, Hans-Jürgen Freiherr");
        QByteArray record(AnsiFieldSize(30), '\0');
        WriteAnsiField(record, 0, 30, name);
        QCOMPARE(int(uchar(record[0])), 30);
        QCOMPARE(ReadAnsiField(record, 0, 30), name.left(30));
    }
};

QTEST_GUILESS_MAIN(TestAnsiText)
#include "tst_ansitext.moc"

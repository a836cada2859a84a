/*
 * Tests the hotelspider log from the text of an entry to the bytes on disk. Some cases call
 * WriteXMLLog directly on a file in a temporary folder and compare what LogBytes reads back.
 * Others go through TXMLLogWriter, which takes entries from several threads and needs a Flush
 * before the file can be read. The builders of entries and the masking of secrets are checked on
 * strings alone, without a file. For the size limit, WriteLogOfSize lays down an old log whose
 * markers decide where it may be cut.
 */
#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/core/datetime.h"
#include "interfaces/hotelspider/hslog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

namespace {

// A file that cannot be opened gives a text of its own, so a log that was not written differs from
// an empty one.
QByteArray LogBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A file of exactly size bytes: one exchange entry at its front, filler lines, a second one at
// secondAt (when not negative).
void WriteLogOfSize(const QString &file, qint64 size, qint64 secondAt)
{
    // The marker line has 31 bytes, 29 characters and the line break, and "old" adds 5. The filler
    // lines of 25 bytes therefore start at 36, 61, 86 and so on.
    QByteArray bytes = "<<<<<<<<<< Request >>>>>>>>>>\r\nold\r\n";
    while (bytes.size() < size)
        bytes += "filler line of the past\r\n";
    bytes.truncate(size);
    // Puts 31 bytes in the place of 31, so the size stays as asked. The marker begins a line if
    // secondAt does: 499986 = 36 + 19998 * 25.
    if (secondAt >= 0)
        bytes.replace(secondAt, 31, "<<<<<<<<<< Request >>>>>>>>>>\r\n");
    // The truncation may have cut a filler line anywhere. Swapping the last two bytes for a line
    // break keeps the size and lets the new entry start on a line of its own.
    bytes.chop(2);
    bytes += "\r\n";
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), size);
}

} // namespace

// Qt Test runs the private slots one after the other; a slot whose name ends in _data supplies the
// rows for the slot named before the suffix.
class TestHSXmlLog : public QObject
{
    Q_OBJECT

private slots:
    // The entry has a line break inside but none at its end; WriteXMLLog adds the last one.
    void missingFile_isCreatedWithTheEntry()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(HSLog::FileName);
        QVERIFY(WriteXMLLog(file, S("erste Zeile\r\nzweite"), HSLog::MaxLogSize));
        QCOMPARE(LogBytes(file), QByteArray("erste Zeile\r\nzweite\r\n"));
    }

    // Windows-1252, one byte per character; what the code page lacks becomes a stand-in.
    void entry_isWrittenInCodePage1252()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(HSLog::FileName);
        QVERIFY(WriteXMLLog(file, S("Größe 5 €"), HSLog::MaxLogSize));
        QVERIFY(WriteXMLLog(file, S("Ωmega"), HSLog::MaxLogSize));
        // The literal is split after \xDF because a hex escape takes in as many hex digits as
        // follow, and the "e" of "Größe" is one.
        QCOMPARE(LogBytes(file), QByteArray("Gr\xF6\xDF" "e 5 \x80\r\n?mega\r\n"));
    }

    // A row gives the size of the old log, the place of its second marker, the length of the new
    // entry's text and whether the old front must go.
    void trimming_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("secondAt");
        QTest::addColumn<int>("entryText");
        QTest::addColumn<bool>("trimmed");
        // 499986 is the start of a line.
        QTest::newRow("exactly the limit") << qint64(1000000) << qint64(499986) << 10 << false;
        QTest::newRow("one byte over") << qint64(1000001) << qint64(499986) << 10 << true;
        // The only marker after the front one lies before the new entry's length: kept whole.
        QTest::newRow("marker before the entry's length")
            << qint64(1000001) << qint64(499986) << 600000 << false;
    }
    void trimming()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, secondAt);
        QFETCH(int, entryText);
        QFETCH(bool, trimmed);
        QTemporaryDir dir;
        const QString file = dir.filePath(HSLog::FileName);
        WriteLogOfSize(file, size, secondAt);
        const QString entry = S("<<<<<<<<<< Request >>>>>>>>>>\r\n") + QString(entryText, u'n');
        QVERIFY(WriteXMLLog(file, entry, HSLog::MaxLogSize));
        const QByteArray bytes = LogBytes(file);
        QVERIFY(bytes.endsWith(entry.toLatin1() + "\r\n"));
        // Holds for a trimmed log too: the cut falls on a marker, so what was the second entry now
        // opens the file.
        QVERIFY(bytes.startsWith("<<<<<<<<<< Request >>>>>>>>>>\r\n"));
        if (trimmed) {
            // For the row one byte over the limit: 1000001 - 499986 = 500015 old bytes stay, and
            // the entry of 41 with its line break makes 500058. Characters can be counted as bytes
            // since the entry is plain ASCII.
            QCOMPARE(bytes.size(), size - secondAt + entry.size() + 2);
            QVERIFY(!bytes.contains("old"));
        } else {
            // The limit is held against the old size, not the new one: a log of exactly 1000000
            // bytes grows to 1000043 here, and the row with the long entry ends at 1600034.
            QCOMPARE(bytes.size(), size + entry.size() + 2);
            QVERIFY(bytes.startsWith("<<<<<<<<<< Request >>>>>>>>>>\r\nold\r\n"));
        }
    }

    void unwritableFile_isReported()
    {
        QTemporaryDir dir;
        QVERIFY(!WriteXMLLog(dir.filePath(S("missing/folder/HSXMLLog.txt")), S("x"),
                             HSLog::MaxLogSize));
    }

    // Entries of a log the login cannot write are lost; the user hears of it once a file, in the
    // program's words, on the main thread. A file written again says nothing.
    void writer_saysOnceThatEntriesAreLost()
    {
        TTestEnvironment env;
        QTemporaryDir dir;
        // A folder that is a file: no login writes below it, not even the superuser.
        QFile blocker(dir.filePath(S("Log")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString lost = dir.filePath(S("Log/HSXMLLog.txt"));
        const QString alsoLost = dir.filePath(S("Log/Kundenimport.txt"));
        const QString kept = dir.filePath(HSLog::FileName);
        // In a folder the login writes in, a file it cannot write: a folder of the file's name.
        const QString fileLost = dir.filePath(S("Kundenimport.txt"));
        QVERIFY(QDir(dir.path()).mkdir(S("Kundenimport.txt")));
        // Failing and working files take turns, so a failure of one log must not cost the other
        // its entries.
        for (int i = 0; i < 3; ++i) {
            TXMLLogWriter::Append(lost, S("verloren"));
            TXMLLogWriter::Append(kept, S("geschrieben"));
        }
        TXMLLogWriter::Append(alsoLost, S("verloren"));
        TXMLLogWriter::Append(fileLost, S("verloren"));
        // Flush lets the entries be tried first. No event loop runs inside a test slot, so the
        // messages wait for the explicit delivery below.
        TXMLLogWriter::Flush();
        // The messages were posted before the entries counted as written.
        QCoreApplication::sendPostedEvents();
        const auto said = [&dir](const QString &file) {
            return S("Die Protokolldatei \"%1\" kann nicht geschrieben werden; ihre Einträge "
                     "gehen verloren.\rBitte lassen Sie prüfen, ob der Ordner \"%2\" besteht und "
                     "Ihre Anmeldung darin schreiben darf.")
                .arg(file, dir.filePath(S("Log")));
        };
        // The folder can be written in this time, so the text names the file alone; one arg fills
        // both places of %1.
        const QString fileSaid
            = S("Die Protokolldatei \"%1\" kann nicht geschrieben werden; ihre Einträge gehen "
                "verloren.\rBitte lassen Sie prüfen, ob Ihre Anmeldung die Datei \"%1\" "
                "schreiben darf.")
                  .arg(fileLost);
        // The messages come in the order of the first failures; the second and third failure of
        // the same file add none.
        QCOMPARE(env.Msgs().Texts(), QStringList({said(lost), said(alsoLost), fileSaid}));
        QCOMPARE(LogBytes(kept), QByteArray("geschrieben\r\n").repeated(3));
    }

    // Warnings stand before errors, and without either the marker and the stamp remain. Both
    // halves of an exchange carry the one stamp passed in.
    void entries_haveTheirMarkers()
    {
        const QString stamp = HSLog::Stamp(TDateTime::fromDate(QDate(2026, 12, 14), QTime(9, 5, 7)));
        QCOMPARE(stamp, S("14.12.26 09:05:07"));
        QCOMPARE(HSLog::ExchangeEntry(S("<a/>"), S("<b/>"), stamp),
                 S("<<<<<<<<<< Request >>>>>>>>>>\r\n14.12.26 09:05:07\r\n<a/>\r\n"
                   "<<<<<<<<<< Response >>>>>>>>>>\r\n14.12.26 09:05:07\r\n<b/>\r\n\r\n"));
        QCOMPARE(HSLog::ProblemEntry({S("w1")}, {S("e1"), S("e2")}, stamp),
                 S("<<<<<<<<<< WARNING / ERROR >>>>>>>>>>\r\n14.12.26 09:05:07\r\nWARNING: w1\r\n"
                   "ERROR: e1\r\nERROR: e2\r\n\r\n"));
        QCOMPARE(HSLog::ProblemEntry({}, {}, stamp),
                 S("<<<<<<<<<< WARNING / ERROR >>>>>>>>>>\r\n14.12.26 09:05:07\r\n\r\n"));
        QCOMPARE(HSLog::StatusEntry(stamp),
                 S("<<<<<<<<<< Statusinfo >>>>>>>>>>\r\n14.12.26 09:05:07\r\nStatus: unknown\r\n\r\n"));
    }

    void masking_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("masked");
        QTest::newRow("password")
            << S("<RequestorID ID=\"me\" MessagePassword=\"s3cr&amp;t\" ID_Context=\"x\"/>")
            << S("<RequestorID ID=\"me\" MessagePassword=\"***\" ID_Context=\"x\"/>");
        QTest::newRow("password in single quotes")
            << S("<RequestorID MessagePassword='abc'/>") << S("<RequestorID MessagePassword=\"***\"/>");
        // Inside a card, attribute values and texts at any depth are masked, while tags and the
        // line break between them stay. Masking ends with the closing tag, so Other keeps its
        // content.
        QTest::newRow("card with children")
            << S("<G><PaymentCard CardCode=\"VI\" ExpireDate=\"1228\">\n<CardHolderName>Max Muster"
                 "</CardHolderName><CardNumber><PlainText>4111111111111111</PlainText></CardNumber>"
                 "</PaymentCard><Other A=\"1\">keep</Other></G>")
            << S("<G><PaymentCard CardCode=\"***\" ExpireDate=\"***\">\n<CardHolderName>***"
                 "</CardHolderName><CardNumber><PlainText>***</PlainText></CardNumber>"
                 "</PaymentCard><Other A=\"1\">keep</Other></G>");
        // A card closed in its own tag has no end tag to wait for; x after it must stay readable.
        QTest::newRow("empty card and prefix")
            << S("<ota:PaymentCard CardNumber=\"4111\"/><x>1</x>")
            << S("<ota:PaymentCard CardNumber=\"***\"/><x>1</x>");
        QTest::newRow("nothing secret") << S("<EchoData>hi</EchoData>") << S("<EchoData>hi</EchoData>");
    }
    void masking()
    {
        QFETCH(QString, document);
        QFETCH(QString, masked);
        QCOMPARE(HSLog::MaskSecrets(document), masked);
    }

    // Two threads hand over entries at once: every entry arrives whole, each thread's in order.
    void writer_keepsEveryEntryInOrder()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(HSLog::FileName);
        // The lambda holds file by reference, so both threads are joined before the slot ends. An
        // entry looks like "a 17".
        auto hand = [&](char who) {
            for (int i = 0; i < 200; ++i)
                TXMLLogWriter::Append(file, QStringLiteral("%1 %2").arg(QLatin1Char(who)).arg(i));
        };
        std::thread a(hand, 'a');
        std::thread b(hand, 'b');
        a.join();
        b.join();
        TXMLLogWriter::Flush();
        const QList<QByteArray> lines = LogBytes(file).split('\n');
        int nextA = 0, nextB = 0;
        for (const QByteArray &raw : lines) {
            const QByteArray line = raw.trimmed();
            if (line.isEmpty())
                continue;
            // Lines of the two threads may mix, so each has its own counter. A lost, doubled or
            // swapped entry breaks the sequence; one missing at the end shows in the totals.
            int &next = line.startsWith('a') ? nextA : nextB;
            QCOMPARE(line.mid(2).toInt(), next);
            ++next;
        }
        QCOMPARE(nextA, 200);
        QCOMPARE(nextB, 200);
    }
};

// Gives the tests a QCoreApplication without a GUI, which the delivery of posted events needs. The
// moc file is included because the class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestHSXmlLog)
#include "tst_hsxmllog.moc"

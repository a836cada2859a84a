/*
 * Checks how report layouts are read from and written to XML: which documents are refused and in
 * which German words, what survives a round trip, and how faults of the file system are told to
 * the user. Documents go straight into `FromXml` as bytes, or through files in a temporary folder
 * by `Load` and `Save`. Tests with a `_data` slot run once per row of the table built there. The
 * last test turns to the PDF writer and its failures. The class has no fields, so the tests share
 * no state and don't depend on their order.
 */
#include "common/filemodes.h"
#include "printing/engine/layoutfile.h"
#include "printing/engine/pagelist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <optional>

namespace {

QByteArray Doc(const char *body)
{
    return QByteArray(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GastrionReport version=\"1\">\n")
        + body + "\n</GastrionReport>\n";
}

} // namespace

// Qt Test runs the private slots as tests; one whose name ends in `_data` fills the table for the
// slot without that ending. Names and types in `QFETCH` have to match the columns added there.
class TestLayoutFile : public QObject
{
    Q_OBJECT
private slots:
    // `message` lists parts that the error text has to contain, so a row pins what is wrong and
    // where, and leaves the wording around it free. The rows for a cut-off and a wrongly encoded
    // file give the full sentence.
    void refusedWithWhatAndWhere_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("message");
        const char *logo = "<Section kind=\"PageHeader\" height=\"10\"><Text name=\"Logo\" x=\"0\" "
                           "y=\"0\" w=\"%1\" h=\"5\">a</Text></Section>";
        // Puts `w` in for `%1` as the width of "Logo". It goes in as text, so that `breit`, which
        // no number type could hold, reaches the reader too.
        const auto text = [logo](const char *w) {
            return Doc(QString::fromLatin1(logo).arg(QLatin1String(w)).toUtf8().constData());
        };
        // `nan` and `inf` convert to doubles without an error, so checking the conversion alone
        // would let them through. They are reported as a bad width, while `breit` below is
        // reported as no number.
        QTest::newRow("width NaN")
            << text("nan") << QStringList {"Objekt \"Logo\"", "Seitenkopf", "Breite nan"};
        QTest::newRow("width 1e308")
            << text("1e308") << QStringList {"Objekt \"Logo\"", "Breite 1e+308"};
        QTest::newRow("width infinite")
            << text("inf") << QStringList {"Objekt \"Logo\"", "Breite inf"};
        QTest::newRow("width no number")
            << text("breit") << QStringList {"\"breit\"", "keine Zahl"};
        QTest::newRow("page of 1e9 mm")
            << Doc("<Page width=\"1e9\" height=\"297\"/>") << QStringList {"Seite: Breite 1e+09"};
        QTest::newRow("page height NaN")
            << Doc("<Page width=\"210\" height=\"NaN\"/>") << QStringList {"Seite: Höhe"};
        // A cell has no name to be found by, so the message gives its column, counted from 1, and
        // the row it is in.
        QTest::newRow("font size 1e6")
            << Doc("<Table><Header><Cell width=\"30\" size=\"1e6\">x</Cell></Header></Table>")
            << QStringList {"Spalte 1 im Tabellenkopf", "Schriftgröße"};
        // Minus infinity would pass a check against an upper limit alone.
        QTest::newRow("cell width infinite")
            << Doc("<Table><Line name=\"Zeile1\"><Cell width=\"-inf\">x</Cell></Line></Table>")
            << QStringList {"Spalte 1 der Zeile \"Zeile1\"", "Breite"};
        QTest::newRow("section height") << Doc("<Section kind=\"PageFooter\" height=\"1e12\"/>")
                                        << QStringList {"Seitenfuß: Höhe"};
        QTest::newRow("unknown element")
            << Doc("<Section kind=\"PageHeader\" height=\"10\">\n<Barcode name=\"EAN\"/></Section>")
            << QStringList {"unbekanntes Element \"Barcode\"", "Zeile 4"};
        QTest::newRow("unknown top element")
            << Doc("<Watermark text=\"Entwurf\"/>") << QStringList {"\"Watermark\""};
        QTest::newRow("unknown attribute")
            << Doc("<Section kind=\"PageHeader\" height=\"10\"><Text name=\"a\" x=\"0\" y=\"0\" "
                   "w=\"9\" h=\"5\" color=\"red\">a</Text></Section>")
            << QStringList {"unbekanntes Attribut \"color\" im Element \"Text\""};
        QTest::newRow("unknown cell attribute")
            << Doc("<Table><Header><Cell width=\"30\" rahmen=\"1\">x</Cell></Header></Table>")
            << QStringList {"\"rahmen\"", "\"Cell\""};
        QTest::newRow("unknown section kind")
            << Doc("<Section kind=\"Wasserzeichen\" height=\"10\"/>")
            << QStringList {"unbekannter Bereich \"Wasserzeichen\""};
        QTest::newRow("unknown alignment")
            << Doc("<Table><Header><Cell width=\"30\" align=\"justify\">x</Cell></Header></Table>")
            << QStringList {"\"justify\""};
        QTest::newRow("bold neither 0 nor 1")
            << Doc("<Table><Header><Cell width=\"30\" bold=\"true\">x</Cell></Header></Table>")
            << QStringList {"\"true\"", "\"bold\""};
        QTest::newRow("text in a line")
            << Doc("<Section kind=\"PageHeader\" height=\"10\"><Line name=\"l\" x=\"0\" y=\"0\" "
                   "w=\"9\" h=\"0\">dick</Line></Section>")
            << QStringList {"Text, wo keiner hingehört"};
        QTest::newRow("element inside a cell")
            << Doc("<Table><Header><Cell width=\"30\">a<b>fett</b></Cell></Header></Table>")
            << QStringList {"beschädigt"};
        QTest::newRow("page twice")
            << Doc("<Page width=\"210\" height=\"297\"/><Page width=\"100\" height=\"100\"/>")
            << QStringList {"\"Page\" kommt doppelt vor"};
        QTest::newRow("early end of the root")
            << Doc("<Page width=\"210\" height=\"297\"/>\n</GastrionReport>\n<Section "
                   "kind=\"PageHeader\" height=\"10\"/>")
            << QStringList {"beschädigt", "Zeile 5, Spalte"};
        QTest::newRow("text after the root") << QByteArray("<GastrionReport version=\"1\"/>\nMüll")
                                             << QStringList {"beschädigt", "Zeile 2"};
        QTest::newRow("tags that do not match")
            << Doc("<Section kind=\"PageHeader\" height=\"10\"></Sektion>")
            << QStringList {"beschädigt", "Zeile 3, Spalte",
                            "ein schließendes Tag passt nicht zum offenen Element"};
        QTest::newRow("cut off") << QByteArray("<GastrionReport version=\"1\"><Page width=\"210\"")
                                 << QStringList {"Das Report-Layout ist beschädigt: die Datei "
                                                 "bricht in Zeile 1 ab, bevor alle XML-Elemente "
                                                 "geschlossen sind (unvollständig)."};
        // The bytes fc and df are ü and ß in Latin-1 but no valid sequence in UTF-8, which the
        // declaration promises. The literal is split before `e` because a hex escape takes in the
        // hex digits that follow it, and `\xdfe` would not fit a byte.
        QTest::newRow("Latin-1 in a file of UTF-8")
            << Doc("<Section kind=\"PageHeader\" height=\"10\"><Text name=\"a\" x=\"0\" "
                   "y=\"0\" w=\"9\" h=\"5\">Gr\xfc\xdf"
                   "e</Text></Section>")
            << QStringList {"Das Report-Layout ist beschädigt: die Datei ist falsch kodiert "
                            "(Zeile 3: Bytes, die in der Kodierung UTF-8 kein Zeichen sind)."};
    }
    void refusedWithWhatAndWhere()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, message);
        TReportLayout layout;
        // A width that no row uses. A reader that filled the caller's layout as it went would
        // leave 210 here after the row "page twice"; a refused document has to leave the 123
        // alone.
        layout.PageWidth = 123;
        QString error;
        QVERIFY(!LayoutFile::FromXml(content, layout, error));
        for (const QString &part : message)
            QVERIFY2(error.contains(part), qPrintable(error));
        QCOMPARE(layout.PageWidth, 123.0);
    }

    // Fills a layout, writes it to XML, reads that back and compares the two as a whole. A lost
    // field shows only if its value here differs from the default, so a new field of the layout
    // needs a value of its own in this test.
    void everyKnownPartIsRead()
    {
        // What the writer writes, the reader takes: nothing of a full layout is refused or lost.
        TReportLayout l;
        l.Letterhead = QStringLiteral("Briefkopf.lst");
        TLayoutObject text;
        text.Name = QStringLiteral("T");
        text.Text = QStringLiteral("{Kunde.Name}");
        text.Condition = QStringLiteral("1 = 1");
        text.Font.Bold = true;
        text.Font.Italic = true;
        text.Align = TAlign::Right;
        // A negative x and a fraction are valid and have to come back as the same doubles.
        text.Rect = QRectF(-5, 2.5, 80, 6);
        // The other kinds start as copies, so rectangle and condition come along. For a line,
        // text, alignment and font go back to their defaults; the reader refuses text inside one,
        // as the row "text in a line" shows.
        TLayoutObject line = text;
        line.Kind = TLayoutObject::okLine;
        line.Text.clear();
        line.Align = TAlign::Left;
        line.Font = TFontSpec();
        line.LineWidth = 0.7;
        TLayoutObject image = line;
        image.Kind = TLayoutObject::okImage;
        image.Text = QStringLiteral("logo.png");
        image.LineWidth = 0.3;
        TLayoutObject chart = text;
        chart.Kind = TLayoutObject::okChart;
        chart.ChartLabel = QStringLiteral("Liste.Gruppe");
        chart.ChartValue = QStringLiteral("Liste.Betrag");
        chart.Align = TAlign::Left;
        l.PageHeader.Objects = {text, line, image};
        l.LastPage.Objects = {chart};
        l.PageHeader.Height = 20;
        chart.ChartValues = {QStringLiteral("Liste.Steuer"), QStringLiteral("Liste.Brutto")};
        chart.ChartLegend
            = {QStringLiteral("Netto"), QStringLiteral("Steuer"), QStringLiteral("Brutto")};
        // The list holds copies: the chart put in above lacks the values and the legend set since
        // then, so the list is filled anew.
        l.LastPage.Objects = {chart};
        l.Record.Objects = {text};
        l.Record.Height = 12;
        // This one cell serves for page footer, carry-over, header, footer, group and line, so a
        // place that drops one of its attributes shows in the comparison.
        TTableCell cell;
        cell.Text = QStringLiteral("{Liste.Name}");
        cell.Align = TAlign::Center;
        cell.Border = true;
        cell.Fill = QStringLiteral("#d9d9d9");
        cell.StyleCondition = QStringLiteral("Liste.Wochenende");
        cell.StyleFill = QStringLiteral("#eeeeee");
        l.Table.PagePerRecord = true;
        l.Table.RepeatColumns = 2;
        l.Table.PageFooter = {cell};
        l.Table.CarryOver = {cell};
        l.Table.Filter = QStringLiteral("Liste.Betrag > 0");
        l.Table.Header = {cell};
        l.Table.Footer = {cell};
        TTableGroup group;
        group.Name = QStringLiteral("G");
        group.Expr = QStringLiteral("Liste.Gruppe");
        group.Header = group.Footer = {cell};
        l.Table.Groups = {group};
        TTableLine row;
        row.Name = QStringLiteral("Z");
        row.Condition = QStringLiteral("1");
        row.Cells = {cell, cell};
        l.Table.Lines = {row};
        TReportLayout read;
        QString error;
        QVERIFY2(LayoutFile::FromXml(LayoutFile::ToXml(l), read, error), qPrintable(error));
        QCOMPARE(read, l);
    }

    // A layout read again is the file as it now stands, even rewritten at once with as many
    // bytes, and what a caller changes in its copy never reaches the next reader.
    void aLayoutReadAgainIsTheFileAsItStands()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Liste.lst"));
        // Writes raw bytes, for a document that `Save` would not produce. The file is closed when
        // `f` goes out of scope, so the next read sees all of it. A failed `QVERIFY` leaves just
        // the lambda, not the test.
        const auto write = [&file](const QByteArray &bytes) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        };
        // Returns the filter the file gives now, or a marker if the load fails. `QVERIFY` can't be
        // used in here, as it returns without a value.
        const auto filterOf = [&file](QString *error = nullptr) {
            TReportLayout layout;
            QString e;
            const bool ok = LayoutFile::Load(file, layout, e);
            if (error)
                *error = e;
            return ok ? layout.Table.Filter : QStringLiteral("(nicht gelesen)");
        };
        TReportLayout l;
        QString error;
        l.Table.Filter = QStringLiteral("A");
        QVERIFY(LayoutFile::Save(file, l, error));
        QCOMPARE(filterOf(), QStringLiteral("A"));
        l.Table.Filter = QStringLiteral("B");
        QVERIFY(LayoutFile::Save(file, l, error));
        QCOMPARE(filterOf(), QStringLiteral("B"));

        // Changes a loaded layout without saving it. If its data were shared with later loads, the
        // next one would give `C`.
        TReportLayout changed;
        QVERIFY(LayoutFile::Load(file, changed, error));
        changed.Table.Filter = QStringLiteral("C");
        QCOMPARE(filterOf(), QStringLiteral("B"));

        // Good versions of this file were read before; none of them may stand in for it now that
        // it is refused.
        write(Doc("<Unbekannt/>"));
        QCOMPARE(filterOf(&error), QStringLiteral("(nicht gelesen)"));
        QVERIFY2(error.contains(u'"' + QDir::toNativeSeparators(file) + u'"'), qPrintable(error));
    }

    // The file is a valid, empty layout followed by spaces, which XML allows after the root. Its
    // content would be accepted, so the size alone can refuse it: it exceeds `MaxFileSize` by the
    // length of the small document in front.
    void tooLargeFilesAreNotRead()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Riesig.lst"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(Doc(""));
        f.write(QByteArray(LayoutFile::MaxFileSize, ' '));
        f.close();
        TReportLayout layout;
        QString error;
        QVERIFY(!LayoutFile::Load(file, layout, error));
        QVERIFY2(error.contains(u'"' + QDir::toNativeSeparators(file) + u'"')
                     && error.contains(QStringLiteral("zu groß"))
                     && error.contains(QStringLiteral("aus einer Sicherungskopie wieder her.")),
                 qPrintable(error));
    }

    // A layout that cannot be read or saved is named by its path, with the cause the file
    // system shows and what to do, in German: never the system's English words.
    void fileFaultsSayCauseAndWayOut_data()
    {
        // `save` picks the call, `setting` the state of the disk, and `said` is the whole message.
        // The test compares `setting` with literal strings, so a new one needs its branch there.
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("said"); // %1 the file, %2 the folder named
        const QString restore = QStringLiteral("Stellen Sie die Datei aus der Installation des "
                                               "Programms oder aus einer Sicherungskopie wieder "
                                               "her.");
        const QString right = QStringLiteral("Der Administrator des Rechners gibt dem Benutzer, "
                                             "unter dem das Programm läuft, das Recht dazu.");
        // A message is made of the file, the cause and the way out. `restore` and `right` are
        // shared by the rows where the way out is the same.
        const QString unread
            = QStringLiteral("Die Report-Datei \"%1\" kann nicht gelesen werden: ");
        const QString unsaved
            = QStringLiteral("Die Report-Datei \"%1\" kann nicht gespeichert werden: ");
        QTest::newRow("read: missing") << false << "missing" << unread + "Sie fehlt. " + restore;
        QTest::newRow("read: its folder missing")
            << false << "folder missing" << unread + "Sie fehlt. " + restore;
        QTest::newRow("read: a folder in its place")
            << false << "folder in place"
            << unread + "An ihrer Stelle steht ein Ordner. " + restore;
        QTest::newRow("read: no right to read it")
            << false << "not readable"
            << unread + "Das Programm hat kein Recht, sie zu lesen. " + right;
        QTest::newRow("read: its folder closed")
            << false << "folder closed"
            << unread + "Das Programm hat kein Recht, den Ordner \"%2\" zu öffnen. " + right;
        QTest::newRow("read: damaged") << false << "damaged"
                                       << unread
                + "Das Report-Layout ist beschädigt: die Datei bricht in Zeile 1 ab, bevor alle "
                  "XML-Elemente geschlossen sind (unvollständig). "
                + restore;
        QTest::newRow("save: its folder missing")
            << true << "folder missing"
            << unsaved + "Den Ordner \"%2\" gibt es nicht. Legen Sie den Ordner wieder an.";
        QTest::newRow("save: no right to write in its folder")
            << true << "folder closed to writing"
            << unsaved + "Das Programm hat kein Recht, im Ordner \"%2\" zu schreiben. " + right;
        QTest::newRow("save: no right to change it")
            << true << "not writable"
            << unsaved + "Das Programm hat kein Recht, sie zu ändern. " + right;
        QTest::newRow("save: a folder in its place") << true << "folder in place"
                                                     << unsaved
                + "An ihrer Stelle steht ein Ordner. Benennen Sie den Ordner um oder speichern "
                  "Sie unter einem anderen Namen.";
    }
    // Builds the state named by `setting`, takes rights away where it asks for that, makes the
    // call, gives the rights back and then compares. The checks wait for that because a failed
    // `QVERIFY` leaves the method at once, and `QTemporaryDir` could then fail to remove a closed
    // folder.
    void fileFaultsSayCauseAndWayOut()
    {
        QFETCH(bool, save);
        QFETCH(QString, setting);
        QFETCH(QString, said);
        QTemporaryDir dir;
        // Open to every user, as a reports folder is to the program's.
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
        QString folder = dir.path();
        // `folder in place` means a folder where the file should be, so it stays directly in the
        // temporary folder. The other folder settings get a subfolder, whose mode can change
        // without closing the one above it.
        if (setting.startsWith(u"folder") && setting != u"folder in place")
            folder = dir.filePath(setting == u"folder missing" ? QStringLiteral("Fehlt")
                                                               : QStringLiteral("Zu"));
        const QString file = QDir(folder).filePath(QStringLiteral("Liste.lst"));
        QString error;
        // The two missing settings create nothing. The others get a valid layout, unless they ask
        // for a folder or a cut-off document at the path, so that the fault under test is the only
        // one.
        if (setting != u"missing" && setting != u"folder missing") {
            QVERIFY(QDir().mkpath(folder));
            QFile f(file);
            if (setting == u"folder in place")
                QVERIFY(QDir().mkpath(file));
            else if (setting == u"damaged")
                QVERIFY(f.open(QIODevice::WriteOnly)
                        && f.write("<GastrionReport version=\"1\"><Page width=\"210\"") > 0);
            else
                QVERIFY(f.open(QIODevice::WriteOnly) && f.write(Doc("")) > 0);
        }
        // Read while the modes still allow it. It stays empty where no file stands at the path,
        // and the last comparison is then skipped.
        QByteArray before;
        if (QFileInfo(file).isFile()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            before = f.readAll();
        }
        // The mode that refuses the program, of the file or of its folder.
        std::optional<QFileDevice::Permissions> closed;
        // The optional tells "leave the mode as it is" from an empty set of permissions, which is
        // itself the mode of a closed folder.
        if (setting == u"not readable")
            closed = QFileDevice::WriteOwner;
        else if (setting == u"not writable")
            closed = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        else if (setting == u"folder closed")
            closed = QFileDevice::Permissions();
        else if (setting == u"folder closed to writing")
            closed = QFileDevice::Permissions(0x5555);
        // Both settings that start with `folder closed` change the folder's mode, `not readable`
        // and `not writable` the file's.
        const QString closedPath = setting.startsWith(u"folder closed") ? folder : file;
        const QFileDevice::Permissions open = QFileInfo(closedPath).permissions();
        if (closed)
            QVERIFY(QFile::setPermissions(closedPath, *closed));
        bool done = false;
        {
            // Root passes over file modes, so a refusal shows only without its rights. The block
            // ends the life of this object right after the call, before the modes are put back.
            const TAsOrdinaryUser ordinary;
            TReportLayout l;
            // Differs from the content of the file, so a save that went through would show in the
            // comparison of the bytes.
            l.Table.Filter = QStringLiteral("B");
            done = save ? LayoutFile::Save(file, l, error) : LayoutFile::Load(file, l, error);
        }
        if (closed)
            QFile::setPermissions(closedPath, open);
        QVERIFY(!done);
        // `replace` is used rather than `arg`, which warns when a text has no `%2`, and several
        // rows have none.
        QCOMPARE(error,
                 QString(said)
                     .replace(QStringLiteral("%1"), QDir::toNativeSeparators(file))
                     .replace(QStringLiteral("%2"), QDir::toNativeSeparators(folder)));
        // Nothing of the file changed.
        if (!before.isEmpty()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
        }
    }

    // `Save` has to judge the sizes before anything appears at the path: a width of NaN is refused
    // with the object's name, and no file is left behind.
    void invalidSizesAreNotSaved()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Neu.lst"));
        TReportLayout l;
        TLayoutObject o;
        o.Name = QStringLiteral("Logo");
        o.Rect = QRectF(0, 0, std::numeric_limits<double>::quiet_NaN(), 5);
        l.PageHeader.Objects << o;
        QString error;
        QVERIFY(!LayoutFile::Save(file, l, error));
        QVERIFY2(error.contains(QStringLiteral("Objekt \"Logo\"")), qPrintable(error));
        QVERIFY(!QFile::exists(file));
    }

    // `/dev/full` is a Linux device that can be opened but fails writes as a full disk does, so
    // the fault shows only once bytes reach it.
    void pdfWriterFailuresAreReported()
    {
        TReportPage page;
        TPageItem hello;
        hello.Rect = QRectF(10, 10, 50, 5);
        hello.Text = QStringLiteral("Hallo");
        page.Items << hello;
        QString error;
        // A device that takes nothing: the writer itself does not notice.
        QVERIFY(
            !PageRender::WritePdf({page}, QStringLiteral("/dev/full"), QStringLiteral("T"), error));
        QVERIFY2(error.contains(QStringLiteral("kann nicht geschrieben werden")),
                 qPrintable(error));
        QTemporaryDir dir;
        // The bad page stands second, so the writer meets it after one that it can draw.
        TReportPage broken = page;
        broken.Width = std::numeric_limits<double>::quiet_NaN();
        error.clear();
        QVERIFY(!PageRender::WritePdf({page, broken}, dir.filePath(QStringLiteral("a.pdf")),
                                      QStringLiteral("T"), error));
        QVERIFY(!error.isEmpty());
        error.clear();
        // The same good page goes to an ordinary file, which shows that the failures above came
        // from the device and the width.
        QVERIFY2(PageRender::WritePdf({page}, dir.filePath(QStringLiteral("b.pdf")),
                                      QStringLiteral("T"), error),
                 qPrintable(error));
    }
};

QTEST_MAIN(TestLayoutFile)
#include "tst_layoutfile.moc"

/*
 * Runs the export dialog against a real table and checks what the user would see: the two field
 * lists, the messages, and the bytes in the file or the text on the clipboard. Each test fills
 * EXPTEST, wraps the select in a TSqlExportSource, hands it to the dialog with SetData and then
 * works the widgets by their object names. A click on btnStart returns only when the export is
 * over, so answers and timers have to be set up before it and results can be read right after it.
 * The last test looks at the progress window alone.
 */
#include "common/testdb.h"
#include "foundation/core/ansitext.h"
#include "foundation/db/query.h"
#include "foundation/ui/export/dlgqsexport.h"
#include "foundation/ui/export/progressform.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

GASTRION_DB_TEST

namespace {

// EX_INTERN lacks the visible mark, so it starts among the fields left out.
const QString kTables = QStringLiteral(R"(
TABLE EXPTEST
KEY EX_NR
COL EX_NR     integer     "Nummer"   visible
COL EX_NAME   string(40)  "Name"     visible
COL EX_ORT    string(40)  "Ort"      visible
COL EX_INTERN string(10)  "Intern"
)");

// The name in the second row contains a real tab character, the dialog's first delimiter. It has
// to be quoted when the delimiter is Tab and stays bare with ";" or "#".
const QStringList kRows = {
    QStringLiteral("insert into EXPTEST (EX_NR, EX_NAME, EX_ORT, EX_INTERN) values (1, 'Müller', "
                   "'Köln', 'x')"),
    QStringLiteral("insert into EXPTEST (EX_NR, EX_NAME, EX_ORT, EX_INTERN) values (2, "
                   "'Tab\there', 'Bonn', 'y')"),
};

const QString kSelect = QStringLiteral("select * from EXPTEST order by EX_NR");

// The texts of a list from top to bottom. The name must be the object name of a list widget in the
// dialog, as the result of the lookup is used unchecked.
QStringList Entries(TDlgQSExport &dlg, const char *list)
{
    QStringList texts;
    auto *w = dlg.findChild<QListWidget *>(QLatin1String(list));
    for (int i = 0; i < w->count(); ++i)
        texts << w->item(i)->text();
    return texts;
}

void Select(TDlgQSExport &dlg, const char *list, const QString &text)
{
    auto *w = dlg.findChild<QListWidget *>(QLatin1String(list));
    // Moving fields may leave a selection behind, and the next click would then move more than the
    // one asked for.
    w->clearSelection();
    for (int i = 0; i < w->count(); ++i)
        if (w->item(i)->text() == text)
            w->item(i)->setSelected(true);
}

// Sends a mouse click rather than calling a slot, so the enabled state of the button counts as it
// does for a user.
void Click(TDlgQSExport &dlg, const char *button)
{
    QTest::mouseClick(dlg.findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
}

// An empty result means either an empty file or one that could not be opened; tests that need the
// difference ask QFile::exists.
QByteArray FileBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList TempExportFiles()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("exp*")}, QDir::Files);
}

} // namespace

class TestDlgQSExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void listsFollowVisibility()
    {
        TTestDataModule m(kTables, kRows);
        TSqlExportSource source(m.Conn(), kSelect, {}, QStringLiteral("EXPTEST"));
        TDlgQSExport dlg;
        dlg.SetData(&source, QString());
        QCOMPARE(Entries(dlg, "lbIn"), (QStringList {"Nummer", "Name", "Ort"}));
        QCOMPARE(Entries(dlg, "lbOut"), QStringList {"Intern"});
        QCOMPARE(dlg.findChild<QComboBox *>(QStringLiteral("cbDelimiter"))->currentText(),
                 QStringLiteral("Tab"));
        QCOMPARE(dlg.findChild<QComboBox *>(QStringLiteral("cbQuote"))->currentText(),
                 QStringLiteral("\""));
        QVERIFY(dlg.findChild<QCheckBox *>(QStringLiteral("cbHeader"))->isChecked());

        Click(dlg, "btnAllIn");
        // Intern is appended behind the fields already there.
        QCOMPARE(Entries(dlg, "lbIn"), (QStringList {"Nummer", "Name", "Ort", "Intern"}));
        QVERIFY(!dlg.findChild<QPushButton *>(QStringLiteral("btnIn"))->isEnabled());
        QVERIFY(!dlg.findChild<QPushButton *>(QStringLiteral("btnAllIn"))->isEnabled());
        // The last of the four entries becomes the current one.
        QCOMPARE(dlg.findChild<QListWidget *>(QStringLiteral("lbIn"))->currentRow(), 3);
        Click(dlg, "btnAllOut");
        QVERIFY(!dlg.findChild<QPushButton *>(QStringLiteral("btnOut"))->isEnabled());
        QCOMPARE(Entries(dlg, "lbOut"), (QStringList {"Nummer", "Name", "Ort", "Intern"}));

        // Choosing the clipboard disables the file name.
        dlg.findChild<QRadioButton *>(QStringLiteral("rbClipboard"))->setChecked(true);
        QVERIFY(!dlg.findChild<QLineEdit *>(QStringLiteral("edFile"))->isEnabled());
    }

    void exportsTheChosenFieldsAndRestoresVisibility()
    {
        TTestDataModule m(kTables, kRows);
        TSqlExportSource source(m.Conn(), kSelect, {}, QStringLiteral("EXPTEST"));
        TDlgQSExport dlg;
        // Neither "neu" nor "unter" exists yet, so the export has to create both folders.
        const QString file = QDir(m.Env.Home()).filePath(QStringLiteral("neu/unter/liste.txt"));
        // The name is handed over in double quotes, yet the file is later read under the bare
        // name: the quotes must not become part of it.
        dlg.SetData(&source, QStringLiteral("\"%1\"").arg(file));
        // Out, in and out again: excluded.
        Select(dlg, "lbIn", QStringLiteral("Ort"));
        Click(dlg, "btnOut");
        Select(dlg, "lbOut", QStringLiteral("Ort"));
        Click(dlg, "btnIn");
        Select(dlg, "lbIn", QStringLiteral("Ort"));
        Click(dlg, "btnOut");
        Select(dlg, "lbOut", QStringLiteral("Intern"));
        Click(dlg, "btnIn");
        Click(dlg, "btnStart");

        QCOMPARE(m.Env.Msgs().Texts(), QStringList {"Export erfolgreich beendet."});
        // The columns follow the order of the chosen list, lines end in CR LF, and only the value
        // that contains the delimiter is quoted.
        QCOMPARE(FileBytes(file),
                 ToAnsi(u"Nummer\tName\tIntern\r\n1\tMüller\tx\r\n2\t\"Tab\there\"\ty\r\n"));
        const QList<TExportField> &fields = source.Fields();
        // The dialog's choice was the reverse, Ort out and Intern in. The source must come back
        // with the visibility it had before the export.
        QCOMPARE(fields[2].Visible, true); // Ort
        QCOMPARE(fields[3].Visible, false); // Intern
    }

    void askBeforeOverwriting()
    {
        TTestDataModule m(kTables, kRows);
        TSqlExportSource source(m.Conn(), kSelect, {}, QStringLiteral("EXPTEST"));
        TDlgQSExport dlg;
        const QString file = QDir(m.Env.Home()).filePath(QStringLiteral("da.csv"));
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("alt");
        old.close();
        dlg.SetData(&source, file);
        dlg.findChild<QComboBox *>(QStringLiteral("cbDelimiter"))
            ->setCurrentText(QStringLiteral(";"));
        dlg.findChild<QCheckBox *>(QStringLiteral("cbHeader"))->setChecked(false);

        // The question is asked and answered inside the click, so the answer has to be waiting
        // beforehand.
        m.Env.Msgs().QueueAnswer(mrNo);
        Click(dlg, "btnStart");
        QCOMPARE(
            m.Env.Msgs().Texts(),
            QStringList {
                QStringLiteral("Die Datei \"%1\" existiert bereits. Möchten Sie sie überschreiben?")
                    .arg(QDir::toNativeSeparators(file))});
        // After No the old content is untouched, and the same dialog can start again.
        QCOMPARE(FileBytes(file), QByteArray("alt"));

        m.Env.Msgs().Clear();
        m.Env.Msgs().QueueAnswer(mrYes);
        Click(dlg, "btnStart");
        // The overwrite question comes first again, so the success message is the last text, not
        // the only one.
        QCOMPARE(m.Env.Msgs().Texts().last(), QStringLiteral("Export erfolgreich beendet."));
        QCOMPARE(FileBytes(file), ToAnsi(u"1;Müller;Köln\r\n2;Tab\there;Bonn\r\n"));
    }

    void folderThatCannotBeMade()
    {
        TTestDataModule m(kTables, kRows);
        TSqlExportSource source(m.Conn(), kSelect, {}, QStringLiteral("EXPTEST"));
        TDlgQSExport dlg;
        // A plain file takes the place where the target path needs a folder, so creating the
        // folder must fail whatever rights the test runs with.
        const QString blocker = QDir(m.Env.Home()).filePath(QStringLiteral("datei"));
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        dlg.SetData(&source, blocker + QStringLiteral("/liste.csv"));
        Click(dlg, "btnStart");
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        // Only the first line is compared; the reason follows after the carriage return.
        QVERIFY(
            m.Env.Msgs().Texts().first().startsWith(QStringLiteral("Fehler beim Exportieren!\r")));
        QCOMPARE(m.Env.Msgs().Requests().first().DlgType, mtError);
        QVERIFY(!QFile::exists(blocker + QStringLiteral("/liste.csv")));
    }

    void toTheClipboard()
    {
        TTestDataModule m(kTables, kRows);
        TSqlExportSource source(m.Conn(), kSelect, {}, QStringLiteral("EXPTEST"));
        TDlgQSExport dlg;
        dlg.SetData(&source, QString());
        dlg.findChild<QRadioButton *>(QStringLiteral("rbClipboard"))->setChecked(true);
        dlg.findChild<QComboBox *>(QStringLiteral("cbDelimiter"))
            ->setCurrentText(QStringLiteral("#"));
        // A temporary folder of this test's own, which no test running beside it writes to.
        const QByteArray oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", m.Env.Home().toLocal8Bit());
        // Makes sure the changed variable really moved the temporary folder. Canonical paths are
        // compared because either may lead through a symbolic link.
        QCOMPARE(QDir(QDir::tempPath()).canonicalPath(), QDir(m.Env.Home()).canonicalPath());
        const QStringList before = TempExportFiles();
        Click(dlg, "btnStart");
        const QStringList after = TempExportFiles();
        // Put back before the comparisons that follow, since a failed one leaves the function at
        // once.
        qputenv("TMPDIR", oldTmp);
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {"Export erfolgreich beendet."});
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Nummer#Name#Ort\r\n1#Müller#Köln\r\n2#Tab\there#Bonn\r\n"));
        // Whatever temporary export file was used on the way must be gone again.
        QCOMPARE(after, before);
    }

    // A ".csv" file guards the formula and says once how many characters were replaced; the
    // clipboard gets the text as it is.
    void formulasAndReplacedCharacters()
    {
        TTestDataModule m(kTables,
                          {QStringLiteral("insert into EXPTEST (EX_NR, EX_NAME, EX_ORT) values "
                                          "(1, '=HYPERLINK(1)', 'Ĉesky 中')")});
        TSqlExportSource source(m.Conn(), kSelect, {}, QStringLiteral("EXPTEST"));
        TDlgQSExport dlg;
        const QString file = QDir(m.Env.Home()).filePath(QStringLiteral("liste.csv"));
        dlg.SetData(&source, file);
        dlg.findChild<QCheckBox *>(QStringLiteral("cbHeader"))->setChecked(false);
        Click(dlg, "btnStart");
        // Two characters count as replaced: the C with circumflex, which becomes a plain C, and
        // the Chinese one, which becomes a question mark.
        QCOMPARE(m.Env.Msgs().Texts(),
                 QStringList {"Export erfolgreich beendet.\r2 Zeichen, die es in der Kodierung "
                              "Windows-1252 nicht gibt, wurden ersetzt."});
        // The apostrophe before the equals sign keeps a spreadsheet from running the text as a
        // formula.
        QCOMPARE(FileBytes(file), QByteArray("1\t'=HYPERLINK(1)\tCesky ?\r\n"));

        m.Env.Msgs().Clear();
        dlg.findChild<QRadioButton *>(QStringLiteral("rbClipboard"))->setChecked(true);
        Click(dlg, "btnStart");
        // The clipboard loses the same two characters as the file; what it does not get is the
        // apostrophe.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("1\t=HYPERLINK(1)\tCesky ?\r\n"));
    }

    void cancelInTheProgressWindow()
    {
        TTestDataModule m(kTables, kRows);
        TSqlExportSource source(m.Conn(), kSelect, {}, QStringLiteral("EXPTEST"));
        TDlgQSExport dlg;
        const QString file = QDir(m.Env.Home()).filePath(QStringLiteral("abbruch.csv"));
        dlg.SetData(&source, file);
        QString caption;
        // Queued before the click, because the click blocks until the export ends. The timer fires
        // when events are processed during the export, while the progress window is up; if none
        // were visible then, caption would stay empty and the comparison below would fail.
        QTimer::singleShot(0, &dlg, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *progress = qobject_cast<TProgressForm *>(w);
                    progress && progress->isVisible()) {
                    caption = progress->windowTitle();
                    QTest::mouseClick(
                        progress->findChild<QPushButton *>(QStringLiteral("CancelButton")),
                        Qt::LeftButton);
                }
        });
        Click(dlg, "btnStart");
        QCOMPARE(caption, QStringLiteral("Daten exportieren"));
        // A cancelled export reports the bare error line, with no reason after it.
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {"Fehler beim Exportieren!"});
        QVERIFY(!QFile::exists(file));
        // No partly written file may remain under a similar name either, hidden ones included.
        QCOMPARE(
            QDir(m.Env.Home()).entryList({QStringLiteral("abbruch*")}, QDir::Files | QDir::Hidden),
            QStringList());
    }

    void progressFormHeight()
    {
        TProgressForm form(QStringLiteral("Daten exportieren"));
        form.SetCanCancel(true);
        // Without the chance to cancel the form is 35 pixels lower: 147 - 112.
        QCOMPARE(form.height(), 147);
        form.SetCanCancel(false);
        QCOMPARE(form.height(), 112);
        // The text the label shows before any status has been set.
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("StatusLabel"))->text(),
                 QStringLiteral("[ Status ]"));
    }
};

QTEST_MAIN(TestDlgQSExport)
#include "tst_dlgqsexport.moc"

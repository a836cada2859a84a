#include "common/modaldriver.h"
#include "common/testdb.h"
#include "printing/engine/layoutfile.h"
#include "printing/ui/dlgdruckreport.h"
#include "printing/ui/dlgdruckreportedit.h"
#include "printing/ui/exprdialog.h"
#include "printing/ui/reportdesigner.h"
#include "printing/ui/reportpageview.h"
#include "printing/ui/reportpreview.h"
#include "printing/ui/reportprint.h"
#include "foundation/settings/configstatus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFontComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <QUndoStack>

namespace {

// Gives the XML that makes a layout file known as a report. Type is fixed to Liste, which is why a
// dialog opened for another type finds nothing, and both test descriptors keep the default
// Resource value True, the mark of a delivered template.
QByteArray Descriptor(const QString &file, const QString &name, bool standard, bool resource = true)
{
    // The four texts go in with a single arg() call, which replaces all places in one pass. A name
    // that itself held something like %3 would therefore stay as it is, which chained arg() calls
    // would not ensure.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QUENDEL Type=\"XMLRep\" "
               "Version=\"1.0\">"
               "<File>%1</File><Type>Liste</Type><Name>%2</Name><Resource>%3</Resource>"
               "<Standard>%4</Standard><Active>True</Active><Copies>1</Copies></QUENDEL>\n")
        .arg(file, name, resource ? QStringLiteral("True") : QStringLiteral("False"),
             standard ? QStringLiteral("True") : QStringLiteral("False"))
        .toUtf8();
}

// Replaces the whole file, since WriteOnly truncates what was there. The folder must exist
// already; if opening fails the test program ends at once, because later checks would only fail
// with misleading messages.
void Put(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    // The data is flushed and the file closed when f goes out of scope, so a caller can read or
    // load the file right after Put() returns.
    f.write(data);
}

// A file that cannot be opened gives the same empty array as an empty file. Checks with contains()
// or startsWith() on the result then fail, but a comparison with an expected empty text would not
// notice the missing file.
QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives the smallest layout with both a free text and a table. Several tests count on its numbers:
// the title is object 0 of the first page section at 0/0 with size 120 x 6, the section is 10
// high, and the single table cell is 60 wide. Changing one of them shifts the expected values of
// the designer tests.
TReportLayout SimpleLayout(const QString &text)
{
    TReportLayout l;
    TLayoutObject o;
    o.Name = QStringLiteral("Titel");
    o.Rect = QRectF(0, 0, 120, 6);
    o.Text = text;
    l.FirstPage.Height = 10;
    l.FirstPage.Objects << o;
    TTableLine line;
    line.Name = QStringLiteral("Zeile");
    TTableCell c;
    // Names the one field that init() defines, so the layout has no unknown name until a test puts
    // one in.
    c.Text = QStringLiteral("{Liste.Name}");
    c.Width = 60;
    line.Cells << c;
    l.Table.Lines << line;
    return l;
}

// Gives null when the window has no push button of that name. The callers use the result directly,
// so a renamed button shows as a crash in the test rather than as a failed check.
QPushButton *Button(QWidget *w, const char *name)
{
    return w->findChild<QPushButton *>(QLatin1String(name));
}

// Chooses the file in a file dialog as a user does: once the dialog is active its name field
// has the focus, where the full name is typed, and the dialog is confirmed. (selectFile() leaves
// a name field that has the focus as it is.)
void ChooseFile(QWidget *w, const QString &file)
{
    auto *dialog = qobject_cast<QFileDialog *>(w);
    QTest::qWaitForWindowActive(dialog);
    // This is the object name of the name field in Qt's own widget dialog. A native platform
    // dialog has no such child, and the test program then stops with a clear message instead of
    // waiting in an open dialog.
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!name)
        qFatal("file dialog without a name field");
    name->setText(file);
    // accept() is protected in QFileDialog, so it is called by name through the meta object. It
    // goes through the dialog's own check of the typed name, as the confirm button does.
    QMetaObject::invokeMethod(dialog, "accept");
}

} // namespace

class TestReportDialogs : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function, so no test sees reports, settings or recorded
    // runs of the one before.
    void init()
    {
        // The environment comes first, before the folders and the component are made. The previous
        // one has been ended by cleanup(), so two never exist side by side.
        m_env = std::make_unique<TTestEnvironment>();
        // Assigning the new folder deletes the one of the previous test with all its content. A
        // test can therefore write into its folders without tidying up.
        m_root = std::make_unique<QTemporaryDir>();
        m_templates = m_root->filePath(QStringLiteral("vorlagen"));
        m_reports = m_root->filePath(QStringLiteral("reports"));
        // Only the path is set here; unlike the template and report folders, this one is not
        // created in advance.
        m_printers = m_root->filePath(QStringLiteral("drucker"));
        QDir().mkpath(m_templates);
        QDir().mkpath(m_reports);
        QString error;
        LayoutFile::Save(QDir(m_templates).filePath(QStringLiteral("A.lst")),
                         SimpleLayout(QStringLiteral("Liste A")), error);
        LayoutFile::Save(QDir(m_templates).filePath(QStringLiteral("B.lst")),
                         SimpleLayout(QStringLiteral("Liste B")), error);
        // Each report is a pair: the layout under A.lst and a descriptor of the same base name
        // that points to it. Liste A is the standard report and Liste B is not, which the tests on
        // selection, removal and the standard report build on.
        Put(QDir(m_templates).filePath(QStringLiteral("A.xml")),
            Descriptor(QStringLiteral("A.lst"), QStringLiteral("Liste A"), true));
        Put(QDir(m_templates).filePath(QStringLiteral("B.xml")),
            Descriptor(QStringLiteral("B.lst"), QStringLiteral("Liste B"), false));
        m_ll = std::make_unique<TL20_>();
        // Gives the component its data: the field Liste.Name with the value Gast. Setting last on
        // the first call keeps the data to one record, so a run cannot go on asking for more.
        m_ll->OnDefineFields = [](TL20_ *s, int, bool, int &, bool &last, int &) {
            s->LlDefineFieldExt(QStringLiteral("Liste.Name"), QStringLiteral("Gast"), LL_TEXT);
            last = true;
        };
        m_runs.clear();
        m_designChanges = false;
        m_printResult = 0;
        // The hooks are shared by the whole program and not owned by a dialog. These closures hold
        // this test object and note kind and file name, for example "Vorschau A.lst"; returning 0
        // stands for success.
        ReportEngineHooks::ShowPreview
            = [this](const ReportEngineHooks::TRunInfo &info, const TPageList &) {
                  m_runs << QStringLiteral("Vorschau ") + QFileInfo(info.ProjectFile).fileName();
                  return 0;
              };
        ReportEngineHooks::PrintPages
            = [this](const ReportEngineHooks::TRunInfo &info, const TPageList &) {
                  m_runs << QStringLiteral("Druck ") + QFileInfo(info.ProjectFile).fileName();
                  // Read at the time of the call, so a test can let the first print be aborted and
                  // the next succeed without setting the hook again.
                  return m_printResult;
              };
        // Notes the full path, unlike the two hooks above, because the tests need to know in which
        // folder the designer is told to work and not just on which file.
        ReportEngineHooks::Design = [this](const ReportEngineHooks::TRunInfo &info) {
            m_runs << QStringLiteral("Design ") + info.ProjectFile;
            // Plays a user who changes the title and saves. Without the flag the file stays
            // untouched, as when the designer is closed without a change. The layout must have an
            // object in its first page section, which both templates do.
            if (m_designChanges) {
                TReportLayout l;
                QString error;
                LayoutFile::Load(info.ProjectFile, l, error);
                l.FirstPage.Objects[0].Text = QStringLiteral("geändert");
                LayoutFile::Save(info.ProjectFile, l, error);
            }
            return 0;
        };
    }
    // Runs after each test, also after a failed one, so an early return from a check does not
    // leave the hooks set for the next test.
    void cleanup()
    {
        ReportEngineHooks::ShowPreview = nullptr;
        ReportEngineHooks::PrintPages = nullptr;
        ReportEngineHooks::Design = nullptr;
        // A driver a test kept for a later window ends with that test.
        m_next.reset();
        // m_root and m_ll are left alone here; they last until the next init() replaces them or
        // the test object ends.
        m_env.reset();
    }

    // Checks the dialog's opening state, with Liste A in the first row and selected, and then the
    // state of the buttons when a report's layout file has disappeared.
    void listsTheReportsOfTheType()
    {
        TDlgDruckReport dlg(QStringLiteral("Liste"), m_reports, m_templates, m_printers,
                            m_ll.get());
        auto *list = dlg.findChild<QTreeWidget *>(QStringLiteral("LView"));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Drucken (Liste)"));
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("Ja"));
        QCOMPARE(dlg.Selected()->Name, QStringLiteral("Liste A"));
        for (const char *b :
             {"btnEig", "btnDel", "btnVorschau", "btnDruck", "btnDesign", "btnAdd", "btnClose"})
            QVERIFY2(Button(&dlg, b)->isEnabled(), b);
        // A layout file that is missing: grey and not runnable.
        QFile::remove(QDir(m_templates).filePath(QStringLiteral("B.lst")));
        // The list does not watch the folder, so it has to be filled again to notice the missing
        // file. The items are fetched anew afterwards instead of keeping pointers from before the
        // refill.
        dlg.FillListView(false);
        list->setCurrentItem(list->topLevelItem(1));
        QCOMPARE(list->topLevelItem(1)->foreground(0).color(), QColor(Qt::gray));
        QVERIFY(!Button(&dlg, "btnVorschau")->isEnabled());
        // The properties stay reachable although the preview is locked, so the user can still
        // correct an entry whose file is gone.
        QVERIFY(Button(&dlg, "btnEig")->isEnabled());
    }

    void clickOnTheEmptyListSelectsTheLastRow()
    {
        TDlgDruckReport dlg(QStringLiteral("Liste"), m_reports, m_templates, m_printers,
                            m_ll.get());
        // The click below needs a laid-out viewport: its position is computed from the viewport's
        // height.
        dlg.show();
        auto *list = dlg.findChild<QTreeWidget *>(QStringLiteral("LView"));
        list->clearSelection();
        QVERIFY(!dlg.Selected());
        // With just two rows, a point 5 pixels above the lower edge lies in the empty space under
        // them and hits no item. The dialog answers by taking the last row, Liste B.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          QPoint(20, list->viewport()->height() - 5));
        // Polls instead of checking once, so the selection may also be set a little later from the
        // event loop.
        QTRY_VERIFY(dlg.Selected());
        QCOMPARE(dlg.Selected()->Name, QStringLiteral("Liste B"));
    }

    // Both descriptors have the type Liste, so a dialog for Rechnung has no rows and no selected
    // report. The buttons that act on a report must then be off, while adding one must stay
    // possible.
    void emptyTypeOnlyAddsAndCloses()
    {
        TDlgDruckReport dlg(QStringLiteral("Rechnung"), m_reports, m_templates, m_printers,
                            m_ll.get());
        for (const char *b : {"btnEig", "btnDel", "btnVorschau", "btnDruck", "btnDesign"})
            QVERIFY2(!Button(&dlg, b)->isEnabled(), b);
        QVERIFY(Button(&dlg, "btnAdd")->isEnabled());
    }

    void previewAndPrint()
    {
        TDlgDruckReport dlg(QStringLiteral("Liste"), m_reports, m_templates, m_printers,
                            m_ll.get());
        dlg.Vorschau();
        QCOMPARE(m_runs, QStringList {QStringLiteral("Vorschau A.lst")});
        // An aborted print is not an error that ends the dialog: it stays open and Printed() stays
        // false, so the user can try again. The second try returns 0, which sets Printed() and
        // closes the dialog.
        m_printResult = LL_ERR_USER_ABORTED;
        dlg.show();
        dlg.Drucken();
        QVERIFY(!dlg.Printed());
        QVERIFY(dlg.isVisible());
        m_printResult = 0;
        dlg.Drucken();
        QVERIFY(dlg.Printed());
        QVERIFY(!dlg.isVisible());
        // Nothing changed: the templates' descriptors stand as delivered, none is written.
        QCOMPARE(QDir(m_reports).entryList({QStringLiteral("*.xml")}), QStringList());
    }

    // The last argument is the component that renders, here null. Each of the three actions must
    // return before it reaches a hook, and an empty m_runs shows that none got through.
    void withoutComponentNothingRuns()
    {
        TDlgDruckReport dlg(QStringLiteral("Liste"), m_reports, m_templates, m_printers, nullptr);
        dlg.Vorschau();
        dlg.Drucken();
        dlg.Design();
        QVERIFY(m_runs.isEmpty());
    }

    // A template is never designed in place: the designer gets a path in the report folder, and
    // what happens to that copy depends on whether it was changed.
    void designingATemplate()
    {
        TDlgDruckReport dlg(QStringLiteral("Liste"), m_reports, m_templates, m_printers,
                            m_ll.get());
        m_designChanges = false;
        dlg.Design();
        // The hook has seen the path of the copy in the report folder although the report selected
        // is the template. Since nothing was changed, that copy is gone again afterwards and the
        // entry still counts as a template.
        QCOMPARE(m_runs,
                 QStringList {QStringLiteral("Design ")
                              + QDir(m_reports).filePath(QStringLiteral("A.lst"))});
        QVERIFY(!QFile::exists(QDir(m_reports).filePath(QStringLiteral("A.lst"))));
        QVERIFY(dlg.Selected()->Resource);
        m_designChanges = true;
        dlg.Design();
        // After a real change the same list entry moves over to the copy: it is no template any
        // more and its path points into the report folder. The template's file still holds its old
        // title.
        QVERIFY(!dlg.Selected()->Resource);
        QCOMPARE(dlg.Selected()->Path, QDir(m_reports).filePath(QStringLiteral("A.lst")));
        QVERIFY(Read(QDir(m_templates).filePath(QStringLiteral("A.lst"))).contains("Liste A"));
        // Closes the dialog before the folders are read again, so the new list shows what was put
        // on disk and not what the dialog holds in memory.
        dlg.reject();
        // The user's copy is registered in the report folder from now on.
        TReportList again(QStringLiteral("Liste"), m_reports, m_templates);
        again.ReadReports();
        QCOMPARE(again.Reports.last()->Path, QDir(m_reports).filePath(QStringLiteral("A.lst")));
        QVERIFY(!again.Reports.last()->Resource);
        // The copy takes over the role of standard report from the template, so the user's own
        // version is the one offered first.
        QCOMPARE(again.StdRep, again.Reports.last());
    }

    // Removing a template must last beyond the dialog, yet leave the delivered files as they are.
    void removingATemplateHidesIt()
    {
        {
            TDlgDruckReport dlg(QStringLiteral("Liste"), m_reports, m_templates, m_printers,
                                m_ll.get());
            // The answer has to wait in the queue before Entfernen() asks, as the question is
            // answered during that call.
            m_env->Msgs().QueueAnswer(mrYes);
            dlg.Entfernen();
            QCOMPARE(m_env->Msgs().Texts().last(),
                     QStringLiteral("Möchten Sie den Report \"Liste A\" wirklich entfernen ?"));
            QCOMPARE(dlg.List.Reports.size(), 1);
            // The removed report was the standard one, and Liste B does not move up into its
            // place: the list has no standard report until one is chosen. Code that uses StdRep
            // must expect null.
            QVERIFY(!dlg.List.StdRep);
            dlg.reject();
        }
        TDlgDruckReport again(QStringLiteral("Liste"), m_reports, m_templates, m_printers,
                              m_ll.get());
        QCOMPARE(again.List.Reports.size(), 1);
        QCOMPARE(again.List.Reports.first()->Name, QStringLiteral("Liste B"));
        QVERIFY(QFile::exists(QDir(m_templates).filePath(QStringLiteral("A.lst"))));
        // The descriptor of the template still says Active True, so the removal is not recorded
        // there. The second dialog, which reads the folders afresh, leaves Liste A out all the
        // same.
        QVERIFY(Read(QDir(m_templates).filePath(QStringLiteral("A.xml")))
                    .contains("<Active>True</Active>"));
    }

    // Entering a report runs in two rounds here: a name that is taken, then a free one, both
    // within a single call of Hinzufuegen().
    void addingAReportWithATakenName()
    {
        const QString own = QDir(m_reports).filePath(QStringLiteral("Eigen.lst"));
        QString error;
        LayoutFile::Save(own, SimpleLayout(QStringLiteral("Eigen")), error);
        TDlgDruckReport dlg(QStringLiteral("Liste"), m_reports, m_templates, m_printers,
                            m_ll.get());
        int shown = 0;
        QString secondName;
        TModalDriver first([&](QWidget *w) {
            ++shown;
            // Written in small letters on purpose: "liste a" must collide with the existing "Liste
            // A", so the comparison of names ignores case.
            w->findChild<QLineEdit *>(QStringLiteral("edName"))->setText(QStringLiteral("liste a"));
            w->findChild<QLineEdit *>(QStringLiteral("edPath"))->setText(own);
            // The name is refused; the properties come back with what was entered.
            m_next = std::make_unique<TModalDriver>([&](QWidget *again) {
                ++shown;
                secondName = again->findChild<QLineEdit *>(QStringLiteral("edName"))->text();
                again->findChild<QLineEdit *>(QStringLiteral("edName"))
                    ->setText(QStringLiteral("Eigene Liste"));
                Button(again, "btnOK")->click();
            });
            Button(w, "btnOK")->click();
        });
        dlg.Hinzufuegen();
        // Two windows mean one refusal and one success. Had the first name been accepted, shown
        // would be 1 and secondName empty.
        QCOMPARE(shown, 2);
        QCOMPARE(secondName, QStringLiteral("liste a"));
        QVERIFY(m_env->Msgs().Texts().contains(QStringLiteral(
            "Der Reportname ist bereits vergeben. Bitte ändern Sie ihre Eingaben.")));
        // The two templates and the new report make three. Adding does not touch the standard
        // report, which stays Liste A.
        QCOMPARE(dlg.List.Reports.size(), 3);
        QCOMPARE(dlg.List.Reports.last()->Name, QStringLiteral("Eigene Liste"));
        QCOMPARE(dlg.List.StdRep->Name, QStringLiteral("Liste A"));
        dlg.reject();
        // The descriptor takes its file name from the layout, Eigen.lst giving Eigen.xml, while
        // the name the user typed goes inside it.
        QVERIFY(Read(QDir(m_reports).filePath(QStringLiteral("Eigen.xml")))
                    .contains("<Name>Eigene Liste</Name>"));
    }

    // Taking a template creates a file at once, before the user has confirmed anything, so
    // cancelling has to remove it and leave the report as it was.
    void takingATemplateAndCancelling()
    {
        TReportInfo r;
        r.Name = QStringLiteral("Meine Liste");
        r.RType = QStringLiteral("Liste");
        r.Path = QDir(m_reports).filePath(QStringLiteral("Meine.lst"));
        TDlgDruckReportEdit edit(r, false, m_templates, m_reports, false);
        QVERIFY(!edit.findChild<QLineEdit *>(QStringLiteral("edName"))->isEnabled());
        // Clicks the load button without choosing a row, so the template that is already selected
        // in the chooser, Liste A, is taken.
        TModalDriver chooser([](QWidget *w) { Button(w, "btnLaden")->click(); });
        Button(&edit, "btnVorlage")->click();
        QVERIFY(edit.IsRepResource());
        // Name and file both get a number so that they do not clash with the template's own: A.lst
        // becomes "A (1).lst" and Liste A becomes "Liste A (1)".
        QCOMPARE(QFileInfo(edit.RepResource()).fileName(), QStringLiteral("A (1).lst"));
        QCOMPARE(edit.findChild<QLineEdit *>(QStringLiteral("edName"))->text(),
                 QStringLiteral("Liste A (1)"));
        QVERIFY(QFile::exists(edit.RepResource()));
        edit.reject();
        // RepResource() still gives the path after the cancel, which allows the check that the
        // copy was deleted.
        QVERIFY(!QFile::exists(edit.RepResource()));
        QCOMPARE(r.Name, QStringLiteral("Meine Liste"));
        QCOMPARE(r.Path, QDir(m_reports).filePath(QStringLiteral("Meine.lst")));
    }

    // The counterpart to cancelling: only accept() carries name, path and number of copies over
    // into the caller's report, and the copied file stays.
    void takingATemplateAndConfirming()
    {
        TReportInfo r;
        r.RType = QStringLiteral("Liste");
        r.Resource = true;
        TDlgDruckReportEdit edit(r, false, m_templates, m_reports, true);
        TModalDriver chooser([](QWidget *w) { Button(w, "btnLaden")->click(); });
        Button(&edit, "btnVorlage")->click();
        // A text that is not a number must not block the dialog or end as 0 copies; it falls back
        // to 1.
        edit.findChild<QLineEdit *>(QStringLiteral("edCopies"))->setText(QStringLiteral("zwei"));
        edit.accept();
        QCOMPARE(r.Name, QStringLiteral("Liste A (1)"));
        QCOMPARE(r.Path, QDir(m_reports).filePath(QStringLiteral("A (1).lst")));
        QCOMPARE(r.Copies, 1);
        // The report started as a template and now points to a copy in the report folder, so the
        // mark has to be cleared, or later changes would be handled as changes to a template.
        QVERIFY(!r.Resource);
        QVERIFY(QFile::exists(r.Path));
    }

    // Three empty pages are enough here, as the test looks at the page counter and the buttons and
    // not at what is drawn.
    void previewWindowPages()
    {
        TPageList pages(3);
        ReportEngineHooks::TRunInfo info;
        info.Title = QStringLiteral("Liste");
        // One entry here gives one row in the hint list, checked at the end.
        info.Problems = {QStringLiteral("Unbekannter Name: Gast.Nme")};
        TReportPreview preview(info, pages);
        auto *label = preview.findChild<QLabel *>(QStringLiteral("lblSeite"));
        QCOMPARE(label->text(), QStringLiteral("Seite 1 von 3"));
        preview.findChild<QWidget *>(QStringLiteral("btnLetzte"))->setProperty("down", false);
        // The button is found as a plain object and clicked by the name of its slot, so the test
        // does not depend on which button class the preview uses.
        QMetaObject::invokeMethod(preview.findChild<QObject *>(QStringLiteral("btnLetzte")),
                                  "click");
        QCOMPARE(label->text(), QStringLiteral("Seite 3 von 3"));
        // On the last page there is nothing to go forward to, so the button is off; the counter
        // cannot run past 3.
        QVERIFY(!preview.findChild<QWidget *>(QStringLiteral("btnWeiter"))->isEnabled());
        QCOMPARE(preview.findChild<QListWidget *>(QStringLiteral("lstHinweise"))->count(), 1);
    }

    void previewFitsASmallScreen()
    {
        // Its place is remembered: a first opening must come up on the screen as a whole, or
        // the bottom of the page and the scroll bar stay out of reach.
        ReportEngineHooks::TRunInfo info;
        TReportPreview preview(info, TPageList(1));
        // The available area leaves out taskbars and panels, so it can be smaller than the screen
        // itself.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(preview.height() <= screen.height() && preview.width() <= screen.width(),
                 qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                .arg(preview.width())
                                .arg(preview.height())
                                .arg(screen.width())
                                .arg(screen.height())));
    }

    // Settings belong to a layout's file name and not to its folder: what is saved for
    // /x/Liste.lst is found for /y/Liste.lst, so a template and the user's copy of it share one
    // printer setup.
    void printerSettingsPerLayout()
    {
        TPrinterSettings s;
        s.Printer = QStringLiteral("Gibt es nicht");
        s.Copies = 3;
        s.Save(m_printers, QStringLiteral("/x/Liste.lst"));
        TPrinterSettings read;
        read.Load(m_printers, QStringLiteral("/y/Liste.lst"));
        QCOMPARE(read.Printer, s.Printer);
        QCOMPARE(read.Copies, 3);
        QPrinter printer;
        // A printer that is not installed is reported with false and does not pass silently. The
        // stored name stays in the settings, as the comparison above shows.
        QVERIFY(!read.ApplyTo(printer));
        TPrinterSettings other;
        other.Load(m_printers, QStringLiteral("/x/Andere.lst"));
        // A layout without saved settings loads an empty printer name and not the values of
        // another layout.
        QCOMPARE(other.Printer, QString());
    }

    // Counts the pages in a real PDF, using the qpdf program, and skips the test where that is not
    // installed.
    void printingAPageRange()
    {
        const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
        if (qpdf.isEmpty())
            QSKIP("qpdf is missing (scripts/setup installs it)");
        TPageList pages(5);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString pdf = m_root->filePath(QStringLiteral("druck.pdf"));
        printer.setOutputFileName(pdf);
        QString error;
        // Both ends belong to the range and count from 1: pages 2, 3 and 4 of five give 4 - 2 + 1
        // = 3 pages. The printer object is still alive when qpdf reads the file, so PrintPagesTo()
        // itself must have finished writing it.
        QVERIFY(PrintPagesTo(printer, pages, 2, 4, error));
        QProcess p;
        p.start(qpdf, {QStringLiteral("--show-npages"), pdf});
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.readAllStandardOutput().trimmed(), QByteArray("3"));
    }

    // Covers both ways out of the designer: without a net change the file keeps its exact bytes,
    // and with one it is written after the user agrees.
    void designerSavesOnlyChanges()
    {
        const QString file = QDir(m_reports).filePath(QStringLiteral("D.lst"));
        QString error;
        QVERIFY(LayoutFile::Save(file, SimpleLayout(QStringLiteral("Titel {Liste.Nme}")), error));
        // A file not written by us: the designer must not rewrite it when nothing changed.
        QByteArray original = Read(file);
        // Doubled indentation leaves the layout's meaning alone but makes the bytes differ from
        // what LayoutFile::Save() writes. Any rewrite, even of an equal layout, would show in the
        // comparison.
        original.replace("  ", "    ");
        Put(file, original);
        m_ll->Design(0, nullptr, QString(), 0x0802, file, false, false);
        TReportDesigner designer(m_ll.get(), file, QStringLiteral("D"));
        QVERIFY(designer.Loaded());
        // The layout names Liste.Nme on purpose, a field that does not exist. It still loads, and
        // the unknown name is listed as a problem.
        QVERIFY2(designer.Problems().contains(QStringLiteral("Unbekannter Name: Liste.Nme")),
                 qPrintable(designer.Problems().join(QLatin1Char('|'))));
        QVERIFY(!designer.Modified());
        // Changes go through Modify(), which makes one undo step of them and checks the layout
        // again: with the right field name the list of problems is empty.
        designer.Modify(QStringLiteral("Text ändern"), [](TReportLayout &l) {
            l.FirstPage.Objects[0].Text = QStringLiteral("Titel {Liste.Name}");
        });
        QVERIFY(designer.Modified());
        QVERIFY(designer.Problems().isEmpty());
        // Undo leads back to the state that was loaded, which counts as unmodified. The reject()
        // that follows has no queued answer and must leave the file alone.
        designer.UndoStack()->undo();
        QVERIFY(!designer.Modified());
        designer.reject();
        QCOMPARE(Read(file), original);

        TReportDesigner second(m_ll.get(), file, QStringLiteral("D"));
        second.Modify(QStringLiteral("Höhe"), [](TReportLayout &l) { l.FirstPage.Height = 20; });
        // This time there is a change, so closing asks whether to save. Yes writes the file, and
        // the new height of 20 is read back from disk.
        m_env->Msgs().QueueAnswer(mrYes);
        second.reject();
        TReportLayout saved;
        QVERIFY(LayoutFile::Load(file, saved, error));
        QCOMPARE(saved.FirstPage.Height, 20.0);
        QVERIFY(m_env->Msgs().Texts().last().contains(QStringLiteral("speichern")));
    }

    // Parts of a layout are addressed by short paths: in O:1:0 the 1 is the first page section and
    // the 0 its first object, and G:0 is the first group of the table.
    void designerTreeAndProperties()
    {
        const QString file = QDir(m_reports).filePath(QStringLiteral("E.lst"));
        QString error;
        QVERIFY(LayoutFile::Save(file, SimpleLayout(QStringLiteral("Titel")), error));
        TReportDesigner designer(m_ll.get(), file, QStringLiteral("E"));
        designer.SelectPath(QStringLiteral("O:1:0"));
        auto *text = designer.findChild<QLineEdit *>(QStringLiteral("Text"));
        QVERIFY(text);
        QCOMPARE(text->text(), QStringLiteral("Titel"));
        text->setText(QStringLiteral("Neu"));
        // setText() alone does not send this signal, which Qt sends on Enter or loss of focus, and
        // the panel takes over a text only then.
        emit text->editingFinished();
        QCOMPARE(designer.Layout().FirstPage.Objects[0].Text, QStringLiteral("Neu"));
        // The edit must not lose the selection, or the user would have to pick the object again
        // after each field.
        QCOMPARE(designer.CurrentPath(), QStringLiteral("O:1:0"));
        QMetaObject::invokeMethod(designer.findChild<QObject *>(QStringLiteral("acGruppe")),
                                  "trigger");
        QCOMPARE(designer.Layout().Table.Groups.size(), 1);
        // A new group is selected at once, so the remove action that follows acts on it without
        // another choice.
        QCOMPARE(designer.CurrentPath(), QStringLiteral("G:0"));
        QMetaObject::invokeMethod(designer.findChild<QObject *>(QStringLiteral("acEntfernen")),
                                  "trigger");
        QCOMPARE(designer.Layout().Table.Groups.size(), 0);
        // Text, new group and removal are three steps. Removing the group does not cancel out the
        // step that added it; both stay undoable.
        QCOMPARE(designer.UndoStack()->count(), 3);
        m_env->Msgs().QueueAnswer(mrNo);
        designer.reject();
        TReportLayout saved;
        QVERIFY(LayoutFile::Load(file, saved, error));
        QCOMPARE(saved.FirstPage.Objects[0].Text, QStringLiteral("Titel"));
    }

    // Works through a table of edits, each with real key presses on one editor of the panel, and
    // checks the layout, the undo step, the selection and the way back for each row.
    void designerEditsEveryPropertyThroughThePanel()
    {
        const QString file = QDir(m_reports).filePath(QStringLiteral("G.lst"));
        TReportLayout l = SimpleLayout(QStringLiteral("Titel"));
        TLayoutObject line;
        // A line becomes object 1 of the section, reachable as O:1:1, since the title has no line
        // width to edit.
        line.Kind = TLayoutObject::okLine;
        line.Name = QStringLiteral("Strich");
        line.Rect = QRectF(0, 8, 100, 0);
        l.FirstPage.Objects << line;
        QString error;
        QVERIFY(LayoutFile::Save(file, l, error));
        TReportDesigner designer(m_ll.get(), file, QStringLiteral("G"));
        designer.show();
        designer.activateWindow();
        // Key presses and focus changes work reliably only in an active window, so the test stops
        // here if the designer does not become active.
        QVERIFY(QTest::qWaitForWindowActive(&designer));
        // Typed numbers have to use the separator of the current locale, while QString::number()
        // always writes a dot. That is why "12,5" may be typed and "12.5" expected.
        const QString point = QLocale().decimalPoint();
        // The keys a user presses on each kind of editor; each edit is one step that undo takes
        // back, in the layout and in the panel.
        struct TEdit
        {
            const char *Name;
            QString Path;
            QString Editor;
            // Sends the input to the editor; the ways to do so are built by the small factories
            // below.
            std::function<void(QWidget *)> Keys;
            // Reads the edited property out of the layout as text, so that numbers, flags and
            // strings can share one comparison.
            std::function<QString(const TReportLayout &)> Value;
            QString Expected;
        };
        // Selects the old content first so that the new number replaces it and is not added to it.
        // The closing key matters too: Enter and Tab are the two ways a user confirms a number.
        const auto typeNumber = [](const QString &text, Qt::Key end) {
            return [text, end](QWidget *w) {
                w->setFocus();
                QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(w, text);
                QTest::keyClick(w, end);
            };
        };
        // Sends a single key straight to the editor, for steps with Up and Down, page steps and
        // check boxes.
        const auto key = [](Qt::Key k) { return [k](QWidget *w) { QTest::keyClick(w, k); }; };
        const auto typeText = [](const QString &text) {
            return [text](QWidget *w) {
                w->setFocus();
                QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(w, text);
                QTest::keyClick(w, Qt::Key_Return);
            };
        };
        // The return type is spelled out because plain deduction would copy the object; the
        // reference stays valid as long as the layout passed in.
        const auto title = [](const TReportLayout &x) -> const TLayoutObject & {
            return x.FirstPage.Objects[0];
        };
        // Each row is undone before the next, so all expected values start from the saved layout:
        // height 6 and key Up give 7, Y at 0 and PageUp give 10, section height 10 and Up give 11.
        // A new row must really change its property, or no undo step comes about and the row
        // fails.
        const QList<TEdit> edits = {
            {"number typed, Enter", "O:1:0", "X", typeNumber("12" + point + "5", Qt::Key_Return),
             [&](const TReportLayout &x) { return QString::number(title(x).Rect.x()); }, "12.5"},
            {"number typed, Tab", "O:1:0", "Breite", typeNumber("80", Qt::Key_Tab),
             [&](const TReportLayout &x) { return QString::number(title(x).Rect.width()); }, "80"},
            {"key Up", "O:1:0", "Höhe", key(Qt::Key_Up),
             [&](const TReportLayout &x) { return QString::number(title(x).Rect.height()); }, "7"},
            {"key PageUp", "O:1:0", "Y", key(Qt::Key_PageUp),
             [&](const TReportLayout &x) { return QString::number(title(x).Rect.y()); }, "10"},
            {"font size, key Up", "O:1:0", "Größe", key(Qt::Key_Up),
             [&](const TReportLayout &x) { return QString::number(title(x).Font.Size); }, "11"},
            {"alignment, key Down", "O:1:0", "Ausrichtung", key(Qt::Key_Down),
             [&](const TReportLayout &x) { return QString::number(int(title(x).Align)); }, "1"},
            {"font, key Down", "O:1:0", "Schrift", key(Qt::Key_Down),
             [&](const TReportLayout &x) {
                 // Which family comes next in the list depends on the fonts installed, so the
                 // check is only that it is no longer the default one.
                 return QString::number(title(x).Font.Family != TFontSpec().Family);
             },
             "1"},
            {"bold, Space", "O:1:0", "Fett", key(Qt::Key_Space),
             [&](const TReportLayout &x) { return QString::number(title(x).Font.Bold); }, "1"},
            {"name typed", "O:1:0", "Name", typeText("Kopfzeile"),
             [&](const TReportLayout &x) { return title(x).Name; }, "Kopfzeile"},
            {"text typed", "O:1:0", "Text", typeText("Gast {Liste.Name}"),
             [&](const TReportLayout &x) { return title(x).Text; }, "Gast {Liste.Name}"},
            {"condition typed", "O:1:0", "Bedingung", typeText("Page() = 1"),
             [&](const TReportLayout &x) { return title(x).Condition; }, "Page() = 1"},
            {"line width, key Up", "O:1:1", "Linienstärke", key(Qt::Key_Up),
             [](const TReportLayout &x) {
                 return QString::number(x.FirstPage.Objects[1].LineWidth);
             },
             "1.3"},
            {"page margin typed", "P", "Rand links", typeNumber("25", Qt::Key_Return),
             [](const TReportLayout &x) { return QString::number(x.MarginLeft); }, "25"},
            {"section height, key Up", "S:1", "Höhe", key(Qt::Key_Up),
             [](const TReportLayout &x) { return QString::number(x.FirstPage.Height); }, "11"},
            {"cell width typed", "LC:0:0", "Breite", typeNumber("45", Qt::Key_Tab),
             [](const TReportLayout &x) {
                 return QString::number(x.Table.Lines[0].Cells[0].Width);
             },
             "45"},
            {"cell italic, Space", "LC:0:0", "Kursiv", key(Qt::Key_Space),
             [](const TReportLayout &x) {
                 return QString::number(x.Table.Lines[0].Cells[0].Font.Italic);
             },
             "1"},
            {"border, Space", "O:1:0", "Rahmen", key(Qt::Key_Space),
             [&](const TReportLayout &x) { return QString::number(title(x).Border); }, "1"},
            {"number format, key Down", "O:1:0", "Zahlenformat", key(Qt::Key_Down),
             [&](const TReportLayout &x) { return title(x).NumberFormat; }, "#,##0.00"},
            {"cell border, Space", "LC:0:0", "Rahmen", key(Qt::Key_Space),
             [](const TReportLayout &x) {
                 return QString::number(x.Table.Lines[0].Cells[0].Border);
             },
             "1"},
            {"cell number format, key Down", "LC:0:0", "Zahlenformat", key(Qt::Key_Down),
             [](const TReportLayout &x) { return x.Table.Lines[0].Cells[0].NumberFormat; },
             "#,##0.00"},
            {"table filter typed", "T", "Filter", typeText("Liste.Name <> \"\""),
             [](const TReportLayout &x) { return x.Table.Filter; }, "Liste.Name <> \"\""},
        };
        // Reads what the panel shows at the moment, as text. It finds the editor by name on each
        // call and keeps no pointer, so it also works if the panel builds its editors anew after a
        // change.
        const auto shown = [&designer](const QString &name) -> QString {
            QWidget *w = designer.findChild<QWidget *>(name);
            // Must come before the test for QComboBox, from which QFontComboBox is derived; the
            // other way round a font would be reported as a list index.
            if (auto *f = qobject_cast<QFontComboBox *>(w))
                return f->currentFont().family();
            if (auto *c = qobject_cast<QComboBox *>(w))
                return QString::number(c->currentIndex());
            if (auto *s = qobject_cast<QDoubleSpinBox *>(w))
                return QString::number(s->value());
            if (auto *b = qobject_cast<QCheckBox *>(w))
                return QString::number(b->isChecked());
            if (auto *e = qobject_cast<QLineEdit *>(w))
                return e->text();
            // Also reached when there is no editor of that name, since qobject_cast gives null for
            // null. The text cannot be mistaken for a value.
            return QStringLiteral("(kein Feld)");
        };
        for (const TEdit &edit : edits) {
            designer.SelectPath(edit.Path);
            // The panel's editors are shown from the event loop.
            QCoreApplication::processEvents();
            QWidget *editor = designer.findChild<QWidget *>(edit.Editor);
            QVERIFY2(editor, edit.Name);
            // Layout and panel are both noted before the keys, as undo has to bring back both: a
            // field that went on showing the new value would mislead the user.
            const QString before = edit.Value(designer.Layout());
            const QString shownBefore = shown(edit.Editor);
            // Takes the index and not the count, because an undone step stays on the stack until
            // the next one replaces it. After the first row the count is 1 but the index is 0
            // again, so the index rises from 0 to 1 in each row.
            const int steps = designer.UndoStack()->index();
            edit.Keys(editor);
            QCoreApplication::processEvents();
            QVERIFY2(
                edit.Value(designer.Layout()) == edit.Expected,
                qPrintable(QStringLiteral("%1: %2").arg(edit.Name, edit.Value(designer.Layout()))));
            // Exactly one step per edit: two would mean that one undo takes back half of it, none
            // that the edit cannot be undone.
            QVERIFY2(designer.UndoStack()->index() == steps + 1, edit.Name);
            QVERIFY2(designer.CurrentPath() == edit.Path, edit.Name);
            // Enter confirms the field; the designer stays open.
            QVERIFY2(designer.isVisible(), edit.Name);
            designer.UndoStack()->undo();
            QCoreApplication::processEvents();
            QVERIFY2(edit.Value(designer.Layout()) == before, edit.Name);
            QVERIFY2(shown(edit.Editor) == shownBefore,
                     qPrintable(QStringLiteral("%1: %2 statt %3")
                                    .arg(edit.Name, shown(edit.Editor), shownBefore)));
        }
        // With every edit undone the designer is back at the loaded state, so closing it needs no
        // queued answer.
        QVERIFY(!designer.Modified());
        designer.reject();
    }

    // An administrator frames a text and a column and gives their numbers a form; the saved
    // layout prints them so. The properties open at a size to read them.
    void designerBorderAndNumberFormatPrint()
    {
        const QString file = QDir(m_reports).filePath(QStringLiteral("Z.lst"));
        // The numbers are chosen to show the forms at work: 1234.5 needs a thousands separator and
        // a second decimal, and 2.6 has to be rounded.
        TReportLayout l = SimpleLayout(QStringLiteral("Summe {1234.5}"));
        l.Table.Lines[0].Cells[0].Text = QStringLiteral("{2.6} Nächte");
        QString error;
        QVERIFY(LayoutFile::Save(file, l, error));
        TReportDesigner designer(m_ll.get(), file, QStringLiteral("Z"));
        designer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&designer));
        auto *props = designer.findChild<QWidget *>(QStringLiteral("sbEigenschaften"));
        QVERIFY(props->height() >= 220);
        // The checks inside this helper leave only the helper when they fail. The test function
        // goes on, although the failure is recorded.
        const auto choose = [&designer](const QString &path, const QString &form) {
            designer.SelectPath(path);
            QCoreApplication::processEvents();
            auto *format = designer.findChild<QComboBox *>(QStringLiteral("Zahlenformat"));
            QVERIFY(format);
            QVERIFY(format->height() > 0 && format->isVisible());
            // Looks for the format by the data stored with the entry and not by its visible text,
            // so the wording of the list may change.
            format->setCurrentIndex(format->findData(form));
            designer.findChild<QCheckBox *>(QStringLiteral("Rahmen"))->setChecked(true);
            QCoreApplication::processEvents();
        };
        choose(QStringLiteral("O:1:0"), QStringLiteral("#,##0.00"));
        choose(QStringLiteral("LC:0:0"), QStringLiteral("0"));
        // Saved explicitly, so the reject() that follows has no open change and no question to
        // ask.
        QVERIFY(designer.Save());
        designer.reject();

        TReportLayout saved;
        QVERIFY(LayoutFile::Load(file, saved, error));
        QCOMPARE(saved.FirstPage.Objects[0].NumberFormat, QStringLiteral("#,##0.00"));
        QVERIFY(saved.FirstPage.Objects[0].Border);
        QCOMPARE(saved.Table.Lines[0].Cells[0].NumberFormat, QStringLiteral("0"));
        QVERIFY(saved.Table.Lines[0].Cells[0].Border);
        QStringList problems;
        // Renders the layout as read back from the file, so the check covers both the saving and
        // the drawing of the new properties.
        const TPageList pages = m_ll->RenderSample(saved, m_reports, problems);
        QVERIFY(!pages.isEmpty());
        QStringList texts;
        int frames = 0;
        for (const TPageItem &item : pages[0].Items) {
            if (item.Kind == TPageItem::piText)
                texts << item.Text;
            if (item.Kind == TPageItem::piRect)
                ++frames;
        }
        // The form #,##0.00 makes 1.234,50 out of 1234.5, with German separators, and the form 0
        // rounds 2.6 up to 3. The text around the braces stays as it is.
        QVERIFY2(texts.contains(QStringLiteral("Summe 1.234,50")), qPrintable(texts.join(u'|')));
        QVERIFY2(texts.contains(QStringLiteral("3 Nächte")), qPrintable(texts.join(u'|')));
        // One frame for the title and at least one for the cell; more are allowed, as the cell
        // belongs to a table that can be drawn in several rows.
        QVERIFY(frames >= 2);
        // A form the engine does not know is refused with the file, not printed wrongly.
        QByteArray xml = Read(file);
        // The quotes are part of the search text, so only the cell's form 0 is hit and the title's
        // form stays valid. The refusal is then due to this one value, and the message has to name
        // the property.
        xml.replace("format=\"0\"", "format=\"0,0#\"");
        Put(file, xml);
        QVERIFY(!LayoutFile::Load(file, saved, error));
        QVERIFY2(error.contains(QStringLiteral("Zahlenformat")), qPrintable(error));
    }

    // Selecting works in both directions, from the path to the mark on the page and from a click
    // on the page to the path, and a drag changes the object's place in the layout.
    void designerPageClickSelectsAndDragMoves()
    {
        const QString file = QDir(m_reports).filePath(QStringLiteral("H.lst"));
        QString error;
        QVERIFY(LayoutFile::Save(file, SimpleLayout(QStringLiteral("Titel")), error));
        TReportDesigner designer(m_ll.get(), file, QStringLiteral("H"));
        designer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&designer));
        TReportPageView *view = designer.PageView();
        auto *image = view->findChild<QLabel *>(QStringLiteral("PageImage"));
        designer.SelectPath(QStringLiteral("O:1:0"));
        const QRectF title = designer.SelectedRect();
        QVERIFY(!title.isNull());
        QCOMPARE(view->Marked(), title);
        designer.SelectPath(QStringLiteral("P"));
        // The page itself has no frame to mark, so the mark goes away. That makes sure the click
        // below selects the title and does not just find it still selected.
        QVERIFY(view->Marked().isNull());
        // Turns a place on the page into a pixel position on the image label, so the test holds at
        // any zoom.
        const QPoint at = view->LabelPos(title.center());
        QTest::mouseClick(image, Qt::LeftButton, {}, at);
        QCOMPARE(designer.CurrentPath(), QStringLiteral("O:1:0"));
        // A click selects but moves nothing, so it must not leave an undo step behind.
        QCOMPARE(designer.UndoStack()->count(), 0);
        // Ten millimetres to the right and five down.
        const QPoint to = view->LabelPos(title.center() + QPointF(10, 5));
        QTest::mousePress(image, Qt::LeftButton, {}, at);
        QTest::mouseMove(image, to);
        QTest::mouseRelease(image, Qt::LeftButton, {}, to);
        const QRectF moved = designer.Layout().FirstPage.Objects[0].Rect;
        // The title started at 0/0 of its section, so the way dragged is its new place. The size
        // has to stay the same, as this is a move.
        QCOMPARE(moved.topLeft(), QPointF(10, 5));
        QCOMPARE(moved.size(), QSizeF(120, 6));
        // The title now ends at 5 + 6 = 11, below the old section height of 10, so the section has
        // to grow with it. Growth and move together make up the one undo step checked next.
        QVERIFY(designer.Layout().FirstPage.Height >= 11);
        QCOMPARE(designer.UndoStack()->count(), 1);
        QCOMPARE(designer.SelectedRect(), title.translated(10, 5));
        designer.UndoStack()->undo();
        QCOMPARE(designer.Layout().FirstPage.Objects[0].Rect.topLeft(), QPointF(0, 0));
        m_env->Msgs().QueueAnswer(mrNo);
        designer.reject();
    }

    // A new object has to appear where the user can see and grab it, neither over the existing
    // ones nor hidden under a letterhead.
    void designerNewObjectsLandVisible()
    {
        // A letterhead's page header full of objects: the new one goes below them.
        TReportLayout head;
        TLayoutObject name;
        name.Name = QStringLiteral("Hotelname");
        name.Text = QStringLiteral("Hotel");
        name.Rect = QRectF(0, 0, 175, 9);
        TLayoutObject rule;
        rule.Kind = TLayoutObject::okLine;
        rule.Name = QStringLiteral("Trennlinie");
        // A flat line at 23 is the lowest object, and the name above ends at 9. The new text must
        // therefore start at 23 or lower.
        rule.Rect = QRectF(0, 23, 175, 0);
        head.PageHeader.Objects = {name, rule};
        head.PageHeader.Height = 28;
        const QString file = QDir(m_reports).filePath(QStringLiteral("Kopf.lst"));
        QString error;
        QVERIFY(LayoutFile::Save(file, head, error));
        TReportDesigner designer(m_ll.get(), file, QStringLiteral("Kopf"));
        designer.SelectPath(QStringLiteral("S:0"));
        QMetaObject::invokeMethod(designer.findChild<QObject *>(QStringLiteral("acText")),
                                  "trigger");
        // The header is section 0 and held two objects, so the new one has index 2, and it is
        // selected right after being added.
        QCOMPARE(designer.CurrentPath(), QStringLiteral("O:0:2"));
        const QRectF added = designer.Layout().PageHeader.Objects[2].Rect;
        QVERIFY2(added.top() >= 23, qPrintable(QString::number(added.top())));
        // The header grows if the new object would reach beyond it; otherwise part of the object
        // would lie outside its section.
        QVERIFY(designer.Layout().PageHeader.Height >= added.bottom());
        // Drawn, and marked, where it stands.
        QVERIFY(!designer.SelectedRect().isNull());
        QVERIFY(designer.PageView()->Pages().first().Texts().contains(QStringLiteral("Text")));

        // In a layout under that letterhead, a new page header object lands below its header.
        TReportLayout letter;
        // The letterhead is read from the file saved above, where its header is 28 high. The text
        // added in the first designer has not been saved and does not count.
        letter.Letterhead = QStringLiteral("Kopf.lst");
        const QString letterFile = QDir(m_reports).filePath(QStringLiteral("Brief.lst"));
        QVERIFY(LayoutFile::Save(letterFile, letter, error));
        TReportDesigner second(m_ll.get(), letterFile, QStringLiteral("Brief"));
        second.SelectPath(QStringLiteral("S:0"));
        QMetaObject::invokeMethod(second.findChild<QObject *>(QStringLiteral("acText")), "trigger");
        QVERIFY(second.Layout().PageHeader.Objects.first().Rect.top() >= 28);
        // Two designers with unsaved changes are closed below, so two answers are needed, one for
        // each.
        m_env->Msgs().QueueAnswer(mrNo);
        m_env->Msgs().QueueAnswer(mrNo);
        second.reject();
        designer.reject();
    }

    // The letterhead is opened from within the letter's designer, edited in a second, nested one,
    // and the letter's page has to show the result without being opened again.
    void designerOpensTheLetterhead()
    {
        // The letterhead is a template; its changes go to the user's copy in the report folder.
        TReportLayout head;
        TLayoutObject name;
        name.Name = QStringLiteral("Hotelname");
        name.Text = QStringLiteral("Hotel am See");
        name.Rect = QRectF(0, 0, 175, 9);
        head.PageHeader.Objects = {name};
        head.PageHeader.Height = 12;
        QString error;
        const QString templ = QDir(m_templates).filePath(QStringLiteral("Briefkopf.lst"));
        QVERIFY(LayoutFile::Save(templ, head, error));
        // Kept to prove at the end that the template has not changed by a single byte.
        const QByteArray templBytes = Read(templ);
        TReportLayout letter = SimpleLayout(QStringLiteral("Rechnung"));
        letter.Letterhead = QStringLiteral("Briefkopf.lst");
        const QString file = QDir(m_reports).filePath(QStringLiteral("Rechnung.lst"));
        QVERIFY(LayoutFile::Save(file, letter, error));
        // The component looks for included files in both folders. At first the letterhead exists
        // only among the templates; after the edit there is also the user's copy in the report
        // folder.
        m_ll->IncludeDirs = {m_reports, m_templates};
        TReportDesigner designer(m_ll.get(), file, QStringLiteral("Rechnung"));
        auto *open = designer.findChild<QAction *>(QStringLiteral("acBriefkopf"));
        QVERIFY(open && open->isEnabled());
        QVERIFY(
            designer.PageView()->Pages().first().Texts().contains(QStringLiteral("Hotel am See")));
        QString title;
        // trigger() does not return while the nested designer is open, so this handler has to do
        // all the work in it and close it as well.
        TModalDriver driver([&title](QWidget *w) {
            auto *nested = qobject_cast<TReportDesigner *>(w);
            title = w->windowTitle();
            nested->Modify(QStringLiteral("Text"), [](TReportLayout &l) {
                l.PageHeader.Objects[0].Text = QStringLiteral("Hotel am Berg");
            });
            // Saving before the reject() avoids the question about open changes, for which no
            // answer is queued.
            nested->Save();
            nested->reject();
        });
        open->trigger();
        // Shows that a nested window really came up; without it the checks on the title would fail
        // for a less obvious reason.
        QVERIFY(driver.Done());
        QCOMPARE(title, QStringLiteral("Designer - Briefkopf"));
        QCOMPARE(Read(templ), templBytes);
        TReportLayout copy;
        QVERIFY(LayoutFile::Load(QDir(m_reports).filePath(QStringLiteral("Briefkopf.lst")), copy,
                                 error));
        QCOMPARE(copy.PageHeader.Objects[0].Text, QStringLiteral("Hotel am Berg"));
        // The outer designer draws its page again with the user's copy, so the new letterhead text
        // wins over the template's.
        QVERIFY(
            designer.PageView()->Pages().first().Texts().contains(QStringLiteral("Hotel am Berg")));
        designer.reject();
    }

    // Picks a picture through the file dialog and checks how its path is stored in the layout.
    void designerChoosesAnImageFile()
    {
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(Qt::darkBlue);
        QDir(m_reports).mkpath(QStringLiteral("bilder"));
        // Lies in a folder below the layout, the case in which a relative name is possible and
        // layout and pictures can be moved together.
        const QString png = QDir(m_reports).filePath(QStringLiteral("bilder/logo.png"));
        QVERIFY(logo.save(png));
        TReportLayout l = SimpleLayout(QStringLiteral("Titel"));
        TLayoutObject image;
        image.Kind = TLayoutObject::okImage;
        image.Name = QStringLiteral("Logo");
        image.Rect = QRectF(130, 0, 40, 20);
        l.FirstPage.Objects << image;
        const QString file = QDir(m_reports).filePath(QStringLiteral("I.lst"));
        QString error;
        QVERIFY(LayoutFile::Save(file, l, error));
        TReportDesigner designer(m_ll.get(), file, QStringLiteral("I"));
        designer.SelectPath(QStringLiteral("O:1:1"));
        TModalDriver driver([&png](QWidget *w) { ChooseFile(w, png); });
        Button(&designer, "DateiEditor")->click();
        QVERIFY(driver.Done());
        // Inside the layout's folder the name stays relative.
        QCOMPARE(designer.Layout().FirstPage.Objects[1].Text, QStringLiteral("bilder/logo.png"));
        // No problem about a picture means that the relative name also leads to the file when the
        // layout is checked.
        QVERIFY(designer.Problems().filter(QStringLiteral("Bild")).isEmpty());
        QCOMPARE(designer.findChild<QLineEdit *>(QStringLiteral("Datei"))->text(),
                 QStringLiteral("bilder/logo.png"));
        // The dialog's history stays below the test's home, out of the login's own settings.
        QVERIFY(
            QFileInfo::exists(QDir(m_env->Home()).filePath(QStringLiteral("qt/QtProject.conf"))));
        m_env->Msgs().QueueAnswer(mrNo);
        designer.reject();
    }

    // The list of names narrows with each key typed; group headings without a hit disappear as
    // well.
    void expressionEditorFiltersAsOneTypes()
    {
        const auto def = [](const char *name, const char *value) {
            TLlDefinition d;
            d.Name = QString::fromUtf8(name);
            d.Text = QString::fromUtf8(value);
            d.Value = TReportValue::FromText(d.Text);
            return d;
        };
        const QList<TLlDefinition> vars
            = {def("Mandant.Name1", "Hotel"), def("Mandant.Ort", "Konstanz")};
        const QList<TLlDefinition> fields = {def("Liste.Name", "Gast")};
        TExpressionDialog dialog(QString(), true, vars, fields);
        auto *search = dialog.findChild<QLineEdit *>(QStringLiteral("edSuche"));
        auto *names = dialog.findChild<QTreeWidget *>(QStringLiteral("tvNamen"));
        QVERIFY(search && names);
        // Collects the names shown, leaving out the top level, which holds only the headings of
        // the groups.
        const auto visible = [names] {
            QStringList out;
            for (QTreeWidgetItemIterator it(names, QTreeWidgetItemIterator::NotHidden); *it; ++it)
                if ((*it)->parent())
                    out << (*it)->text(0);
            return out;
        };
        // Finds the text anywhere in a name and regardless of case: "nam" fits Mandant.Name1 and
        // Liste.Name but not Mandant.Ort.
        QTest::keyClicks(search, QStringLiteral("nam"));
        QCOMPARE(visible(),
                 QStringList({QStringLiteral("Mandant.Name1"), QStringLiteral("Liste.Name")}));
        // Adds to the text already there, so the filter is now "name1" and Liste.Name drops out.
        // The second group is then empty and its heading is hidden.
        QTest::keyClicks(search, QStringLiteral("e1"));
        QCOMPARE(visible(), QStringList {QStringLiteral("Mandant.Name1")});
        QVERIFY(names->topLevelItem(1)->isHidden());
        search->clear();
        // Clearing the filter shows everything again: the three names defined above and eleven
        // entries the dialog brings along itself. Adding or removing one of those changes this
        // number.
        QCOMPARE(visible().size(), 3 + 11);
        QTest::keyClicks(search, QStringLiteral("FORMAT"));
        QCOMPARE(visible(),
                 QStringList({QStringLiteral("FormatNumber(Zahl, Stellen)"),
                              QStringLiteral("FormatDate(Datum, \"dd.MM.yyyy\")")}));
    }

    // Checks that the page follows the width of the window, and that the PDF export offers a
    // sensible folder, writes a real file and reports a failed write.
    void previewFitsTheWidthAndWritesPdf()
    {
        TReportPage page;
        TPageItem hello;
        hello.Rect = QRectF(20, 20, 100, 6);
        hello.Text = QStringLiteral("Vorschau");
        page.Items << hello;
        ReportEngineHooks::TRunInfo info;
        info.Title = QStringLiteral("Liste");
        TReportPreview preview(info, {page, page});
        preview.resize(900, 700);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        auto *zoom = preview.findChild<QComboBox *>(QStringLiteral("cbZoom"));
        zoom->setCurrentIndex(zoom->findText(QStringLiteral("Seitenbreite")));
        TReportPageView *view = preview.View();
        QVERIFY(view->FitWidth());
        // Measured in device-independent pixels, the unit of the viewport's width, so the
        // comparison also holds on a scaled screen where the pixmap has more real pixels.
        const auto imageWidth = [view] {
            return view->findChild<QLabel *>(QStringLiteral("PageImage"))
                ->pixmap()
                .deviceIndependentSize()
                .width();
        };
        // The image should fill the viewport less 24 pixels, with 12 of tolerance: a viewport 880
        // wide expects an image between 844 and 868.
        QVERIFY2(
            qAbs(imageWidth() - (view->viewport()->width() - 24)) <= 12,
            qPrintable(QStringLiteral("%1 / %2").arg(imageWidth()).arg(view->viewport()->width())));
        preview.resize(600, 700);
        // A resize takes effect through the event loop, so the check is repeated until the image
        // has followed the narrower window.
        QTRY_VERIFY(qAbs(imageWidth() - (view->viewport()->width() - 24)) <= 12);

        const QString pdf = m_root->filePath(QStringLiteral("Liste.pdf"));
        QString offered;
        TModalDriver driver([&pdf, &offered](QWidget *w) {
            // Noted before the file is chosen, since the full path typed afterwards could change
            // the dialog's folder.
            offered = qobject_cast<QFileDialog *>(w)->directory().absolutePath();
            ChooseFile(w, pdf);
        });
        Button(&preview, "btnPdf")->click();
        QVERIFY(driver.Done());
        // It opens in the documents folder, not in the process's working folder.
        QCOMPARE(offered, QDir(TConfigStatus::DocumentsRoot()).absolutePath());
        QVERIFY(offered != QDir::currentPath());
        QVERIFY(Read(pdf).startsWith("%PDF"));
        // On Linux this device can be opened but fails each write as if the disk were full. The
        // export therefore has to notice errors that come after opening, and tell the user.
        QVERIFY(!preview.ExportPdf(QStringLiteral("/dev/full")));
        QVERIFY(
            m_env->Msgs().Texts().last().contains(QStringLiteral("kann nicht geschrieben werden")));
    }

    // Well-formed XML of another kind is refused with a message, and Loaded() stays false so that
    // callers can tell the designer has nothing to edit.
    void designerRefusesAForeignFile()
    {
        const QString file = QDir(m_reports).filePath(QStringLiteral("F.lst"));
        Put(file, "<anderes/>");
        TReportDesigner designer(m_ll.get(), file, QStringLiteral("F"));
        QVERIFY(!designer.Loaded());
        QVERIFY(m_env->Msgs().Texts().last().contains(QStringLiteral("kein Report-Layout")));
    }

private:
    // Declared before the others and so destroyed last if it still exists; normally cleanup() has
    // already ended it.
    std::unique_ptr<TTestEnvironment> m_env;
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<TL20_> m_ll;
    // Holds a driver that one handler sets up for the window after it; empty in the tests that
    // need just one.
    std::unique_ptr<TModalDriver> m_next;
    QString m_templates, m_reports, m_printers;
    // The calls that reached the hooks, in order, each as kind and file.
    QStringList m_runs;
    // What the print hook returns: 0 for success, or an error code to play a failed or aborted
    // print.
    int m_printResult = 0;
    // Whether the design hook changes the layout file it is given or leaves it untouched.
    bool m_designChanges = false;
};

// Supplies main() with the application object that widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TestReportDialogs)
#include "tst_reportdialogs.moc"

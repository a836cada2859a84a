#include "common/modaldriver.h"
#include "common/testdb.h"
#include "printing/engine/layoutfile.h"
#include "printing/ui/dlgdruckreport.h"
#include "printing/ui/dlgdruckreportedit.h"
#include "printing/ui/reportdesigner.h"
#include "printing/ui/reportpageview.h"
#include "printing/ui/reportpreview.h"
#include "printing/ui/reportprint.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>
#include <QUndoStack>

namespace {

QByteArray Descriptor(const QString &file, const QString &name, bool standard, bool resource = true)
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QUENDEL Type=\"XMLRep\" "
               "Version=\"1.0\">"
               "<File>%1</File><Type>Liste</Type><Name>%2</Name><Resource>%3</Resource>"
               "<Standard>%4</Standard><Active>True</Active><Copies>1</Copies></QUENDEL>\n")
        .arg(file, name, resource ? QStringLiteral("True") : QStringLiteral("False"),
             standard ? QStringLiteral("True") : QStringLiteral("False"))
        .toUtf8();
}

void Put(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(data);
}

QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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
    c.Text = QStringLiteral("{Liste.Name}");
    c.Width = 60;
    line.Cells << c;
    l.Table.Lines << line;
    return l;
}

QPushButton *Button(QWidget *w, const char *name)
{
    return w->findChild<QPushButton *>(QLatin1String(name));
}

} // namespace

class TestReportDialogs : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_env = std::make_unique<TTestEnvironment>();
        m_root = std::make_unique<QTemporaryDir>();
        m_templates = m_root->filePath(QStringLiteral("vorlagen"));
        m_reports = m_root->filePath(QStringLiteral("reports"));
        m_printers = m_root->filePath(QStringLiteral("drucker"));
        QDir().mkpath(m_templates);
        QDir().mkpath(m_reports);
        QString error;
        LayoutFile::Save(QDir(m_templates).filePath(QStringLiteral("A.lst")),
                         SimpleLayout(QStringLiteral("Liste A")), error);
        LayoutFile::Save(QDir(m_templates).filePath(QStringLiteral("B.lst")),
                         SimpleLayout(QStringLiteral("Liste B")), error);
        Put(QDir(m_templates).filePath(QStringLiteral("A.xml")),
            Descriptor(QStringLiteral("A.lst"), QStringLiteral("Liste A"), true));
        Put(QDir(m_templates).filePath(QStringLiteral("B.xml")),
            Descriptor(QStringLiteral("B.lst"), QStringLiteral("Liste B"), false));
        m_ll = std::make_unique<TL20_>();
        m_ll->OnDefineFields = [](TL20_ *s, int, bool, int &, bool &last, int &) {
            s->LlDefineFieldExt(QStringLiteral("Liste.Name"), QStringLiteral("Gast"), LL_TEXT);
            last = true;
        };
        m_runs.clear();
        m_designChanges = false;
        m_printResult = 0;
        ReportEngineHooks::ShowPreview
            = [this](const ReportEngineHooks::TRunInfo &info, const TPageList &) {
                  m_runs << QStringLiteral("Vorschau ") + QFileInfo(info.ProjectFile).fileName();
                  return 0;
              };
        ReportEngineHooks::PrintPages
            = [this](const ReportEngineHooks::TRunInfo &info, const TPageList &) {
                  m_runs << QStringLiteral("Druck ") + QFileInfo(info.ProjectFile).fileName();
                  return m_printResult;
              };
        ReportEngineHooks::Design = [this](const ReportEngineHooks::TRunInfo &info) {
            m_runs << QStringLiteral("Design ") + info.ProjectFile;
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
    void cleanup()
    {
        ReportEngineHooks::ShowPreview = nullptr;
        ReportEngineHooks::PrintPages = nullptr;
        ReportEngineHooks::Design = nullptr;
        m_env.reset();
    }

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
        dlg.FillListView(false);
        list->setCurrentItem(list->topLevelItem(1));
        QCOMPARE(list->topLevelItem(1)->foreground(0).color(), QColor(Qt::gray));
        QVERIFY(!Button(&dlg, "btnVorschau")->isEnabled());
        QVERIFY(Button(&dlg, "btnEig")->isEnabled());
    }

    void clickOnTheEmptyListSelectsTheLastRow()
    {
        TDlgDruckReport dlg(QStringLiteral("Liste"), m_reports, m_templates, m_printers,
                            m_ll.get());
        dlg.show();
        auto *list = dlg.findChild<QTreeWidget *>(QStringLiteral("LView"));
        list->clearSelection();
        QVERIFY(!dlg.Selected());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          QPoint(20, list->viewport()->height() - 5));
        QTRY_VERIFY(dlg.Selected());
        QCOMPARE(dlg.Selected()->Name, QStringLiteral("Liste B"));
    }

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

    void withoutComponentNothingRuns()
    {
        TDlgDruckReport dlg(QStringLiteral("Liste"), m_reports, m_templates, m_printers, nullptr);
        dlg.Vorschau();
        dlg.Drucken();
        dlg.Design();
        QVERIFY(m_runs.isEmpty());
    }

    void designingATemplate()
    {
        TDlgDruckReport dlg(QStringLiteral("Liste"), m_reports, m_templates, m_printers,
                            m_ll.get());
        m_designChanges = false;
        dlg.Design();
        QCOMPARE(m_runs,
                 QStringList {QStringLiteral("Design ")
                              + QDir(m_reports).filePath(QStringLiteral("A.lst"))});
        QVERIFY(!QFile::exists(QDir(m_reports).filePath(QStringLiteral("A.lst"))));
        QVERIFY(dlg.Selected()->Resource);
        m_designChanges = true;
        dlg.Design();
        QVERIFY(!dlg.Selected()->Resource);
        QCOMPARE(dlg.Selected()->Path, QDir(m_reports).filePath(QStringLiteral("A.lst")));
        QVERIFY(Read(QDir(m_templates).filePath(QStringLiteral("A.lst"))).contains("Liste A"));
        dlg.reject();
        // The user's copy is registered in the report folder from now on.
        TReportList again(QStringLiteral("Liste"), m_reports, m_templates);
        again.ReadReports();
        QCOMPARE(again.Reports.last()->Path, QDir(m_reports).filePath(QStringLiteral("A.lst")));
        QVERIFY(!again.Reports.last()->Resource);
        QCOMPARE(again.StdRep, again.Reports.last());
    }

    void removingATemplateHidesIt()
    {
        {
            TDlgDruckReport dlg(QStringLiteral("Liste"), m_reports, m_templates, m_printers,
                                m_ll.get());
            m_env->Msgs().QueueAnswer(mrYes);
            dlg.Entfernen();
            QCOMPARE(m_env->Msgs().Texts().last(),
                     QStringLiteral("Möchten Sie den Report \"Liste A\" wirklich entfernen ?"));
            QCOMPARE(dlg.List.Reports.size(), 1);
            QVERIFY(!dlg.List.StdRep);
            dlg.reject();
        }
        TDlgDruckReport again(QStringLiteral("Liste"), m_reports, m_templates, m_printers,
                              m_ll.get());
        QCOMPARE(again.List.Reports.size(), 1);
        QCOMPARE(again.List.Reports.first()->Name, QStringLiteral("Liste B"));
        QVERIFY(QFile::exists(QDir(m_templates).filePath(QStringLiteral("A.lst"))));
        QVERIFY(Read(QDir(m_templates).filePath(QStringLiteral("A.xml")))
                    .contains("<Active>True</Active>"));
    }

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
        QCOMPARE(shown, 2);
        QCOMPARE(secondName, QStringLiteral("liste a"));
        QVERIFY(m_env->Msgs().Texts().contains(QStringLiteral(
            "Der Reportname ist bereits vergeben. Bitte ändern Sie ihre Eingaben.")));
        QCOMPARE(dlg.List.Reports.size(), 3);
        QCOMPARE(dlg.List.Reports.last()->Name, QStringLiteral("Eigene Liste"));
        QCOMPARE(dlg.List.StdRep->Name, QStringLiteral("Liste A"));
        dlg.reject();
        QVERIFY(Read(QDir(m_reports).filePath(QStringLiteral("Eigen.xml")))
                    .contains("<Name>Eigene Liste</Name>"));
    }

    void takingATemplateAndCancelling()
    {
        TReportInfo r;
        r.Name = QStringLiteral("Meine Liste");
        r.RType = QStringLiteral("Liste");
        r.Path = QDir(m_reports).filePath(QStringLiteral("Meine.lst"));
        TDlgDruckReportEdit edit(r, false, m_templates, m_reports, false);
        QVERIFY(!edit.findChild<QLineEdit *>(QStringLiteral("edName"))->isEnabled());
        TModalDriver chooser([](QWidget *w) { Button(w, "btnLaden")->click(); });
        Button(&edit, "btnVorlage")->click();
        QVERIFY(edit.IsRepResource());
        QCOMPARE(QFileInfo(edit.RepResource()).fileName(), QStringLiteral("A (1).lst"));
        QCOMPARE(edit.findChild<QLineEdit *>(QStringLiteral("edName"))->text(),
                 QStringLiteral("Liste A (1)"));
        QVERIFY(QFile::exists(edit.RepResource()));
        edit.reject();
        QVERIFY(!QFile::exists(edit.RepResource()));
        QCOMPARE(r.Name, QStringLiteral("Meine Liste"));
        QCOMPARE(r.Path, QDir(m_reports).filePath(QStringLiteral("Meine.lst")));
    }

    void takingATemplateAndConfirming()
    {
        TReportInfo r;
        r.RType = QStringLiteral("Liste");
        r.Resource = true;
        TDlgDruckReportEdit edit(r, false, m_templates, m_reports, true);
        TModalDriver chooser([](QWidget *w) { Button(w, "btnLaden")->click(); });
        Button(&edit, "btnVorlage")->click();
        edit.findChild<QLineEdit *>(QStringLiteral("edCopies"))->setText(QStringLiteral("zwei"));
        edit.accept();
        QCOMPARE(r.Name, QStringLiteral("Liste A (1)"));
        QCOMPARE(r.Path, QDir(m_reports).filePath(QStringLiteral("A (1).lst")));
        QCOMPARE(r.Copies, 1);
        QVERIFY(!r.Resource);
        QVERIFY(QFile::exists(r.Path));
    }

    void previewWindowPages()
    {
        TPageList pages(3);
        ReportEngineHooks::TRunInfo info;
        info.Title = QStringLiteral("Liste");
        info.Problems = {QStringLiteral("Unbekannter Name: Gast.Nme")};
        TReportPreview preview(info, pages);
        auto *label = preview.findChild<QLabel *>(QStringLiteral("lblSeite"));
        QCOMPARE(label->text(), QStringLiteral("Seite 1 von 3"));
        preview.findChild<QWidget *>(QStringLiteral("btnLetzte"))->setProperty("down", false);
        QMetaObject::invokeMethod(preview.findChild<QObject *>(QStringLiteral("btnLetzte")),
                                  "click");
        QCOMPARE(label->text(), QStringLiteral("Seite 3 von 3"));
        QVERIFY(!preview.findChild<QWidget *>(QStringLiteral("btnWeiter"))->isEnabled());
        QCOMPARE(preview.findChild<QListWidget *>(QStringLiteral("lstHinweise"))->count(), 1);
    }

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
        QVERIFY(!read.ApplyTo(printer));
        TPrinterSettings other;
        other.Load(m_printers, QStringLiteral("/x/Andere.lst"));
        QCOMPARE(other.Printer, QString());
    }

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
        QVERIFY(PrintPagesTo(printer, pages, 2, 4, error));
        QProcess p;
        p.start(qpdf, {QStringLiteral("--show-npages"), pdf});
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.readAllStandardOutput().trimmed(), QByteArray("3"));
    }

    void designerSavesOnlyChanges()
    {
        const QString file = QDir(m_reports).filePath(QStringLiteral("D.lst"));
        QString error;
        QVERIFY(LayoutFile::Save(file, SimpleLayout(QStringLiteral("Titel {Liste.Nme}")), error));
        // A file not written by us: the designer must not rewrite it when nothing changed.
        QByteArray original = Read(file);
        original.replace("  ", "    ");
        Put(file, original);
        m_ll->Design(0, nullptr, QString(), 0x0802, file, false, false);
        TReportDesigner designer(m_ll.get(), file, QStringLiteral("D"));
        QVERIFY(designer.Loaded());
        QVERIFY2(designer.Problems().contains(QStringLiteral("Unbekannter Name: Liste.Nme")),
                 qPrintable(designer.Problems().join(QLatin1Char('|'))));
        QVERIFY(!designer.Modified());
        designer.Modify(QStringLiteral("Text ändern"), [](TReportLayout &l) {
            l.FirstPage.Objects[0].Text = QStringLiteral("Titel {Liste.Name}");
        });
        QVERIFY(designer.Modified());
        QVERIFY(designer.Problems().isEmpty());
        designer.UndoStack()->undo();
        QVERIFY(!designer.Modified());
        designer.reject();
        QCOMPARE(Read(file), original);

        TReportDesigner second(m_ll.get(), file, QStringLiteral("D"));
        second.Modify(QStringLiteral("Höhe"), [](TReportLayout &l) { l.FirstPage.Height = 20; });
        m_env->Msgs().QueueAnswer(mrYes);
        second.reject();
        TReportLayout saved;
        QVERIFY(LayoutFile::Load(file, saved, error));
        QCOMPARE(saved.FirstPage.Height, 20.0);
        QVERIFY(m_env->Msgs().Texts().last().contains(QStringLiteral("speichern")));
    }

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
        emit text->editingFinished();
        QCOMPARE(designer.Layout().FirstPage.Objects[0].Text, QStringLiteral("Neu"));
        QCOMPARE(designer.CurrentPath(), QStringLiteral("O:1:0"));
        QMetaObject::invokeMethod(designer.findChild<QObject *>(QStringLiteral("acGruppe")),
                                  "trigger");
        QCOMPARE(designer.Layout().Table.Groups.size(), 1);
        QCOMPARE(designer.CurrentPath(), QStringLiteral("G:0"));
        QMetaObject::invokeMethod(designer.findChild<QObject *>(QStringLiteral("acEntfernen")),
                                  "trigger");
        QCOMPARE(designer.Layout().Table.Groups.size(), 0);
        QCOMPARE(designer.UndoStack()->count(), 3);
        m_env->Msgs().QueueAnswer(mrNo);
        designer.reject();
        TReportLayout saved;
        QVERIFY(LayoutFile::Load(file, saved, error));
        QCOMPARE(saved.FirstPage.Objects[0].Text, QStringLiteral("Titel"));
    }

    void designerRefusesAForeignFile()
    {
        const QString file = QDir(m_reports).filePath(QStringLiteral("F.lst"));
        Put(file, "<anderes/>");
        TReportDesigner designer(m_ll.get(), file, QStringLiteral("F"));
        QVERIFY(!designer.Loaded());
        QVERIFY(m_env->Msgs().Texts().last().contains(QStringLiteral("kein Report-Layout")));
    }

private:
    std::unique_ptr<TTestEnvironment> m_env;
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<TL20_> m_ll;
    std::unique_ptr<TModalDriver> m_next;
    QString m_templates, m_reports, m_printers;
    QStringList m_runs;
    int m_printResult = 0;
    bool m_designChanges = false;
};

QTEST_MAIN(TestReportDialogs)
#include "tst_reportdialogs.moc"

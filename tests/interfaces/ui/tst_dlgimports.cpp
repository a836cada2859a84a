/*
 * Drives three dialogs through real widget clicks and checks the result in three places: the
 * widgets, the recorded messages and the database. The tests replace the import dialogs' file
 * choosers with functions that return a path, so no file dialog opens. The upload test talks to a
 * local FTP peer and reads back what arrived there. Each test builds its own data module before
 * its dialog. The customer tests count KND rows first and compare later counts with that number,
 * so rows already present do not matter.
 */
#include "common/testdb.h"
#include "common/texts.h"
#include "common/widgettest.h"
#include "foundation/dictionary/ddbasic.h"
#include "interfaces/hpftppeer.h"
#include "interfaces/ui/dlghotelpartnerconfig.h"
#include "interfaces/ui/dlgkndimport.h"
#include "interfaces/ui/dlgoutlookimport.h"
#include "interfaces/xlsmaker.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Returns the first column of the first row as text. A query without rows gives a null string,
// which a caller's toInt() turns into 0.
QString DlgImpScalar(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    q->Open();
    return q->Eof() ? QString() : q->Field(0).toString();
}

// Two contacts, the first with a home address and the second with a name only, so the import also
// meets a card without ADR. The street "Weg 3" carries a house number, which the stored street is
// later checked against.
const QByteArray kDlgImpCards = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Müller;Anna;;;\r\n"
                                "ADR;TYPE=HOME:;;Weg 3;Ort;;12345;\r\nEND:VCARD\r\n"
                                "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Meier;Otto;;;\r\nEND:VCARD\r\n";

} // namespace

class TestDlgImports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    // Runs after every test, also one that ended early at a failed check. The choosers outlive the
    // test function, while the lambdas put into them refer to its local variable, so a chooser
    // left in place would hold a dangling reference.
    void cleanup()
    {
        TDlgKndImport::FileChooser() = {};
        TDlgOutlookImport::FileChooser() = {};
    }

    // A row typed and stored, then "ComCheck" (after Ctrl+F10) uploads with it.
    void hotelPartnerSettingsAndComCheck()
    {
        // Locals are destroyed in reverse order, so declaring the data module first keeps it alive
        // until the dialog and the peer are gone.
        TTestDataModule m;
        THpFtpPeer peer;
        QVERIFY(peer.Running());
        TDlgHotelPartnerConfig dlg;
        dlg.show();
        QCOMPARE(dlg.windowTitle(), S("HotelPartner Konfiguration"));
        auto *grid = Child<QTableView>(&dlg, "QSDBGrid1");
        QStringList headers;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            headers << grid->model()->headerData(c, Qt::Horizontal).toString();
        // The grid must show exactly these columns, so the password does not appear in it; its
        // edit field masks it as well.
        QCOMPARE(headers, (QStringList{S("FTP Host"), S("FTP Verzeichnis"), S("FTP User")}));
        QCOMPARE(Child<QLineEdit>(&dlg, "edPwd")->echoMode(), QLineEdit::Password);
        QVERIFY(Child<QPushButton>(&dlg, "Button1")->isHidden());

        Click(&dlg, "btnEinfuegen");
        QCOMPARE(dlg.focusWidget(), Child(&dlg, "edHost")); // the typing goes into a field
        Type(&dlg, "edHost", peer.Host());
        Type(&dlg, "edUser", S("hp"));
        Type(&dlg, "edPwd", S("geheim"));
        Type(&dlg, "edInterval", S("30"));
        Click(&dlg, "cbActive");
        Click(&dlg, "btnSpeichern");
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
        // One string checks five columns at once: 30 is the typed interval, 1 the ticked cbActive,
        // 0 the SSL setting nobody touched. A NULL in one of them would make the whole
        // concatenation NULL and fail the comparison.
        QCOMPARE(DlgImpScalar(S("select HP_User || '/' || HP_Pwd || '/' || HP_Interval || '/' || "
                                "HP_Active || '/' || HP_SSL from HOTELPARTNER")),
                 S("hp/geheim/30/1/0"));
        // "Bearbeiten" too; an edit begun in a field keeps its focus.
        Click(&dlg, "btnBearbeiten");
        QCOMPARE(dlg.focusWidget(), Child(&dlg, "edHost"));
        Click(&dlg, "btnAbbrechen");
        // The focus is set before typing starts the edit, so the check below shows that starting
        // an edit this way does not jump to edHost as the buttons do.
        Child(&dlg, "edUser")->setFocus();
        Type(&dlg, "edUser", S("hp"));
        QCOMPARE(dlg.focusWidget(), Child(&dlg, "edUser"));
        Click(&dlg, "btnAbbrechen");

        QTest::keyClick(&dlg, Qt::Key_F10, Qt::ControlModifier);
        QVERIFY(!Child<QPushButton>(&dlg, "Button1")->isHidden());
        Click(&dlg, "Button1");
        const QStringList texts = m.Env.Msgs().Texts();
        // The size is checked before the list is indexed. The order counts too: first the file's
        // content, then the result of the upload.
        QCOMPARE(texts.size(), 2);
        // No category is uploaded: an empty file.
        QCOMPARE(texts[0], S("Inhalt der Datei export.csv (0 Zeilen):"));
        QCOMPARE(m.Env.Msgs().Requests()[0].Details, QString());
        QCOMPARE(texts[1], S("Upload erfolgreich!"));
        QByteArray stored;
        // The successful read proves that the file exists on the peer; an empty array alone could
        // also mean that nothing was uploaded.
        QVERIFY(peer.ReadFile(S("export.csv"), &stored));
        QCOMPARE(stored, QByteArray());

        // A host that does not answer: the message, nothing stored.
        m.Env.Msgs().Clear();
        Type(&dlg, "edHost", S("127.0.0.1:1"));
        Click(&dlg, "btnSpeichern");
        Click(&dlg, "Button1");
        // Again two messages, since the content is shown before the upload is reported as failed.
        // Without the Clear() above, the two earlier texts would be counted as well.
        QCOMPARE(m.Env.Msgs().Texts().size(), 2);
        QVERIFY(m.Env.Msgs().Texts()[1].startsWith(S("127.0.0.1:1 : FTP-Anmeldung fehlgeschlagen! ")));
        dlg.reject();
    }

    void workbookImport()
    {
        TTestDataModule m;
        QTemporaryDir dir;
        const QString book = dir.filePath(S("kunden.xlsx"));
        // A header and three data rows, of which the middle one has no name. That row is left out,
        // so this book adds two customers.
        QVERIFY(MakeXlsWorkbook(book, R"([["Name", "Vorname"], ["Müller", "Anna"], [null, "x"],
                                           ["Meier", "Otto"]])"));
        const QString header = dir.filePath(S("kopf.xls"));
        QVERIFY(MakeXlsWorkbook(header, R"([["Name", "Vorname"]])"));
        const QString text = dir.filePath(S("kunden.csv"));
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Name;Vorname\r\n");
        f.close();
        const int before = DlgImpScalar(S("select count(*) from KND")).toInt();

        TDlgKndImport dlg;
        dlg.show();
        QCOMPARE(dlg.windowTitle(), S("Kundendaten importieren"));
        QVERIFY(Child<QCheckBox>(&dlg, "cbErrorLog")->isChecked());
        QString chosen;
        // The lambda reads chosen at each call, so assigning the variable selects the file for the
        // next click. Still empty, it stands for a cancelled choice.
        TDlgKndImport::FileChooser() = [&](QWidget *) { return chosen; };
        Click(&dlg, "btnImport"); // cancelled
        for (const QString &file : {header, text}) {
            chosen = file;
            Click(&dlg, "btnImport");
        }
        // Exactly two texts for three clicks: the cancelled choice says nothing, then the
        // header-only book and the CSV file each give their own message.
        QCOMPARE(m.Env.Msgs().Texts(),
                 (QStringList{S("Die Arbeitsmappe enthält außer der Kopfzeile keine Zeilen; es "
                                "wurde nichts importiert."),
                              S("Die Datei %1 ist keine lesbare Excel-Arbeitsmappe.").arg(text)}));
        QCOMPARE(DlgImpScalar(S("select count(*) from KND")).toInt(), before);
        chosen = book;
        Click(&dlg, "btnImport");
        QCOMPARE(DlgImpScalar(S("select count(*) from KND")).toInt(), before + 2);
        // The total of 4 takes in the header and the row without a name, so it is higher than the
        // number of customers stored.
        QCOMPARE(Child<QLabel>(&dlg, "lbDatensatzInfo")->text(), S("Datensatz 4 von 4"));
        auto *bar = Child<QProgressBar>(&dlg, "ProgressBar1");
        QCOMPARE(bar->value(), bar->maximum());
        // A file that is read in vain shows neither the earlier import's progress nor a
        // preparation that goes on.
        for (const QString &file : {text, header}) {
            chosen = file;
            Click(&dlg, "btnImport");
            QCOMPARE(Child<QLabel>(&dlg, "lbDatensatzInfo")->text(), QString());
            // QProgressBar::reset() puts the value one below the minimum, so both a reset bar and
            // one standing at its minimum count as empty.
            QVERIFY(bar->value() <= bar->minimum()); // an empty bar
            // A good import in between fills the label and the bar again, so the next failing file
            // also has something to clear.
            chosen = book;
            Click(&dlg, "btnImport");
        }
        // The book went in three times, once before the loop and twice in it, with two customers
        // each: 3 * 2 = 6. Repeating it adds the same people again, unlike the contacts import.
        QCOMPARE(DlgImpScalar(S("select count(*) from KND")).toInt(), before + 6);
        QVERIFY(dlg.isVisible());
        Click(&dlg, "btnClose");
        QVERIFY(!dlg.isVisible());
    }

    // A damaged workbook shows the message and stores nothing; the dialog goes on working.
    void damagedWorkbook()
    {
        TTestDataModule m;
        QTemporaryDir dir;
        const QString broken = dir.filePath(S("kaputt.xls"));
        QVERIFY(MakeDamagedXlsWorkbook(broken));
        const QString book = dir.filePath(S("kunden.xlsx"));
        QVERIFY(MakeXlsWorkbook(book, R"([["Name", "Vorname"], ["Müller", "Anna"]])"));
        const int before = DlgImpScalar(S("select count(*) from KND")).toInt();
        TDlgKndImport dlg;
        dlg.show();
        QString chosen = broken;
        TDlgKndImport::FileChooser() = [&](QWidget *) { return chosen; };
        Click(&dlg, "btnImport");
        QCOMPARE(m.Env.Msgs().Texts(),
                 QStringList {S("Die Datei %1 ist keine lesbare Excel-Arbeitsmappe.").arg(broken)});
        QCOMPARE(DlgImpScalar(S("select count(*) from KND")).toInt(), before);
        // The failed import must leave the button usable, because the next step imports a good
        // file through the same dialog.
        QVERIFY(Child<QPushButton>(&dlg, "btnImport")->isEnabled());
        chosen = book;
        Click(&dlg, "btnImport");
        QCOMPARE(DlgImpScalar(S("select count(*) from KND")).toInt(), before + 1);
    }

    void contactsImportTwice()
    {
        TTestDataModule m;
        QTemporaryDir dir;
        const QString cards = dir.filePath(S("kontakte.vcf"));
        QFile f(cards);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kDlgImpCards);
        f.close();
        const int before = DlgImpScalar(S("select count(*) from KND")).toInt();
        QString chosen;
        TDlgOutlookImport::FileChooser() = [&](QWidget *) { return chosen; };
        {
            // This dialog is destroyed at the end of the block, so whatever the second one shows
            // must have been kept outside the dialog.
            TDlgOutlookImport dlg;
            dlg.show();
            QCOMPARE(dlg.windowTitle(), S("Kontakte aus Microsoft Outlook importieren"));
            QVERIFY(!Child<QPushButton>(&dlg, "pbImport")->isEnabled());
            QVERIFY(Child<QRadioButton>(&dlg, "rbBusiness")->isChecked());
            chosen = cards;
            Click(&dlg, "pbSearch");
            QCOMPARE(Child<QLineEdit>(&dlg, "edFolder")->text(), S("kontakte.vcf"));
            QVERIFY(Child<QPushButton>(&dlg, "pbImport")->isEnabled());
            Click(&dlg, "rbPrivate");
            Click(&dlg, "cbUpdate"); // off
            Click(&dlg, "pbImport");
            // The same file again with updating off: both contacts are already known, so they are
            // neither added nor changed, and the second message reports 0 and 0.
            Click(&dlg, "pbImport");
            QCOMPARE(m.Env.Msgs().Texts(),
                     (QStringList{S("Import erfolgreich beendet !\r\n2 Kontakte importiert, 0 "
                                    "Kontakte aktualisiert."),
                                  S("Import erfolgreich beendet !\r\n0 Kontakte importiert, 0 "
                                    "Kontakte aktualisiert.")}));
            QCOMPARE(DlgImpScalar(S("select count(*) from KND")).toInt(), before + 2);
        }
        m.Env.Msgs().Clear();
        {
            // The choices come back; with updating the same file updates both.
            TDlgOutlookImport dlg;
            dlg.show();
            QCOMPARE(Child<QLineEdit>(&dlg, "edFolder")->text(), S("kontakte.vcf"));
            QVERIFY(Child<QRadioButton>(&dlg, "rbPrivate")->isChecked());
            QVERIFY(!Child<QCheckBox>(&dlg, "cbUpdate")->isChecked());
            Click(&dlg, "cbUpdate");
            // No file was chosen in this dialog. The import still finds the cards, so the full
            // path came back too, although the field shows only the file name.
            Click(&dlg, "pbImport");
            QCOMPARE(m.Env.Msgs().Texts().value(0),
                     S("Import erfolgreich beendet !\r\n0 Kontakte importiert, 2 Kontakte "
                       "aktualisiert."));
            // The card says "Weg 3", but only "Weg" is in the street column: the house number is
            // split off.
            QCOMPARE(DlgImpScalar(S("select KND_STRASSE from KND where KND_NAME1 = 'Müller'")),
                     S("Weg"));

            // A file gone, a file without cards, and a cancelled choice.
            m.Env.Msgs().Clear();
            QVERIFY(QFile::remove(cards));
            Click(&dlg, "pbImport");
            // Creates the file anew at the path just removed, now with text that holds no card, so
            // the same selection leads to a different message.
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Name;Vorname\r\n");
            f.close();
            Click(&dlg, "pbImport");
            QCOMPARE(m.Env.Msgs().Texts(),
                     (QStringList{S("Outlook-Ordner konnte nicht geöffnet werden!"),
                                  S("Die Datei kontakte.vcf enthält keine Kontakte (vCard).")}));
            QVERIFY(Child<QPushButton>(&dlg, "pbImport")->isEnabled());
            // An empty choice does not keep the former file: the field is emptied and the import
            // is locked again.
            chosen.clear();
            Click(&dlg, "pbSearch");
            QCOMPARE(Child<QLineEdit>(&dlg, "edFolder")->text(), QString());
            QVERIFY(!Child<QPushButton>(&dlg, "pbImport")->isEnabled());
        }
        // Still two more than at the start, so neither the update nor the failed imports added a
        // customer.
        QCOMPARE(DlgImpScalar(S("select count(*) from KND")).toInt(), before + 2);
    }
};

// Creates the application object and runs the private slots. As the Q_OBJECT class is defined in a
// .cpp file, its generated moc code has to be included below.
QTEST_MAIN(TestDlgImports)
#include "tst_dlgimports.moc"

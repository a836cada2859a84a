/*
 * Checks that a restored database can be worked with: windows opened after a restore must still
 * store a new record and a later change, and the restore dialog itself must cope with a running
 * transfer and with a safety copy that fails. RestoreWindow describes a window as data (how to
 * open it, what to type, which queries read the result), and WindowAfterRestore plays that
 * description against the database. The order matters: the backup comes first, then the restore,
 * and the window under test is created after both. Messages are collected by the test environment,
 * so answers are queued before a dialog opens and the texts are checked afterwards.
 */
#include "common/testdb.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/recordform.h"
#include "foundation/users/useradmin.h"
#include "frontdesk/kndaccess.h"
#include "frontdesk/ui/frmkunde.h"
#include "masterdata/dbbackup.h"
#include "masterdata/settingstest.h"
#include "masterdata/ui/dbbackupdialogs.h"
#include "masterdata/ui/dlgarrangement.h"
#include "masterdata/ui/dlgleistungen.h"
#include "masterdata/ui/dlgleistungskat.h"
#include "masterdata/ui/dlgobjekttyp.h"
#include "masterdata/ui/frmkondition.h"
#include "masterdata/ui/frmobjekt.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <functional>

GASTRION_DB_TEST

using namespace SettingsTest;

namespace {

// These rows exist before the backup and so come back with the restore. The room window picks 'DZ'
// as its category, and the queries for the two category windows exclude 'DZ' and 'Getränke' to
// leave just the newly typed record.
const QStringList kRestoreRows = {
    S("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppelzimmer')"),
    S("insert into LEISTTYP (LT_BEZ) values ('Getränke')"),
};

// The restore as the main window runs it: a backup of now, then restored by ADMIN with "Ja".
void BackupAndRestoreAsAdmin(TStammTestDb &m)
{
    // The file name follows the database under test, with one extension for a PostgreSQL backup
    // and another for the embedded file.
    const QString backup
        = m.Env.Home() + (TestOnPostgres() ? S("/vorher.backup") : S("/vorher.db"));
    QString error;
    QVERIFY2(DbBackup::Backup(m.Conn(), m.Db->Settings(), backup, error), qPrintable(error));
    // The test's own user is put back right after the dialog and before the check, so a failed
    // check cannot leave ADMIN signed in.
    const QString user = m.User().UserID;
    m.User().UserID = S("ADMIN");
    m.Env.Msgs().QueueAnswer(mrYes);
    m.Db->CloseKeptConnection(); // a restore wants the database to itself
    RunRestoreDialog(nullptr, backup);
    m.User().UserID = user;
    // The dialog's question is in the list too, so the outcome is looked for in the last message;
    // on a failure all the texts are printed.
    const QStringList texts = m.Env.Msgs().Texts();
    QVERIFY2(!texts.isEmpty()
                 && texts.last().startsWith(S("Die Datenbank wurde wiederhergestellt.")),
             qPrintable(texts.join(u'|')));
    // Without this the question and the success message would still be in the list, and
    // NoMessages() would fail for the window tested next.
    m.Env.Msgs().Clear();
}

bool NoMessages(TStammTestDb &m)
{
    return m.Env.Msgs().Texts().isEmpty();
}

void TypeInto(QWidget *form, const char *field, const QString &text)
{
    // The focus moves first, as it does for a user, so that the field typed into before can react
    // to being left.
    auto *e = Child<QLineEdit>(form, field);
    e->setFocus();
    Type(e, text);
}

// A master-data window worked as a user works it: a new record typed and saved, then one of
// its fields changed and saved again.
struct TRestoreWindow
{
    // Makes a new window that the caller owns. It is a function and not a finished window, because
    // the window must not exist before the restore has run.
    std::function<QDialog *()> Open;
    std::function<void(QDialog *)> NewRecord; // "Neu" and the fields a new record needs
    const char *SaveButton;
    // The query must yield exactly one row, and "Nachher" or "NACHHER" must appear in it, so it
    // has to leave out rows that were there before.
    QString Stored;                           // the new record's row, read back
    // A nullptr means that the window has no such text field, and WindowAfterRestore changes the
    // discount KOND_RABATT instead.
    const char *ChangedField;                 // a text field changed to "Geaendert"
    // Selects a single column of a single row, because the result is compared as a whole with the
    // new value.
    QString Changed;                          // the changed row, read back
};

// Turns a row name from AddWindowRows into the description of its window. A name that matches none
// of the comparisons gets the arrangement window, which is how "Arrangements" is reached.
TRestoreWindow RestoreWindow(const QString &name)
{
    if (name == u"Adressen")
        return {[] { return new TfrmKunde(nullptr, kdStamm, 0, nullptr, QString(), 0); },
                [](QDialog *w) {
                    Click(w, "btnNeu");
                    TypeInto(w, "KND_NAME1", S("Nachher"));
                    TypeInto(w, "KND_NAME2", S("Nina"));
                },
                "btnSpeichern",
                S("select KND_NAME1, KND_NAME2, KND_MATCHCODE, KND_KONTO = "
                  "cast(KND_NR as varchar(30)) from KND where KND_NR > 1"),
                "KND_NAME1",
                S("select KND_NAME1 from KND where KND_NR > 1")};
    // The name is typed in lower case, yet the later check accepts "Nachher" or "NACHHER" and not
    // "nachher": the condition has to come back in capitals to pass.
    if (name == u"Konditionen")
        return {[] { return new TfrmKondition; },
                [](QDialog *w) {
                    Click(w, "btnNeu");
                    QTest::keyClicks(Child<QLineEdit>(w, "KOND_BEZ"), S("nachher"));
                },
                "btnSpeichern", S("select KOND_BEZ from KONDITION"), nullptr,
                S("select KOND_RABATT from KONDITION")};
    // The category is set by its key 'DZ', a row that came back with the restore, so this also
    // needs the lookup list to work on the restored data.
    if (name == u"Zimmer")
        return {[] { return new TfrmObjekt; },
                [](QDialog *w) {
                    Click(w, "btnInsert");
                    TypeInto(w, "OBJ_NR", S("301"));
                    Child<TDDLookupComboBox>(w, "OBJ_TYP")->SetKeyValue(S("DZ"));
                    TypeInto(w, "OBJ_BEZ", S("Nachher"));
                },
                "btnUpdate", S("select OBJ_NR, OBJ_TYP, OBJ_BEZ from OBJEKT"), "OBJ_BEZ",
                S("select OBJ_BEZ from OBJEKT")};
    if (name == u"Zimmerkategorien")
        return {[] { return new TdlgObjektTyp; },
                [](QDialog *w) {
                    Click(w, "btnInsert");
                    TypeInto(w, "OBJT_KUERZEL", S("FEW"));
                    TypeInto(w, "OBJT_BEZ", S("Nachher"));
                },
                "btnUpdate",
                S("select OBJT_KUERZEL, OBJT_BEZ from OBJTYP where OBJT_KUERZEL <> 'DZ'"),
                "OBJT_BEZ", S("select OBJT_BEZ from OBJTYP where OBJT_KUERZEL <> 'DZ'")};
    if (name == u"Leistungen")
        return {[] { return new TdlgLeistungen; },
                [](QDialog *w) {
                    Click(w, "btnInsert");
                    TypeInto(w, "LST_BEZ", S("Nachher"));
                },
                "btnUpdate", S("select LST_BEZ from LEISTUNG"), "LST_BEZ",
                S("select LST_BEZ from LEISTUNG")};
    // The change goes to the account and not to the name, so the second save is judged by a column
    // that the first one did not fill from typed text.
    if (name == u"Leistungskategorien")
        return {[] { return new TdlgLeistungsKat; },
                [](QDialog *w) {
                    Click(w, "btnInsert");
                    TypeInto(w, "LT_BEZ", S("Nachher"));
                },
                "btnUpdate", S("select LT_BEZ from LEISTTYP where LT_BEZ <> 'Getränke'"),
                "LT_KONTO", S("select LT_KONTO from LEISTTYP where LT_BEZ <> 'Getränke'")};
    return {[] { return new TdlgArrangement; },
            [](QDialog *w) {
                Click(w, "btnInsert");
                TypeInto(w, "ARR_BEZ", S("Nachher"));
            },
            "btnUpdate", S("select ARR_BEZ from ARRANGEMENT"), "ARR_BEZ",
            S("select ARR_BEZ from ARRANGEMENT")};
}

// A main window as the restore sees it: it ends its channel transfer when asked to.
class TTransferOwner : public QWidget
{
    Q_OBJECT

public:
    // Not owned: the test function keeps the thread alive and must set this pointer before the
    // dialog can call StopTransferThreads().
    QThread *Transfer = nullptr;
    // Q_INVOKABLE lets a caller reach this by name through the meta-object, without knowing the
    // class.
    Q_INVOKABLE void StopTransferThreads()
    {
        // The request merely sets a flag that the thread has to poll. The wait() after it is what
        // guarantees that the thread function has returned when this method does.
        Transfer->requestInterruption();
        Transfer->wait();
    }
};

} // namespace

class TestRestoreFenster : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void init()
    {
        m_db = std::make_unique<TStammTestDb>(kRestoreRows);
        StoreMandant(); // a backup without the company row is refused
    }
    // The assignment in init() builds the new database before it would drop an old one. Emptying
    // the pointer here keeps two test databases from existing side by side.
    void cleanup() { m_db.reset(); }

    // Three addresses saved in the address window, then backup and restore; the address window
    // opened again stores a new address and a change as before the restore.
    void addressWindow_afterRestore()
    {
        {
            // The first window lives in a block of its own, so it is closed and destroyed before
            // the database under it is replaced.
            TfrmKunde form(nullptr, kdStamm, 0, nullptr, QString(), 0);
            Show(&form);
            for (const QString &name : {S("Erster"), S("Zweiter"), S("Dritter")}) {
                Click(&form, "btnNeu");
                TypeInto(&form, "KND_NAME1", name);
                Click(&form, "btnSpeichern");
                QCOMPARE(Child<QLabel>(&form, S("lblStatus"))->text(), S("gespeichert"));
            }
        }
        BackupAndRestoreAsAdmin(*m_db);
        // Read after the restore, so it is the highest number the restored data holds; numbering
        // has to go on from there.
        const int before = Value(*m_db, S("select max(KND_NR) from KND")).toInt();

        TfrmKunde form(nullptr, kdStamm, 0, nullptr, QString(), 0);
        Show(&form);
        Click(&form, "btnNeu");
        TypeInto(&form, "KND_NAME1", S("Nachher"));
        TypeInto(&form, "KND_NAME2", S("Nina"));
        Click(&form, "btnSpeichern");
        QVERIFY2(NoMessages(*m_db), qPrintable(m_db->Env.Msgs().Texts().join(u'|')));
        QCOMPARE(Child<QLabel>(&form, S("lblStatus"))->text(), S("gespeichert"));
        const int nr = form.Knd().KndNr();
        // The next number must follow without a gap and without reusing an old one: if the highest
        // was 4, the new address gets 5.
        QCOMPARE(nr, before + 1);
        // QString::arg replaces both %1 markers in the expected text, as the account equals the
        // customer number. For number 5 that gives "5|Nachher|Nina|NACHHER, NINA|5".
        QCOMPARE(Rows(*m_db, S("select KND_NR, KND_NAME1, KND_NAME2, KND_MATCHCODE, KND_KONTO "
                               "from KND where KND_NR > %1").arg(before)),
                 QStringList {S("%1|Nachher|Nina|NACHHER, NINA|%1").arg(nr)});

        // The same form saves a second time. The row is read by the number from the first save, so
        // an update that went to another record would be noticed.
        TypeInto(&form, "KND_NAME1", S("Nachhers"));
        Click(&form, "btnSpeichern");
        QVERIFY2(NoMessages(*m_db), qPrintable(m_db->Env.Msgs().Texts().join(u'|')));
        QCOMPARE(Value(*m_db, S("select KND_NAME1 from KND where KND_NR = %1").arg(nr)),
                 S("Nachhers"));
        // A save that lost its number would leave an address numbered 0.
        QCOMPARE(Value(*m_db, S("select count(*) from KND where KND_NR = 0")), S("0"));
    }

    // Every master-data window, opened after a restore, stores a new record and a change; a
    // restore each, so the windows come in four functions.
    void guestWindows_afterRestore_data() { AddWindowRows({"Adressen", "Konditionen"}); }
    // Qt Test calls the slot ending in _data first and then this one for each of its rows, with
    // init() and cleanup() around each run. Every window therefore starts from a new database.
    void guestWindows_afterRestore() { WindowAfterRestore(); }
    void roomWindows_afterRestore_data() { AddWindowRows({"Zimmer", "Zimmerkategorien"}); }
    void roomWindows_afterRestore() { WindowAfterRestore(); }
    void serviceWindows_afterRestore_data()
    {
        AddWindowRows({"Leistungen", "Leistungskategorien"});
    }
    void serviceWindows_afterRestore() { WindowAfterRestore(); }
    void packageWindow_afterRestore_data() { AddWindowRows({"Arrangements"}); }
    void packageWindow_afterRestore() { WindowAfterRestore(); }

    // The program's own channel transfer holds a connection of its thread while the restore
    // is asked for: the restore ends it first (any other open connection refuses it) and goes
    // through.
    void restoreDialog_endsTheOwnTransferFirst()
    {
        TStammTestDb &m = *m_db;
        // Makes the test wait until the thread has really used its connection; otherwise the
        // restore could start before there was anything to end.
        QSemaphore connected;
        std::unique_ptr<QThread> transfer(QThread::create([&connected] {
            SqlRun(DDBasic->Connection(), S("select count(*) from MANDANT"));
            connected.release();
            // The loop keeps the thread, and with it the connection, alive until somebody asks for
            // the interruption. It looks every 5 ms, so the wait for its end stays short.
            while (!QThread::currentThread()->isInterruptionRequested())
                QThread::msleep(5);
        }));
        transfer->start();
        connected.acquire();
        TTransferOwner owner;
        owner.Transfer = transfer.get();
        const QString backup
            = m.Env.Home() + (TestOnPostgres() ? S("/vorher.backup") : S("/vorher.db"));
        QString error;
        QVERIFY2(DbBackup::Backup(m.Conn(), m.Db->Settings(), backup, error), qPrintable(error));
        // Stored after the backup was made, so this row tells the two contents apart: it must be
        // gone once the backup is back.
        SqlRun(m.Conn(), S("insert into LEISTTYP (LT_BEZ) values ('Heute')"));
        const QString user = m.User().UserID;
        m.User().UserID = S("ADMIN");
        m.Env.Msgs().QueueAnswer(mrYes);
        m.Db->CloseKeptConnection();
        // The owner is passed as the dialog's parent, which gives the restore its way to
        // StopTransferThreads().
        RunRestoreDialog(&owner, backup);
        m.User().UserID = user;
        // Has no effect if the restore already ended the thread. If it did not, the thread must
        // still stop here, because destroying a running QThread aborts the program.
        transfer->requestInterruption();
        transfer->wait();
        const QStringList texts = m.Env.Msgs().Texts();
        QVERIFY2(!texts.isEmpty()
                     && texts.last().startsWith(S("Die Datenbank wurde wiederhergestellt.")),
                 qPrintable(texts.join(u'|')));
        QCOMPARE(Value(m, S("select count(*) from LEISTTYP where LT_BEZ = 'Heute'")), S("0"));
    }

    // The safety copy cannot be written where the dialog puts it: the embedded database keeps
    // its content and the dialog says why; a server database is restored, and the message
    // names the database on the server that keeps the replaced content.
    void restoreDialog_safetyCopyFails()
    {
        TStammTestDb &m = *m_db;
        const QString backup
            = m.Env.Home() + (TestOnPostgres() ? S("/vorher.backup") : S("/vorher.db"));
        QString error;
        QVERIFY2(DbBackup::Backup(m.Conn(), m.Db->Settings(), backup, error), qPrintable(error));
        SqlRun(m.Conn(), S("insert into LEISTTYP (LT_BEZ) values ('Heute')"));
        // A file where the backup folder would be.
        const QString folder = QDir::cleanPath(AppConfig->DirBackup());
        // A file cannot be created under the name of an existing folder, so the folder goes first.
        // cleanPath() above has removed a trailing slash, which would not fit a file name.
        QDir(folder).removeRecursively();
        {
            QFile f(folder);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString user = m.User().UserID;
        m.User().UserID = S("ADMIN");
        m.Env.Msgs().QueueAnswer(mrYes);
        m.Db->CloseKeptConnection();
        RunRestoreDialog(nullptr, backup);
        m.User().UserID = user;
        // Removed before the checks, any of which may leave the function, so that the backup
        // folder can be created again later.
        QFile::remove(folder);
        // The whole request is kept and not just its text, because the kind of message is checked
        // as well.
        const TMsgRequest last = m.Env.Msgs().Requests().last();
        // Shows which content is live now: 1 means that the data from before the restore stayed, 0
        // that the backup replaced it.
        const QString today = Value(m, S("select count(*) from LEISTTYP where LT_BEZ = 'Heute'"));
        if (!TestOnPostgres()) {
            QVERIFY2(last.Text.startsWith(S("Die Wiederherstellung ist fehlgeschlagen: Die "
                                            "Datensicherung")),
                     qPrintable(last.Text));
            QCOMPARE(today, S("1"));
            return;
        }
        QVERIFY2(last.Text.startsWith(S("Die Datenbank wurde wiederhergestellt. Die vorige "
                                        "Datenbank konnte nicht in")),
                 qPrintable(last.Text));
        // The restore went through, but as the old content is not where the user would look for
        // it, a warning is expected and not a plain note.
        QCOMPARE(last.DlgType, mtWarning);
        QCOMPARE(today, S("0"));
        // The name of the kept database is taken from the message itself, so the test proves that
        // a user could find the old content with what the text says.
        const QRegularExpressionMatch named
            = QRegularExpression(S("als Datenbank \"([a-z0-9_]+)\" erhalten")).match(last.Text);
        QVERIFY2(named.hasMatch(), qPrintable(last.Text));
        TDbSettings s = m.Db->Settings();
        s.DATABASE = named.captured(1);
        {
            // The block ends the life of this QSqlDatabase before CloseDatabase() runs, since Qt
            // wants no copy of a connection in use when the connection is removed.
            const QSqlDatabase kept = OpenDatabase(s, QString(), S("kept"));
            QCOMPARE(Value(kept, S("select count(*) from LEISTTYP where LT_BEZ = 'Heute'")),
                     S("1"));
        }
        CloseDatabase(S("kept"));
        // PostgreSQL does not let a session drop the database it is connected to, so the clean-up
        // connects to "postgres" instead.
        s.DATABASE = S("postgres");
        {
            const QSqlDatabase server = OpenDatabase(s, QString(), S("dropper"));
            // FORCE ends sessions still connected to the database, which would otherwise make the
            // drop fail. A database name cannot be a bound value, so it is quoted into the
            // statement.
            SqlRun(server,
                   S("DROP DATABASE %1 WITH (FORCE)").arg(QuoteServerName(named.captured(1))));
        }
        CloseDatabase(S("dropper"));
    }

private:
    // The name serves twice: as the row's label in the test output and as the key that
    // RestoreWindow() compares.
    static void AddWindowRows(std::initializer_list<const char *> windows)
    {
        QTest::addColumn<QString>("window");
        for (const char *w : windows)
            QTest::newRow(w) << QString::fromLatin1(w);
    }
    // Restores first, then opens the window, saves a new record and changes it in the same window.
    // After each save the message list must be empty and the database must show the result.
    void WindowAfterRestore()
    {
        QFETCH(QString, window);
        const TRestoreWindow w = RestoreWindow(window);
        BackupAndRestoreAsAdmin(*m_db);
        // The windows are made without a parent, so this pointer is what deletes them.
        const std::unique_ptr<QDialog> form(w.Open());
        Show(form.get());
        w.NewRecord(form.get());
        Click(form.get(), w.SaveButton);
        QVERIFY2(NoMessages(*m_db), qPrintable(m_db->Env.Msgs().Texts().join(u'|')));
        const QStringList stored = Rows(*m_db, w.Stored);
        QCOMPARE(stored.size(), 1);
        // Some windows store the text in capitals, so both spellings count.
        QVERIFY2(stored.first().contains(S("Nachher")) || stored.first().contains(S("NACHHER")),
                 qPrintable(stored.first()));
        QString changed = S("Geaendert");
        if (w.ChangedField) {
            TypeInto(form.get(), w.ChangedField, changed);
        } else { // the discount of a condition
            auto *rabatt = Child<QDoubleSpinBox>(form.get(), "KOND_RABATT");
            rabatt->setFocus();
            // Selecting the shown value makes the typed 5 replace it instead of being added to its
            // digits.
            rabatt->selectAll();
            QTest::keyClicks(rabatt, S("5"));
            changed = S("5");
        }
        Click(form.get(), w.SaveButton);
        QVERIFY2(NoMessages(*m_db), qPrintable(m_db->Env.Msgs().Texts().join(u'|')));
        QCOMPARE(Rows(*m_db, w.Changed), QStringList {changed});
    }

    std::unique_ptr<TStammTestDb> m_db;
};

QTEST_MAIN(TestRestoreFenster)
#include "tst_restorefenster.moc"

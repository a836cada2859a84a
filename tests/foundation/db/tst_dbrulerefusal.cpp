// A statement refused by one of the program's own database rules reaches the user with the
// rule's German sentence, the same on both databases; the server's own words ("ERROR:", the
// context, the function) are kept as the message's details.

#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/rowmapping.h"
#include "foundation/db/schema.h"
#include "foundation/dictionary/ddbasic.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

const QString kRuleClosing = QStringLiteral("{AAAAAAAA-0000-0000-0000-0000000000C1}");

// The sentence of the program's rule of that name, as its table file gives it.
QString RuleSentence(const QString &trigger)
{
    for (const TTableDef &t : BuiltInSchema().Tables())
        for (const TTriggerDef &tr : t.Triggers)
            if (tr.Name == trigger)
                return tr.Message;
    return QString();
}

// One receipt of desk 1 that a closing covers.
void StoreClosedReceipt()
{
    auto q = DDBasic->NewCommand(QStringLiteral(
        "insert into ZAHLUNG (Z_GUID, Z_TYP, Z_KASSE, Z_RNR, Z_ZWECK, Z_BETRAG, Z_ABSCHLUSS) "
        "values (:GUID, 0, 1, 7, 'closed', 10, :ABSCHLUSS)"));
    q->SetParam(QStringLiteral("GUID"), RowGuidValue(QString()));
    q->SetParam(QStringLiteral("ABSCHLUSS"), kRuleClosing);
    q->ExecSQL();
}

} // namespace

class TestDbRuleRefusal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void refusedSaveShowsTheRulesSentence_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("trigger");
        QTest::newRow("covered payment changed")
            << "update ZAHLUNG set Z_BETRAG = 1 where Z_ZWECK = 'closed'"
            << "ZAHLUNG_ABSCHLUSS_AENDERN";
        QTest::newRow("covered payment removed")
            << "delete from ZAHLUNG where Z_ZWECK = 'closed'" << "ZAHLUNG_ABSCHLUSS_LOESCHEN";
    }
    void refusedSaveShowsTheRulesSentence()
    {
        QFETCH(QString, sql);
        QFETCH(QString, trigger);
        TTestDataModule m;
        StoreClosedReceipt();
        const QString sentence = RuleSentence(trigger);
        QVERIFY(!sentence.isEmpty());
        const bool saved = RunSave(QStringLiteral("Fehler beim Speichern: "), [&] {
            DDBasic->NewCommand(sql)->ExecSQL();
            return true;
        });
        QVERIFY(!saved);
        const QList<TMsgRequest> &shown = m.Env.Msgs().Requests();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().Text, QStringLiteral("Fehler beim Speichern: ") + sentence);
        QCOMPARE(shown.first().DlgType, mtError);
        // The server's own words stay for support, behind the sentence (SQLite has none but
        // the sentence).
        const QString details = shown.first().Details;
        if (TestOnPostgres()) {
            QVERIFY2(details.contains(sentence), qPrintable(details));
            QVERIFY2(details.contains(QStringLiteral("ERROR")), qPrintable(details));
            QVERIFY2(details.contains(trigger, Qt::CaseInsensitive), qPrintable(details));
        }
        // Nothing changed.
        auto q = DDBasic->NewQuery(QStringLiteral("select Z_BETRAG from ZAHLUNG where Z_ZWECK = 'closed'"));
        q->Open();
        QVERIFY(!q->Eof());
        QCOMPARE(q->AsFloat(QStringLiteral("Z_BETRAG")), 10.0);
    }

    // A refusal that is not one of the program's rules (a foreign trigger, a key) keeps the
    // driver's text as it was.
    void otherRefusalsKeepTheDriversText()
    {
        TTestDataModule m;
        StoreClosedReceipt();
        const QString foreign = QStringLiteral("Fremde Regel verweigert.");
        const QSqlDatabase db = m.Conn();
        if (TestOnPostgres()) {
            SqlRun(db, QStringLiteral("create function fremd() returns trigger language plpgsql as $f$ "
                                      "begin raise exception using message = 'Fremde Regel verweigert.'; end $f$"));
            SqlRun(db, QStringLiteral("create trigger fremd before insert on kasse for each row execute "
                                      "function fremd()"));
        } else {
            SqlRun(db, QStringLiteral("create trigger FREMD before insert on KASSE begin select raise(abort, "
                                      "'Fremde Regel verweigert.'); end"));
        }
        QString message, details;
        try {
            DDBasic->NewCommand(QStringLiteral("insert into KASSE (KS_NR, KS_BEZ) values (5, 'x')"))
                ->ExecSQL();
        } catch (const std::exception &e) {
            message = ExceptionText(e);
            details = ExceptionDetails(e);
        }
        QVERIFY2(message.contains(foreign), qPrintable(message));
        QCOMPARE(details, QString());
        if (TestOnPostgres())
            QVERIFY2(message.contains(QStringLiteral("ERROR")), qPrintable(message));
    }
};

QTEST_GUILESS_MAIN(TestDbRuleRefusal)
#include "tst_dbrulerefusal.moc"

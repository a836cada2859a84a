/*
 * Checks the dialogs for seasons, events and holidays, and the records beneath them, by filling in
 * controls, pressing the buttons and comparing messages and table rows. Two seasons are stored
 * before each test, one in early 2026 and one in March 2027, and the date cases are laid around
 * them. The end day of a period is not counted, so a season may begin on the day another one ends.
 * A refused save leaves the row in editing, which is why several attempts follow each other on the
 * same dialog.
 */
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/messages/globalrefresh.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "masterdata/saisonaccess.h"
#include "masterdata/stammtest.h"
#include "masterdata/ui/kalenderdialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

GASTRION_DB_TEST

using namespace StammTest;

namespace {

TDateTime D(int y, int m, int d)
{
    return TDateTime::fromDate(QDate(y, m, d));
}

// The date and text controls are looked up under the name of the table column they edit, so a
// renamed column breaks the lookup here and not only the SQL.
void SetDate(QWidget *dlg, const QString &column, const TDateTime &date)
{
    Child<TDDDateEdit>(dlg, column)->SetMoment(date);
}

void SetText(QWidget *dlg, const QString &column, const QString &text)
{
    auto *e = Child<QLineEdit>(dlg, column);
    e->setText(text);
}

// The numbers are fixed so that a test can address a row directly: 101 is the season whose remark
// is edited below.
const QStringList kSeasons = {
    S("insert into SAISON (SS_NR, SS_VON, SS_BIS, SS_KUERZEL) values (101, '2026-01-01', '2026-03-31', 'NS')"),
    S("insert into SAISON (SS_NR, SS_VON, SS_BIS, SS_KUERZEL) values (102, '2027-03-05', '2027-03-31', 'HS')"),
};

} // namespace

class TestKalenderDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void init() { m_db = std::make_unique<TStammTestDb>(kSeasons, false); }
    void cleanup() { m_db.reset(); }

    void newDatabaseBringsTheTwoCodes()
    {
        // HS comes first although the season with NS was inserted first.
        QCOMPARE(TSaisonAccess::GetKuerzelAuswahl(), (QStringList{S("HS"), S("NS")}));
    }

    void periodCutBySeasons()
    {
        // The period of 1 to 10 March 2027 meets the season that starts on 5 March. The 1st to the
        // 4th are 4 days without a season, reported under "0"; the 5th to the 9th are 5 days of
        // HS. The 10th is the end and does not count, so the sum is 9.
        const auto frames = TSaisonAccess::GetSaisonsInTimeFrame(D(2027, 3, 1), D(2027, 3, 10));
        QCOMPARE(frames.size(), 2);
        QCOMPARE(frames.at(0).Kenner, S("0"));
        QCOMPARE(frames.at(0).OverLap, 4);
        QCOMPARE(frames.at(1).Kenner, S("HS"));
        QCOMPARE(frames.at(1).OverLap, 5);
        // The part is cut to the season's begin on one side and to the end of the period on the
        // other, so it starts on the 5th and not on the 1st.
        QCOMPARE(frames.at(1).von, D(2027, 3, 5));
        QCOMPARE(TSaisonAccess::SumSaisonTimeFrame(frames), 9);
    }

    void seasonChecksOfTheRecord_data()
    {
        QTest::addColumn<TDateTime>("von");
        QTest::addColumn<TDateTime>("bis");
        QTest::addColumn<bool>("valid");
        // Begins on 31 March 2026, the day the stored NS season ends. As the end day is not
        // counted, the two do not overlap.
        QTest::newRow("touching") << D(2026, 3, 31) << D(2026, 6, 30) << true;
        QTest::newRow("starts inside") << D(2026, 3, 15) << D(2026, 4, 30) << false;
        // Neither end of this period lies inside the stored season, yet it covers January to March
        // 2026 completely. A check that looks only at the two ends would let it pass.
        QTest::newRow("covers") << D(2025, 12, 1) << D(2026, 5, 1) << false;
        QTest::newRow("end equals begin") << D(2026, 7, 1) << D(2026, 7, 1) << false;
        QTest::newRow("end before begin") << D(2026, 7, 2) << D(2026, 7, 1) << false;
    }
    void seasonChecksOfTheRecord()
    {
        QFETCH(TDateTime, von);
        QFETCH(TDateTime, bis);
        QFETCH(bool, valid);
        TSaisonAccess s;
        s.InitData();
        s.FieldValues.SetValue(S("SS_VON"), QVariant::fromValue(von));
        s.FieldValues.SetValue(S("SS_BIS"), QVariant::fromValue(bis));
        s.FieldValues.SetValue(S("SS_KUERZEL"), S("HS"));
        QCOMPARE(s.Insert(), valid);
        // A refused record must not reach the table: the two stored seasons remain, and an
        // accepted one makes three.
        QCOMPARE(Column(S("select count(*) from SAISON")).first().toInt(), valid ? 3 : 2);
    }

    void seasonEditor()
    {
        // Stands in for a window that wants to hear about changed seasons. It is registered before
        // the dialog opens, so it sees all that the editing below sends.
        TPlanListener plan;
        GlobalRefresher->RegisterWndHandle(&plan);
        {
            TDlgSaisons dlg;
            dlg.show();
            Click(&dlg, "btnEinfuegen");
            QCOMPARE(Child<TDDDateEdit>(&dlg, S("SS_BIS"))->Moment(), TDateTime::Today().addDays(1));
            QCOMPARE(ControlText(Child<QWidget>(&dlg, S("SS_KUERZEL"))), S("HS"));
            // Four attempts on one new row: 15 March lies inside the NS season, then the end is
            // put before the begin, then on the same day, and at last on 30 June, which is
            // accepted. Each refusal has its own text.
            SetDate(&dlg, S("SS_VON"), D(2026, 3, 15));
            SetDate(&dlg, S("SS_BIS"), D(2026, 4, 30));
            Click(&dlg, "btnSpeichern");
            QCOMPARE(m_db->Env.Msgs().Texts().last(),
                     S("Die Saison überschneidet sich mit einer bereits vorhandenen Saison!\n\rBitte überprüfen Sie Ihre Angaben."));
            SetDate(&dlg, S("SS_VON"), D(2026, 3, 31));
            SetDate(&dlg, S("SS_BIS"), D(2026, 3, 30));
            Click(&dlg, "btnSpeichern");
            QCOMPARE(m_db->Env.Msgs().Texts().last(),
                     S("Das Ende der Saison kann nicht vor deren Anfang liegen! Bitte überprüfen Sie Ihre Angaben."));
            SetDate(&dlg, S("SS_BIS"), D(2026, 3, 31));
            Click(&dlg, "btnSpeichern");
            QCOMPARE(m_db->Env.Msgs().Texts().last(),
                     S("Die Saison muss mindestens 1 Tag umfassen! Bitte überprüfen Sie Ihre Angaben."));
            SetDate(&dlg, S("SS_BIS"), D(2026, 6, 30));
            Click(&dlg, "btnSpeichern");
            QCOMPARE(m_db->Env.Msgs().Texts().size(), 3);
            // By start date: NS from January 2026, the new HS from 31 March 2026, the stored HS
            // from March 2027.
            QCOMPARE(Column(S("select SS_KUERZEL from SAISON order by SS_VON")), (QStringList{S("NS"), S("HS"), S("HS")}));

            // A remark alone passes the overlap check against the season itself.
            QVERIFY(dlg.DataSet().Locate({101}));
            Click(&dlg, "btnBearbeiten");
            Child<QPlainTextEdit>(&dlg, S("SS_BEMERKUNG"))->setPlainText(S("Winter"));
            Click(&dlg, "btnSpeichern");
            QCOMPARE(m_db->Env.Msgs().Texts().size(), 3);
            QCOMPARE(Column(S("select SS_BEMERKUNG from SAISON where SS_NR = 101")), QStringList{S("Winter")});
            // The dialog is closed and destroyed before the listener is read, so a notice sent on
            // closing would be counted too.
            dlg.accept();
        }
        // Delivers what is waiting for the listener, as no event loop runs here. Two accepted and
        // three refused saves must add up to a single refresh.
        QCoreApplication::sendPostedEvents(&plan);
        QCOMPARE(plan.Count, 1);
        // The listener is a local variable and must be taken off the list before it goes out of
        // scope.
        GlobalRefresher->UnRegisterWndHandle(&plan);
    }

    void eventsMayOverlapButKeepTheirRules()
    {
        // The rule refers to the event by its name, not by its number, and writes it in capitals.
        // The check for uses therefore has to ignore case to find "Messe".
        m_db->Db->Exec({S("insert into VERANSTALTUNG (VA_NR, VA_VON, VA_BIS, VA_BEZ) values (101, '2026-09-01', '2026-09-05', 'Messe')"),
                        S("insert into PREISREGEL (PR_PTNR, PR_NR, PR_VERANSTALTUNG, PR_PREIS) values (1, 1, 'MESSE', 90)")});
        TDlgVeranstaltungen dlg;
        dlg.show();
        Click(&dlg, "btnEinfuegen");
        // 3 to 8 September overlaps the stored 1 to 5 September. For events this is allowed and
        // raises no message, unlike for seasons.
        SetDate(&dlg, S("VA_VON"), D(2026, 9, 3));
        SetDate(&dlg, S("VA_BIS"), D(2026, 9, 8));
        SetText(&dlg, S("VA_BEZ"), S("Stadtfest"));
        Click(&dlg, "btnSpeichern");
        QCOMPARE(m_db->Env.Msgs().Texts(), QStringList());
        QCOMPARE(Column(S("select count(*) from VERANSTALTUNG")).first().toInt(), 2);

        QVERIFY(dlg.DataSet().Locate({101}));
        Click(&dlg, "btnBearbeiten");
        SetText(&dlg, S("VA_BEZ"), S("Messe 2026"));
        Click(&dlg, "btnSpeichern");
        QCOMPARE(m_db->Env.Msgs().Texts().last(),
                 S("Die Veranstaltung kann nicht umbenannt werden. Sie wird in den Preisregeln verwendet !"));
        // The refused rename is still open for editing and is discarded first, so that the delete
        // starts from the stored row.
        Click(&dlg, "btnVerwerfen");
        m_db->Env.Msgs().QueueAnswer(mrOk);
        Click(&dlg, "btnLoeschen");
        QCOMPARE(m_db->Env.Msgs().Texts().last(),
                 S("Die Veranstaltung kann nicht gelöscht werden. Sie wird in den Preisregeln verwendet !"));
        QCOMPARE(Column(S("select VA_BEZ from VERANSTALTUNG order by VA_VON")), (QStringList{S("Messe"), S("Stadtfest")}));

        // The same rule holds below the dialog: the record itself refuses to delete the event that
        // a price rule names. Row 1 is "Stadtfest", which no rule names, so that one goes.
        TKalenderAccess access;
        QVERIFY(access.Load({101}));
        QVERIFY(!access.Delete());
        QVERIFY(access.Load({dlg.DataSet().Value(1, S("VA_NR"))}));
        QVERIFY(access.Delete());
    }

    void eventNeedsDateNameAndLength()
    {
        TDlgVeranstaltungen dlg;
        dlg.show();
        Click(&dlg, "btnEinfuegen");
        Click(&dlg, "btnSpeichern");
        QVERIFY(m_db->Env.Msgs().Texts().last().startsWith(S("Das Feld \"Veranstaltung\"")));
        SetText(&dlg, S("VA_BEZ"), S("Markt"));
        // A new event starts today, so an end of today makes its length zero.
        SetDate(&dlg, S("VA_BIS"), TDateTime::Today());
        Click(&dlg, "btnSpeichern");
        QCOMPARE(m_db->Env.Msgs().Texts().last(),
                 S("Die Veranstaltung muss mindestens 1 Tag umfassen! Bitte überprüfen Sie Ihre Angaben."));
        QCOMPARE(Column(S("select count(*) from VERANSTALTUNG")).first().toInt(), 0);
    }

    void secondHolidayOnADateAsks()
    {
        // The stored date carries a time of midnight as text. It has to be recognised as the same
        // day as the date set in the control.
        m_db->Db->Exec({S("insert into FEIERTAG (FT_NR, FT_DATUM, FT_BEZ) values (101, '2027-01-01 00:00:00.000', 'Neujahr')")});
        TDlgFeiertage dlg;
        dlg.show();
        Click(&dlg, "btnEinfuegen");
        SetDate(&dlg, S("FT_DATUM"), D(2027, 1, 1));
        SetText(&dlg, S("FT_BEZ"), S("Betriebsferien"));
        // No stores nothing and leaves the input in place, so the next "btnSpeichern" asks again;
        // Yes then accepts a second holiday on the same day.
        m_db->Env.Msgs().QueueAnswer(mrNo);
        Click(&dlg, "btnSpeichern");
        QCOMPARE(m_db->Env.Msgs().Texts().last(),
                 S("Dieses Datum ist bereits einem Feiertag zugeordnet! Sollen die Angaben trotzdem übernommen werden?"));
        QCOMPARE(Column(S("select count(*) from FEIERTAG")).first().toInt(), 1);
        m_db->Env.Msgs().QueueAnswer(mrYes);
        Click(&dlg, "btnSpeichern");
        QCOMPARE(Column(S("select FT_BEZ from FEIERTAG order by FT_BEZ")), (QStringList{S("Betriebsferien"), S("Neujahr")}));
    }

private:
    std::unique_ptr<TStammTestDb> m_db;
};

QTEST_MAIN(TestKalenderDialogs)
#include "tst_kalenderdialogs.moc"

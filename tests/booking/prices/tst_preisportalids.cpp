#include "booking/prices/preis.h"
#include "booking/prices/preisvarianten.h"
#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"

#include <QRegularExpression>
#include <QTest>

GASTRION_DB_TEST

// The web portal acknowledges a price's rules by their ids. A price is rewritten under a new
// number with every save: the rules it had keep their ids, GUIDs and statuses by their places,
// new places draw new ids, and each rule is written once, whole.

namespace {

QString PortalScalar(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    q->Open();
    return q->Eof() ? QString() : q->Field(0).toString();
}

struct TRuleRow
{
    int Nr = 0;
    qint64 Id = 0;
    QString Guid;
    int Status = 0;
};

// The rules of the one stored price, by number.
QList<TRuleRow> RuleRows()
{
    auto q = DDBasic->NewQuery(
        S("select PR_NR, PR_ID, PR_OVGUID, PR_OVSTATUS from PREISREGEL order by PR_NR"));
    QList<TRuleRow> rows;
    for (q->Open(); !q->Eof(); q->Next())
        rows.append({q->Field(0).toInt(), q->Field(1).toLongLong(), q->Field(2).toString(),
                     q->Field(3).toInt()});
    return rows;
}

int RuleCounter()
{
    return PortalScalar(S("select DD_AUTOINCVALUE from DD where DD_TBLNAME = 'PREISREGEL' and "
                          "DD_FIELDNAME = 'PR_ID'"))
        .toInt();
}

TPreisRegel PortalRule(double preis)
{
    TPreisRegel r;
    r.Menge = 0;
    r.Preis = preis;
    return r;
}

void SetRules(TPreis &p, int count)
{
    p.PreisRegeln.clear();
    for (int i = 0; i < count; ++i)
        p.PreisRegeln.append(PortalRule(100 - i));
    p.modified = true;
}

// What a save sends about rules: the statements that change PREISREGEL after their insert,
// and the counter draws.
struct TRuleStatements
{
    int Updates = 0;
    int Draws = 0;
};

bool SaveCounting(TPreis &p, bool update, TRuleStatements &seen)
{
    BeforeSqlStatement = [&seen](const QString &sql) {
        const QString s = sql.simplified().toLower();
        if (s.startsWith(QStringLiteral("update preisregel")))
            ++seen.Updates;
        if (s.startsWith(QStringLiteral("update dd set")))
            ++seen.Draws;
    };
    const bool ok = update ? p.UpdatePreis() : p.SavePreis();
    BeforeSqlStatement = nullptr;
    return ok;
}

const QRegularExpression kGuidForm(
    S("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));

} // namespace

class TestPreisPortalIds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void init()
    {
        PreisVarianten = {};
        m_db = std::make_unique<TTestDataModule>(
            QString(), QStringList {S("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', "
                                     "'Doppelzimmer')")});
        DMCommon = &m_common;
        m_price = TPreis();
        m_price.SetKeyValues(S("STANDARD"), pkObjektTyp, S("DZ"));
        m_price.VGPreis = 80;
        m_price.Rhythmus = 2;
    }
    void cleanup()
    {
        BeforeSqlStatement = nullptr;
        DMCommon = nullptr;
        m_db.reset();
        PreisVarianten = {};
    }

    // A new price: its rules draw their ids in one step and are written with them.
    void newRulesDrawTheirIdsInOneStep()
    {
        SetRules(m_price, 20);
        const int before = RuleCounter();
        TRuleStatements seen;
        QVERIFY(SaveCounting(m_price, false, seen));
        QCOMPARE(seen.Updates, 0);
        QCOMPARE(seen.Draws, 2); // the price's number, the rules' ids
        QCOMPARE(RuleCounter(), before + 20);
        const QList<TRuleRow> rows = RuleRows();
        QCOMPARE(rows.size(), 20);
        QSet<qint64> ids;
        QSet<QString> guids;
        for (const TRuleRow &r : rows) {
            QVERIFY2(r.Id > before && r.Id <= before + 20, qPrintable(QString::number(r.Id)));
            QVERIFY2(kGuidForm.match(r.Guid).hasMatch(), qPrintable(r.Guid));
            QCOMPARE(r.Status, 1);
            ids << r.Id;
            guids << r.Guid;
        }
        QCOMPARE(ids.size(), 20);
        QCOMPARE(guids.size(), 20);
        // The price itself: its number as id, a GUID, waiting as new.
        QCOMPARE(PortalScalar(S("select PRST_ID from PREISTYP")).toInt(), m_price.PreisNr);
        QVERIFY(kGuidForm.match(PortalScalar(S("select PRST_OVGUID from PREISTYP"))).hasMatch());
        QCOMPARE(PortalScalar(S("select PRST_OVSTATUS from PREISTYP")).toInt(), 1);
    }

    // A rewrite keeps what the portal knows; the places added draw new ids, the ones dropped
    // are gone, and nothing drawn before comes again.
    void rewriteKeepsKnownRulesAndDrawsForNewOnes_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::addColumn<int>("acknowledged"); // rules the portal acknowledged (status 0)
        QTest::newRow("three more") << 3 << 6 << 3;
        QTest::newRow("same rules") << 4 << 4 << 4;
        QTest::newRow("one fewer") << 4 << 3 << 4;
        QTest::newRow("not sent yet") << 2 << 3 << 0;
        QTest::newRow("first rules") << 0 << 2 << 0;
        QTest::newRow("all removed") << 3 << 0 << 3;
    }
    void rewriteKeepsKnownRulesAndDrawsForNewOnes()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(int, acknowledged);
        SetRules(m_price, before);
        QVERIFY(m_price.SavePreis());
        const int firstNr = m_price.PreisNr;
        const QString priceId = PortalScalar(S("select PRST_ID from PREISTYP"));
        const QString priceGuid = PortalScalar(S("select PRST_OVGUID from PREISTYP"));
        if (acknowledged > 0)
            m_db->Db->Exec({S("update PREISTYP set PRST_OVSTATUS = 0"),
                            S("update PREISREGEL set PR_OVSTATUS = 0")});
        const QList<TRuleRow> stored = RuleRows();
        const int counter = RuleCounter();

        SetRules(m_price, after);
        TRuleStatements seen;
        QVERIFY(SaveCounting(m_price, true, seen));
        QVERIFY(m_price.PreisNr != firstNr);
        QCOMPARE(seen.Updates, 0);
        const int added = std::max(0, after - before);
        QCOMPARE(seen.Draws, 1 + (added > 0 ? 1 : 0));
        QCOMPARE(RuleCounter(), counter + added);

        QCOMPARE(PortalScalar(S("select PRST_ID from PREISTYP")), priceId);
        QCOMPARE(PortalScalar(S("select PRST_OVGUID from PREISTYP")), priceGuid);
        QCOMPARE(PortalScalar(S("select PRST_OVSTATUS from PREISTYP")).toInt(),
                 acknowledged > 0 ? 2 : 1);
        const QList<TRuleRow> rows = RuleRows();
        QCOMPARE(rows.size(), after);
        QSet<qint64> fresh;
        for (int i = 0; i < after; ++i) {
            QCOMPARE(rows[i].Nr, i + 1);
            if (i < before) {
                QCOMPARE(rows[i].Id, stored[i].Id);
                QCOMPARE(rows[i].Guid, stored[i].Guid);
                QCOMPARE(rows[i].Status, acknowledged > 0 ? 2 : 1);
            } else {
                QVERIFY(rows[i].Id > counter && rows[i].Id <= counter + added);
                QVERIFY(kGuidForm.match(rows[i].Guid).hasMatch());
                for (const TRuleRow &s : stored)
                    QVERIFY(rows[i].Guid != s.Guid);
                QCOMPARE(rows[i].Status, 1);
                fresh << rows[i].Id;
            }
        }
        QCOMPARE(int(fresh.size()), added);
    }

    // A rule stored without an id (a database of an earlier version) is new to the portal: it
    // draws an id and gets a GUID of its own.
    void storedRuleWithoutIdDrawsOne()
    {
        SetRules(m_price, 2);
        QVERIFY(m_price.SavePreis());
        m_db->Db->Exec({S("update PREISREGEL set PR_ID = NULL where PR_NR = 2")});
        const QList<TRuleRow> stored = RuleRows();
        const int counter = RuleCounter();
        SetRules(m_price, 2);
        QVERIFY(m_price.UpdatePreis());
        const QList<TRuleRow> rows = RuleRows();
        QCOMPARE(rows[0].Id, stored[0].Id);
        QCOMPARE(rows[1].Id, qint64(counter + 1));
        QVERIFY(rows[1].Guid != stored[1].Guid && kGuidForm.match(rows[1].Guid).hasMatch());
        QCOMPARE(rows[1].Status, 1);
        QCOMPARE(RuleCounter(), counter + 1);
    }

    // A save that fails after the draw leaves the stored rules as they were; the next one
    // draws anew and never hands out an id twice.
    void failedSaveKeepsTheStoredIds()
    {
        SetRules(m_price, 2);
        QVERIFY(m_price.SavePreis());
        const QList<TRuleRow> stored = RuleRows();
        SetRules(m_price, 3);
        m_price.Rhythmus = -1; // refused before anything is written
        QVERIFY(!m_price.UpdatePreis());
        m_db->Env.Msgs().Clear();
        QCOMPARE(RuleRows().size(), 2);
        QCOMPARE(RuleRows()[1].Id, stored[1].Id);
        m_price.Rhythmus = 2;
        QVERIFY(m_price.UpdatePreis());
        QCOMPARE(PortalScalar(S("select count(distinct PR_ID) from PREISREGEL")).toInt(), 3);
    }

private:
    std::unique_ptr<TTestDataModule> m_db;
    TDMCommon m_common;
    TPreis m_price;
};

QTEST_GUILESS_MAIN(TestPreisPortalIds)
#include "tst_preisportalids.moc"

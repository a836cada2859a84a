// The accounting exports read the database as it stood at their first statement: an invoice
// another workstation stores while an export runs is in none of its files, never in one file
// without the other.

#include "billing/datevexport.h"
#include "billing/exportdatei.h"
#include "billing/gobdexport.h"
#include "billing/lexwareexport.h"
#include "common/testdb.h"
#include "exportfixture.h"
#include "foundation/db/statementhook.h"

#include <QDir>
#include <QTest>

GASTRION_DB_TEST

using namespace ExportFixture;

namespace {

// Travels through the test data as an int and is cast back in the test.
enum class TStandExport { GoBD, Datev, Lexware };

// Invoice 777 of 15.03.2023 with its line and its cash payment, 77,70 each, as another
// workstation stores them: through a connection of its own, each statement committed.
QStringList StandNeueRechnung()
{
    // This day lies in the March period of DATEV and Lexware and in the GoBD year, so date filters
    // leave the invoice out of none of the three exports.
    const QString tag = FxTag(2023, 3, 15, 12).toSqlText();
    return {QStringLiteral("insert into RECHNUNG (R_NR, R_DATUM, R_KNDNR, R_SUMME_BRUTTO, "
                           "R_URWAERUNG) values (777, '%1', 10, 77.7, 'EUR')")
                .arg(tag),
            QStringLiteral("insert into RECHDET (RD_RNR, RD_POSNR, RD_SUMME, RD_LEISTKTOPOS, "
                           "RD_TEXT, RD_NETTO, RD_STKZ, RD_RABATTIERBAR) values (777, 0, 77.7, "
                           "2, 'Spätbuchung', 0, 0, 0)"),
            QStringLiteral("insert into ZAHLUNG (Z_RNR, Z_TYP, Z_ZAHLART, Z_BETRAG, Z_FWBETRAG, "
                           "Z_WRG, Z_ZEITPUNKT) values (777, 0, 1, 77.7, 77.7, 'EUR', '%1')")
                .arg(tag)};
}

// The export's files, all read into one text.
QString StandExport(TStandExport art, const QString &home)
{
    // A failed open, write or commit returns a short error text in place of the contents. "open"
    // and "commit" hold none of the marks StandZeigtNeue looks for, so the last export of the
    // test, which must show the invoice, fails on them.
    QString out;
    switch (art) {
    case TStandExport::GoBD: {
        TGoBDExportParam p;
        p.ExportDir = QDir(home).filePath(QStringLiteral("GoBD"));
        p.Start = FxTag(2023, 1, 1);
        p.Ende = FxTag(2023, 12, 31);
        p.ExportLeistkto = true;
        p.Zeitpunkt = FxTag(2024, 1, 5, 10, 30);
        TGoBDExport exp;
        exp.ExportData(p);
        // Ask the export for its folder: Zeitpunkt is fixed, so repeated runs in one home folder
        // get different names, such as a suffix "_2".
        const QDir dir(exp.ExportOrdner());
        // The filter keeps the index and its definition out of the text; only data files are
        // searched.
        for (const QString &f : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
            out += QString::fromUtf8(FxReadAll(dir.filePath(f)));
        break;
    }
    case TStandExport::Datev: {
        TDatevParam p;
        p.Von = FxTag(2023, 3, 1);
        p.Bis = FxTag(2023, 3, 31);
        p.Berater = QStringLiteral("0012345");
        p.Mandant = QStringLiteral("321");
        p.Erstellt = FxTag(2023, 4, 2, 8, 5);
        const QString file = QDir(home).filePath(QStringLiteral("datev.csv"));
        TExportDatei datei(file, TExportEncoding::Ansi);
        if (!datei.Open())
            return QStringLiteral("open");
        TDatevExport exp;
        if (const TExportFehler f = exp.Schreibe(p, datei); !f.Ok())
            return f.Text;
        // The target holds this run's lines only after Commit, so it has to come before the read.
        // The file name is the same in each run, and a commit replaces the previous contents.
        if (!datei.Commit())
            return QStringLiteral("commit");
        out = FromAnsi(FxReadAll(file));
        break;
    }
    case TStandExport::Lexware: {
        TLexwareParam p;
        p.Von = FxTag(2023, 3, 1);
        p.Bis = FxTag(2023, 3, 31);
        p.BuchDatei = QDir(home).filePath(QStringLiteral("buch.txt"));
        p.PersDatei = QDir(home).filePath(QStringLiteral("pers.txt"));
        TExportDatei buch(p.BuchDatei, TExportEncoding::Ansi);
        TExportDatei pers(p.PersDatei, TExportEncoding::Ansi);
        if (!buch.Open() || !pers.Open())
            return QStringLiteral("open");
        TLexwareExport exp;
        // One call fills both files; they are committed only after it has succeeded.
        if (const TExportFehler f = exp.Schreibe(p, &buch, &pers); !f.Ok())
            return f.Text;
        if (!buch.Commit() || !pers.Commit())
            return QStringLiteral("commit");
        // Joined, so that the invoice is found even if it reached just one of the two files.
        out = FromAnsi(FxReadAll(p.BuchDatei)) + FromAnsi(FxReadAll(p.PersDatei));
        break;
    }
    }
    return out;
}

// One mark is enough, so an invoice that is only partly exported is found too: its number, its
// amount with comma or point ("77,7" also matches "77,70"), or the text of its line.
bool StandZeigtNeue(const QString &out)
{
    return out.contains(QStringLiteral("777")) || out.contains(QStringLiteral("77,7"))
        || out.contains(QStringLiteral("77.7")) || out.contains(QStringLiteral("Spätbuchung"));
}

} // namespace

class tst_ExportStand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    // Runs after each data row, also after a failed check. The hook refers to local variables of
    // the test and must not outlive them.
    void cleanup() { BeforeSqlStatement = nullptr; }

    // The invoice is stored as soon as the export has read the invoices' headers, before its
    // next statement (the lines, the payments): the files leave it out altogether. The next
    // export has it.
    void anInvoiceStoredMeanwhileIsInNoFile_data()
    {
        QTest::addColumn<int>("art");
        QTest::newRow("GoBD") << int(TStandExport::GoBD);
        QTest::newRow("DATEV") << int(TStandExport::Datev);
        QTest::newRow("Lexware") << int(TStandExport::Lexware);
    }
    void anInvoiceStoredMeanwhileIsInNoFile()
    {
        QFETCH(int, art);
        TTestDataModule m;
        FxStore();
        // First run without the new invoice: it proves that the stored data holds none of the
        // marks, so a mark found later can only come from invoice 777.
        const QString ohne = StandExport(TStandExport(art), m.Env.Home());
        QVERIFY(!ohne.isEmpty());
        QVERIFY(!StandZeigtNeue(ohne));

        bool rechnungGelesen = false, gespeichert = false;
        // The hook runs before a statement. The first one that names RECHNUNG therefore only sets
        // rechnungGelesen; the invoice is stored at the following call, when that statement has
        // already been issued.
        BeforeSqlStatement = [&](const QString &sql) {
            if (gespeichert)
                return;
            if (rechnungGelesen) {
                // Set before Exec, so that inserts which pass through the hook themselves return
                // at once instead of storing again.
                gespeichert = true;
                m.Db->Exec(StandNeueRechnung());
                return;
            }
            rechnungGelesen = sql.contains(QStringLiteral("RECHNUNG"), Qt::CaseInsensitive);
        };
        const QString waehrend = StandExport(TStandExport(art), m.Env.Home());
        BeforeSqlStatement = nullptr;
        // Without this check the test would also pass if no statement followed the one on RECHNUNG
        // and nothing had been stored.
        QVERIFY(gespeichert);
        QVERIFY2(!StandZeigtNeue(waehrend), qPrintable(waehrend));

        // Counter-check with the hook removed: the same export does show the invoice once it
        // starts after the inserts, so its absence above is not due to a filter.
        QVERIFY(StandZeigtNeue(StandExport(TStandExport(art), m.Env.Home())));
    }
};

QTEST_MAIN(tst_ExportStand)
#include "tst_exportstand.moc"

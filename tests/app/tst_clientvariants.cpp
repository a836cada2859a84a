/*
 * Checks how marker files in a folder become the switches of TClientVariants: a file of the right
 * name turns on its one switch, whatever it contains. ReadClientVariants() returns the result for
 * a folder, while LoadClientVariants() puts it into the global ClientVariant, which then stays as
 * it is until the next load. Each test works in a temporary folder of its own, so the markers of
 * one cannot reach another.
 */
#include "app/clientvariants.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestClientVariants : public QObject
{
    Q_OBJECT

private slots:
    void noMarkerLeavesEverySwitchOff();
    void markerTurnsItsSwitchOn_data();
    void markerTurnsItsSwitchOn();
    void linksCountByTheirTarget();
    void folderOfMarkerNameDoesNotCount();
    void loadReadsTheGivenFolderOnce();
};

namespace {

// The folder must exist already. A failed open ends this helper, not the calling test, though Qt
// Test still records the failure.
void Touch(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly)); // empty: the content is never read
}

} // namespace

void TestClientVariants::noMarkerLeavesEverySwitchOff()
{
    QTemporaryDir dir;
    // The name only begins like a marker, so this fails if names are matched by their start and
    // not as a whole.
    Touch(dir.filePath(QStringLiteral("KELVARA.DAT.bak")));
    QCOMPARE(ReadClientVariants(dir.path()), TClientVariants());
}

void TestClientVariants::markerTurnsItsSwitchOn_data()
{
    QTest::addColumn<QString>("marker");
    // A pointer to member lets one test body serve all rows: row "VKT" creates vkt.dat and expects
    // a result in which VKT alone is true.
    QTest::addColumn<bool TClientVariants::*>("field");
    QTest::newRow("kelvara") << "kelvara.dat" << &TClientVariants::kelvara;
    QTest::newRow("VKT") << "vkt.dat" << &TClientVariants::VKT;
    QTest::newRow("qpt") << "qpt.dat" << &TClientVariants::qpt;
    QTest::newRow("WEXA") << "wexa.dat" << &TClientVariants::WEXA;
    QTest::newRow("tuvq") << "tuvq.dat" << &TClientVariants::tuvq;
    QTest::newRow("vunt") << "vunt.dat" << &TClientVariants::vunt;
    QTest::newRow("maelor") << "maelor.dat" << &TClientVariants::maelor;
    QTest::newRow("orvik") << "orvik.dat" << &TClientVariants::orvik;
    QTest::newRow("selvin") << "selvin.dat" << &TClientVariants::selvin;
    QTest::newRow("rqm") << "rqm.dat" << &TClientVariants::rqm;
    QTest::newRow("board") << "verpflegung.dat" << &TClientVariants::Verpflegung;
    QTest::newRow("persons") << "personensumme.dat" << &TClientVariants::PersonenSumme;
    QTest::newRow("DATEV payment account")
        << "datevzahlungskonto.dat" << &TClientVariants::DatevZahlungskonto;
    QTest::newRow("DATEV fixed debtor") << "datevfestdebitor.dat" << &TClientVariants::DatevFestDebitor;
    QTest::newRow("Lexware 5014") << "lexware5014.dat" << &TClientVariants::LexwareLogis5014;
    QTest::newRow("invoice number ranges") << "numkreise.dat" << &TClientVariants::NumKreise;
}

void TestClientVariants::markerTurnsItsSwitchOn()
{
    QFETCH(QString, marker);
    QFETCH(bool TClientVariants::*, field);
    QTemporaryDir dir;
    Touch(dir.filePath(marker));
    const TClientVariants read = ReadClientVariants(dir.path());
    TClientVariants expected;
    expected.*field = true;
    QCOMPARE(read, expected); // exactly this one switch
}

void TestClientVariants::linksCountByTheirTarget()
{
    QTemporaryDir dir;
    // The target's own name is no marker, so WEXA can only come from the link that points to it.
    Touch(dir.filePath(QStringLiteral("target")));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("target")),
                        dir.filePath(QStringLiteral("wexa.dat"))));
    // This link points to nothing: the name is right, but there is no file behind it, so rqm must
    // stay off.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("missing")),
                        dir.filePath(QStringLiteral("rqm.dat"))));
    const TClientVariants read = ReadClientVariants(dir.path());
    QVERIFY(read.WEXA);
    QVERIFY(!read.rqm);
}

void TestClientVariants::folderOfMarkerNameDoesNotCount()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("qpt.dat")));
    // The name matches exactly here; what rules it out is that it is a folder and not a file.
    QVERIFY(!ReadClientVariants(dir.path()).qpt);
}

void TestClientVariants::loadReadsTheGivenFolderOnce()
{
    QTemporaryDir dir;
    Touch(dir.filePath(QStringLiteral("selvin.dat")));
    LoadClientVariants(dir.path());
    QVERIFY(ClientVariant.selvin);
    // A marker added while the program runs counts at the next start only.
    Touch(dir.filePath(QStringLiteral("kelvara.dat")));
    QVERIFY(!ClientVariant.kelvara);
    LoadClientVariants(dir.path());
    QVERIFY(ClientVariant.kelvara);
    // The global outlives the test, so it goes back to its defaults.
    ClientVariant = TClientVariants();
}

QTEST_GUILESS_MAIN(TestClientVariants)
#include "tst_clientvariants.moc"

/*
 * Checks the tables behind the main window's menus and tool bars, and the helpers that read them,
 * without opening a window. Two tests walk the tables in opposite directions: one looks up the
 * action behind each menu line, tool bar item and speed button, the other makes sure each defined
 * action can be reached. Two more guard the numeric tags: which ones need no right, and that the
 * program's own rights keep a range apart from the other tags. The rest compares texts row by row
 * through pairs of data and test slots. The tests share no state, so they can run singly and in
 * any order.
 */
#include "app/mainactions.h"

#include <QSet>
#include <QTest>

class TestMainActions : public QObject
{
    Q_OBJECT

private slots:
    void stripHotkey_data();
    void stripHotkey();
    void rightFreeTags_data();
    void rightFreeTags();
    void everyMenuLineNamesAnAction();
    void everyActionHasItsPlace();
    void ownRightsStandAboveEveryStoredTag();
    void actionsKeepTheirTagsAndCaptions_data();
    void actionsKeepTheirTagsAndCaptions();
};

void TestMainActions::stripHotkey_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("access key") << "B&eenden"
                                << "Beenden";
    QTest::newRow("leading") << "&Datei"
                             << "Datei";
    QTest::newRow("none") << "Hotel-Spider"
                          << "Hotel-Spider";
    // A doubled ampersand stands for a real one, so the pair shrinks to a single "&" instead of
    // vanishing as the access key marks do.
    QTest::newRow("literal ampersand") << "Einstellungen && Vorgaben"
                                       << "Einstellungen & Vorgaben";
    // An ampersand with no character after it is dropped, and reading must not run past the end of
    // the text.
    QTest::newRow("trailing single") << "Abc&"
                                     << "Abc";
    QTest::newRow("umlaut") << "Ü&bereinander"
                            << "Übereinander";
}

void TestMainActions::stripHotkey()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(StripHotkey(text), expected);
}

void TestMainActions::rightFreeTags_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<bool>("free");
    // The free tags are single values, not a span: 912 and 920 are free, while 913 in the rows
    // below is not.
    for (int tag : {0, 910, 911, 912, 920, 921, 922, 990, 991, 999})
        QTest::addRow("%d", tag) << tag << true;
    // Near misses around the free values: 913 follows 912, and 998 and 1000 enclose 999, so a
    // check by range would fail here.
    for (int tag : {101, 303, 901, 902, 913, 998, 1000, RightRestore})
        QTest::addRow("%d", tag) << tag << false;
}

void TestMainActions::rightFreeTags()
{
    QFETCH(int, tag);
    QFETCH(bool, free);
    QCOMPARE(IsRightFreeTag(tag), free);
}

void TestMainActions::everyMenuLineNamesAnAction()
{
    // Starting at -1 forces the first line to depth 0. After a line of depth 0 the next may have 0
    // or 1, but 2 fails; going back up by several levels at once is allowed.
    int depth = -1;
    for (const TMenuLine &line : MainMenuLines()) {
        QVERIFY2(line.Depth <= depth + 1, line.Name); // no item without its menu
        depth = line.Depth;
        if (line.IsSeparator() || line.IsMenu())
            continue;
        QVERIFY2(FindMainActionDef(QString::fromLatin1(line.Name)), line.Name);
    }
    // Taking the addresses avoids copying the lists, and works because the three functions return
    // references to lists of one type.
    for (const auto *items : {&QuickToolBarItems(), &HelpToolBarItems(), &OnvaraToolBarItems()})
        for (const char *item : *items)
            QVERIFY2(qstrcmp(item, "-") == 0 || FindMainActionDef(QString::fromLatin1(item)), item);
    for (const auto *buttons : {&SpeedBarFavoriten(), &SpeedBarHilfe()})
        for (const TSpeedButtonDef &b : *buttons)
            QVERIFY2(FindMainActionDef(QString::fromLatin1(b.Action)), b.Action);
}

void TestMainActions::everyActionHasItsPlace()
{
    // Gathered first, because the second loop asks of each definition whether a menu holds it.
    QSet<QString> inMenus;
    for (const TMenuLine &line : MainMenuLines()) {
        if (line.IsSeparator() || line.IsMenu())
            continue;
        const QString name = QString::fromLatin1(line.Name);
        QVERIFY2(!inMenus.contains(name), line.Name); // one menu item per action
        inMenus.insert(name);
    }
    QSet<QString> names;
    for (const TMainActionDef &def : MainActionDefs()) {
        const QString name = QString::fromLatin1(def.Name);
        // Names must be unique, since FindMainActionDef is given nothing but the name to tell two
        // actions apart.
        QVERIFY2(!names.contains(name), def.Name);
        names.insert(name);
        // Only the web-portal booking lives on its tool bar alone.
        QVERIFY2(inMenus.contains(name) || name == u"acOnvaraBuchung", def.Name);
    }
}

void TestMainActions::ownRightsStandAboveEveryStoredTag()
{
    const QSet<int> own
        = {RightDBOptimizer,        RightRestore,          RightDatorium, RightBackup,
           RightOnvaraConfig,       RightHotelPartnerConfig, RightHotelSpiderConfig,
           RightLexwareSummiert,    RightLexwareKomplett,  RightDatevKomplett, RightGoBDExport};
    // A set drops duplicates, so 11 entries prove that the eleven constants have different values.
    QCOMPARE(own.size(), 11);
    int highestStored = 0;
    for (const TMainActionDef &def : MainActionDefs())
        if (!own.contains(def.Tag))
            highestStored = qMax(highestStored, def.Tag);
    // Pins the top of the other tags at 999. A new action with a higher tag fails here until it is
    // either listed in the set above or given a lower tag.
    QCOMPARE(highestStored, 999);
    for (int tag : own)
        QVERIFY(tag > 9000);
}

void TestMainActions::actionsKeepTheirTagsAndCaptions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("text");
    QTest::newRow("new booking") << "BuchungNeu"
                                 << "Neue Buchung" << 303 << "&Neue Buchung";
    QTest::newRow("bed tax") << "acBettenSteuer"
                             << "Übernachtungssteuer" << 244 << "&Bettensteuer";
    // Caption and menu text are separate strings: the caption keeps its doubled ampersand
    // unstripped, and the menu text uses a slash instead.
    QTest::newRow("settings") << "acVorgabe"
                              << "Einstellungen && Vorgaben" << 602 << "&Einstellungen / Vorgaben";
    QTest::newRow("events") << "Veranstaltungen"
                            << "Veranstaltungskalender" << 222 << "&Veranstaltungen...";
    QTest::newRow("restore") << "acRestore"
                             << "Restore" << RightRestore << "&Restore";
    QTest::newRow("backup") << "acBackup"
                            << "Backup" << RightBackup << "B&ackup";
    QTest::newRow("DATEV export") << "acInterfaceDatevKomplett"
                                  << "Buchungen für Datev exportieren..." << RightDatevKomplett
                                  << "&Buchungen für Datev exportieren...";
    QTest::newRow("audit export") << "acInterfaceGoDBExport"
                                  << "GDPdU/GoDB-Daten exportieren..." << RightGoBDExport
                                  << "&GDPdU/GoDB-Daten exportieren...";
    QTest::newRow("channel manager") << "acHotelSpider"
                                     << "Hotel-Spider" << RightHotelSpiderConfig << "H&otel-Spider";
    QTest::newRow("help") << "HelpContents"
                          << "Dovran Gastrion Hilfe..." << 920 << "Dovran Gastrion Hilfe...";
    QTest::newRow("portal booking") << "acOnvaraBuchung"
                                    << "Neue Onvara Buchung" << 0 << "Neue Onvara-Buchung";
}

void TestMainActions::actionsKeepTheirTagsAndCaptions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(int, tag);
    QFETCH(QString, text);
    const TMainActionDef *def = FindMainActionDef(name);
    // Leaves the test on an unknown name, before the pointer is used below.
    QVERIFY(def);
    QCOMPARE(def->CaptionText(), caption);
    QCOMPARE(def->Tag, tag);
    QCOMPARE(def->ItemText(), text);
}

QTEST_GUILESS_MAIN(TestMainActions)
#include "tst_mainactions.moc"

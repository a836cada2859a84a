// What a request to the portal carries and what its answer stores: the waiting rows of each
// group, the answer read by position, rows found again by their GUIDs in any spelling, bad
// answers refused whole, the marks of taken-over bookings, and the portal's settings.

#include "interfaces/onvarasyncfixtures.h"

// Drives TOnvaraSync against a test database: BuildRequest turns waiting rows into XML, and
// ApplyAnswer stores the portal's XML or refuses it. Most tests are pairs, where a _data method
// fills a table of setups, answers and expected results and the method of the same name runs once
// for each row. A run builds its own TTestDataModule, so nothing in the database carries over
// between rows. Groups are tied to tables by position, and the status columns decide what is sent
// and what an answer may change. The last tests cover counting open bookings, the reset, the
// settings row and the portal address.
GASTRION_DB_TEST

class TestOnvaraSync : public QObject
{
    Q_OBJECT

private slots:
    // Each request carries every group, the waiting rows of a table with status 1 before 2, and
    // at most 51 rows counted across the groups.
    void requestCarriesTheWaitingRows_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("sent");
        // The update first puts the address rows the database starts with in step, so just the
        // inserted ones wait. Rows 4, 6 and 7 have status 1, rows 3 and 5 status 2, which gives
        // 4,6,7,3,5: status first, then id within a status.
        QTest::newRow("status 1 before 2, in step not sent")
            << (QStringList() << S("update ANREDE set ANR_OVSTATUS = 0") << OvInsertAnreden(3, 3, 2)
                              << OvInsertAnreden(4, 4, 1) << OvInsertAnreden(5, 5, 2)
                              << OvInsertAnreden(6, 7, 1))
            << S("Addresses:4,6,7,3,5");
        // Sixty waiting addresses, 10 to 69, already exceed the limit of 51. The ten objects added
        // below wait as well but find no room left, so their group goes out empty.
        QStringList limit = QStringList()
            << S("update ANREDE set ANR_OVSTATUS = 0") << OvInsertAnreden(10, 69, 1);
        for (int i = 1; i <= 10; ++i)
            limit
                << S("insert into OBJEKT (OBJ_ID, OBJ_NR, OBJ_OVSTATUS) values (%1, %1, 1)").arg(i);
        // Ids 10 to 60 are exactly 51 numbers. The expected text names no object, which shows that
        // the limit is counted over the whole request and not per group.
        QStringList first51;
        for (int i = 10; i <= 60; ++i)
            first51 << QString::number(i);
        QTest::newRow("51 rows across the groups") << limit << S("Addresses:") + first51.join(u',');
        // Booking 1 has OVOB_OVSTATUS 2 and is sent, booking 2 has 5 and is held back. The
        // deletion goes out although its status is 3, so the choice by status that holds for the
        // other groups does not apply to deletions.
        QTest::newRow("online rows only when sent back, every deletion")
            << (QStringList(kOvSyncQuiet)
                << S("insert into ONVAONLBUCH (OVOB_ID, OVOB_KND, OVOB_STATUS, OVOB_OVSTATUS) "
                     "values (1, 1, 1, 2)")
                << S("insert into ONVAONLBUCH (OVOB_ID, OVOB_KND, OVOB_STATUS, OVOB_OVSTATUS) "
                     "values (2, 1, 0, 5)")
                << S("insert into ONVADELETE (OVD_OVGUID, OVD_OVSTATUS) values ('{X}', 3)"))
            << S("OnlineBookings:1 Deletions:{X}");
    }
    // Checks one request in three ways: which rows it carries, which groups it names in which
    // order, and how it identifies the account.
    void requestCarriesTheWaitingRows()
    {
        QFETCH(QStringList, setup);
        QFETCH(QString, sent);
        TTestDataModule m(QString(), setup);
        TOnvaraSync sync(m.Conn(), OvAccount());
        const QByteArray request = sync.BuildRequest();
        QCOMPARE(OvSent(request, kOvIds), sent);
        QStringList names;
        for (const TOvGroup &g : OvGroups(request))
            names << g.Name;
        // The order is part of the contract, because the answer is matched to tables by position.
        // The list must stay complete even when just one group has rows, so empty groups are
        // written too. Counted from 0, Pricerules is 3, OnlineGuests 9 and Deletions 12, the
        // numbers used with OvAt in the answers below.
        QCOMPARE(names,
                 (QStringList {S("Addresses"), S("Objects"), S("Objecttypes"), S("Pricerules"),
                               S("Pricetypes"), S("Seasons"), S("Events"), S("Bookings"),
                               S("Reservations"), S("OnlineGuests"), S("OnlineBookings"),
                               S("OnlineReservations"), S("Deletions")}));
        QVERIFY(request.contains("<User>hotel</User>"));
        QVERIFY(request.contains("<Type>Onvara</Type>"));
    }

    // A row element holds its row's columns, named as the table file names them; moments in the
    // portal's form, no moment as day 0.
    void rowElementsHoldTheirColumns_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        const QString season = S("insert into SAISON (SS_NR, SS_VON, SS_BIS, SS_KUERZEL) values "
                                 "(4, '2026-05-03 00:00:00', '2026-06-01 00:00:00', 'S')");
        QTest::newRow("date") << season << S("Seasons") << S("SS_VON") << S("2026-05-03 00:00:00");
        // The insert leaves OVOR_ANREISE out, so the column holds no moment. The request still
        // carries a full date text, 1899-12-30, the day counted as 0, and not an empty element.
        QTest::newRow("no date is day 0")
            << S("insert into ONVAONLRES (OVOR_ID, OVOR_BUCH, OVOR_OVSTATUS) values (3, 1, 2)")
            << S("OnlineReservations") << S("OVOR_ANREISE") << S("1899-12-30 00:00:00");
        QTest::newRow("moment with time")
            << S("insert into ONVAONLRES (OVOR_ID, OVOR_BUCH, OVOR_ANREISE, OVOR_OVSTATUS) values "
                 "(3, 1, '2026-05-03 14:05:09', 2)")
            << S("OnlineReservations") << S("OVOR_ANREISE") << S("2026-05-03 14:05:09");
        // In SQL the doubled quote stands for one, so the stored text is O'Neill. The value
        // compared is the one read back from the XML, so the quotes, the ampersand and the angle
        // brackets must survive both writing and parsing.
        QTest::newRow("quote and markup in a text")
            << S("insert into ANREDE (ANR_ID, ANR_BEZ, ANR_TEXT) values (9, 'X', "
                 "'Sehr geehrte \"Frau\" & <Co> O''Neill')")
            << S("Addresses") << S("ANR_TEXT") << S("Sehr geehrte \"Frau\" & <Co> O'Neill");
        // ANR_TEXT is not set by the insert. Its element must still be present with empty text,
        // because the column check in the test compares the full set of names.
        QTest::newRow("no value is empty")
            << S("insert into ANREDE (ANR_ID, ANR_BEZ) values (9, 'X')") << S("Addresses")
            << S("ANR_TEXT") << QString();
    }
    // The setup row is the single waiting row of its group, since kOvSyncQuiet runs first. That is
    // what lets the test demand exactly one row and read its columns from index 0.
    void rowElementsHoldTheirColumns()
    {
        QFETCH(QString, setup);
        QFETCH(QString, group);
        QFETCH(QString, column);
        QFETCH(QString, text);
        TTestDataModule m(QString(), QStringList(kOvSyncQuiet) << setup);
        TOnvaraSync sync(m.Conn(), OvAccount());
        const QList<TOvGroup> groups = OvGroups(sync.BuildRequest());
        // The group is looked up by name here, as the test concerns the contents of a row and not
        // the group's place. The check for end must come before g is used.
        const auto g = std::find_if(groups.begin(), groups.end(),
                                    [&](const TOvGroup &x) { return x.Name == group; });
        QVERIFY(g != groups.end());
        QCOMPARE(g->Rows.size(), 1);
        QCOMPARE(g->Rows[0].value(column), text);
        // Every column of the table and nothing else.
        QStringList expected;
        // Maps the group name of the data row to its table. A group other than Seasons or
        // Addresses falls through to ONVAONLRES, so a new data row for another table needs its own
        // branch here.
        const QString table = group == u"Seasons" ? S("SAISON")
            : group == u"Addresses"               ? S("ANREDE")
                                                  : S("ONVAONLRES");
        for (const TColumnDef &c : BuiltInSchema().Table(table)->Columns)
            expected << c.Name;
        QStringList got = g->Rows[0].keys();
        // Both lists are sorted because the test compares which columns are there, not their
        // order. A column missing from the element or an additional element makes the lists
        // differ.
        expected.sort();
        got.sort();
        QCOMPARE(got, expected);
    }

    // The answer is read by position: the n-th group belongs to the n-th table whatever its name.
    void answerIsStoredByPosition_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("checks"); // statement = expected text
        QTest::addColumn<QStringList>("skipped");
        // Two waiting price rules with different marks: id 7 with status 1 and id 8 with status 2.
        // The different values show afterwards which of them an answer touched.
        const QStringList rules = {
            S("insert into PREISREGEL (PR_PTNR, PR_NR, PR_ID, PR_OVSTATUS) values (1, 1, 7, 1)"),
            S("insert into PREISREGEL (PR_PTNR, PR_NR, PR_ID, PR_OVSTATUS) values (1, 2, 8, 2)"),
        };
        // The group and row names are arbitrary on purpose. Place 3, counted from 0, is the fourth
        // group and so belongs to PREISREGEL, and the row is identified by PR_ID alone.
        const QString ackSeven = OvAt(3, S("<Irgendwas><X><PR_ID>7</PR_ID></X></Irgendwas>"));
        const QStringList ruleStates = {S("select PR_OVSTATUS from PREISREGEL where PR_ID = 7"),
                                        S("select PR_OVSTATUS from PREISREGEL where PR_ID = 8")};
        // Being named in the answer is the receipt: rule 7 goes from 1 to 0. Rule 8 is not named
        // and keeps 2, so it will be sent with a later request.
        QTest::newRow("acknowledged by id, the other stays waiting")
            << rules << OvAnswer(ackSeven) << true
            << QStringList {ruleStates[0] + S("=0"), ruleStates[1] + S("=2")} << QStringList();
        // An answer for another account is not an error. ApplyAnswer returns false instead of
        // throwing, and rule 7 keeps status 1 so that it is sent again.
        QTest::newRow("another password changes nothing")
            << rules << OvAnswer(ackSeven, S("hotel"), S("anders")) << false
            << QStringList {ruleStates[0] + S("=1")} << QStringList();
        QTest::newRow("another type changes nothing")
            << rules << OvAnswer(ackSeven, S("hotel"), S("geheim"), S("Andere")) << false
            << QStringList {ruleStates[0] + S("=1")} << QStringList();

        // One booking used by several rows below: guest 3, undecided (OVOB_STATUS 0), portal
        // status 1. Its GUID is bare and in mixed case, so it differs in text from the braced
        // upper-case GUID some rows store beforehand.
        const QString booking = S("<B><OVOB_ID>5</OVOB_ID><OVOB_KND>3</OVOB_KND>"
                                  "<OVOB_STATUS>0</OVOB_STATUS><OVOB_OVSTATUS>1</OVOB_OVSTATUS>"
                                  "<OVOB_OVGUID>0123456789abcdef0123456789ABCDEF</OVOB_OVGUID>"
                                  "</B>");
        // An encoding named in the declaration alone is read as well, up to the bound.
        QByteArray many;
        // The 256 attributes are the largest number accepted; 257 are refused in
        // badAnswersChangeNothing. Each value is a euro sign, which is the single byte 0x80 in
        // windows-1252 and no valid UTF-8 by itself, so the answer can be read only if the
        // declared encoding is honoured.
        for (int i = 0; i < 256; ++i)
            many += " a" + QByteArray::number(i) + "=\"\xe2\x82\xac\"";
        QTest::newRow("windows-1252, a row of 256 attributes")
            << QStringList()
            << Declared("windows-1252",
                        QString::fromUtf8(OvAnswer(OvAt(10, S("<OB>") + booking + S("</OB>"))))
                            .replace(S("<B>"), S("<B%1>").arg(QString::fromUtf8(many))))
            << true
            << QStringList {S("select count(*) from ONVAONLBUCH where OVOB_KND = 3") + S("=1")}
            << QStringList();
        QTest::newRow("new online booking keeps the portal's status")
            << QStringList() << OvAnswer(OvAt(10, S("<OB>") + booking + S("</OB>"))) << true
            << QStringList {S("select count(*) from ONVAONLBUCH where OVOB_OVSTATUS = 1 and "
                              "OVOB_KND = 3 and OVOB_OVGUID = '0123456789abcdef0123456789ABCDEF'")
                            + S("=1")}
            << QStringList();
        // Not decided yet: it takes the portal's newer data and stays open.
        QTest::newRow("stored undecided online booking found in braces, updated and still open")
            << QStringList {S("insert into ONVAONLBUCH (OVOB_ID, OVOB_KND, OVOB_STATUS, "
                              "OVOB_OVSTATUS, OVOB_OVGUID) values (5, 4, 0, 3, "
                              "'{01234567-89AB-CDEF-0123-456789ABCDEF}')")}
            << OvAnswer(OvAt(10, S("<OB>") + booking + S("</OB>"))) << true
            << QStringList {S("select count(*) from ONVAONLBUCH") + S("=1"),
                            S("select OVOB_OVSTATUS from ONVAONLBUCH") + S("=3"),
                            S("select OVOB_KND from ONVAONLBUCH") + S("=3")}
            << QStringList();
        // The stored row is undecided but marked 0, in step, which would hide it from the count of
        // open bookings. The portal's copy brings the mark back to 1 while OVOB_STATUS stays 0. In
        // the row before this one the mark was 3 and stayed 3, so a mark that is already set is
        // left as it is.
        QTest::newRow("undecided online booking an older run put in step is open again")
            << QStringList {S("insert into ONVAONLBUCH (OVOB_ID, OVOB_KND, OVOB_STATUS, "
                              "OVOB_OVSTATUS, OVOB_OVGUID) values (5, 4, 0, 0, "
                              "'{01234567-89AB-CDEF-0123-456789ABCDEF}')")}
            << OvAnswer(OvAt(10, S("<OB>") + booking + S("</OB>"))) << true
            << QStringList {S("select OVOB_OVSTATUS from ONVAONLBUCH") + S("=1"),
                            S("select OVOB_STATUS from ONVAONLBUCH") + S("=0")}
            << QStringList();
        // Decided and received by the portal: the portal's copy is the echo, in step.
        QTest::newRow("decided online booking sent back is in step")
            << QStringList {S("insert into ONVAONLBUCH (OVOB_ID, OVOB_KND, OVOB_STATUS, "
                              "OVOB_OVSTATUS, OVOB_OVGUID) values (5, 4, 2, 3, "
                              "'{01234567-89AB-CDEF-0123-456789ABCDEF}')")}
            << OvAnswer(OvAt(10, S("<OB>") + booking + S("</OB>"))) << true
            << QStringList {S("select OVOB_OVSTATUS from ONVAONLBUCH") + S("=0"),
                            S("select OVOB_STATUS from ONVAONLBUCH") + S("=2"),
                            S("select OVOB_KND from ONVAONLBUCH") + S("=3")}
            << QStringList();
        // The portal spells the GUID of a row it sends again otherwise: the row is found.
        const QString guest
            = S("<K><OVOK_ID>3</OVOK_ID><OVOK_NAME1>Neu</OVOK_NAME1>"
                "<OVOK_OVSTATUS>1</OVOK_OVSTATUS><OVOK_OVGUID>%1</OVOK_OVGUID></K>");
        // The two checks belong together. A count of 1 shows that no second row was inserted, and
        // the name Neu shows that the stored row was updated and not merely skipped.
        const QStringList guestUpdated = {S("select count(*) from ONVAONLKND") + S("=1"),
                                          S("select OVOK_NAME1 from ONVAONLKND") + S("=Neu")};
        QTest::newRow("GUID stored bare in lower case, sent braced in upper case")
            << QStringList {S(
                   "insert into ONVAONLKND (OVOK_ID, OVOK_NAME1, OVOK_OVSTATUS, OVOK_OVGUID) "
                   "values (3, 'Alt', 1, '0123456789abcdef0123456789abcdef')")}
            << OvAnswer(OvAt(9,
                             S("<G>") + guest.arg(S("{01234567-89AB-CDEF-0123-456789ABCDEF}"))
                                 + S("</G>")))
            << true << guestUpdated << QStringList();
        QTest::newRow("GUID stored in braces, sent in upper case without them")
            << QStringList {S(
                   "insert into ONVAONLKND (OVOK_ID, OVOK_NAME1, OVOK_OVSTATUS, OVOK_OVGUID) "
                   "values (3, 'Alt', 1, '{01234567-89ab-cdef-0123-456789abcdef}')")}
            << OvAnswer(
                   OvAt(9, S("<G>") + guest.arg(S("0123456789ABCDEF0123456789ABCDEF")) + S("</G>")))
            << true << guestUpdated << QStringList();
        // The portal indents its document: white space around a GUID is part of its text.
        QTest::newRow("GUID stored with line breaks and tabs, sent without")
            << QStringList {S(
                   "insert into ONVAONLKND (OVOK_ID, OVOK_NAME1, OVOK_OVSTATUS, OVOK_OVGUID) "
                   "values (3, 'Alt', 1, '\n\t\t{01234567-89ab-cdef-0123-456789abcdef}\r\n\t')")}
            << OvAnswer(
                   OvAt(9, S("<G>") + guest.arg(S("0123456789ABCDEF0123456789ABCDEF")) + S("</G>")))
            << true << guestUpdated << QStringList();
        // The deletion is stored with braces and dashes in upper case and sent bare in lower case.
        // Status 0 removes the stored row, so the count falls to 0; without the match by digits it
        // would stay 1.
        QTest::newRow("deletion found in another spelling")
            << QStringList {S("insert into ONVADELETE (OVD_OVGUID, OVD_OVSTATUS) values "
                              "('{01234567-89AB-CDEF-0123-456789ABCDEF}', 1)")}
            << OvAnswer(OvAt(12,
                             S("<D><X><OVD_OVGUID>0123456789abcdef0123456789abcdef</OVD_OVGUID>"
                               "<OVD_OVSTATUS>0</OVD_OVSTATUS></X></D>")))
            << true << QStringList {S("select count(*) from ONVADELETE") + S("=0")}
            << QStringList();
        // The zero date is no calendar date and is stored as day 0, which the check finds as a
        // moment before 1899-12-31. ANR_ID is a column, but of another table, so here it is
        // skipped just like Bemerkung. Skipped names are reported in the order they came, and the
        // rest of the row is stored.
        QTest::newRow("zero date, quote, element that is no column")
            << QStringList()
            << OvAnswer(OvAt(11,
                             S("<R><Z><OVOR_ID>3</OVOR_ID><OVOR_BUCH>5</OVOR_BUCH>"
                               "<OVOR_ANREISE>0000-00-00 00:00:00</OVOR_ANREISE>"
                               "<OVOR_OBJTYP>D'Z</OVOR_OBJTYP><OVOR_PREIS>80.5</OVOR_PREIS>"
                               "<ANR_ID>1</ANR_ID><Bemerkung>x</Bemerkung>"
                               "<OVOR_OVGUID>{G-1}</OVOR_OVGUID></Z></R>")))
            << true
            << QStringList {S("select count(*) from ONVAONLRES where OVOR_ANREISE < "
                              "'1899-12-31'")
                                + S("=1"),
                            S("select OVOR_OBJTYP from ONVAONLRES") + S("=D'Z"),
                            S("select OVOR_PREIS from ONVAONLRES") + S("=80.5")}
            << QStringList {S("ANR_ID"), S("Bemerkung")};
        // A name of 100 letters is shortened to the 80 its column holds and the row is kept. GUID
        // columns follow another rule: a shortened GUID could not be matched again, so such a row
        // is refused instead.
        QTest::newRow("a text longer than its column is cut to it")
            << QStringList()
            << OvAnswer(
                   OvAt(9,
                        S("<G><K><OVOK_ID>3</OVOK_ID><OVOK_NAME1>%1</OVOK_NAME1><OVOK_OVGUID>{K-3}"
                          "</OVOK_OVGUID></K></G>")
                            .arg(QString(100, u'n'))))
            << true << QStringList {S("select length(OVOK_NAME1) from ONVAONLKND") + S("=80")}
            << QStringList();
        // Names as long as a real answer's keep the answer within its elements' share.
        QTest::newRow("a column nested 200000 levels deep is read from its own text")
            << QStringList()
            << OvAnswer(OvAt(11,
                             S("<R><Z><OVOR_ID>4</OVOR_ID><OVOR_OBJTYP>DZ")
                                 + S("<xyz>").repeated(200000) + S("</xyz>").repeated(200000)
                                 + S("</OVOR_OBJTYP><OVOR_OVGUID>{G-4}</OVOR_OVGUID></Z></R>")))
            << true
            << QStringList {S("select OVOR_OBJTYP from ONVAONLRES where OVOR_ID = 4") + S("=DZ")}
            << QStringList();
        // Shows both outcomes in one answer. {D-1} comes with status 0 and its stored row is
        // removed, while {D-2} is unknown here and has status 1, so it is inserted and remains as
        // the only row.
        QTest::newRow("deletion: stored one with status 0 removed, new one stored")
            << QStringList {S(
                   "insert into ONVADELETE (OVD_OVGUID, OVD_OVSTATUS) values ('{D-1}', 1)")}
            << OvAnswer(OvAt(12,
                             S("<D><X><OVD_OVGUID>{D-1}</OVD_OVGUID><OVD_OVSTATUS>0"
                               "</OVD_OVSTATUS></X><X><OVD_OVGUID>{D-2}</OVD_OVGUID>"
                               "<OVD_OVSTATUS>1</OVD_OVSTATUS></X></D>")))
            << true << QStringList {S("select OVD_OVGUID from ONVADELETE") + S("={D-2}")}
            << QStringList();
        // A known deletion that comes back with a status other than 0 is neither removed nor
        // updated: the sent 3 is not taken over and the stored 1 stays.
        QTest::newRow("deletion with another status stays")
            << QStringList {S(
                   "insert into ONVADELETE (OVD_OVGUID, OVD_OVSTATUS) values ('{D-1}', 1)")}
            << OvAnswer(OvAt(12,
                             S("<D><X><OVD_OVGUID>{D-1}</OVD_OVGUID><OVD_OVSTATUS>3"
                               "</OVD_OVSTATUS></X></D>")))
            << true << QStringList {S("select OVD_OVSTATUS from ONVADELETE") + S("=1")}
            << QStringList();
        // Place 13 counted from 0 is the fourteenth group and has no table. Its row looks like a
        // receipt for rule 7, yet the rule keeps status 1. The answer as a whole is still
        // accepted.
        QTest::newRow("groups beyond the thirteenth are left alone")
            << rules << OvAnswer(OvAt(13, S("<More><X><PR_ID>7</PR_ID></X></More>"))) << true
            << QStringList {ruleStates[0] + S("=1")} << QStringList();
    }
    // Applies one answer and then runs the row's check statements. ApplyAnswer has three outcomes:
    // true for stored, false for an answer to another account or type, and an exception for a bad
    // answer, which badAnswersChangeNothing covers.
    void answerIsStoredByPosition()
    {
        QFETCH(QStringList, setup);
        QFETCH(QByteArray, answer);
        QFETCH(bool, accepted);
        QFETCH(QStringList, checks);
        QFETCH(QStringList, skipped);
        TTestDataModule m(QString(), QStringList(kOvSyncQuiet) << setup);
        TOnvaraSync sync(m.Conn(), OvAccount());
        QCOMPARE(sync.ApplyAnswer(answer), accepted);
        for (const QString &c : checks) {
            // A check is a statement, an equals sign and the expected text, and statements contain
            // equals signs themselves. Splitting at the last one turns "... where PR_ID = 7=0"
            // into the statement up to 7 and the value 0. An expected text may therefore hold no
            // equals sign.
            const qsizetype eq = c.lastIndexOf(u'=');
            QCOMPARE(OvScalar(c.left(eq)).toString(), c.mid(eq + 1));
        }
        QCOMPARE(sync.SkippedElements(), skipped);
    }

    // A GUID the portal writes on a line of its own, after eight blanks as a formatted answer
    // does, is longer than its column with its white space: it is stored without it and found
    // again when the portal sends its row again, so the answer is taken at every run.
    void guidOnALineOfItsOwnIsFoundAgain()
    {
        TTestDataModule m(QString(), kOvSyncQuiet);
        // The text of the GUID element is 9 characters of white space, 38 of GUID and 7 more of
        // white space, 54 in all, against a column of 38. The name is left open so that each run
        // can send another one.
        const QString guest = S("<G><K><OVOK_ID>3</OVOK_ID><OVOK_NAME1>%1</OVOK_NAME1>"
                                "<OVOK_OVSTATUS>1</OVOK_OVSTATUS><OVOK_OVGUID>\n        "
                                "{01234567-89ab-cdef-0123-456789abcdef}\n      </OVOK_OVGUID>"
                                "</K></G>");
        TOnvaraSync sync(m.Conn(), OvAccount());
        QVERIFY(sync.ApplyAnswer(OvAnswer(OvAt(9, guest.arg(S("Alt"))))));
        QVERIFY(sync.ApplyAnswer(OvAnswer(OvAt(9, guest.arg(S("Neu"))))));
        // The first answer inserts the row, the second finds it, and the third shows that the
        // update in between left the GUID in a form that can be found again.
        QVERIFY(sync.ApplyAnswer(OvAnswer(OvAt(9, guest.arg(S("Neuer"))))));
        QCOMPARE(sync.Notes(), QStringList());
        QCOMPARE(OvScalar(S("select count(*) from ONVAONLKND")).toInt(), 1);
        QCOMPARE(OvScalar(S("select OVOK_NAME1 from ONVAONLKND")).toString(), S("Neuer"));
        QCOMPARE(OvScalar(S("select OVOK_OVGUID from ONVAONLKND")).toString(),
                 S("{01234567-89ab-cdef-0123-456789abcdef}"));
    }

    // A GUID in any spelling is stored without its surrounding white space and never cut: one
    // that does not fit its column then is refused for its row, named, and the rows after it
    // are stored. A row an earlier build stored in another spelling, white space included, is
    // found and keeps its GUID as stored; every answer after the first is taken as well.
    void guidSpellingsAreTrimmedAndFoundOnce_data()
    {
        // The three columns drive the whole test. A null QString has a meaning of its own: in
        // before it means that no row is stored, in stored that the sent row must be refused. An
        // empty but non-null string would not be treated that way.
        QTest::addColumn<QString>("before"); // as an earlier build stored it; null: none
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("stored"); // the GUID afterwards; null: the row is refused
        const QString braced = S("{01234567-89AB-CDEF-0123-456789ABCDEF}");
        const QString lower = S("{01234567-89ab-cdef-0123-456789abcdef}");
        const QString bare = S("0123456789abcdef0123456789abcdef");
        QTest::newRow("eight blanks on a line of its own")
            << QString() << S("\n        ") + braced + S("\n      ") << braced;
        QTest::newRow("tabs and a carriage return, bare")
            << QString() << S("\t\t") + bare + S("\r\n\t") << bare;
        // White space is meant in the Unicode sense. A no-break space, an ideographic space and a
        // line separator are removed as well as ASCII blanks.
        QTest::newRow("no-break, ideographic and line separator spaces")
            << QString() << S("\u00a0\u3000") + lower + S("\u2028") << lower;
        QTest::newRow("dashes without braces, blanks")
            << QString() << S("  01234567-89ab-cdef-0123-456789abcdef  ")
            << S("01234567-89ab-cdef-0123-456789abcdef");
        // Trimming leaves the 38 characters of the braced GUID plus "-1", which makes 40. The
        // column holds 38, so the row is refused and not stored under a shortened GUID.
        QTest::newRow("over-long after trimming")
            << QString() << S("\n        ") + braced + S("-1\n      ") << QString();
        // Here the GUID without "-1" is already stored. The over-long one must not be taken for
        // it, so the stored row keeps its name Alt as well as its GUID.
        QTest::newRow("over-long after trimming, its digits stored")
            << braced << S("\n        ") + braced + S("-1\n      ") << QString();
        // The stored GUID has white space around it and still counts as the same GUID. The
        // expected text is the stored one with its white space: an update changes the other
        // columns and leaves the GUID as it was.
        QTest::newRow("stored with line breaks, sent in braces")
            << S("\n\t") + bare + S("\r\n") << braced << S("\n\t") + bare + S("\r\n");
        QTest::newRow("stored in braces, sent bare on a line of its own")
            << lower << S("\n        0123456789ABCDEF0123456789ABCDEF\n      ") << lower;
        QTest::newRow("stored in braces without dashes, sent with dashes")
            << S(" {0123456789ABCDEF0123456789ABCDEF}") << S("01234567-89ab-cdef-0123-456789abcdef")
            << S(" {0123456789ABCDEF0123456789ABCDEF}");
        QTest::newRow("stored with dashes without braces, sent in braces")
            << S("01234567-89AB-CDEF-0123-456789ABCDEF") << lower
            << S("01234567-89AB-CDEF-0123-456789ABCDEF");
        QTest::newRow("stored bare, sent bare in another case") << bare << bare.toUpper() << bare;
    }
    void guidSpellingsAreTrimmedAndFoundOnce()
    {
        QFETCH(QString, before);
        QFETCH(QString, sent);
        QFETCH(QString, stored);
        TTestDataModule m(QString(), kOvSyncQuiet);
        // The GUID is passed as a parameter, so its line breaks and tabs reach the column exactly
        // as given. This plays the part of a row written by an earlier build.
        if (!before.isNull()) {
            TQuery q(m.Conn(),
                     S("insert into ONVAONLKND (OVOK_ID, OVOK_NAME1, OVOK_OVSTATUS, "
                       "OVOK_OVGUID) values (3, 'Alt', 1, :GUID)"));
            q.SetParam(S("GUID"), before);
            q.ExecSQL();
        }
        const QString row = S("<K><OVOK_ID>%1</OVOK_ID><OVOK_NAME1>%2</OVOK_NAME1>"
                              "<OVOK_OVSTATUS>1</OVOK_OVSTATUS><OVOK_OVGUID>%3</OVOK_OVGUID></K>");
        // A second guest that follows the tested row in every answer. It shows that refusing the
        // row before it neither ends the run nor undoes the rest.
        const QString four
            = row.arg(S("4"), S("Vier"), S("{11111111-2222-3333-4444-555555555555}"));
        const auto answer = [&](const QString &guid) {
            return OvAnswer(OvAt(9, S("<G>") + row.arg(S("3"), S("Neu"), guid) + four + S("</G>")));
        };
        TOnvaraSync sync(m.Conn(), OvAccount());
        // The same answer is applied twice by one object. The first run meets the row as it was
        // stored before, or none; the second meets what the first run left, so a GUID stored in a
        // form that cannot be found again would show up as an extra row.
        for (int run = 0; run < 2; ++run) {
            QVERIFY(sync.ApplyAnswer(answer(sent)));
            QCOMPARE(OvScalar(S("select OVOK_NAME1 from ONVAONLKND where OVOK_ID = 4")).toString(),
                     S("Vier"));
            // One note is expected after the second run as well as after the first, so notes do
            // not pile up from answer to answer. The message quotes the trimmed GUID and gives
            // both lengths, 40 sent and 38 possible.
            if (stored.isNull()) {
                QCOMPARE(sync.Notes().size(), 1);
                QCOMPARE(sync.Notes().first(),
                         S("Das Onvara-Portal sendet eine Zeile für ONVAONLKND (OVOK_ID 3, GUID "
                           "\"{01234567-89AB-CDEF-0123-456789ABCDEF}-1\") mit einer GUID von 40 "
                           "Zeichen, die Spalte OVOK_OVGUID fasst 38; die Zeile wurde nicht "
                           "gespeichert."));
                QCOMPARE(OvScalar(S("select count(*) from ONVAONLKND where OVOK_ID = 3")).toInt(),
                         before.isNull() ? 0 : 1);
                // GUID and name are joined into one text, so a single comparison shows that the
                // refused row changed neither of them.
                if (!before.isNull())
                    QCOMPARE(OvScalar(S("select OVOK_OVGUID || OVOK_NAME1 from ONVAONLKND where "
                                        "OVOK_ID = 3"))
                                 .toString(),
                             before + S("Alt"));
                continue;
            }
            QCOMPARE(sync.Notes(), QStringList());
            // Two rows are the tested guest and guest 4. A third would mean that the GUID was not
            // recognised and its row was inserted anew.
            QCOMPARE(OvScalar(S("select count(*) from ONVAONLKND")).toInt(), 2);
            QCOMPARE(OvScalar(S("select OVOK_OVGUID || OVOK_NAME1 from ONVAONLKND where "
                                "OVOK_ID = 3"))
                         .toString(),
                     stored + S("Neu"));
        }
        if (stored.isNull())
            return;
        // Sent again in the program's own spelling, the row is found once more.
        QVERIFY(sync.ApplyAnswer(answer(FormatGuidText(OnvaraGuidDigits(sent)))));
        // The answer before this line reduces the sent GUID to its digits and writes it in braces
        // with dashes. The count must still be 2, whichever spelling is stored.
        QCOMPARE(OvScalar(S("select count(*) from ONVAONLKND")).toInt(), 2);
    }

    // A deletion the portal sends padded on a line of its own is stored without the padding, and
    // carried out when the portal sends it with status 0; so is one an earlier build stored
    // with white space around it.
    void paddedWaitingDeletionIsCarriedOut()
    {
        // The stored deletion has a bare lower-case GUID with white space on both sides. Below it
        // is sent as second, in braces and upper case, so the match has to overcome both
        // differences at once.
        TTestDataModule m(QString(),
                          QStringList(kOvSyncQuiet)
                              << S("insert into ONVADELETE (OVD_OVGUID, OVD_OVSTATUS) values "
                                   "('\n\t0123456789abcdef0123456789abcde2\n', 1)"));
        const QString deletion = S("<X><OVD_OVGUID>\n        %1\n      </OVD_OVGUID>"
                                   "<OVD_OVSTATUS>%2</OVD_OVSTATUS></X>");
        const QString first = S("{01234567-89AB-CDEF-0123-456789ABCDE1}");
        const QString second = S("{01234567-89AB-CDEF-0123-456789ABCDE2}");
        TOnvaraSync sync(m.Conn(), OvAccount());
        QVERIFY(sync.ApplyAnswer(
            OvAnswer(OvAt(12, S("<D>") + deletion.arg(first, S("1")) + S("</D>")))));
        // Compares with the plain text of the GUID, so it also proves that the padding was dropped
        // on storing and not merely ignored when searching.
        QCOMPARE(OvScalar(S("select count(*) from ONVADELETE where OVD_OVGUID = '%1'").arg(first))
                     .toInt(),
                 1);
        // Both deletions arrive padded and with status 0. The first was stored by the answer
        // above, the second by the setup, and after this the table must be empty.
        QVERIFY(sync.ApplyAnswer(OvAnswer(OvAt(12,
                                               S("<D>") + deletion.arg(first, S("0"))
                                                   + deletion.arg(second, S("0")) + S("</D>")))));
        QCOMPARE(OvScalar(S("select count(*) from ONVADELETE")).toInt(), 0);
    }

    // GUIDs an earlier build cut to their column after white space have lost digits: check
    // names each such row; a GUID with white space that is whole is none of them.
    void cutGuidsAreNamedForCheck()
    {
        // The text has 9 characters of white space before the GUID, so cutting it to 38 leaves 29
        // of the GUID, "{01234567-89ab-cdef-0123-4567". That is 24 of its 32 digits; the last 8
        // are lost and cannot be restored from the row.
        const QString cut
            = (S("\n        ") + S("{01234567-89ab-cdef-0123-456789abcdef}")).left(38);
        TTestDataModule m(QString(), kOvSyncQuiet);
        const auto insert = [&](const QString &sql, const QString &guid) {
            TQuery q(m.Conn(), sql);
            q.SetParam(S("GUID"), guid);
            q.ExecSQL();
        };
        const QString guest = S("insert into ONVAONLKND (OVOK_ID, OVOK_OVSTATUS, OVOK_OVGUID) "
                                "values (%1, 1, :GUID)");
        insert(guest.arg(3), cut);
        // White space and 32 digits, 36 characters together: padded but whole, so it must not be
        // named.
        insert(guest.arg(4), S("\n\t0123456789abcdef0123456789abcdef\r\n"));
        insert(guest.arg(5), S("{01234567-89ab-cdef-0123-456789abcde5}"));
        // Two blanks, 32 digits and four blanks fill the column to exactly 38 characters, as a cut
        // GUID does. Length alone therefore cannot decide; what counts is whether the digits are
        // complete.
        insert(guest.arg(6), S("  0123456789abcdef0123456789abcde6    "));
        insert(S("insert into ONVADELETE (OVD_OVGUID, OVD_OVSTATUS) values (:GUID, 1)"), cut);
        const QString rest = S(": eine frühere Programmversion hat die GUID auf 38 Zeichen gekürzt "
                               "gespeichert; der Abgleich findet die Zeile darunter nicht wieder. "
                               "Bitte wenden Sie sich an den Betreiber des Onvara-Portals.");
        // The list is compared whole, which also shows that guests 4, 5 and 6 are not named. The
        // GUID is quoted without its white space. A deletion has no id column, so its message
        // gives the GUID alone.
        QCOMPARE(OnvaraCutGuids(m.Conn()),
                 QStringList({S("Onvara-Zeile ONVAONLKND (OVOK_ID 3, GUID "
                                "\"{01234567-89ab-cdef-0123-4567\")")
                                  + rest,
                              S("Onvara-Zeile ONVADELETE (GUID \"{01234567-89ab-cdef-0123-4567\")")
                                  + rest}));
    }

    // A row is found through its table's GUID indexes: each group looks its GUIDs up in all
    // their spellings through the index on the trimmed GUID, each statement of a row finds
    // it by its stored text through the GUID column's index, and none reads a table whole.
    void rowsAreFoundThroughTheGuidIndex()
    {
        // A GUID of the test by a tag of two hex digits, in braces as stored and bare as sent.
        const auto braced = [](const char *tag) {
            return S("{00000000-0000-0000-0000-0000000000%1}").arg(QLatin1String(tag));
        };
        const auto bare = [](const char *tag) {
            return S("000000000000000000000000000000%1").arg(QString::fromLatin1(tag).toLower());
        };
        // One stored row for each of the four tables an answer writes to, with the GUID in braces.
        // Together with the answer below, every table sees one GUID that is known in another
        // spelling and one that is new.
        TTestDataModule m(
            QString(),
            QStringList(kOvSyncQuiet)
                << S("insert into ONVAONLKND (OVOK_ID, OVOK_NAME1, OVOK_OVSTATUS, OVOK_OVGUID) "
                     "values (3, 'Alt', 1, '%1')")
                       .arg(braced("C3"))
                << S("insert into ONVAONLBUCH (OVOB_ID, OVOB_KND, OVOB_STATUS, OVOB_OVSTATUS, "
                     "OVOB_OVGUID) values (5, 3, 0, 1, '%1')")
                       .arg(braced("B5"))
                << S("insert into ONVAONLRES (OVOR_ID, OVOR_BUCH, OVOR_OVSTATUS, OVOR_OVGUID) "
                     "values (8, 5, 1, '%1')")
                       .arg(braced("E8"))
                << S("insert into ONVADELETE (OVD_OVGUID, OVD_OVSTATUS) values ('%1', 1)")
                       .arg(braced("D1")));
        // The four groups follow one another from place 9 to 12: guests, bookings, reservations,
        // deletions. In each, the first row is sent bare and so is not found by its text as sent,
        // and the second has a GUID not stored here. This makes the lookup of further spellings
        // necessary in every group.
        const QString data
            = OvAt(9,
                   S("<K><R><OVOK_ID>3</OVOK_ID><OVOK_NAME1>Neu</OVOK_NAME1><OVOK_OVGUID>%1"
                     "</OVOK_OVGUID></R><R><OVOK_ID>4</OVOK_ID><OVOK_OVGUID>%2</OVOK_OVGUID></R>"
                     "</K><B><R><OVOB_ID>5</OVOB_ID><OVOB_KND>4</OVOB_KND><OVOB_OVGUID>%3"
                     "</OVOB_OVGUID></R><R><OVOB_ID>6</OVOB_ID><OVOB_OVGUID>%4</OVOB_OVGUID></R>"
                     "</B><L><R><OVOR_ID>8</OVOR_ID><OVOR_BUCH>6</OVOR_BUCH><OVOR_OVGUID>%5"
                     "</OVOR_OVGUID></R><R><OVOR_ID>9</OVOR_ID><OVOR_OVGUID>%6</OVOR_OVGUID></R>"
                     "</L><D><R><OVD_OVGUID>%7</OVD_OVGUID><OVD_OVSTATUS>0</OVD_OVSTATUS></R><R>"
                     "<OVD_OVGUID>%8</OVD_OVGUID><OVD_OVSTATUS>1</OVD_OVSTATUS></R></D>")
                       .arg(bare("C3"), braced("C4"), bare("B5"), braced("B6"),
                            bare("E8").toUpper(), braced("E9"), bare("D1"), braced("D2")));
        QMutex lock;
        QStringList run;
        // The hook sees each statement before it runs and collects the text for the plans below.
        // It holds references to lock and run, which are local to this test.
        BeforeSqlStatement = [&](const QString &sql) {
            const QMutexLocker locked(&lock);
            run << sql;
        };
        TOnvaraSync sync(m.Conn(), OvAccount());
        // The result is kept in a variable because QVERIFY leaves the method when it fails. The
        // hook must be taken down first, or it would go on pointing at locals that no longer
        // exist.
        const bool accepted = sync.ApplyAnswer(OvAnswer(data));
        BeforeSqlStatement = nullptr;
        QVERIFY(accepted);
        QCOMPARE(
            OvScalar(S("select count(*) || ' ' || max(OVOK_NAME1) from ONVAONLKND")).toString(),
            S("2 Neu"));
        // The sum of 4 shows that booking 5 went from guest 3 to 4. Booking 6 was sent without a
        // guest and adds nothing. The reservations are checked the same way, from 5 to 6.
        QCOMPARE(OvScalar(S("select count(*) || ' ' || sum(OVOB_KND) from ONVAONLBUCH")).toString(),
                 S("2 4"));
        QCOMPARE(OvScalar(S("select count(*) || ' ' || sum(OVOR_BUCH) from ONVAONLRES")).toString(),
                 S("2 6"));
        // One row is left: D1 was sent with status 0 and removed, D2 was new and has been stored.
        QCOMPARE(
            OvScalar(S("select count(*) || ' ' || max(OVD_OVGUID) from ONVADELETE")).toString(),
            S("1 ") + braced("D2"));
        // The plans are taken over tables of a hotel's size: over a few rows, reading a whole
        // index costs less than looking up a batch of spellings.
        const QString series = TestOnPostgres()
            ? S("select i from generate_series(1, 50000) as g(i)")
            : S("with recursive g(i) as (select 1 union all select i + 1 from g where i < 50000) "
                "select i from g");
        // Fills every table that takes in rows with 50,000 more. Ids start at 101 and so miss the
        // small ids used above, and the GUID texts F1, F2 and so on match none of the test's
        // GUIDs. A table without an id column gets its GUID alone.
        for (const TOnvaraEntity &e : OnvaraEntities())
            if (e.In)
                SqlRun(m.Conn(),
                       e.IdColumn.isEmpty()
                           ? S("insert into %1 (%2) select 'F' || i from (%3) as x")
                                 .arg(e.Table, e.GuidColumn, series)
                           : S("insert into %1 (%2, %3) select i + 100, 'F' || i from (%4) as x")
                                 .arg(e.Table, e.IdColumn, e.GuidColumn, series));
        static const QRegularExpression param(S(":(\\w+)"));
        for (const TOnvaraEntity &e : OnvaraEntities()) {
            if (!e.In)
                continue;
            // Two indexes serve two kinds of statement: the one on the trimmed GUID finds a sent
            // GUID in its spellings, the one on the plain column finds the row again by its stored
            // text. Both names must exist before a plan can be searched for them.
            const QString index = SchemaIndexName(e.Table, e.GuidColumn);
            const QString trimmed = SchemaIndexName(e.Table, S("trimmed(%1)").arg(e.GuidColumn));
            QVERIFY(!index.isEmpty() && !trimmed.isEmpty());
            int lookups = 0, byGuid = 0;
            for (const QString &sql : run) {
                // The table name is matched with its quotation marks, so a table whose name merely
                // contains this one is not mistaken for it.
                if (!sql.contains(u'"' + e.Table + u'"', Qt::CaseInsensitive))
                    continue;
                // The parameter names tell the statements apart: a batch lookup of spellings binds
                // :G0 and onwards, a statement for one row binds a name beginning with OVGUID.
                const bool lookup = sql.contains(S(":G0"));
                if (!lookup && !sql.contains(S(":OVGUID"))) {
                    // What uses neither parameter, such as an insert, passes as long as it is no
                    // select. A select on this table without a GUID condition would be a read that
                    // the indexes do not serve.
                    QVERIFY2(!sql.startsWith(S("select"), Qt::CaseInsensitive), qPrintable(sql));
                    continue;
                }
                (lookup ? lookups : byGuid) += 1;
                QHash<QString, QVariant> values;
                // The same placeholder value is bound to every parameter found in the text, since
                // the statement is only planned here and its result does not matter.
                for (auto it = param.globalMatch(sql); it.hasNext();)
                    values.insert(it.next().captured(1), S("1"));
                const QString plan = QueryPlanBound(m.Conn(), sql, values);
                QVERIFY2(PlanUsesIndex(plan, lookup ? trimmed : index),
                         qPrintable(sql + u'\n' + plan));
            }
            // Once as sent, then in the other spellings of the GUIDs not found so.
            QVERIFY2(byGuid > 0, qPrintable(e.Table));
            // Exactly two lookups per table, however many rows the group holds: GUIDs are asked
            // for in batches, not row by row. The second is needed because the bare GUID and the
            // new one both miss in the first.
            QCOMPARE(lookups, 2);
        }
    }

    // An answer that is not the portal's document stops the run with a message and stores none
    // of its rows, also those before the fault.
    void badAnswersChangeNothing_data()
    {
        // The message column may hold just a part of the text, because the test looks for it
        // within the exception's message. Rows with the full wording pin down what the user reads.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("message");
        const QString good = S("<B><OVOB_ID>5</OVOB_ID><OVOB_OVGUID>{A}</OVOB_OVGUID></B>");
        const QString wayOut = S("; es wurde nichts übernommen. Bitte wenden Sie sich an den "
                                 "Betreiber des Onvara-Portals.");
        QTest::newRow("not XML") << QByteArray("Fehler 500")
                                 << S("Die Antwort des Onvara-Portals ist kein XML (Zeile 1: "
                                      "Text, wo ein XML-Element beginnen müsste)")
                + wayOut;
        QTest::newRow("cut off") << QByteArray("<Q><Data>Fehler</Data>")
                                 << S("Die Antwort des Onvara-Portals bricht in Zeile 1 ab, "
                                      "bevor alle XML-Elemente geschlossen sind (unvollständig)")
                + wayOut;
        QTest::newRow("empty") << QByteArray()
                               << S("Die Antwort des Onvara-Portals ist leer (kein XML-Element "
                                    "bis zum Ende in Zeile 1)")
                + wayOut;
        // The byte 0xF6 is an o with umlaut in Latin-1. In UTF-8 it cannot start a character, so
        // the answer contradicts its own declaration and is refused instead of being read with a
        // replacement character.
        QTest::newRow("wrongly encoded")
            << OvAnswer(S("<G0/>")).replace("<User>hotel", "<User>h\xf6tel")
            << S("Die Antwort des Onvara-Portals ist falsch kodiert (Zeile 1: Bytes, die in der "
                 "Kodierung UTF-8 kein Zeichen sind)")
                + wayOut;
        QTest::newRow("no data element")
            << QByteArray("<Q><Set><Type>Onvara</Type><Version>2.0</Version></Set></Q>")
            << S("nicht die erwarteten Elemente");
        // The root is named Fault, without its ns prefix. Naming it tells the reader of the
        // message what kind of document came in place of an answer.
        QTest::newRow("a foreign document is named by its root")
            << QByteArray("<?xml version=\"1.0\"?>\n<ns:Fault xmlns:ns=\"urn:x\"><Code>503</Code>"
                          "<Text>Wartung</Text></ns:Fault>")
            << S("Die Antwort des Onvara-Portals enthält nicht die erwarteten Elemente "
                 "(Wurzelelement \"Fault\")")
                + wayOut;
        QTest::newRow("account without password")
            << QByteArray("<Q><Set><Type>Onvara</Type><Version>2.0</Version></Set>"
                          "<Account><User>hotel</User></Account><Data/></Q>")
            << S("nicht die erwarteten Elemente");
        // The first group acknowledges rule 7 and the later one begins with a good booking, so two
        // changes precede the value x6. Both must be undone: the test expects the rule still at 1
        // and no booking stored.
        QTest::newRow("a number that is none, after a good row")
            << OvAnswer(OvAt(3, S("<P><X><PR_ID>7</PR_ID></X></P>"))
                        + OvAt(6,
                               S("<OB>") + good
                                   + S("<B><OVOB_ID>x6</OVOB_ID><OVOB_OVGUID>{B}"
                                       "</OVOB_OVGUID></B></OB>")))
            << S("ungültigen Wert \"x6\"");
        // Both guests have id 3 but different GUIDs, so the second is not an update of the first
        // and its insert fails on the id. The expected text ends after the colon, because what
        // follows is the reason for the failure and may vary with the database.
        QTest::newRow("a row the table cannot take is named")
            << OvAnswer(OvAt(9,
                             S("<G><K><OVOK_ID>3</OVOK_ID><OVOK_OVGUID>{A}</OVOK_OVGUID></K>"
                               "<K><OVOK_ID>3</OVOK_ID><OVOK_OVGUID>{B}</OVOK_OVGUID></K></G>")))
            << S("Das Onvara-Portal sendet eine Zeile für ONVAONLKND (OVOK_ID 3, GUID {B}), die "
                 "nicht gespeichert werden kann: ");
        // Bounded before the reader sees it: the reader's time grows with the square of one
        // element's attributes.
        for (int n : {257, 80000, 160000}) {
            // 257 is one more than the bound and checks its edge. The two large numbers would make
            // a reader whose time grows with the square of the count noticeably slow, so they show
            // that the refusal comes before that work.
            QByteArray attributes;
            for (int i = 0; i < n; ++i)
                attributes += " a" + QByteArray::number(i) + "=\"1\"";
            QTest::addRow("an element of %d attributes after a good row", n)
                << OvAnswer(OvAt(6,
                                 S("<OB>") + good
                                     + S("<B%1><OVOB_ID>6</OVOB_ID></B></OB>")
                                           .arg(QString::fromLatin1(attributes))))
                << S("enthält ein Element mit mehr als 256 Attributen");
        }
        // The raw count passes over no document type and no encoding it does not decode.
        QByteArray attributes;
        for (int i = 0; i < 80000; ++i)
            attributes += " a" + QByteArray::number(i) + "=\"1\"";
        const QString many = S("<OB>") + good
            + S("<B%1><OVOB_ID>6</OVOB_ID></B></OB>").arg(QString::fromLatin1(attributes));
        const QString form = S("Die Antwort des Onvara-Portals liegt in einer Form vor, die das "
                               "Programm nicht liest, und wurde nicht gelesen; es wurde nichts "
                               "übernommen. Bitte wenden Sie sich an den Betreiber des "
                               "Onvara-Portals.");
        // The single quote stands in a comment inside the document type. A raw scan that took it
        // for the start of a quoted text would run on to the next quote, in the comment after the
        // document, and pass over the 80,000 attributes between. Refusing the document type avoids
        // having to interpret it.
        QTest::newRow("a quote in a comment of the document type")
            << OvAnswer(OvAt(6, many)).replace("?>", "?><!DOCTYPE X [<!-- ' -->]>") + "<!-- ' -->"
            << form;
        // An attribute list with defaults gives every B element 80,000 attributes that its own tag
        // does not show. Counting the attributes written in the tags would find none, which is why
        // the declaration itself leads to a refusal.
        QByteArray defaults = "<!DOCTYPE Antwort [<!ATTLIST B";
        for (int i = 0; i < 80000; ++i)
            defaults += " a" + QByteArray::number(i) + " CDATA \"1\"";
        QTest::newRow("attribute defaults of the document type")
            << OvAnswer(OvAt(6, S("<OB>") + good + S("</OB>")))
                   .replace("?>", "?>" + defaults + ">]>")
            << form;
        // UTF-7 can write angle brackets and quotes as coded sequences, so a count on the raw
        // bytes would miss the tag. The expected message shows that the text is decoded first and
        // then counted.
        QTest::newRow("UTF-7") << Utf7Hidden(QString::fromUtf8(OvAnswer(OvAt(6, many))))
                               << S("enthält ein Element mit mehr als 256 Attributen");
        // IBM037 is an EBCDIC encoding in which the markup characters have other byte values than
        // in ASCII. Again the bound has to apply to the decoded text.
        QTest::newRow("IBM037") << Declared("IBM037", QString::fromUtf8(OvAnswer(OvAt(6, many))))
                                << S("enthält ein Element mit mehr als 256 Attributen");
        QTest::newRow("an encoding the program cannot decode")
            << OvAnswer(OvAt(6, S("<OB>") + good + S("</OB>"))).replace("UTF-8", "x-unbekannt")
            << S("Die Antwort des Onvara-Portals gibt die Kodierung \"x-unbekannt\" an, die das "
                 "Programm nicht lesen kann, und wurde nicht gelesen; es wurde nichts übernommen. "
                 "Bitte wenden Sie sich an den Betreiber des Onvara-Portals.");
        // The page begins with a byte order mark and a blank and writes doctype in lower case, and
        // must still be recognised. It gets a message of its own because the remedy differs: the
        // user should check the network, not turn to the portal's operator.
        QTest::newRow("a web page")
            << QByteArray("\xef\xbb\xbf <!doctype HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">"
                          "<html><body>Anmeldung</body></html>")
            << S("Die Antwort des Onvara-Portals ist eine Webseite (HTML), keine XML-Antwort, und "
                 "wurde nicht gelesen; es wurde nichts übernommen. Oft sendet ein Proxy oder die "
                 "Anmeldeseite eines Netzes eine solche Seite: Prüfen Sie die Internetverbindung "
                 "dieses Arbeitsplatzes und übertragen Sie erneut.");
        // Real answers hold about 17,600 elements a megabyte.
        QTest::newRow("30 MB of empty columns")
            << OvAnswer(OvAt(6,
                             S("<OB>") + good + S("<B><OVOB_ID>6</OVOB_ID>")
                                 + S("<X/>").repeated(30 * 1024 * 1024 / 4 - 1024)
                                 + S("</B></OB>")))
            << S("Die Antwort des Onvara-Portals enthält mehr als 1.000.000 Elemente und wurde "
                 "nicht gelesen; es wurde nichts übernommen. Bitte wenden Sie sich an den "
                 "Betreiber des Onvara-Portals.");
        // Within each bound alone, many times the elements and attributes of a real answer.
        const QString dense = S("Die Antwort des Onvara-Portals enthält für ihre Länge weit mehr "
                                "Elemente und Attribute als eine echte Antwort und wurde nicht "
                                "gelesen; es wurde nichts übernommen. Bitte wenden Sie sich an "
                                "den Betreiber des Onvara-Portals.");
        // 100,000 elements with 500,000 attributes in about 2.9 MB. That stays below 32 MB, below
        // a million elements and below 256 attributes each, so just the ratio of markup to length
        // gives it away: a real answer of that length has about 51,000 elements.
        QTest::newRow("empty columns of five attributes") << OvAnswer(OvAt(
            6,
            S("<OB>") + good + S("<B><OVOB_ID>6</OVOB_ID>")
                + S("<X a=\"\" b=\"\" c=\"\" d=\"\" e=\"\"/>").repeated(100000) + S("</B></OB>")))
                                                          << dense;
        // The opposite shape: 2,000 elements are few, and 256 attributes are allowed for each.
        // Together they make 512,000 attributes in about 4.4 MB, so attributes must count towards
        // the ratio as elements do.
        QByteArray wide = "<X";
        for (int i = 0; i < 256; ++i)
            wide += " a" + QByteArray::number(i) + "=\"1\"";
        wide += "/>";
        QTest::newRow("columns of 256 attributes")
            << OvAnswer(OvAt(6,
                             S("<OB>") + good + S("<B><OVOB_ID>6</OVOB_ID>")
                                 + QString::fromLatin1(wide.repeated(2000)) + S("</B></OB>")))
            << dense;
        // The text alone is exactly 32 MB long, and the tags around it carry the answer over the
        // limit. It is one plain value, so none of the limits on markup applies.
        QTest::newRow("larger than 32 MB")
            << OvAnswer(OvAt(6,
                             S("<OB>") + good
                                 + S("<B><OVOB_ID>6</OVOB_ID><OVOB_TEXT>%1"
                                     "</OVOB_TEXT></B></OB>")
                                       .arg(QString(32 * 1024 * 1024, u'x'))))
            << S("ist größer als 32 MB");
    }
    void badAnswersChangeNothing()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, message);
        // Rule 7 waits with status 1 and serves as a witness: some of the answers acknowledge it
        // before they turn bad, and it must still be waiting afterwards.
        TTestDataModule m(
            QString(),
            QStringList(kOvSyncQuiet)
                << S("insert into PREISREGEL (PR_PTNR, PR_NR, PR_ID, PR_OVSTATUS) values (1, 1, 7, "
                     "1)"));
        TOnvaraSync sync(m.Conn(), OvAccount());
        // A bad answer is reported by an exception, unlike one for another account. If ApplyAnswer
        // returns at all, the test fails at QFAIL.
        try {
            sync.ApplyAnswer(answer);
            QFAIL("the answer was taken");
        } catch (const EGastrionError &e) {
            QVERIFY2(e.Message().contains(message), qPrintable(e.Message()));
        }
        QCOMPARE(OvScalar(S("select PR_OVSTATUS from PREISREGEL")).toInt(), 1);
        QCOMPARE(OvScalar(S("select count(*) from ONVAONLBUCH")).toInt(), 0);
    }

    // A booking taken over here keeps its mark when the portal sends it again before it has
    // received it; the answer to a request that carried it is the receipt.
    void takenOverBookingKeepsItsMarkUntilThePortalHasIt()
    {
        // Booking and room line are taken over (status 1) and wait to be sent (mark 2). The portal
        // does not know this yet.
        TTestDataModule m(
            QString(),
            QStringList(kOvSyncQuiet)
                << S("insert into ONVAONLBUCH (OVOB_ID, OVOB_KND, OVOB_STATUS, OVOB_OVSTATUS, "
                     "OVOB_OVGUID) values (5, 3, 1, 2, '{0123456789ABCDEF0123456789ABCDEF}')")
                << S("insert into ONVAONLRES (OVOR_ID, OVOR_BUCH, OVOR_BEST, OVOR_STATUS, "
                     "OVOR_OVSTATUS, OVOR_OVGUID) values (8, 5, 1, 1, 2, '{R-8}')"));
        // The portal's copy of both rows in the state before the takeover, status 0 and mark 1.
        // The two groups land at places 10 and 11, bookings and reservations.
        const QString again
            = OvAt(10,
                   S("<OB><B><OVOB_ID>5</OVOB_ID><OVOB_KND>3</OVOB_KND>"
                     "<OVOB_STATUS>0</OVOB_STATUS><OVOB_OVSTATUS>1</OVOB_OVSTATUS>"
                     "<OVOB_OVGUID>0123456789abcdef0123456789abcdef</OVOB_OVGUID></B></OB>"
                     "<OR><R><OVOR_ID>8</OVOR_ID><OVOR_BUCH>5</OVOR_BUCH>"
                     "<OVOR_STATUS>0</OVOR_STATUS><OVOR_OVSTATUS>1</OVOR_OVSTATUS>"
                     "<OVOR_OVGUID>{R-8}</OVOR_OVGUID></R></OR>"));
        // The statement joins the two tables without a condition. Each holds one row, so the
        // result is one line, such as "1/2 1/2" for status and mark of the booking and then of its
        // room line.
        const QString marks = S("select OVOB_STATUS || '/' || OVOB_OVSTATUS || ' ' || OVOR_STATUS "
                                "|| '/' || OVOR_OVSTATUS from ONVAONLBUCH, ONVAONLRES");
        {
            // This object has built no request, so the answer cannot be a receipt for the
            // takeover. The marks stay at 2, and the booking is not counted as open, though the
            // portal still calls it undecided.
            TOnvaraSync sync(m.Conn(), OvAccount());
            QVERIFY(sync.ApplyAnswer(OvAnswer(again)));
            QCOMPARE(OvScalar(marks).toString(), S("1/2 1/2"));
            QCOMPARE(CountOVBookings(m.Conn()), 0);
        }
        // Sent back, then answered: in step, and still taken over.
        TOnvaraSync sync(m.Conn(), OvAccount());
        // Building the request must come before the answer and on the same object. The answer is
        // the same as above; what changes its meaning is that a request carrying both rows went
        // before it. The marks then fall to 0 while status 1 remains.
        QCOMPARE(OvSent(sync.BuildRequest(), kOvIds), S("OnlineBookings:5 OnlineReservations:8"));
        QVERIFY(sync.ApplyAnswer(OvAnswer(again)));
        QCOMPARE(OvScalar(marks).toString(), S("1/0 1/0"));
    }

    // Open portal bookings: open, not in step, with a confirmed room line.
    void countsOpenPortalBookings_data()
    {
        QTest::addColumn<QString>("booking"); // OVOB_STATUS, OVOB_OVSTATUS
        QTest::addColumn<QString>("best"); // OVOR_BEST of its lines
        QTest::addColumn<int>("count");
        // One confirmed line among two is enough, and the result is 1 because bookings are
        // counted, not lines.
        QTest::newRow("open and confirmed") << S("0, 1") << S("0,1") << 1;
        QTest::newRow("no line confirmed") << S("0, 1") << S("0,0") << 0;
        // The null text yields no lines at all. A booking without room lines is not counted, just
        // like one whose lines are all unconfirmed.
        QTest::newRow("no line") << S("0, 1") << QString() << 0;
        QTest::newRow("taken over") << S("1, 2") << S("1") << 0;
        QTest::newRow("in step") << S("0, 0") << S("1") << 0;
    }
    void countsOpenPortalBookings()
    {
        QFETCH(QString, booking);
        QFETCH(QString, best);
        QFETCH(int, count);
        // The text in booking holds two values, so "0, 1" fills both OVOB_STATUS and OVOB_OVSTATUS
        // through one placeholder.
        QStringList setup {S("insert into ONVAONLBUCH (OVOB_ID, OVOB_KND, OVOB_STATUS, "
                             "OVOB_OVSTATUS) values (5, 1, %1)")
                               .arg(booking)};
        int id = 1;
        // Empty parts are skipped, so an empty list adds no insert. Every line refers to booking 5
        // and gets its own id from the counter.
        for (const QString &b : best.split(u',', Qt::SkipEmptyParts))
            setup << S("insert into ONVAONLRES (OVOR_ID, OVOR_BUCH, OVOR_BEST) values (%1, 5, %2)")
                         .arg(id++)
                         .arg(b);
        TTestDataModule m(QString(), setup);
        QCOMPARE(CountOVBookings(m.Conn()), count);
        // CheckForOVBookings returns an empty text here whatever the count is. The number itself
        // is passed on through AppConfig, which is why it is read only after the call.
        QCOMPARE(CheckForOVBookings(), QString());
        QCOMPARE(AppConfig->NewOVBookings, count);
    }

    // The reset sends every row of the eight tables again, leaves the room categories and puts
    // every address in step, in one transaction.
    void resetMarksTheOutgoingTables()
    {
        // The starting marks differ from the expected ones, so that each check shows a change or,
        // for OBJTYP, its absence: objects and addresses of letters begin at 0, the season and the
        // guests at 2.
        TTestDataModule m(
            QString(),
            {S("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ, OBJT_OVSTATUS) values ('DZ', 'D', 0)"),
             S("insert into OBJEKT (OBJ_ID, OBJ_NR, OBJ_OVSTATUS) values (1, 101, 0)"),
             S("insert into SAISON (SS_NR, SS_VON, SS_BIS, SS_KUERZEL, SS_OVSTATUS) values (1, "
               "'2026-01-01 00:00:00', '2026-02-01 00:00:00', 'W', 2)"),
             S("update ANREDE set ANR_OVSTATUS = 0"), S("update KND set KND_OVSTATUS = 2")});
        QVERIFY(ResetOnvaraStatus());
        QCOMPARE(OvScalar(S("select OBJT_OVSTATUS from OBJTYP")).toInt(), 0);
        QCOMPARE(OvScalar(S("select OBJ_OVSTATUS from OBJEKT")).toInt(), 1);
        QCOMPARE(OvScalar(S("select SS_OVSTATUS from SAISON")).toInt(), 1);
        // The minimum covers the whole table: if one row of ANREDE had kept its 0, the result
        // would be 0. For KND the maximum does the same in the other direction, as every row there
        // must end at 0.
        QCOMPARE(OvScalar(S("select min(ANR_OVSTATUS) from ANREDE")).toInt(), 1);
        QCOMPARE(OvScalar(S("select max(KND_OVSTATUS) from KND")).toInt(), 0);
    }

    void settingsRowIsRead()
    {
        // Each text setting is a different letter, so joining them as uph/x below shows at once if
        // two columns were exchanged.
        TTestDataModule m(QString(),
                          {S("insert into ONVARA (OV_Nr, OV_Mandant, OV_User, OV_Pwd, "
                             "OV_Host, OV_Path, OV_Interval, OV_Active, OV_SSL) values "
                             "(1, 2, 'u', 'p', 'h', '/x', 15, 1, 1)")});
        const TOnvaraConfig c = ReadOnvaraConfig(m.Conn());
        QCOMPARE(c.Nr, 1);
        QCOMPARE(c.Mandant, 2);
        QCOMPARE(c.User + c.Pwd + c.Host + c.Path, S("uph/x"));
        QCOMPARE(c.Interval, 15);
        QVERIFY(c.Active);
        QVERIFY(c.SSL);
        // Without a settings row the reader does not fail but returns a configuration that is
        // switched off, with interval 0 and no host. Callers can therefore rely on Active before
        // the first setup.
        m.Db->Exec({S("delete from ONVARA")});
        const TOnvaraConfig none = ReadOnvaraConfig(m.Conn());
        QVERIFY(!none.Active);
        QCOMPARE(none.Interval, 0);
        QVERIFY(none.Host.isEmpty());
    }

    void guidTextAndAddress_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // The digits are grouped 8-4-4-4-12 and put in braces. Their case is kept, as the mixed
        // input shows, so comparing two formatted GUIDs as text is not enough to match them.
        QTest::newRow("32 digits")
            << S("0123456789abcdef0123456789ABCDEF") << S("{01234567-89ab-cdef-0123-456789ABCDEF}");
        // The input has 35 characters. The first 32 are used and XYZ is dropped.
        QTest::newRow("longer is cut") << S("0123456789abcdef0123456789ABCDEFXYZ")
                                       << S("{01234567-89ab-cdef-0123-456789ABCDEF}");
    }
    void guidTextAndAddress()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(FormatGuidText(in), out);
        // The blanks around the host must be removed before the address is put together. With an
        // empty path nothing follows the host, not even a slash, and turning SSL on changes the
        // scheme to https.
        TOnvaraConfig c = OvAccount(S(" portal.example "));
        c.Path.clear();
        QCOMPARE(OnvaraUrl(c).toString(), S("http://portal.example"));
        c.SSL = true;
        c.Path = S("/sync");
        QCOMPARE(OnvaraUrl(c).toString(), S("https://portal.example/sync"));
    }
};

// Runs the tests without a graphical interface. The class has Q_OBJECT and is defined in a source
// file, so its moc output has to be included after it, which the last line does.
QTEST_GUILESS_MAIN(TestOnvaraSync)
#include "tst_onvarasync.moc"

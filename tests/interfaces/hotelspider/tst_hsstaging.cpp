/*
 * Tests the way of a reservation into and out of the staging tables. Trees come from the XML
 * fixture or from StgSmall, StoreHSReservation writes them and puts the row's GUID into the
 * struct, and StgRows reads the tables back as text. On the stored rows the tests then run
 * BuildHSConfirmations, BuildOtaRequest and MarkHSConfirmed, in that order, and the search for the
 * booking that a cancellation belongs to. Each test that stores creates its own TTestDataModule
 * first, which must live as long as the queries run.
 */
#include "common/queryplan.h"
#include "foundation/db/dberror.h"
#include "foundation/db/statementhook.h"
#include "interfaces/hotelspider/hsbuchimport.h"
#include "interfaces/hotelspider/hsstaging.h"
#include "interfaces/hotelspider/hstest.h"

#include <QDomDocument>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Gives the reservations without the problems of the read. The tests rely on the order: R-1001, a
// booking, is at index 0 and R-1002, a cancellation, at index 1.
THSReservationList StgFixture()
{
    QDomDocument doc;
    doc.setContent(HSTest::Fixture(S("resnotif_rq.xml")), true);
    return ReadHSReservations(doc.documentElement()).Reservations;
}

// Gives one string per row with the columns joined by "|". Where NULL has to be told from an empty
// text, the queries turn it into a word or a flag.
QStringList StgRows(const QString &sql)
{
    return HSTest::HSRows(DM->cnMain(), sql);
}

// A reservation built in code: one stay, a global-info customer with the address lines given.
THSReservation StgSmall(const QString &uniqueId, const QStringList &addressLines)
{
    THSReservation r;
    r.UniqueID = uniqueId;
    r.ResStatus = hsrsBook;
    THSRoomStay stay;
    stay.StayStart = TDateTime::fromDate(QDate(2027, 6, 1));
    stay.StayEnd = TDateTime::fromDate(QDate(2027, 6, 4));
    stay.RoomTypes = QList<THSRoomType>{{S("true"), S("RT-DZ"), S("DZ")}};
    r.RoomStays = QList<THSRoomStay>{stay};
    THSResGlobalInfo g;
    THSProfile p;
    THSCustomer c;
    c.Surname = S("Klein");
    THSAddress a;
    a.AddressLines = addressLines;
    c.Address = a;
    p.Customers = c;
    g.Profiles = QList<THSProfile>{p};
    r.ResGlobalInfo = g;
    return r;
}

} // namespace

class TestHSStaging : public QObject
{
    Q_OBJECT

private slots:
    // A skip raised in initTestCase skips all tests of the class.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // Where each part of a stored tree lands and how it is linked.
    void tree_rows_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("expected");
        // A newly stored reservation starts as imported (1), not confirmed (0) and without a
        // booking number (0). The second column is the status: 1 for the booking, 3 for the
        // cancellation.
        QTest::newRow("reservation flags") << S("select HSRES_UNIQUEID, HSRES_RESSTATUS, HSRES_ROOMSTAYRES, HSRES_WALKININD, "
                                                "HSRES_QSIMPORTED, HSRES_HSCONFIRMED, HSRES_QSBUCHNR, HSRES_CREATEDATETIME "
                                                "from HSRESERVATION order by HSRES_UNIQUEID")
                                           << QStringList{S("R-1001|1|1|0|1|0|0|2027-04-20T09:15:00"),
                                                          S("R-1002|3|0|0|1|0|0|2027-04-21T08:00:00")};
        // Comments of stays and of the global info share one table with two link columns. The join
        // follows one link, and the condition on the other proves that the row does not hang on
        // both.
        QTest::newRow("stay comment linked to its stay")
            << S("select count(*) from HSCOMMENTS c join HSRESROOMSTAY s on c.HSCO_RSGUID = s.HSRS_GUID "
                 "where c.HSCO_GIGUID = '{00000000-0000-0000-0000-000000000000}' and c.HSCO_TEXT = 'Spaete Anreise'")
            << QStringList{S("1")};
        QTest::newRow("global comment linked to the global info")
            << S("select count(*) from HSCOMMENTS c join HSRESGLOBALINFO g on c.HSCO_GIGUID = g.HSGI_GUID "
                 "where c.HSCO_RSGUID = '{00000000-0000-0000-0000-000000000000}' and c.HSCO_TEXT = 'Bitte Zustellbett'")
            << QStringList{S("1")};
        QTest::newRow("guest profile") << S("select u.HSCU_SURNAME, p.HSPR_HSGIGUID from HSPROFILE p "
                                            "join HSRESGUEST g on p.HSPR_HSGCGUID = g.HSRG_GUID "
                                            "join HSCUSTOMER u on u.HSCU_PRGUID = p.HSPR_GUID")
                                       << QStringList{S("Gast|{00000000-0000-0000-0000-000000000000}")};
        // A profile holds a customer or a company, hence the two left joins and the coalesce.
        // HSCOMPANY and HSCOMMENTS share the column prefix HSCO_, so the alias c means another
        // table here than above.
        QTest::newRow("global profiles") << S("select coalesce(u.HSCU_SURNAME, c.HSCO_COMPANYNAME), p.HSPR_HSGCGUID "
                                              "from HSPROFILE p join HSRESGLOBALINFO g on p.HSPR_HSGIGUID = g.HSGI_GUID "
                                              "left join HSCUSTOMER u on u.HSCU_PRGUID = p.HSPR_GUID "
                                              "left join HSCOMPANY c on c.HSCO_PRGUID = p.HSPR_GUID order by 1")
                                         << QStringList{S("Meier|{00000000-0000-0000-0000-000000000000}"),
                                                        S("Meier|{00000000-0000-0000-0000-000000000000}"),
                                                        S("Meier & Co KG|{00000000-0000-0000-0000-000000000000}")};
        // Customers and companies share one owner column, so the type CU or CO is needed to tell
        // which table the GUID belongs to.
        QTest::newRow("telephones by owner kind")
            << S("select t.HSTE_QSPROFILETYPE, t.HSTE_PHONENUMBER, coalesce(u.HSCU_SURNAME, c.HSCO_COMPANYNAME) "
                 "from HSTELEPHONE t left join HSCUSTOMER u on u.HSCU_GUID = t.HSTE_HSCUCOTAGUID "
                 "left join HSCOMPANY c on c.HSCO_GUID = t.HSTE_HSCUCOTAGUID order by 1")
            << QStringList{S("CO|+49 40 999|Meier & Co KG"), S("CU|+49 30 1234|Meier")};
        QTest::newRow("address lines") << S("select HSAD_QSPROFILETYPE, HSAD_ADDRESSLINE1, HSAD_ADDRESSLINE2, "
                                            "HSAD_ADDRESSLINE5, case when HSAD_ADDRESSLINE3 is null then 1 else 0 end, HSAD_COUNTRYCODE "
                                            "from HSADDRESS order by 1")
                                       << QStringList{S("CO|Hafen 1|2|5|0|"), S("CU|Seeweg 5|Hinterhaus||1|DE")};
        QTest::newRow("card: mask only, no security code")
            << S("select HSGA_CARDCODE, HSGA_NUMBER, HSGA_NUMBERMASK, HSGA_SERIESCODE from HSGUARANTEEACCEPTED "
                 "order by 1")
            << QStringList{S("|||"), S("VI|XXXXXXXXXXXX1111|XXXXXXXXXXXX1111|")};
        // Ids are stored as delivered: the blanks around BK-4711 stay, and the type 34 id that
        // occurs twice gives two rows.
        QTest::newRow("ids with text source")
            << S("select HSHR_RESIDTYPE, HSHR_RESIDSOURCE, HSHR_RESIDVALUE from HSHOTELRESERVATIONID order by 1, 3")
            << QStringList{S("14|BookingCom| BK-4711 "), S("16||ignored"), S("34||X-88"), S("34||X-88")};
        QTest::newRow("rates under their rate plan")
            << S("select a.HSRA_BASEAMOUNTAFTERTAX from HSROOMRATERATE a join HSROOMRATE r on a.HSRA_RRGUID = r.HSRR_GUID "
                 "join HSRESROOMSTAY s on r.HSRR_RSGUID = s.HSRS_GUID order by 1")
            << QStringList{S("107"), S("117.7")};
    }
    void tree_rows()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, expected);
        TTestDataModule m;
        THSReservationList list = StgFixture();
        for (THSReservation &r : list)
            StoreHSReservation(r);
        // The list is not const because storing writes the GUID into the struct. The stays must
        // point to that same GUID, which is checked before the row's own query.
        QVERIFY(list.first().QSResGuid.startsWith(u'{'));
        QCOMPARE(StgRows(S("select HSRS_HSRESGUID from HSRESROOMSTAY")).first(), list.first().QSResGuid);
        QCOMPARE(StgRows(sql), expected);
    }

    // Five address lines are kept; one line leaves the other four NULL.
    void addressLines_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("expected");
        QTest::newRow("seven") << QStringList{S("1"), S("2"), S("3"), S("4"), S("5"), S("6"), S("7")}
                               << S("1|2|3|4|5");
        QTest::newRow("one") << QStringList{S("Weg 1")} << S("Weg 1|null|null|null|null");
    }
    void addressLines()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, expected);
        TTestDataModule m;
        THSReservation r = StgSmall(S("A-1"), lines);
        StoreHSReservation(r);
        // coalesce shows NULL as the word null, so an unused line stored as an empty text would
        // fail the comparison.
        QCOMPARE(StgRows(S("select coalesce(HSAD_ADDRESSLINE1, 'null'), coalesce(HSAD_ADDRESSLINE2, 'null'), "
                           "coalesce(HSAD_ADDRESSLINE3, 'null'), coalesce(HSAD_ADDRESSLINE4, 'null'), "
                           "coalesce(HSAD_ADDRESSLINE5, 'null') from HSADDRESS")),
                 QStringList{expected});
    }

    // Delivered again: one row, the same GUID, the new values, one set of child rows; the booking
    // and the stays' reservations made from it stay known.
    void deliveredAgain_replacesChildrenKeepsBooking()
    {
        TTestDataModule m;
        THSReservation first = StgSmall(S("A-1"), {S("Alt 1")});
        first.RoomStays->append(first.RoomStays->first());
        (*first.RoomStays)[1].StayStart = TDateTime::fromDate(QDate(2027, 6, 2));
        StoreHSReservation(first);
        // Stands for the work done between two deliveries: a booking was made, the confirmation
        // was sent, and the stays of 1 and 2 June became reservations 501 and 502.
        SqlRun(m.Conn(), S("update HSRESERVATION set HSRES_QSBUCHNR = 77, HSRES_HSCONFIRMED = 1"));
        SqlRun(m.Conn(), S("update HSRESROOMSTAY set HSRS_QSRESNR = case when HSRS_STAYSTART = '%1' then 501 else 502 end")
                             .arg(TDateTime::fromDate(QDate(2027, 6, 1)).toSqlText()));

        THSReservation again = StgSmall(S("A-1"), {S("Neu 2")});
        again.ResStatus = hsrsModify;
        // The stay of 2 June now comes first. Were stays matched by position, 501 and 502 would
        // change places.
        again.RoomStays->prepend(first.RoomStays->at(1)); // the stays in another order
        StoreHSReservation(again);
        QCOMPARE(again.QSResGuid, first.QSResGuid);
        // The status becomes 2 and the booking number 77 is kept, but the confirmed flag falls
        // back to 0, so that the new delivery is confirmed again.
        QCOMPARE(StgRows(S("select HSRES_GUID, HSRES_RESSTATUS, HSRES_QSBUCHNR, HSRES_HSCONFIRMED, HSRES_QSIMPORTED "
                           "from HSRESERVATION")),
                 QStringList{first.QSResGuid + S("|2|77|0|1")});
        QCOMPARE(StgRows(S("select HSRS_QSRESNR from HSRESROOMSTAY order by HSRS_STAYSTART")),
                 (QStringList{S("501"), S("502")}));
        QCOMPARE(StgRows(S("select HSAD_ADDRESSLINE1 from HSADDRESS")), QStringList{S("Neu 2")});
        // Two stays give two room types; the rest of the tree occurs once. If the old children
        // were kept, the counts would be 4 and 2. The QByteArray makes the comparison one of
        // texts, where two char pointers would be compared by address.
        for (const char *table : {"HSROOMTYPE", "HSPROFILE", "HSCUSTOMER", "HSRESGLOBALINFO"})
            QCOMPARE(StgRows(S("select count(*) from %1").arg(QString::fromLatin1(table))),
                     QStringList{table == QByteArray("HSROOMTYPE") ? S("2") : S("1")});
    }

    // A tree that cannot be stored whole leaves nothing behind.
    void failingTree_storesNothing()
    {
        TTestDataModule m;
        THSReservation r = StgSmall(S("A-1"), {S("Weg 1")});
        // Fails the store in the middle of the tree, at a row that hangs below a stay. The counts
        // further down prove that the levels above it are gone too.
        BeforeSqlStatement = [](const QString &sql) {
            if (sql.startsWith(S("insert into HSROOMTYPE")))
                throw EDatabaseError(S("Der Wert ist zu lang."));
        };
        QVERIFY_THROWS_EXCEPTION(std::exception, StoreHSReservation(r));
        // The hook is global, so it is cleared before the counting queries and later tests run.
        BeforeSqlStatement = nullptr;
        // The GUID stays empty after a failure, so the struct does not look stored.
        QVERIFY(r.QSResGuid.isEmpty());
        for (const char *table : {"HSRESERVATION", "HSRESROOMSTAY", "HSROOMTYPE"})
            QCOMPARE(StgRows(S("select count(*) from %1").arg(QString::fromLatin1(table))), QStringList{S("0")});
    }

    // A text longer than its column is cut to it, with a note naming the reservation.
    void longText_isCutWithANote()
    {
        TTestDataModule m;
        THSReservation r = StgSmall(S("A-1"), {QString(300, u'w')});
        (*r.RoomStays)[0].Duration = QString(70, u'P');
        (*r.RoomStays)[0].TotalCurrencyCode = S("EURO");
        const QStringList notes = StoreHSReservation(r);
        // The duration of 70 characters is cut to 64 and "EURO" to "EUR", with one note per
        // column.
        QCOMPARE(notes, (QStringList{S("Reservierung A-1: Text für HSRS_DURATION auf 64 Zeichen gekürzt."),
                                     S("Reservierung A-1: Text für HSRS_TOTALCURRENCYCODE auf 3 Zeichen gekürzt.")}));
        QCOMPARE(StgRows(S("select HSRS_TOTALCURRENCYCODE, length(HSRS_DURATION) from HSRESROOMSTAY")),
                 QStringList{S("EUR|64")});
        // A memo takes the whole text.
        QCOMPARE(StgRows(S("select length(HSAD_ADDRESSLINE1) from HSADDRESS")), QStringList{S("300")});
    }

    // Confirmations per reservation, ids by type and the GUID last; a reservation
    // without ids is confirmed by its GUID alone. Message 7 sends 34 as 40, leaves 16 out, sends 10
    // untrimmed and passes the schema but for the known gap.
    void confirmations()
    {
        TTestDataModule m;
        THSReservationList list = StgFixture();
        THSReservation bare = StgSmall(S("A-1"), {});
        list << bare;
        for (THSReservation &r : list)
            StoreHSReservation(r);
        // R-1002 is already confirmed and must not appear, which leaves R-1001 at index 0 and A-1
        // at index 2.
        SqlRun(m.Conn(), S("update HSRESERVATION set HSRES_HSCONFIRMED = 1 where HSRES_UNIQUEID = 'R-1002'"));
        QList<THSResConfirmation> c = BuildHSConfirmations();
        // The GUIDs differ from run to run, so both sides are sorted before they are compared, and
        // the loop finds its reservation by the EchoToken.
        QStringList guids{list.at(0).QSResGuid, list.at(2).QSResGuid};
        guids.sort(Qt::CaseInsensitive);
        QCOMPARE(c.size(), 2);
        for (const THSResConfirmation &x : c) {
            QStringList ids;
            for (const THSHotelReservationID &id : x.IDs)
                ids << S("%1:%2:%3").arg(id.ResID_Type).arg(id.ResID_Source, id.ResID_Value);
            if (x.EchoToken == list.at(0).QSResGuid)
                QCOMPARE(ids, (QStringList{S("14:BookingCom: BK-4711 "), S("16::ignored"), S("34::X-88"),
                                           S("10::") + x.EchoToken}));
            else
                QCOMPARE(ids, QStringList{S("10::") + list.at(2).QSResGuid});
        }
        QStringList tokens{c.at(0).EchoToken, c.at(1).EchoToken};
        tokens.sort(Qt::CaseInsensitive);
        QCOMPARE(tokens, guids);

        THotelSpiderConfig config;
        config.HotelCode = S("H123");
        config.HotelName = S("Hotel Am See");
        config.MsgID = S("gastrion");
        config.MsgPwd = S("geheim42");
        config.Language = S("de");
        const QByteArray body = BuildOtaRequest(hsmResConfirm, config, {{}, c}, QDateTime::currentDateTime());
        QVERIFY(body.contains("ResID_Type=\"40\" ResID_Value=\"X-88\""));
        // The id goes out trimmed, although the confirmation it is built from still holds "
        // BK-4711 " with its blanks.
        QVERIFY(body.contains("ResID_Source=\"BookingCom\" ResID_SourceContext=\"Booking.com\" ResID_Value=\"BK-4711\""));
        QVERIFY(!body.contains("ignored"));
        QVERIFY(body.contains(("ResID_Type=\"10\" ResID_Value=\"" + list.at(2).QSResGuid + "\"").toUtf8()));
        if (!HSTest::SchemaDir().isEmpty())
            QCOMPARE(HSTest::SchemaErrors(body, S("2014A")), QStringList());

        // Marking is a step of its own after building: until it is done, the same confirmations
        // would be built again.
        MarkHSConfirmed(c);
        QVERIFY(BuildHSConfirmations().isEmpty());
    }

    // Delivered ids are compared without their surrounding white space and regardless of case
    // (the fixture's booking carries " BK-4711 "), and a lookup that joins them reads through
    // the index of the trimmed value.
    void idLookup_readsThroughTheTrimmedIndex()
    {
        TTestDataModule m;
        THSReservationList list = StgFixture();
        for (THSReservation &r : list)
            StoreHSReservation(r);
        // Gives the booking R-1001 the number 7, by which the search for the cancellation R-1002
        // must find it.
        SqlRun(m.Conn(), S("update HSRESERVATION set HSRES_QSBUCHNR = 7 where HSRES_UNIQUEID = "
                           "'R-1001'"));
        THSHotelReservationID padded {14, S("BookingCom"), S(" Booking.com"), S(" BK-4711 "), {}};
        THSHotelReservationID plain {14, S("BookingCom"), S("Booking.com"), S("BK-4711"), {}};
        QVERIFY(HSSameId(padded, plain));
        plain.ResID_Value = S("BK-4712");
        QVERIFY(!HSSameId(padded, plain));
        // Any of Unicode's white space, and any case; no space within, no other white.
        THSHotelReservationID other {
            14, S("BookingCom"), S("\u3000booking.COM\t"), S("\u00A0bk-4711\u2029"), {}};
        QVERIFY(HSSameId(padded, other));
        other.ResID_Value = S("BK 4711");
        QVERIFY(!HSSameId(padded, other));
        // U+200B has no width but is not white space in Unicode, so it is not trimmed and makes
        // the value a different one.
        other.ResID_Value = S("BK-4711\u200B");
        QVERIFY(!HSSameId(padded, other));
        // The value matches again, so the differing source context alone decides.
        other.ResID_Value = S("BK-4711");
        other.ResID_SourceContext = S("Booking.de");
        QVERIFY(!HSSameId(padded, other));
        // The UniqueID is compared more strictly than the ids: case is ignored, surrounding blanks
        // are not.
        QVERIFY(HSSameUniqueId(S("R-1001"), S("r-1001")));
        QVERIFY(!HSSameUniqueId(S("R-1001"), S(" R-1001")));
        const QString cancel = list.at(1).QSResGuid;
        QList<QPair<int, bool>> candidates;
        // Runs the search once for two results: the candidates, and the text of the statement,
        // whose plan is examined below.
        const QString sql = StatementRunWith(
            HSIdValueSql(S("W")), [&] { candidates = HSCancellationCandidates(cancel); });
        QCOMPARE(candidates.size(), 1);
        QCOMPARE(candidates.first().first, 7);
        QVERIFY(!sql.isEmpty());
        // The plan is asked for by text alone, without bound values, so the GUID is written into a
        // copy of the statement in place of :GUID.
        QString literal = sql;
        literal.replace(S(":GUID"), S("'%1'").arg(cancel));
        const QString plan = QueryPlan(m.Conn(), literal);
        // Looks for the index by the name derived from its table and expression. On failure the
        // whole plan is printed.
        QVERIFY2(
            plan.contains(SchemaIndexName(S("HSHOTELRESERVATIONID"), S("trimmed(HSHR_RESIDVALUE)")),
                          Qt::CaseInsensitive),
            qPrintable(plan));
    }
};

QTEST_MAIN(TestHSStaging)
#include "tst_hsstaging.moc"

// What became of a delivery on databases upgraded from earlier schemas: its inbox row, the
// marks the upgrade clears, the indexes it reads through.

#include "interfaces/hotelspider/hschannelfixtures.h"
#include "interfaces/hotelspider/hschfatereceiver.h"

GASTRION_DB_TEST

class TestHSChFate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        TLoopbackPeer::TrustCertificate(TLoopbackPeer::TestCertificateFile());
    }

    // Rows stored before the takeover recorded the cancelled booking it booked a reservation
    // anew in place of, on a database of that schema, upgraded: the rows of the cancelled booking
    // name the booking made from the later delivery, never the cancelled one, or say that the
    // takeover is still to book it; that it is not booked again they say only where neither is
    // so. R-1's booking is cancelled by the type-34 id under R-2; its rows are those of R-1.
    void upgradedFromBeforeTheBookedAnewRecord_rowsSayWhatTheRowsShow_data()
    {
        QTest::addColumn<QString>("before"); // steps of ChPortalStep before the upgrade
        QTest::addColumn<QString>("after"); // and after it, each followed by a transfer
        QTest::addColumn<QString>("note"); // of the cancelled booking's rows; %1 it, %2 the other
        const QString emptied
            = S("Die Buchung %1 hat keine Zimmer dieser Reservierung mehr: eine Stornierung des "
                "Channel-Managers hat sie entfernt, oder sie wurden gelöscht. ");
        const QString delete_ = S("nehmen Sie die Zeile dann mit \"Löschen\" aus der Liste.");
        QTest::newRow("booked anew") << S("B|L|N") << QString()
                                     << emptied
                + S("Der Channel-Manager hat die Reservierung danach unter der Nummer R-3 erneut "
                    "gesendet; daraus wurde die Buchung %2. Prüfen Sie die Buchung %2 und ")
                + delete_;
        QTest::newRow("booked anew, the type-34 id alone") << S("B|L|y") << QString()
                                                           << emptied
                + S("Der Channel-Manager hat die Reservierung danach unter der Nummer R-3 erneut "
                    "gesendet; daraus wurde die Buchung %2. Prüfen Sie die Buchung %2 und ")
                + delete_;
        // Booked by the upgraded takeover: recorded.
        QTest::newRow("booked anew after the upgrade, once the guests left")
            << S("B|X|L|N") << S("x")
            << S("Die Buchung %1 hat keine Zimmer dieser Reservierung mehr: eine Stornierung des "
                 "Channel-Managers hat sie entfernt. Der Channel-Manager hat die Reservierung nach "
                 "der Stornierung der Buchung %1 unter der Nummer R-3 erneut gesendet; sie wurde "
                 "als neue Buchung %2 gebucht, die Buchung %1 bleibt storniert. Nehmen Sie die "
                 "Zeile mit \"Löschen\" aus der Liste.");
        // No room free when the cancellation was applied: the takeover tries again.
        QTest::newRow("waits for the takeover") << S("B|X|L|N|Z") << S("x")
                                                << emptied
                + S("Der Channel-Manager hat die Reservierung danach unter der Nummer R-3 erneut "
                    "gesendet; sie wartet darauf, bei einer Übertragung als neue Buchung gebucht "
                    "zu werden (ihre eigene Zeile sagt, was noch aussteht). Buchen Sie die Zimmer "
                    "nicht selbst; wenn Sie es doch tun, nehmen Sie zuvor die Zeile der erneut "
                    "gesendeten Reservierung mit \"Löschen\" aus der Liste, sonst wird sie "
                    "zweimal gebucht. Nehmen Sie diese Zeile mit \"Löschen\" aus der Liste.");
        // Stored before the rule that books it anew: it stays news, and nothing books it.
        QTest::newRow("sent anew before the rule") << S("B|X|L|N|O") << S("x")
                                                   << emptied
                + S("Der Channel-Manager hat die Reservierung danach erneut gesendet; sie wird "
                    "nicht noch einmal gebucht. Buchen Sie die Zimmer bei Bedarf in der Buchung "
                    "neu und ")
                + delete_;
    }

    void upgradedFromBeforeTheBookedAnewRecord_rowsSayWhatTheRowsShow()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, note);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChFateReceiver receiver;
        const QString context = S("Booking.com");
        ChRunPortalPlan(m.Conn(), channel, receiver, before, context);
        if (QTest::currentTestFailed())
            return;
        ChUpgradeFromBeforeTheBookedAnewRecord(m);
        if (QTest::currentTestFailed())
            return;
        ChRunPortalPlan(m.Conn(), channel, receiver, after, context);
        channel.Transfer(&receiver);
        QVERIFY(!receiver.Statuses.contains(int(tsError)));
        const QString cancelled
            = HSTest::HSRows(
                  m.Conn(),
                  S("select HSRES_QSBUCHNR from HSRESERVATION where HSRES_UNIQUEID = 'R-1'"))
                  .value(0);
        const QString other = HSTest::HSRows(m.Conn(),
                                             S("select BUCH_NR from BUCH where BUCH_NR <> %1 and "
                                               "BUCH_NR <> 900")
                                                 .arg(cancelled))
                                  .value(0);
        QVERIFY(cancelled.toInt() != 0);
        int told = 0;
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now()))
            if (QString::number(row.BuchNr) == cancelled && row.ResStatus != 3) {
                ++told;
                QCOMPARE(row.Note,
                         QString(note).replace(S("%1"), cancelled).replace(S("%2"), other));
                QCOMPARE(HSInboxNoBookingText(row), row.Note);
            }
        QVERIFY(told > 0);
    }

    // The inbox asks, for the cancellation's row and the cancelled booking's, which deliveries
    // the cancellation marked and what was booked anew in place of the booking: each through the
    // index of its record, never reading the staged reservations whole, on a new database as on
    // one upgraded from before the indexes.
    void inbox_readsMarksAndBookedAnewThroughTheirIndexes_data()
    {
        QTest::addColumn<bool>("upgraded");
        QTest::newRow("new database") << false;
        QTest::newRow("upgraded from before the indexes") << true;
    }

    void inbox_readsMarksAndBookedAnewThroughTheirIndexes()
    {
        QFETCH(bool, upgraded);
        // Another session holds a transaction open the whole time: the indexes the upgrade
        // builds serve at once all the same.
        const TIdleTransactionElsewhere idle;
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChFateReceiver receiver;
        ChRunPortalPlan(m.Conn(), channel, receiver, S("B|L|y"), S("Booking.com"));
        if (QTest::currentTestFailed())
            return;
        const QHash<QString, QString> indexes {
            {S("HSRES_QSANEWOF"), SchemaIndexName(S("HSRESERVATION"), S("HSRES_QSANEWOF"))},
            {S("HSRES_QSCANCELLEDBY"),
             SchemaIndexName(S("HSRESERVATION"), S("HSRES_QSCANCELLEDBY"))}};
        if (upgraded) {
            for (const QString &index : indexes)
                if (!index.isEmpty())
                    SqlRun(m.Conn(), S("drop index %1").arg(index));
            ChUpgradeFromBeforeTheBookedAnewRecord(m, {});
            if (QTest::currentTestFailed())
                return;
        }
        const QSqlDatabase cn = m.Conn();
        auto staged = [&](const char *uniqueId, const char *column) {
            return HSTest::HSRows(cn,
                                  S("select %1 from HSRESERVATION where HSRES_UNIQUEID = '%2'")
                                      .arg(QLatin1StringView(column), QLatin1StringView(uniqueId)))
                .value(0);
        };
        const QString b1 = staged("R-1", "HSRES_QSBUCHNR");
        QCOMPARE(staged("R-3", "HSRES_QSANEWOF"), b1);
        QCOMPARE(staged("R-1", "HSRES_QSCANCELLEDBY"), staged("R-2", "HSRES_GUID"));
        QStringList statements;
        BeforeSqlStatement = [&](const QString &sql) { statements << sql.simplified(); };
        const QList<THSInboxRow> rows = LoadHSInbox(TDateTime::Now());
        BeforeSqlStatement = nullptr;
        QVERIFY(std::any_of(rows.cbegin(), rows.cend(), [](const THSInboxRow &r) {
            return r.ResStatus == hsrsCancel && r.Note.contains(S("als neue Buchung"));
        }));
        const TDbKind kind = DbKindOf(cn);
        // A list (the fill's look-ups for all its rows) holds the one value.
        const QHash<QString, QVariant> values {
            {S("B"), b1.toInt()},
            {S("GUID"), staged("R-2", "HSRES_GUID")},
            {S("GUIDS"), TextsValue(kind, {staged("R-2", "HSRES_GUID")})}};
        // The server plans by its statistics, as it has them of a table in use: without them a
        // table of a few rows is read in any index's order as cheaply. A table in use also holds
        // many deliveries, each booked anew of another booking and marked by another
        // cancellation; among a few rows an index read in the order asked for may cost the same.
        if (TestOnPostgres()) {
            SqlRun(cn,
                   S("insert into HSRESERVATION select (jsonb_populate_record("
                     "null::HSRESERVATION, to_jsonb(r) || jsonb_build_object('hsres_guid', "
                     "gen_random_uuid()::text, 'hsres_uniqueid', 'F-' || g, 'hsres_qsbuchnr', "
                     "100000 + g, 'hsres_qsanewof', 100000 + g, 'hsres_qscancelledby', "
                     "gen_random_uuid()::text))).* from HSRESERVATION r cross join "
                     "generate_series(1, 400) g where r.HSRES_UNIQUEID = 'R-1'"));
            SqlRun(cn, S("analyze HSRESERVATION"));
        }
        static const QRegularExpression param(S("(?<![:\\w]):([A-Za-z_]\\w*)"));
        QHash<QString, int> asked;
        for (auto it = indexes.cbegin(); it != indexes.cend(); ++it) {
            const QRegularExpression compared(
                S("\\b%1\\s*(=\\s*|= any\\(cast\\(|in \\(select value from json_each\\():")
                    .arg(it.key()));
            for (const QString &sql : statements) {
                if (!sql.contains(compared))
                    continue;
                for (auto p = param.globalMatch(sql); p.hasNext();) {
                    const QString name = p.next().captured(1);
                    QVERIFY2(values.contains(name), qPrintable(name + S(": ") + sql));
                }
                QHash<QString, QVariant> bound = values;
                static const QRegularExpression listOfB(S("\\(:B\\b"));
                if (sql.contains(listOfB))
                    bound[S("B")] = NumbersValue(kind, {b1.toInt()});
                const QString plan = QueryPlanBound(cn, sql, bound);
                QVERIFY2(PlanUsesIndex(plan, it.value()), qPrintable(plan + S("\n") + sql));
                ++asked[it.key()];
            }
        }
        // Asked for the cancellation's row, and for it and the cancelled booking's row at once.
        QVERIFY2(asked.value(S("HSRES_QSCANCELLEDBY")) >= 1, qPrintable(statements.join(u'\n')));
        QVERIFY2(asked.value(S("HSRES_QSANEWOF")) >= 1, qPrintable(statements.join(u'\n')));
    }

    // The inbox reads the rooms a carried-out cancellation removed (its booking not booked anew)
    // for the cancellations among its rows alone: their marked deliveries through the index of
    // the mark, those deliveries' stays through the index of their delivery, never a table
    // whole.
    void inbox_readsTheRemovedRoomsThroughIndexes()
    {
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChFateReceiver receiver;
        ChRunPortalPlan(m.Conn(), channel, receiver, S("B|L"), S("Booking.com"));
        if (QTest::currentTestFailed())
            return;
        const QSqlDatabase cn = m.Conn();
        QStringList statements;
        BeforeSqlStatement = [&](const QString &sql) { statements << sql.simplified(); };
        const QList<THSInboxRow> rows = LoadHSInbox(TDateTime::Now());
        BeforeSqlStatement = nullptr;
        QVERIFY(std::any_of(rows.cbegin(), rows.cend(), [](const THSInboxRow &r) {
            return r.ResStatus == hsrsCancel
                && r.Note.contains(S("aus der Buchung entfernt: Zimmer 101 vom 01.05.2027"));
        }));
        // A table in use holds many deliveries, each marked by another cancellation, with their
        // stays (see inbox_readsMarksAndBookedAnewThroughTheirIndexes).
        if (TestOnPostgres()) {
            SqlRun(cn,
                   S("insert into HSRESERVATION select (jsonb_populate_record("
                     "null::HSRESERVATION, to_jsonb(r) || jsonb_build_object('hsres_guid', "
                     "'{F' || lpad(g::text, 7, '0') || '-0000-0000-0000-000000000000}', "
                     "'hsres_uniqueid', 'F-' || g, 'hsres_qsbuchnr', 100000 + g, "
                     "'hsres_qscancelledby', gen_random_uuid()::text))).* from HSRESERVATION r "
                     "cross join generate_series(1, 400) g where r.HSRES_UNIQUEID = 'R-1'"));
            SqlRun(cn,
                   S("insert into HSRESROOMSTAY select (jsonb_populate_record("
                     "null::HSRESROOMSTAY, to_jsonb(s) || jsonb_build_object('hsrs_guid', "
                     "gen_random_uuid()::text, 'hsrs_hsresguid', '{F' || lpad(g::text, 7, '0') "
                     "|| '-0000-0000-0000-000000000000}'))).* from HSRESROOMSTAY s join "
                     "HSRESERVATION r on r.HSRES_GUID = s.HSRS_HSRESGUID cross join "
                     "generate_series(1, 400) g where r.HSRES_UNIQUEID = 'R-1'"));
            SqlRun(cn, S("analyze HSRESERVATION"));
            SqlRun(cn, S("analyze HSRESROOMSTAY"));
        }
        const TDbKind kind = DbKindOf(cn);
        const QHash<QString, QVariant> values {
            {S("GUIDS"), TextsValue(kind, {ChStaged(cn, "R-2", "HSRES_GUID")})}};
        int asked = 0;
        for (const QString &sql : std::as_const(statements)) {
            if (!sql.contains(S("HSRS_QSREMOVEDOBJ")))
                continue;
            ++asked;
            const QString plan = QueryPlanBound(cn, sql, values);
            QVERIFY2(
                PlanUsesIndex(plan, SchemaIndexName(S("HSRESERVATION"), S("HSRES_QSCANCELLEDBY"))),
                qPrintable(plan + S("\n") + sql));
            QVERIFY2(PlanUsesIndex(plan, SchemaIndexName(S("HSRESROOMSTAY"), S("HSRS_HSRESGUID"))),
                     qPrintable(plan + S("\n") + sql));
        }
        QCOMPARE(asked, 1);
    }

    // R-9 and R-10 sent once more before booking 2's cancellation (c at 12:30) are marked by it;
    // an earlier version then stored R-10 delivered anew at 14:00 with its stays written anew but
    // kept the mark. The check counts that mark (not R-9's, older than its cancellation), the
    // upgrade clears it: R-10, sent after booking 2's cancellation, is booked anew and no row
    // says that booking 2's cancellation cancelled it.
    void upgrade_clearsTheMarkOfAnOlderCancellation()
    {
        const TChCorrectionsOnThePlansDay corrections;
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChFateReceiver receiver;
        ChRunPortalPlan(m.Conn(), channel, receiver, S("B|L|y|e|h|c"), S("Booking.com"));
        if (QTest::currentTestFailed())
            return;
        const QSqlDatabase cn = m.Conn();
        const QString r3 = ChStaged(cn, "R-3", "HSRES_GUID");
        const QString r10 = ChStaged(cn, "R-10", "HSRES_GUID");
        const int b2 = ChStaged(cn, "R-3", "HSRES_QSBUCHNR").toInt();
        QCOMPARE(ChStaged(cn, "R-10", "HSRES_QSCANCELLEDBY"), r3);
        SqlRun(cn,
               S("update HSRESERVATION set HSRES_CREATEDATETIME = '2027-04-20T14:00:00' where "
                 "HSRES_GUID = '%1'")
                   .arg(r10));
        SqlRun(
            cn,
            S("update HSRESROOMSTAY set HSRS_HSCANCELED = 0 where HSRS_HSRESGUID = '%1'").arg(r10));
        QCOMPARE(HSSentAnew(r10).CancelledWith, b2);
        int named = 0;
        for (const TKorrekturBefund &b : DatenKorrekturenPruefen(cn))
            if (b.Korrektur->Befund.contains(S("älteren Stornierung"))) {
                QCOMPARE(b.Anzahl, 1);
                ++named;
            }
        QCOMPARE(named, 1);
        QCOMPARE(ClearHSStaleMarks(cn), 1);
        QCOMPARE(ClearHSStaleMarks(cn, TKorrekturModus::Probelauf), 0);
        QCOMPARE(ChStaged(cn, "R-9", "HSRES_QSCANCELLEDBY"), r3);
        const THSSentAnew anew = HSSentAnew(r10);
        QCOMPARE(anew.CancelledWith, 0);
        QVERIFY(anew.Books);
        channel.Transfer(&receiver);
        QVERIFY(!receiver.Statuses.contains(int(tsError)));
        QCOMPARE(ChCount(cn, "BUCH"), S("3"));
        QVERIFY(ChStaged(cn, "R-10", "HSRES_QSBUCHNR").toInt() != 0);
        QCOMPARE(ChStaged(cn, "R-9", "HSRES_QSBUCHNR"), S("0"));
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now()))
            if (row.ResGuid == r10)
                QVERIFY2(!row.Note.contains(S("storniert (Stornierung")), qPrintable(row.Note));
    }

    // The same mark of R-4 on R-9 (booked anew as b3), its stays left cancelled, where R-9's
    // stamp lies more than a day after the corrections' moment, is void, or is missing. Check and
    // upgrade judge it alike: the check counts the implausible stamp alone (no mark to clear, as
    // the stamp counts as void there too), the upgrade voids it and clears nothing, and the next
    // check is clean; stamps an older build left empty (NULL) are no stamps either. Nothing then
    // orders R-9 against its cancellation: no transfer removes b3's room, the log says so once, and
    // R-9's row stands in the inbox once, saying why, also where the staff had confirmed it;
    // dismissed, it stays out. R-4's row does not say that a transfer will carry it out. So also
    // where the note is longer than its column holds: R-4's unique id of 64 characters and
    // bookings of ten digits.
    void markNothingOrders_leavesTheRoomsAndNamesTheRow_data()
    {
        QTest::addColumn<QString>("stamp"); // what becomes of R-9's stamp
        QTest::addColumn<bool>("longNames"); // R-4's id of 64 characters, bookings of ten digits
        QTest::newRow("more than a day ahead") << S("ahead") << false;
        QTest::newRow("void") << S("void") << false;
        QTest::newRow("none") << S("none") << false;
        // as an older build's rows may hold
        QTest::newRow("null") << S("null") << false;
        QTest::newRow("void, long names") << S("void") << true;
        QTest::newRow("none, long names") << S("none") << true;
    }
    void markNothingOrders_leavesTheRoomsAndNamesTheRow()
    {
        QFETCH(QString, stamp);
        QFETCH(bool, longNames);
        const TChCorrectionsOnThePlansDay corrections;
        TTestDataModule m(QString(), ChSettings());
        const QSqlDatabase cn = m.Conn();
        if (longNames)
            SqlRun(cn,
                   S("update DD set DD_AUTOINCVALUE = 1234567890 where DD_TBLNAME = 'BUCH' and "
                     "DD_FIELDNAME = 'BUCH_NR'"));
        THSChannelModel channel;
        THSChFateReceiver receiver;
        ChRunPortalPlan(cn, channel, receiver, S("B|L|y|e|K|v"), S("Booking.com"));
        if (QTest::currentTestFailed())
            return;
        const QString r4 = ChStaged(cn, "R-4", "HSRES_GUID");
        // As long as the column of the unique id holds.
        const QString r4Name = longNames ? S("R-4-").leftJustified(64, u'7') : S("R-4");
        SqlRun(cn,
               S("update HSRESERVATION set HSRES_UNIQUEID = '%1' where HSRES_GUID = '%2'")
                   .arg(r4Name, r4));
        const QString r9 = ChStaged(cn, "R-9", "HSRES_GUID");
        const int b3 = ChStaged(cn, "R-9", "HSRES_QSBUCHNR").toInt();
        QVERIFY(b3 != 0);
        QCOMPARE(QString::number(b3).size() == 10, longNames);
        // The staff had confirmed R-9's rows; then what the older build left.
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now()))
            if (row.ResGuid == r9)
                QCOMPARE(ConfirmHSInboxRow(row), THSConfirmOutcome::Confirmed);
        SqlRun(cn,
               S("update HSRESERVATION set HSRES_QSCANCELLEDBY = '%1' where HSRES_GUID = '%2'")
                   .arg(r4, r9));
        SqlRun(
            cn,
            S("update HSRESROOMSTAY set HSRS_HSCANCELED = 1 where HSRS_HSRESGUID = '%1'").arg(r9));
        SqlRun(cn,
               S("update HSRESERVATION set %1 where HSRES_GUID = '%2'")
                   .arg(stamp == u"ahead"      ? S("HSRES_CREATEDATETIME = '2027-04-22T10:00:00'")
                            : stamp == u"void" ? S("HSRES_QSSTAMPVOID = 1")
                            : stamp == u"null"
                            ? S("HSRES_CREATEDATETIME = null, HSRES_MODIFYDATETIME = null")
                            : S("HSRES_CREATEDATETIME = '', HSRES_MODIFYDATETIME = ''"),
                        r9));
        auto checked = [&](const QString &befund) {
            int all = 0, named = -1;
            for (const TKorrekturBefund &b : DatenKorrekturenPruefen(cn)) {
                all += b.Anzahl;
                if (b.Korrektur->Befund.contains(befund))
                    named = b.Anzahl;
            }
            return std::pair {all, named};
        };
        const int ahead = stamp == u"ahead" ? 1 : 0;
        QCOMPARE(checked(S("älteren Stornierung")), (std::pair {ahead, 0}));
        QCOMPARE(checked(S("weit in der Zukunft")), (std::pair {ahead, ahead}));
        int changed = 0;
        for (const TDatenKorrektur &k : DatenKorrekturen())
            changed += k.Lauf(cn, TKorrekturModus::Ausfuehren);
        QCOMPARE(changed, ahead);
        QCOMPARE(checked(S("älteren Stornierung")), (std::pair {0, 0}));
        QCOMPARE(ChStaged(cn, "R-9", "HSRES_QSCANCELLEDBY"), r4);
        const qsizetype logStart = ChLogText().size();
        // As its column holds it.
        const int held
            = BuiltInSchema().Table(S("HSRESERVATION"))->Column(S("HSRES_QSNOTE"))->Length;
        const QString note = HSUnorderedMarkNote(r4Name, b3).left(held);
        QCOMPARE(note.size() < HSUnorderedMarkNote(r4Name, b3).size(), longNames);
        for (int i = 0; i < 3; ++i) {
            channel.Transfer(&receiver);
            QVERIFY(!receiver.Statuses.contains(int(tsError)));
        }
        QCOMPARE(HSTest::HSRows(cn, S("select count(*) from RES where RES_BUCHNR = %1").arg(b3)),
                 QStringList {S("1")});
        const QString log = ChLogText().mid(logStart);
        QCOMPARE(log.count(S("Stornierung %1: Reservierung R-9 nicht aus Buchung %2 entfernt: "
                             "kein verwertbarer Zeitstempel zeigt, ob sie vor oder nach der "
                             "Stornierung gesendet wurde.")
                               .arg(r4Name)
                               .arg(b3)),
                 1);
        int told = 0;
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now())) {
            if (row.ResGuid == r9) {
                ++told;
                QVERIFY2(row.Note.startsWith(note), qPrintable(row.Note));
                QCOMPARE(HSInboxNoBookingText(row), row.Note);
                DismissHSInboxRow(row);
            } else if (row.ResGuid == r4) {
                QVERIFY2(!row.Note.contains(S("Die nächste Übertragung versucht es erneut")),
                         qPrintable(row.Note));
            }
        }
        QVERIFY(told > 0);
        for (int i = 0; i < 2; ++i) {
            channel.Transfer(&receiver);
            QCOMPARE(
                HSTest::HSRows(cn, S("select count(*) from RES where RES_BUCHNR = %1").arg(b3)),
                QStringList {S("1")});
            for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now()))
                QVERIFY(row.ResGuid != r9);
        }
        QCOMPARE(ChLogText().mid(logStart).count(
                     S("Stornierung %1: Reservierung R-9 nicht").arg(r4Name)),
                 1);
    }

    // An older build kept the mark of R-4's cancellation (type-34 id, 12:30) on R-9 when the
    // channel sent R-9 again at 13:00, which was then booked anew as booking b3 in place of the
    // cancelled booking b2 (R-3), and may have left its stays cancelled. The upgrade clears that
    // mark, and resets those stays, where both stamps order R-9 after the cancellation; before it,
    // the cancellation already counts for b2 alone. A missing or void stamp keeps the mark, and so
    // do the marks of deliveries stamped before their cancellation (R-1 by R-2, booked R-3 by
    // R-4). Cleared, b3 keeps its room through later transfers and no row names a cancellation of
    // b3 or invites a booking.
    void upgrade_clearsTheStaleMarkOfABookedDelivery_data()
    {
        QTest::addColumn<bool>("stays"); // the older build left R-9's stays cancelled
        QTest::addColumn<QString>("stamp"); // what becomes of R-9's stamp
        QTest::addColumn<int>("cleared");
        QTest::newRow("stamped after its cancellation") << false << QString() << 1;
        QTest::newRow("stamped after its cancellation, its stays left cancelled")
            << true << QString() << 1;
        QTest::newRow("a void stamp") << false << S("void") << 0;
        QTest::newRow("no stamp") << false << S("none") << 0;
    }

    void upgrade_clearsTheStaleMarkOfABookedDelivery()
    {
        QFETCH(bool, stays);
        QFETCH(QString, stamp);
        QFETCH(int, cleared);
        const TChCorrectionsOnThePlansDay corrections;
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChFateReceiver receiver;
        ChRunPortalPlan(m.Conn(), channel, receiver, S("B|L|y|e|K|v"), S("Booking.com"));
        if (QTest::currentTestFailed())
            return;
        const QSqlDatabase cn = m.Conn();
        const QString r2 = ChStaged(cn, "R-2", "HSRES_GUID");
        const QString r4 = ChStaged(cn, "R-4", "HSRES_GUID");
        const QString r9 = ChStaged(cn, "R-9", "HSRES_GUID");
        const int b2 = ChStaged(cn, "R-3", "HSRES_QSBUCHNR").toInt();
        const int b3 = ChStaged(cn, "R-9", "HSRES_QSBUCHNR").toInt();
        QVERIFY(b2 != 0 && b3 != 0 && b2 != b3);
        QCOMPARE(ChStaged(cn, "R-9", "HSRES_QSCANCELLEDBY"), QString(kNullGuid));
        // What the older build left.
        SqlRun(cn,
               S("update HSRESERVATION set HSRES_QSCANCELLEDBY = '%1' where HSRES_GUID = '%2'")
                   .arg(r4, r9));
        if (stays)
            SqlRun(cn,
                   S("update HSRESROOMSTAY set HSRS_HSCANCELED = 1 where HSRS_HSRESGUID = '%1'")
                       .arg(r9));
        if (stamp == u"void")
            SqlRun(cn,
                   S("update HSRESERVATION set HSRES_QSSTAMPVOID = 1 where HSRES_GUID = '%1'")
                       .arg(r9));
        else if (stamp == u"none")
            SqlRun(cn,
                   S("update HSRESERVATION set HSRES_CREATEDATETIME = '', "
                     "HSRES_MODIFYDATETIME = '' where HSRES_GUID = '%1'")
                       .arg(r9));
        QCOMPARE(HSCancelledBookings(r4).contains(b3), cleared == 0);
        QCOMPARE(ClearHSStaleMarks(cn, TKorrekturModus::Probelauf), cleared);
        QCOMPARE(ClearHSStaleMarks(cn), cleared);
        QCOMPARE(ClearHSStaleMarks(cn, TKorrekturModus::Probelauf), 0);
        QCOMPARE(ChStaged(cn, "R-9", "HSRES_QSCANCELLEDBY"), cleared ? QString(kNullGuid) : r4);
        QCOMPARE(ChStaged(cn, "R-1", "HSRES_QSCANCELLEDBY"), r2);
        QCOMPARE(ChStaged(cn, "R-3", "HSRES_QSCANCELLEDBY"), r4);
        QCOMPARE(HSCancelledBookings(r4).contains(b2), true);
        if (cleared == 0)
            return;
        QCOMPARE(HSTest::HSRows(cn,
                                S("select count(*) from HSRESROOMSTAY where HSRS_HSRESGUID = "
                                  "'%1' and HSRS_HSCANCELED <> 0")
                                    .arg(r9)),
                 QStringList {S("0")});
        QCOMPARE(HSCancelledBookings(r4), QList<int> {b2});
        for (int i = 0; i < 2; ++i) {
            channel.Transfer(&receiver);
            QVERIFY(!receiver.Statuses.contains(int(tsError)));
        }
        QCOMPARE(ChCount(cn, "BUCH"), S("3"));
        QCOMPARE(HSTest::HSRows(cn, S("select count(*) from RES where RES_BUCHNR = %1").arg(b3)),
                 QStringList {S("1")});
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now())) {
            QVERIFY2(!row.Note.contains(S("mit der Buchung %1").arg(b3)), qPrintable(row.Note));
            QVERIFY2(!row.Note.contains(S("Sie wird gebucht")), qPrintable(row.Note));
            QVERIFY2(!row.Note.contains(S("Buchen Sie sie")), qPrintable(row.Note));
        }
    }
};

QTEST_MAIN(TestHSChFate)
#include "tst_hschfate.moc"
#include "moc_hschfatereceiver.cpp"

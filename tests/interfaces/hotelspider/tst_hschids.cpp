// Deliveries named by the portal's id, ids of another spelling, and the lookups of ids.

#include "interfaces/hotelspider/hschannelfixtures.h"

GASTRION_DB_TEST

// Takes the statuses the transfer hands over, as the main window does.
class THSChIdsReceiver : public QObject
{
    Q_OBJECT

public:
    QList<int> Statuses;
    Q_INVOKABLE void SetHotelSpiderStatus(int status) { Statuses << status; }
};

class TestHSChIds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        TLoopbackPeer::TrustCertificate(TLoopbackPeer::TestCertificateFile());
    }

    // Deliveries that name a reservation by the portal's id (type 14, value and source context
    // as delivered, whatever its length): a cancellation without another link applies to the one
    // booking that still holds the channel's rooms and was not stamped after it, else its row
    // names the bookings; a reservation sent anew under a new unique id is news of a booking
    // nobody cancelled, booked anew after an applied cancellation, and otherwise says why not.
    // After each plan, every delivery the channel holds as accepted is applied or stands in the
    // inbox with its text.
    void deliveriesNamedByThePortalsId_data()
    {
        QTest::addColumn<QString>("plan"); // transfers split by "|"; see ChPortalStep
        QTest::addColumn<QString>("context"); // of every type-14 id
        QTest::addColumn<int>("bookings");
        QTest::addColumn<int>("rooms");
        QTest::addColumn<int>("status"); // of the row told of
        QTest::addColumn<QString>("category"); // its category cell; %1, %2 the bookings
        QTest::addColumn<QString>("text"); // HSInboxNoBookingText of it ends with this
        const QString channel = S("Booking.com");
        const QString longContext = S("Booking.com-Partnerprogramm-Alpenland-Reisen-und-Freizeit")
                                        .leftJustified(62, u'X');
        const QString delete_ = S("nehmen Sie die Zeile dann mit \"Löschen\" aus der Liste.");
        const QString other = S("Die Buchung %1 trägt dieselben Nummern des Portals, wurde dieser "
                                "Stornierung aber nicht zugeordnet und behält ihre Zimmer. Prüfen "
                                "Sie sie und stornieren Sie sie bei Bedarf selbst; ")
            + delete_;
        const QString news = S("Zu dieser Meldung gibt es keine eigene Buchung. Prüfen Sie sie und "
                               "nehmen Sie sie dann mit \"Löschen\" aus der Liste.");
        QTest::newRow("cancelled by the portal's id")
            << S("B|P") << channel << 1 << 0 << 3 << QString() << QString();
        QTest::newRow("cancelled by the portal's id, a long source context")
            << S("B|P") << longContext << 1 << 0 << 3 << QString() << QString();
        QTest::newRow("cancelled by the portal's id, in one answer")
            << S("BP") << channel << 1 << 0 << 3 << QString() << QString();
        // Refused while the guests are checked in, it is applied by the takeover once the check-in
        // is undone.
        QTest::newRow("cancelled by the portal's id, the guests checked in meanwhile")
            << S("b|X|P|x") << channel << 1 << 0 << 3 << QString() << QString();
        // Ids compared without their surrounding blanks: a padded booking (T) and a cancellation
        // by the portal's id (P) or by the type-34 id (L), and the reverse (B, padded Q and J).
        // One by the type-34 id has no booking of its own: its row names the booking it changed.
        const QString carriedOut
            = S("Diese Stornierung gilt der Buchung %1 und ist ausgeführt; aus der Buchung "
                "entfernt: Zimmer 101 vom 01.05.2027 bis 03.05.2027. Prüfen Sie "
                "die Buchung %1 und ")
            + delete_;
        for (const char *plan : {"T|P", "B|Q", "T|L", "B|J", "TP", "BQ"})
            QTest::newRow(plan) << QString::fromLatin1(plan) << channel << 1 << 0 << 3 << QString()
                                << (QByteArray(plan).contains('L') || QByteArray(plan).contains('J')
                                        ? carriedOut
                                        : QString());
        // Not carried out while guests are checked in, nor after they left: its row opens the
        // booking and names the room that stays.
        QTest::newRow("cancelled by the portal's id, the guests checked in")
            << S("b|X|P") << channel << 1 << 1 << 3 << QString()
            << S("Diese Stornierung gilt der Buchung %1. Eingecheckt: Zimmer 101 (01.05.2027 - "
                 "03.05.2027). Sie wird nicht ausgeführt, solange Gäste eingecheckt sind, und auch "
                 "nach dem Auschecken nicht: ein Aufenthalt, der stattgefunden hat, bleibt in der "
                 "Buchung. Klären Sie die Stornierung mit dem Channel-Manager, entfernen Sie nicht "
                 "bewohnte Zimmer selbst aus der Buchung und ")
                + delete_;
        QTest::newRow("an empty source context")
            << S("B|P") << QString() << 1 << 1 << 3 << S("keine Buchung gefunden") << other;
        QTest::newRow("two bookings of the portal's id")
            << S("B|D|=|P") << channel << 2 << 2 << 3 << S("keine Buchung gefunden")
            << S("Die Buchungen %1, %2 tragen dieselben Nummern des Portals; diese Stornierung "
                 "ließ sich keiner von ihnen eindeutig zuordnen, alle behalten ihre Zimmer. Prüfen "
                 "Sie sie und stornieren Sie bei Bedarf die richtige selbst; ")
                + delete_;
        QTest::newRow("the booking stamped after the cancellation")
            << S("p|B") << channel << 1 << 1 << 3 << S("keine Buchung gefunden") << QString();
        QTest::newRow("the booking cancelled already")
            << S("B|C|P") << channel << 1 << 0 << 3 << S("Buchung %1 bereits storniert")
            << S("Die Buchung %1 dieser Reservierung wurde bereits storniert; diese Stornierung "
                 "ändert nichts mehr. Nehmen Sie die Zeile mit \"Löschen\" aus der Liste.");
        QTest::newRow("sent under a new unique id, a long source context")
            << S("B|R") << longContext << 1 << 1 << 1 << QString() << news;
        // The booking keeps the stay that took place: booked, the reservation would stand twice.
        const QString kept
            = S("Der Channel-Manager hat diese Reservierung nach der Stornierung der Buchung %1 "
                "erneut gesendet. Sie wurde nicht gebucht: Zimmer der Buchung %1, die die "
                "Stornierung betrifft, sind belegt oder ausgecheckt und bleiben in der Buchung. "
                "Vergleichen Sie die Reservierung mit der Buchung %1, ändern Sie die Buchung bei "
                "Bedarf selbst und ")
            + delete_;
        QTest::newRow("sent anew, the guests checked in")
            << S("B|X|C|N") << channel << 1 << 1 << 1 << QString() << kept;
        QTest::newRow("sent anew without a later stamp, the guests checked in")
            << S("B|X|C|n") << channel << 1 << 1 << 1 << QString() << kept;
        // Taken out by the staff, it is not booked once the check-in is undone.
        QTest::newRow("sent anew, taken out while the cancellation waits")
            << S("B|X|C|N|W|x") << channel << 1 << 0 << 3 << QString() << QString();
        // Once the check-in is undone, the takeover applies the cancellation and books it.
        QTest::newRow("sent anew, booked once the cancellation is applied")
            << S("B|X|C|N|x") << channel << 2 << 1 << 3 << QString()
            << S("Der Channel-Manager hat die Reservierung nach der Stornierung der Buchung %1 "
                 "unter der Nummer R-3 erneut gesendet; sie wurde als neue Buchung %2 gebucht, die "
                 "Buchung %1 bleibt storniert.");
        QTest::newRow("sent anew, stored before the upgrade")
            << S("B|X|C|N|O") << channel << 1 << 1 << 1 << QString() << news;
    }

    void deliveriesNamedByThePortalsId()
    {
        QFETCH(QString, plan);
        QFETCH(QString, context);
        QFETCH(int, bookings);
        QFETCH(int, rooms);
        QFETCH(int, status);
        QFETCH(QString, category);
        QFETCH(QString, text);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChIdsReceiver receiver;
        ChRunPortalPlan(m.Conn(), channel, receiver, plan, context);
        if (QTest::currentTestFailed())
            return;
        // One clean transfer more.
        channel.Transfer(&receiver);
        QVERIFY2(channel.Pending().isEmpty(), qPrintable(ChLogText().right(3000)));
        QCOMPARE(ChCount(m.Conn(), "BUCH"), QString::number(bookings));
        QCOMPARE(ChCount(m.Conn(), "RES"), QString::number(rooms));
        const QStringList numbers
            = HSTest::HSRows(m.Conn(), S("select BUCH_NR from BUCH order by BUCH_NR"));
        const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
        // The last row of the status without booking, else the last one of it.
        const THSInboxRow *told = nullptr;
        for (const THSInboxRow &row : inbox)
            if (row.ResStatus == status && (row.BuchNr == 0 || !told || told->BuchNr != 0))
                told = &row;
        QVERIFY(told);
        auto filled = [&](QString t) {
            for (const QString &n : numbers)
                t = t.arg(n);
            return t.replace(S("%2"), QString());
        };
        QCOMPARE(HSInboxCells(*told).at(3),
                 category.isEmpty() ? told->Kategorie : filled(category));
        QVERIFY2(HSInboxNoBookingText(*told).endsWith(filled(text)),
                 qPrintable(HSInboxNoBookingText(*told)));
        // A cancellation applied by the portal's id opens its booking.
        if (status == 3 && category.isEmpty() && (plan.contains(u'P') || plan.contains(u'Q')))
            QCOMPARE(QString::number(told->BuchNr), numbers.first());
        if (text.isEmpty())
            QCOMPARE(told->Note, QString());
    }

    // Ids name a reservation regardless of case and of the white space around them (any of
    // Unicode's, also sent as a character reference): a cancellation by the portal's id (P) or
    // by the type-34 id (L) spelled otherwise than the booking's delivery is applied to it,
    // and its row opens it; a delivery under a new unique id (R) is news of that booking and
    // books nothing a second time.
    void idsOfAnotherCaseOrSpace_nameTheSameReservation_data()
    {
        QTest::addColumn<QString>("bookPad");
        QTest::addColumn<bool>("bookLower");
        QTest::addColumn<QString>("pad");
        QTest::addColumn<bool>("lower");
        QTest::addColumn<QString>("context"); // of the later delivery; empty: as the booking's
        QTest::addColumn<QChar>("kind");
        const QString nbsp = S("\u00A0"), ideographic = S("\u3000"), tab = S("&#9;");
        const QString none;
        QTest::newRow("P in lower case") << none << false << none << true << none << QChar(u'P');
        QTest::newRow("P, booked in lower case")
            << none << true << none << false << none << QChar(u'P');
        QTest::newRow("P, the context in lower case")
            << none << false << none << false << S("booking.com") << QChar(u'P');
        QTest::newRow("P, the context in upper case, padded")
            << none << false << S(" ") << false << S("BOOKING.COM") << QChar(u'P');
        QTest::newRow("L in lower case") << none << false << none << true << none << QChar(u'L');
        QTest::newRow("L, booked in lower case")
            << none << true << none << false << none << QChar(u'L');
        QTest::newRow("P padded with a no-break space")
            << none << false << nbsp << false << none << QChar(u'P');
        QTest::newRow("L padded with a no-break space")
            << none << false << nbsp << false << none << QChar(u'L');
        QTest::newRow("P padded with a tab reference")
            << none << false << tab << false << none << QChar(u'P');
        QTest::newRow("L padded with a tab reference")
            << none << false << tab << false << none << QChar(u'L');
        QTest::newRow("P padded with a line feed reference, in lower case")
            << none << false << S("&#10;") << true << none << QChar(u'P');
        QTest::newRow("P padded with U+3000")
            << none << false << ideographic << false << none << QChar(u'P');
        QTest::newRow("L padded with U+3000")
            << none << false << ideographic << false << none << QChar(u'L');
        QTest::newRow("P, booked padded with a no-break space in lower case")
            << nbsp << true << none << false << none << QChar(u'P');
        QTest::newRow("L, booked padded with a tab reference")
            << tab << false << none << true << none << QChar(u'L');
        QTest::newRow("R, booked padded with a no-break space")
            << nbsp << false << none << false << none << QChar(u'R');
        QTest::newRow("R in lower case padded with U+3000, booked with a tab reference")
            << tab << false << ideographic << true << none << QChar(u'R');
    }

    void idsOfAnotherCaseOrSpace_nameTheSameReservation()
    {
        QFETCH(QString, bookPad);
        QFETCH(bool, bookLower);
        QFETCH(QString, pad);
        QFETCH(bool, lower);
        QFETCH(QString, context);
        QFETCH(QChar, kind);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChIdsReceiver receiver;
        TChDelivery book;
        book.Pad = bookPad;
        book.Lower = bookLower;
        channel.Deliver(book.Xml());
        channel.Transfer(&receiver);
        TChDelivery later;
        later.Id = 2;
        later.PortalId = 1;
        later.Pad = pad;
        later.Lower = lower;
        if (!context.isEmpty())
            later.Context = context;
        later.Created = S("2027-04-20T11:00:00");
        if (kind == u'R') {
            later.Id = 3;
            later.Link = 0;
            later.Von = QDate(2027, 5, 10);
            later.Bis = QDate(2027, 5, 12);
        } else {
            later.Status = "Cancel";
            later.Portal = kind == u'P';
            later.Link = kind == u'P' ? 0 : 1;
        }
        channel.Deliver(later.Xml());
        channel.Transfer(&receiver);
        channel.Transfer(&receiver);
        QVERIFY(!receiver.Statuses.contains(int(tsError)));
        QVERIFY2(channel.Pending().isEmpty(), qPrintable(ChLogText().right(3000)));
        QCOMPARE(ChCount(m.Conn(), "BUCH"), S("1"));
        const QString buchNr = HSTest::HSRows(m.Conn(), S("select BUCH_NR from BUCH")).value(0);
        QCOMPARE(ChCount(m.Conn(), "RES"), kind == u'R' ? S("1") : S("0"));
        const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
        const THSInboxRow *told = nullptr;
        for (const THSInboxRow &row : inbox)
            if (row.ResStatus == (kind == u'R' ? 1 : 3)
                && row.BuchNr == (kind == u'R' ? 0 : row.BuchNr)
                && (kind != u'R' || row.NewsOfABooking))
                told = &row;
        QVERIFY(told);
        if (kind == u'R') {
            QVERIFY2(HSInboxNoBookingText(*told).contains(S("keine eigene Buchung")),
                     qPrintable(HSInboxNoBookingText(*told)));
        } else {
            QVERIFY(!told->NoBooking);
            // Applied to the booking, as the row tells; the stored ids stay as delivered.
            if (kind == u'P')
                QCOMPARE(QString::number(told->BuchNr), buchNr);
            QCOMPARE(told->Note,
                     kind == u'P'
                         ? QString()
                         : S("Diese Stornierung gilt der Buchung %1 und ist ausgeführt; aus der "
                             "Buchung entfernt: Zimmer 101 vom 01.05.2027 bis "
                             "03.05.2027. Prüfen Sie die Buchung %1 und nehmen Sie die Zeile dann "
                             "mit \"Löschen\" aus der Liste.")
                               .arg(buchNr));
        }
        const QString value = (lower ? S("bk-1") : S("BK-1"));
        const QString stored = pad.startsWith(u'&') ? (pad == S("&#9;") ? S("\t") : S("\n")) : pad;
        if (kind != u'L')
            QVERIFY(HSTest::HSRows(m.Conn(),
                                   S("select HSHR_RESIDVALUE from HSHOTELRESERVATIONID "
                                     "where HSHR_RESIDTYPE = 14"))
                        .contains(stored + value + stored));
    }

    // Ids that differ in "İ" against "i", or by a U+FEFF at their start (also behind white
    // space), name the same reservation on either database, as in C++: a cancellation by the
    // portal's id (P) or by the type-34 id (L) is applied to the booking, a modification under
    // its unique id (M) is one of the booked reservation and books nothing. No stored id keeps
    // a U+FEFF at its start.
    void idsDifferingInDottedIOrAByteOrderMark_nameTheSameReservation_data()
    {
        QTest::addColumn<QChar>("kind");
        QTest::addColumn<QStringList>("booked"); // in the booking's delivery: from, to
        QTest::addColumn<QStringList>("later"); // in the later delivery: from, to
        const QStringList none;
        const QString portal = S("\"BK-1\""), context = S("\"Booking.com\""), link = S("\"X-1\""),
                      unique = S("\"R-1\"");
        QTest::newRow("portal id BK-İ1 cancelled as bk-i1")
            << QChar(u'P') << QStringList {portal, S("\"BK-İ1\"")}
            << QStringList {portal, S("\"bk-i1\"")};
        QTest::newRow("source context İstanbul, cancelled as istanbul")
            << QChar(u'P') << QStringList {context, S("\"İstanbul\"")}
            << QStringList {context, S("\"istanbul\"")};
        QTest::newRow("type-34 id X-İ1 cancelled as x-i1")
            << QChar(u'L') << QStringList {link, S("\"X-İ1\"")}
            << QStringList {link, S("\"x-i1\"")};
        QTest::newRow("unique id R-İ1 modified as r-i1")
            << QChar(u'M') << QStringList {unique, S("\"R-İ1\"")}
            << QStringList {unique, S("\"r-i1\"")};
        QTest::newRow("portal id cancelled with a U+FEFF before it")
            << QChar(u'P') << none << QStringList {portal, S("\"&#xFEFF;BK-1\"")};
        QTest::newRow("portal id booked with a U+FEFF before it")
            << QChar(u'P') << QStringList {portal, S("\"&#xFEFF;BK-1\"")} << none;
        QTest::newRow("type-34 id cancelled with a U+FEFF behind a blank")
            << QChar(u'L') << none << QStringList {link, S("\" &#xFEFF;X-1\"")};
        QTest::newRow("unique id modified with a U+FEFF before it")
            << QChar(u'M') << none << QStringList {unique, S("\"&#xFEFF;R-1\"")};
    }

    void idsDifferingInDottedIOrAByteOrderMark_nameTheSameReservation()
    {
        QFETCH(QChar, kind);
        QFETCH(QStringList, booked);
        QFETCH(QStringList, later);
        auto spelled = [](QByteArray xml, const QStringList &from_to) {
            if (!from_to.isEmpty()) {
                const QByteArray from = from_to.at(0).toUtf8();
                if (!xml.contains(from))
                    return QByteArray();
                xml.replace(from, from_to.at(1).toUtf8());
            }
            return xml;
        };
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChIdsReceiver receiver;
        const QByteArray book = spelled(TChDelivery().Xml(), booked);
        QVERIFY(!book.isEmpty());
        channel.Deliver(book);
        channel.Transfer(&receiver);
        QCOMPARE(ChCount(m.Conn(), "BUCH"), S("1"));
        TChDelivery next;
        next.Created = S("2027-04-20T11:00:00");
        if (kind == u'M') {
            next.Status = "Modify";
            next.Modified = S("2027-04-20T11:00:00");
            next.Bis = QDate(2027, 5, 4);
        } else {
            next.Status = "Cancel";
            next.Id = 2;
            next.PortalId = 1;
            next.Portal = kind == u'P';
            next.Link = kind == u'P' ? 0 : 1;
        }
        const QByteArray xml = spelled(next.Xml(), later);
        QVERIFY(!xml.isEmpty());
        channel.Deliver(xml);
        channel.Transfer(&receiver);
        const QSet<QString> confirmed = THSChannelModel::ConfirmedIds(channel.LastConfirmation());
        channel.Transfer(&receiver);
        QVERIFY(!receiver.Statuses.contains(int(tsError)));
        // Confirmed with its ids as stored. The channel's model matches a confirmation by an id
        // as it sent it, so the cancellation whose only id it knows had a U+FEFF before it
        // stays pending there.
        if (kind != u'M' && later.value(1).contains(S("&#xFEFF;")))
            QVERIFY2(confirmed.contains(kind == u'P' ? S("BK-1") : S("X-1")),
                     qPrintable(QStringList(confirmed.cbegin(), confirmed.cend()).join(u' ')));
        else
            QVERIFY2(channel.Pending().isEmpty(), qPrintable(ChLogText().right(3000)));
        QCOMPARE(ChCount(m.Conn(), "BUCH"), S("1"));
        const int buchNr = HSTest::HSRows(m.Conn(), S("select BUCH_NR from BUCH")).value(0).toInt();
        QCOMPARE(ChCount(m.Conn(), "RES"), kind == u'M' ? S("1") : S("0"));
        const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
        QVERIFY(!inbox.isEmpty());
        for (const THSInboxRow &row : inbox) {
            // Every row is of the one booking: none is a reservation of its own or finds none.
            QVERIFY2(!row.NoBooking && !row.NewsOfABooking && !row.SentAnew,
                     qPrintable(HSInboxNoBookingText(row) + row.Note));
            if (row.ResStatus == 3 && kind == u'P')
                QCOMPARE(row.BuchNr, buchNr);
            if (kind == u'M')
                QCOMPARE(row.BuchNr, buchNr);
        }
        const QStringList stored = HSTest::HSRows(m.Conn(),
                                                  S("select HSHR_RESIDVALUE from "
                                                    "HSHOTELRESERVATIONID"))
            + HSTest::HSRows(m.Conn(),
                             S("select HSHR_RESIDSOURCECONTEXT from "
                               "HSHOTELRESERVATIONID where HSHR_RESIDTYPE = 14"))
            + HSTest::HSRows(m.Conn(), S("select HSRES_UNIQUEID from HSRESERVATION"));
        for (const QString &id : stored)
            QVERIFY2(!UnicodeTrimmed(id).startsWith(QChar(0xFEFF)), qPrintable(id));
    }

    // Every lookup that compares ids through the one definition reads through the index of its
    // exact expression (the ids' value, the booking's portal id), with the value bound in mixed
    // case: on a new database and on ones upgraded from the two earlier schemas, where the
    // index has another name. The run takes a booking, news of it under a new unique id,
    // cancellations by the portal's and by the type-34 id, a reservation without unique id sent
    // twice, and the inbox.
    void idLookups_readThroughTheIndexOfTheirExpression_data()
    {
        QTest::addColumn<QStringList>("earlier"); // the index statements of an earlier schema
        const QString ids = S("IX_HSHOTELRESERVATIONID_2");
        const QString portal = SchemaIndexName(S("BUCH"), S("trimmed(BUCH_PORTALID)"));
        QTest::newRow("new database") << QStringList();
        QTest::newRow("upgraded from the value alone") << QStringList {
            S("drop index %1").arg(ids), S("drop index %1").arg(portal),
            S("create index %1 on HSHOTELRESERVATIONID (HSHR_RESIDVALUE)").arg(ids)};
        QTest::newRow("upgraded from trim of the value") << QStringList {
            S("drop index %1").arg(ids), S("drop index %1").arg(portal),
            S("create index %1 on HSHOTELRESERVATIONID (trim(HSHR_RESIDVALUE))").arg(ids)};
    }

    void idLookups_readThroughTheIndexOfTheirExpression()
    {
        QFETCH(QStringList, earlier);
        // Another session holds a transaction open the whole time: the indexes the upgrade
        // builds serve at once all the same.
        const TIdleTransactionElsewhere idle;
        // The program opens no database that lacks an index it needs: the earlier schema is
        // upgraded before.
        TTestEnvironment env;
        int upgraded = 0;
        TTestDatabase database(AppConfig->DirAppData(), [&](const QSqlDatabase &db) {
            for (const QString &sql : ChSettings() + earlier)
                SqlRun(db, sql);
            if (!earlier.isEmpty()) {
                RewriteTablesForIndexes(db);
                upgraded = int(SchemaUpgrade::Upgrade(db, BuiltInSchema()).size());
            }
        });
        const std::unique_ptr<TDM> dm = database.OpenDM();
        QVERIFY(dm);
        DM = dm.get();
        const struct TDmGone
        {
            ~TDmGone() { DM = nullptr; }
        } dmGone;
        const QSqlDatabase cn = dm->cnMain();
        QCOMPARE(upgraded, earlier.isEmpty() ? 0 : 3); // two added, one dropped
        QVERIFY(CompareSchema(cn, BuiltInSchema()).isEmpty());
        // The indexes as the database names them.
        QString idsIndex, portalIndex;
        const TDbCatalogue cat = TDbCatalogue::Read(cn, false);
        for (const TDbCatalogue::Index &ix : cat.Tables.value(S("HSHOTELRESERVATIONID")).Indexes)
            if (TSchema::IndexTermKey(ix.Columns.join(u',')) == S("TRIMMED(HSHR_RESIDVALUE)"))
                idsIndex = ix.Name;
        for (const TDbCatalogue::Index &ix : cat.Tables.value(S("BUCH")).Indexes)
            if (TSchema::IndexTermKey(ix.Columns.join(u',')) == S("TRIMMED(BUCH_PORTALID)"))
                portalIndex = ix.Name;
        QVERIFY(!idsIndex.isEmpty() && !portalIndex.isEmpty());
        if (!earlier.isEmpty())
            QVERIFY(idsIndex != S("IX_HSHOTELRESERVATIONID_2"));

        const TDbKind kind = DbKindOf(cn);
        const QString marker = TSchema::TrimmedSql(kind, S("\x01")).section(u'\x01', 1);
        QStringList statements;
        BeforeSqlStatement = [&](const QString &sql) {
            if (sql.contains(marker) && !statements.contains(sql))
                statements << sql;
        };
        THSChannelModel channel;
        THSChIdsReceiver receiver;
        TChDelivery book;
        channel.Deliver(book.Xml());
        channel.Transfer(&receiver);
        TChDelivery news;
        news.Id = 3;
        news.PortalId = 1;
        news.Link = 0;
        news.Lower = true;
        news.Created = S("2027-04-20T10:30:00");
        channel.Deliver(news.Xml());
        TChDelivery byPortal;
        byPortal.Status = "Cancel";
        byPortal.Id = 2;
        byPortal.PortalId = 1;
        byPortal.Link = 0;
        byPortal.Created = S("2027-04-20T11:00:00");
        channel.Deliver(byPortal.Xml());
        TChDelivery byLink;
        byLink.Status = "Cancel";
        byLink.Id = 4;
        byLink.Portal = false;
        byLink.Created = S("2027-04-20T11:30:00");
        channel.Deliver(byLink.Xml());
        channel.Deliver(ChWithoutId());
        channel.Transfer(&receiver);
        channel.Deliver(ChWithoutId());
        channel.Transfer(&receiver);
        LoadHSInbox(TDateTime::Now());
        BeforeSqlStatement = nullptr;
        QVERIFY(!receiver.Statuses.contains(int(tsError)));

        const QString guid
            = HSTest::HSRows(cn, S("select min(HSRES_GUID) from HSRESERVATION")).value(0);
        const QHash<QString, QVariant> values {{S("VALUE"), S("Bk-1")},
                                               {S("CONTEXT"), S("booking.COM")},
                                               {S("TYPE"), 14},
                                               {S("GUID"), guid},
                                               {S("UID"), S("r-1")},
                                               {S("B"), 1},
                                               {S("NR"), 1},
                                               {S("FROMDATE"), S("2027-01-01 00:00:00")},
                                               {S("GUIDS"), TextsValue(kind, {guid})}};
        static const QRegularExpression param(S("(?<![:\\w]):([A-Za-z_]\\w*)"));
        // Where an id's value or the portal id is compared, as the one definition writes it.
        const QStringList around = TSchema::TrimmedSql(kind, S("\x01")).split(u'\x01');
        auto compared = [&](const QString &operand) {
            const QString expr = QRegularExpression::escape(around.at(0)) + operand
                + QRegularExpression::escape(around.at(1));
            return QRegularExpression(S("(=\\s*%1)|(%1\\s*=)").arg(expr),
                                      QRegularExpression::DotMatchesEverythingOption);
        };
        const QRegularExpression idCompared = compared(S("\\w+\\.HSHR_RESIDVALUE"));
        const QRegularExpression portalCompared = compared(S("\\w+\\.BUCH_PORTALID"));
        int lookups = 0, portalLookups = 0, valueBound = 0;
        for (const QString &sql : statements) {
            const bool id = sql.contains(idCompared);
            const bool portal = sql.contains(portalCompared);
            if (!id && !portal)
                continue;
            for (auto it = param.globalMatch(sql); it.hasNext();) {
                const QString name = it.next().captured(1);
                QVERIFY2(values.contains(name), qPrintable(name + S(": ") + sql));
                valueBound += name == S("VALUE") ? 1 : 0;
            }
            const QString plan = QueryPlanBound(cn, sql, values);
            QVERIFY2(!plan.isEmpty(), qPrintable(sql));
            ++lookups;
            if (id)
                QVERIFY2(plan.contains(idsIndex, Qt::CaseInsensitive),
                         qPrintable(plan + S("\n") + sql));
            if (portal) {
                ++portalLookups;
                QVERIFY2(plan.contains(portalIndex, Qt::CaseInsensitive),
                         qPrintable(plan + S("\n") + sql));
            }
            // No table of ids or of bookings is read whole.
            QVERIFY2(!plan.contains(S("Seq Scan on hshotelreservationid"))
                         && !plan.contains(S("Seq Scan on buch ")),
                     qPrintable(plan));
            static const QRegularExpression alias(S("\\b(?:HSHOTELRESERVATIONID|BUCH)\\s+(\\w+)"));
            for (auto it = alias.globalMatch(sql); it.hasNext();) {
                const QString a = it.next().captured(1);
                for (const QString &step : plan.split(u'\n'))
                    QVERIFY2(step != S("SCAN ") + a, qPrintable(plan + S("\n") + sql));
            }
        }
        QVERIFY2(lookups >= 10, qPrintable(QString::number(lookups)));
        QVERIFY(portalLookups >= 1);
        QVERIFY(valueBound >= 3);
    }

    // A reservation without unique id is counted under one key, made from the delivery when it
    // is stored and kept on its staged row: the inbox and the takeover find its refusals under
    // the key the reading counted them under, whatever the staged rows lost or reordered.
    void reservationWithoutUniqueId_hasOneRefusalKey_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::newRow("empty source context") << QByteArray("ResID_SourceContext=\"Booking.com\"")
                                              << QByteArray("ResID_SourceContext=\"\"");
        QTest::newRow("two room types in one stay")
            << QByteArray("<RoomType RoomID=\"RT-DZ\"/>")
            << QByteArray("<RoomType RoomID=\"RT-EZ\"/><RoomType RoomID=\"RT-DZ\"/>");
        QTest::newRow("two profiles not in alphabetical order")
            << QByteArray("</ProfileInfo></Profiles>")
            << QByteArray(
                   "</ProfileInfo><ProfileInfo><Profile ProfileType=\"1\"><Customer><PersonName>"
                   "<Surname>Adler</Surname></PersonName></Customer></Profile></ProfileInfo>"
                   "</Profiles>");
        QTest::newRow("created near midnight with a time-zone offset")
            << QByteArray("CreateDateTime=\"2027-04-20T10:00:00\"")
            << QByteArray("CreateDateTime=\"2027-04-30T23:30:00-02:00\"");
        QTest::newRow("a text longer than its column")
            << QByteArray("ResID_SourceContext=\"Booking.com\"")
            << QByteArray("ResID_SourceContext=\"") + QByteArray(80, 'c') + QByteArray("\"");
    }

    void reservationWithoutUniqueId_hasOneRefusalKey()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        TTestDataModule m(QString(), ChSettings());
        QByteArray delivery = ChWithoutId();
        QVERIFY(delivery.contains(from));
        delivery.replace(from, to);
        QDomDocument doc;
        QVERIFY(doc.setContent(THSChannelModel::Answer({delivery})));
        const THSReadResult read = ReadHSReservations(doc.documentElement());
        QCOMPARE(read.Reservations.size(), 1);
        const QString key = HSRefusalKey(read.Reservations.first());
        QVERIFY(key.startsWith(S("ohne Nummer ")));
        THSChannelModel channel;
        THSChIdsReceiver receiver;
        channel.Deliver(delivery);
        channel.Transfer(&receiver);
        QVERIFY2(channel.Pending().isEmpty(), qPrintable(ChLogText().right(3000)));
        const QString guid
            = HSTest::HSRows(m.Conn(), S("select HSRES_GUID from HSRESERVATION")).value(0);
        QCOMPARE(HSStagedRefusalKey(guid), key);
        // Held under that key: the inbox tells why.
        SqlRun(m.Conn(),
               S("insert into HSREFUSAL (HSRF_UNIQUEID, HSRF_COUNT, HSRF_REASON) values "
                 "('%1', 5, 'Reservierung ohne Nummer nicht übernommen: ein Grund.')")
                   .arg(key));
        const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::fromDate(QDate(2027, 1, 1)));
        QVERIFY(!inbox.isEmpty());
        for (const THSInboxRow &row : inbox)
            QCOMPARE(row.HeldReason, S("ein Grund"));
    }
};

QTEST_MAIN(TestHSChIds)
#include "tst_hschids.moc"

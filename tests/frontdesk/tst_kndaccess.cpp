/*
 * Checks how customer addresses and price conditions are created, loaded, changed and deleted
 * against a seeded database. Most tests write through the access objects and then read the tables
 * with plain SQL, so that a value merely held in memory cannot pass for a stored one. init sets
 * the current user and the default country, language and salutation, which new records take over.
 * Other tests change rows behind an object's back, make a save fail halfway, or run the same calls
 * on a worker thread with its own work context.
 */
#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/mandant.h"
#include "foundation/messages/workcontext.h"
#include "foundation/users/useradmin.h"
#include "frontdesk/kndaccess.h"
#include "frontdesk/konditionaccess.h"

#include <QThread>
#include <QTest>

GASTRION_DB_TEST

namespace {

// A yes/no property whose default is "Ja" and a choice of three.
const QStringList kSetup = {
    S("insert into KNDEIGTYP (KEIGT_NR, KEIGT_BEZ, KEIGT_TYP, KEIGT_VORGABE) values (1, "
      "'Raucher', 2, 'Ja')"),
    S("insert into KNDEIGTYP (KEIGT_NR, KEIGT_BEZ, KEIGT_TYP, KEIGT_VORGABE) values (2, 'Kissen', "
      "3, 'Feder;Daune;Schaum')"),
    S("insert into KND (KND_NR, KND_TYP, KND_NAME1) values (20, 1, 'Firma GmbH')"),
};

// Takes the first column of the first row as an int, so it is meant for select count(*), which
// yields exactly one row.
int Count(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    q->Open();
    return q->Field(0).toInt();
}

// Reads one column directly, past the access objects. A missing row gives an invalid QVariant,
// which turns into 0 or an empty string; a test that expects 0 therefore does not prove by itself
// that the row exists. The column name is put into the SQL text because it cannot be bound as a
// parameter.
QVariant Stored(int nr, const char *column)
{
    auto q = DDBasic->NewQuery(S("select %1 from KND where KND_NR = :NR").arg(S(column)));
    q->SetParam(S("NR"), nr);
    q->Open();
    return q->Eof() ? QVariant() : q->Field(0);
}

// Sets both name fields; leaving out the second one writes an empty value over whatever was there.
void Name(TKndAccess &k, const QString &name1, const QString &name2 = QString())
{
    k.FieldValues.SetValue(S("KND_NAME1"), name1);
    k.FieldValues.SetValue(S("KND_NAME2"), name2);
}

// Runs the call on a new thread and blocks until it has ended. That wait is what allows the
// lambdas to capture the caller's locals by reference and makes the answer readable here. The
// answer type needs a default value, since it is created before the thread starts.
template<class F> auto OnWorker(F call)
{
    decltype(call()) answer {};
    std::unique_ptr<QThread> worker(QThread::create([&] { answer = call(); }));
    worker->start();
    worker->wait();
    return answer;
}

} // namespace

class TestKndAccess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void init()
    {
        m_db = std::make_unique<TTestDataModule>(QString(), kSetup);
        m_users = std::make_unique<TUserVerw>(m_db->Env.Home());
        m_user.UserID = S("EMMA");
        // The user is held by pointer, so changing m_user.UserID later switches the current user
        // without another assignment.
        m_users->CurrentUser = &m_user;
        UserAdmin = m_users.get();
        // Set anew for each test, because these defaults are shared and the worker test overwrites
        // the country.
        MandantVorgaben->VGLAND = S("Deutschland");
        MandantVorgaben->VGSPRACHE = S("Deutsch");
        MandantVorgaben->VGANREDE = S("Frau");
    }
    // The global UserAdmin is a bare pointer into m_users, so it is cleared before the object is
    // released.
    void cleanup()
    {
        UserAdmin = nullptr;
        m_users.reset();
        m_db.reset();
    }

    void newAddressDefaults()
    {
        TKndAccess k(true);
        QCOMPARE(k.KndEigList.GetEigValue(1), S("Ja"));
        // For the choice property the default text is the list of options, "Feder;Daune;Schaum",
        // and a new address starts with the first of them. The yes/no property takes its default
        // text as a whole.
        QCOMPARE(k.KndEigList.GetEigValue(2), S("Feder"));
        QCOMPARE(k.FieldValues.GetValue(S("KND_LAND")).toString(), S("Deutschland"));
        QCOMPARE(k.FieldValues.GetValue(S("KND_SPRACHE")).toString(), S("Deutsch"));
        QCOMPARE(k.FieldValues.GetValue(S("KND_ANREDE")).toString(), S("Frau"));
        QCOMPARE(k.FieldValues.GetValue(S("KND_ERSTELLVON")).toString(), S("EMMA"));
        Name(k, S("Meier"), S("Anna"));
        QVERIFY(k.Insert());
        // 20 is the highest number in the setup, so a new address has to be numbered above it.
        QVERIFY(k.KndNr() > 20);
        // One row per property: the defaults are stored although the test never set them itself.
        QCOMPARE(Count(S("select count(*) from KNDEIG where KEIG_KNDNR = %1").arg(k.KndNr())), 2);
        // A cleared property is not stored.
        k.KndEigList.SetEigValue(1, QString());
        QVERIFY(k.Update());
        QCOMPARE(Count(S("select count(*) from KNDEIG where KEIG_KNDNR = %1").arg(k.KndNr())), 1);
    }

    void walkInCustomerIsThereAndStays()
    {
        // This address is not part of kSetup; the test database brings it along, with number 1.
        QCOMPARE(Stored(PassantenKndNr, "KND_NAME1").toString(), S("Passant"));
        TKndAccess k(false);
        QVERIFY(k.LoadKunde(PassantenKndNr));
        QVERIFY(!k.Delete());
        QCOMPARE(m_db->Env.Msgs().Texts().last(),
                 S("Der Kunde mit der Nummer 1 wird für Passantenrechnungen benötigt und kann "
                   "nicht gelöscht werden."));
        QCOMPARE(Stored(1, "KND_NR").toInt(), 1);
        // New addresses are numbered after it.
        TKndAccess n(false);
        Name(n, S("Neu"));
        QVERIFY(n.Insert());
        QVERIFY(n.KndNr() > 20);
    }

    // A new object already holds "Ja" and "Feder". A failed load has to empty them, or the
    // defaults would look like properties of an address that does not exist.
    void loadOfMissingAddress()
    {
        TKndAccess k(true);
        QVERIFY(!k.LoadKunde(999));
        QCOMPARE(k.KndEigList.GetEigValue(1), QString());
        QCOMPARE(k.KndEigList.GetEigValue(2), QString());
    }

    void undisplayedColumnsSurviveLoadAndUpdate()
    {
        // Fills columns that the test does not touch afterwards. If Update wrote back only what it
        // knew and blanked the rest, these values would be lost.
        m_db->Db->Exec({S("insert into KND (KND_NR, KND_NAME1, KND_PHONETIC, KND_BUCHANZ, KND_ID, "
                          "KND_ANZEIGE, KND_OVSTATUS) values (30, 'Alt', 'ALT', 7, 'X-9', "
                          "'Herr Alt', 1)")});
        TKndAccess k(true);
        QVERIFY(k.LoadKunde(30));
        k.FieldValues.SetValue(S("KND_NAME1"), S("Neu"));
        QVERIFY(k.Update());
        QCOMPARE(Stored(30, "KND_NAME1").toString(), S("Neu"));
        // The phonetic form stays "ALT" although the name becomes "Neu", so Update does not derive
        // it again.
        QCOMPARE(Stored(30, "KND_PHONETIC").toString(), S("ALT"));
        QCOMPARE(Stored(30, "KND_BUCHANZ").toInt(), 7);
        QCOMPARE(Stored(30, "KND_ID").toString(), S("X-9"));
        QCOMPARE(Stored(30, "KND_ANZEIGE").toString(), S("Herr Alt"));
        QCOMPARE(Stored(30, "KND_OVSTATUS").toInt(), 1);
        QCOMPARE(Stored(30, "KND_AENDERVON").toString(), S("EMMA"));
    }

    void updateOfAddressDeletedElsewhereIsRefused()
    {
        TKndAccess k(true);
        Name(k, S("Weg"));
        QVERIFY(k.Insert());
        const int nr = k.KndNr();
        // Deletes the rows with SQL, so the object still believes that its address is stored.
        m_db->Db->Exec({S("delete from KNDEIG"), S("delete from KND where KND_NR = %1").arg(nr)});
        k.FieldValues.SetValue(S("KND_NAME1"), S("Wieder"));
        QVERIFY(!k.Update());
        QCOMPARE(m_db->Env.Msgs().Texts().last(), RowGoneText());
        // The object holds two property values at this point. None of them may be written, as they
        // would belong to an address that is gone.
        QCOMPARE(Count(S("select count(*) from KNDEIG")), 0);
        QCOMPARE(Count(S("select count(*) from KND where KND_NR = %1").arg(nr)), 0);
    }

    void deleteRefusesAddressInUse_data()
    {
        QTest::addColumn<QString>("use");
        QTest::addColumn<QString>("where");
        // The %1 is filled with the number of the new address once it is known. The second column
        // is the word that the refusal has to contain, in the form used within the German
        // sentence.
        QTest::newRow("booking") << S("insert into BUCH (BUCH_NR, BUCH_KNDNR) values (5, %1)")
                                 << S("Buchungen");
        QTest::newRow("guest stay") << S("insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_RESNR) "
                                         "values (5, %1, 0)")
                                    << S("Gastaufenthalten");
        QTest::newRow("guest account")
            << S("insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_KNDNR) values (1, 5, %1)") << S("Gastkonten");
        QTest::newRow("invoice")
            << S("insert into RECHNUNG (R_NR, R_KNDNR) values (1, %1)") << S("Rechnungen");
        // Empty SQL means that nothing refers to the address, and this is the one row where Delete
        // has to succeed.
        QTest::newRow("unused") << QString() << QString();
    }
    void deleteRefusesAddressInUse()
    {
        QFETCH(QString, use);
        QFETCH(QString, where);
        TKndAccess k(true);
        Name(k, S("Benutzt"));
        // Gives the address a row in KNDTEXT, so that the test can tell whether Delete treats the
        // notes like the address itself.
        k.KndTexte.SetText(S("Rezeption"), S("VIP"));
        QVERIFY(k.Insert());
        const int nr = k.KndNr();
        if (!use.isEmpty())
            m_db->Db->Exec({use.arg(nr)});
        const bool deleted = k.Delete();
        QCOMPARE(deleted, use.isEmpty());
        const int left = deleted ? 0 : 1;
        QCOMPARE(Count(S("select count(*) from KND where KND_NR = %1").arg(nr)), left);
        // Each address has two property rows from the defaults, so 2 remain after a refusal and 0
        // after a deletion; a refusal must not have removed a part.
        QCOMPARE(Count(S("select count(*) from KNDEIG where KEIG_KNDNR = %1").arg(nr)), 2 * left);
        QCOMPARE(Count(S("select count(*) from KNDTEXT where KT_KNDNR = %1").arg(nr)), left);
        if (!deleted)
            QVERIFY(m_db->Env.Msgs().Texts().last().contains(where));
    }

    void saveFillsDebtorAccountInOneTransaction()
    {
        TKndAccess k(true);
        Name(k, S("Konto"));
        k.KndTexte.SetText(S("Verpflegung"), S("vegetarisch"));
        QVERIFY(SaveKunde(k, true));
        const int nr = k.KndNr();
        // The account was left empty, so it becomes the address number. That number is known only
        // after the insert, which is why the account needs a second step in the same save.
        QCOMPARE(Stored(nr, "KND_KONTO").toString(), QString::number(nr));
        QCOMPARE(Count(S("select count(*) from KNDTEXT where KT_KNDNR = %1").arg(nr)), 1);

        TKndAccess typed(false);
        Name(typed, S("Getippt"));
        // An account that was entered by hand is kept, not replaced by the address number.
        typed.FieldValues.SetValue(S("KND_KONTO"), S("10400"));
        QVERIFY(SaveKunde(typed, true));
        QCOMPARE(Stored(typed.KndNr(), "KND_KONTO").toString(), S("10400"));

        // A failure after the insert leaves nothing behind, and the retry stores all.
        const int before = Count(S("select count(*) from KND"));
        TKndAccess failing(true);
        Name(failing, S("Scheitert"));
        // SaveKunde succeeds inside the outer RunSave and the exception comes afterwards. RunSave
        // turns it into false, and the finished inner save has to be undone together with the
        // rest.
        const bool saved = RunSave(S("Fehler: "), [&] {
            if (!SaveKunde(failing, true))
                return false;
            throw EDatabaseError(S("Platte voll"));
        });
        QVERIFY(!saved);
        QCOMPARE(Count(S("select count(*) from KND")), before);
        // The object has to go back as well as the table. A leftover account would count as typed
        // in on the next try and could name a number that the address no longer gets.
        QCOMPARE(failing.FieldValues.GetValue(S("KND_KONTO")).toString(), QString());
        // The same object is saved again and has to insert a new row, not update the one that was
        // rolled back.
        QVERIFY(SaveKunde(failing, true));
        QCOMPARE(Stored(failing.KndNr(), "KND_KONTO").toString(), QString::number(failing.KndNr()));
    }

    void notes()
    {
        TKndAccess k(true);
        Name(k, S("Notiz"));
        // Spaces around a real text are kept, while a text made of spaces only counts as empty and
        // gets no row, hence the count of 1 below.
        k.KndTexte.SetText(S("Reinigung"), S("  erst ab 10 Uhr  "));
        k.KndTexte.SetText(S("Zimmerservice"), S("   "));
        QVERIFY(k.Insert());
        const int nr = k.KndNr();
        TKndAccess l(true);
        QVERIFY(l.LoadKunde(nr));
        QCOMPARE(l.KndTexte.Text(S("Reinigung")), S("  erst ab 10 Uhr  "));
        QCOMPARE(Count(S("select count(*) from KNDTEXT where KT_KNDNR = %1").arg(nr)), 1);
        // Blanking a stored note removes its row and the other note adds one, so the count stays
        // at 1 after the update.
        l.KndTexte.SetText(S("Reinigung"), S(" "));
        l.KndTexte.SetText(S("Rezeption"), S("Stammgast"));
        QVERIFY(l.Update());
        // Loads again into the same object, so the values checked next come from the tables and
        // not from the SetText calls above.
        QVERIFY(l.LoadKunde(nr));
        QCOMPARE(l.KndTexte.Text(S("Reinigung")), QString());
        QCOMPARE(l.KndTexte.Text(S("Rezeption")), S("Stammgast"));
        QCOMPARE(Count(S("select count(*) from KNDTEXT where KT_KNDNR = %1").arg(nr)), 1);
        // A kind missing from the kinds' table is neither read nor stored.
        m_db->Db->Exec({S("delete from KNDTEXTTYP where KTT_BEZ = 'Rezeption'")});
        // A new object is made after the kind has been deleted. SetText for the unknown kind is
        // ignored without an error, and reading it gives an empty text.
        TKndAccess m(true);
        QVERIFY(!m.KndTexte.HasArt(S("Rezeption")));
        m.KndTexte.SetText(S("Rezeption"), S("x"));
        QCOMPARE(m.KndTexte.Text(S("Rezeption")), QString());
    }

    void proposedNameAndSearchTerm_data()
    {
        QTest::addColumn<QString>("name1");
        QTest::addColumn<QString>("name2");
        QTest::addColumn<QString>("matchcode");
        QTest::newRow("MEIER, ANNA") << S("Meier") << S("Anna") << S("MEIER, ANNA");
        QTest::newRow("no first name") << S("Meier") << QString() << S("MEIER");
        QTest::newRow("umlauts") << S("Müller") << S("Jürgen") << S("MÜLLER, JÜRGEN");
        // QString::toUpper would turn this into "WEISS"; the search term keeps the letter and so
        // also its length.
        QTest::newRow("sharp s stays") << S("Weiß") << QString() << S("WEIß");
    }
    void proposedNameAndSearchTerm()
    {
        QFETCH(QString, name1);
        QFETCH(QString, name2);
        QFETCH(QString, matchcode);
        QCOMPARE(KndMatchcode(name1, name2), matchcode);
    }

    // The name is trimmed first and then cut to 50 characters. Here 45 letters and 6 umlauts make
    // 51, so just the last "Ü" goes. The limit counts characters, not bytes: the result takes 55
    // bytes in UTF-8, and storing it has to give back the same text.
    void proposedNameIsCut()
    {
        const QString longName = S(" ") + QString(45, u'a') + S("äöüÄÖÜ") + S(" ");
        QCOMPARE(longName.trimmed().size(), 51);
        const QString cut = NeuerKndName(longName);
        QCOMPARE(cut.size(), 50);
        QCOMPARE(cut, QString(45, u'a') + S("äöüÄÖ"));
        TKndAccess k(false);
        Name(k, cut);
        QVERIFY(k.Insert());
        QCOMPARE(Stored(k.KndNr(), "KND_NAME1").toString(), cut);
    }

    void firmLink()
    {
        // A person linked to a firm, then switched to a firm itself: the link goes.
        TKndAccess k(false);
        Name(k, S("Angestellt"));
        k.FieldValues.SetValue(S("KND_FIRMA"), 20);
        QVERIFY(k.Insert());
        QCOMPARE(Stored(k.KndNr(), "KND_FIRMA").toInt(), 20);
        k.FieldValues.SetValue(S("KND_TYP"), 1);
        // FirmaFuerTyp passes the firm number on for type 0 and gives 0 for types 1 and 2, so an
        // address that becomes a firm loses its link.
        k.FieldValues.SetValue(S("KND_FIRMA"), FirmaFuerTyp(1, 20));
        QVERIFY(k.Update());
        QCOMPARE(Stored(k.KndNr(), "KND_FIRMA").toInt(), 0);
        QCOMPARE(FirmaFuerTyp(0, 20), 20);
        QCOMPARE(FirmaFuerTyp(2, 20), 0);
        // Loading an address without firm after one with: its link stays 0.
        TKndAccess l(false);
        QVERIFY(l.LoadKunde(20));
        QVERIFY(l.LoadKunde(k.KndNr()));
        QCOMPARE(l.FieldValues.GetValue(S("KND_FIRMA")).toInt(), 0);
    }

    // A context keeps the defaults from the moment it is made. The country changes to "Österreich"
    // before fresh is created and to "Schweiz" after it, and the address saved under fresh has to
    // get "Österreich".
    void createdOnAWorkerThread()
    {
        auto context = TWorkContext::ForWorker();
        MandantVorgaben->VGLAND = S("Österreich");
        auto fresh = TWorkContext::ForWorker();
        MandantVorgaben->VGLAND = S("Schweiz");
        const int nr = OnWorker([&] {
            TUseWorkContext use(fresh);
            TKndAccess k(true);
            Name(k, S("Portal"), S("Gast"));
            // A failed save gives -1, which the check on the calling thread reports, so the worker
            // itself needs no test macros.
            return SaveKunde(k, true) ? k.KndNr() : -1;
        });
        QVERIFY(nr > 0);
        QCOMPARE(Stored(nr, "KND_LAND").toString(), S("Österreich"));
        QCOMPARE(Stored(nr, "KND_KONTO").toString(), QString::number(nr));
        QCOMPARE(Count(S("select count(*) from KNDEIG where KEIG_KNDNR = %1").arg(nr)), 2);
        // A refusal on the worker keeps its reason and shows nothing.
        const int shown = m_db->Env.Msgs().Texts().size();
        // The refusal is read from the context while it is still in use on the worker. A deletion
        // that went through would give an empty text and fail the check below.
        const QString reason = OnWorker([&] {
            TUseWorkContext use(context);
            TKndAccess k(false);
            k.LoadKunde(PassantenKndNr);
            return k.Delete() ? QString() : context->Reason();
        });
        QVERIFY(reason.startsWith(S("Der Kunde mit der Nummer 1")));
        // The number of shown messages is the same as before, so the refusal went into the context
        // instead of the message display.
        QCOMPARE(m_db->Env.Msgs().Texts().size(), shown);
    }

    // Follows one condition through creation by EMMA and a change by OTTO. The creator and the
    // discount have to survive the second user's update, while the changing user is stamped anew.
    void condition()
    {
        TKonditionAccess c;
        QCOMPARE(c.FieldValues.GetValue(S("KOND_ErstellVon")).toString(), S("EMMA"));
        c.FieldValues.SetValue(S("KOND_BEZ"), S("Firmen"));
        c.FieldValues.SetValue(S("KOND_RABATT"), 10.0);
        c.FieldValues.SetValue(S("KOND_PREISLISTE"), S("STANDARD"));
        QVERIFY(c.Insert());
        m_user.UserID = S("OTTO");
        TKonditionAccess d;
        // The condition was entered as "Firmen" and is found under the key in capitals.
        QVERIFY(d.Load({S("FIRMEN")}));
        d.FieldValues.SetValue(S("KOND_NETTOTAGE"), 14);
        QVERIFY(d.Update());
        auto q = DDBasic->NewQuery(
            S("select KOND_NETTOTAGE, KOND_AenderVon, KOND_ErstellVon, KOND_RABATT from KONDITION"));
        q->Open();
        QCOMPARE(q->Field(0).toInt(), 14);
        QCOMPARE(q->Field(1).toString(), S("OTTO"));
        QCOMPARE(q->Field(2).toString(), S("EMMA"));
        QCOMPARE(q->Field(3).toDouble(), 10.0);
        // Deleted elsewhere: the update is refused.
        m_db->Db->Exec({S("delete from KONDITION")});
        // The object still holds the values it loaded, but its row is gone, so Update has to
        // answer false and not pass over the loss.
        QVERIFY(!d.Update());
    }

private:
    std::unique_ptr<TTestDataModule> m_db;
    std::unique_ptr<TUserVerw> m_users;
    // Kept as a member because m_users points to it for the whole test.
    TUser m_user;
};

QTEST_GUILESS_MAIN(TestKndAccess)
#include "tst_kndaccess.moc"

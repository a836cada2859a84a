/*
 * Checks how users, rights and password hashes behave in memory and how they travel to and from
 * the three files of a folder: usr.usv with the users, uri.usv with the rights, usr.pwh with the
 * hashes and a closing check line. Helpers build the records byte by byte, so tests can compare
 * what SaveUsers writes and give damaged input to LoadUsers. Windows are replaced by scripts, and
 * hooks let a test fail or interrupt the writing at a chosen step. Hooks and dialogs are global,
 * so cleanup takes them back. A second TUserVerw on the same folder plays another login.
 */
#include "common/testdb.h"
#include "foundation/settings/fileset.h"
#include "foundation/users/useradmin.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace {

// Compared word for word with the collected messages, so a change of wording in the program has to
// be made here as well.
const QString kReadError = QStringLiteral("Fehler beim Lesen der Benutzerinformationen.");
const QString kWriteError = QStringLiteral("Fehler beim Schreiben der Benutzerinformationen.");

// Records as another program writes them: a length byte, the text in code page 1252, and
// whatever the filler says behind it.
QByteArray Text(const QByteArray &bytes, int maxLength, char filler = 0, int length = -1)
{
    // The whole field is filled first, so the bytes behind the text keep the filler: ANNA with a
    // maximum of 20 gives 21 bytes, the length 4, four letters and 16 filler bytes. The length
    // byte takes the argument length when that is not negative, else the size of the text. The
    // copy stops at maxLength whatever the length byte says.
    QByteArray field(1 + maxLength, filler);
    field[0] = char(length >= 0 ? length : bytes.size());
    std::memcpy(field.data() + 1, bytes.constData(),
                size_t(std::min<qsizetype>(bytes.size(), maxLength)));
    return field;
}

// The fields add up to the record size the tests count with: 21 + 41 + 41 + 21 + 256 + 1 = 381
// bytes, each text with its length byte in front. So Name starts at offset 21, Vorname at 62, the
// password at 103 and Bemerkung at 124. Tests that patch or cut out bytes depend on these offsets.
QByteArray UsrRecord(const QByteArray &id, const QByteArray &name, const QByteArray &vorname,
                     const QByteArray &password, const QByteArray &bemerkung, char locked,
                     char filler = 0)
{
    return Text(id, 20, filler) + Text(name, 40, filler) + Text(vorname, 40, filler)
        + Text(password, 20, filler) + Text(bemerkung, 255, filler) + QByteArray(1, locked);
}

// One right takes 21 + 41 + 256 + 1 = 319 bytes, the access byte last. An empty user makes the
// record an entry of the list of possible rights; a filled one holds that user's own access.
QByteArray UriRecord(const QByteArray &user, const QByteArray &id, const QByteArray &value,
                     char access, char filler = 0)
{
    return Text(user, 20, filler) + Text(id, 40, filler) + Text(value, 255, filler)
        + QByteArray(1, access);
}

// Returns void because QVERIFY and QCOMPARE leave the enclosing function with a plain return when
// they fail. That ends this helper and not the test that called it, though the test is marked as
// failed. Truncate matters where a test replaces a file by a shorter one.
void WriteFile(const QString &fileName, const QByteArray &data)
{
    QFile f(fileName);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

// A file that cannot be opened reads as empty, so comparing with the expected bytes also fails for
// a missing file, unless the test expects an empty one.
QByteArray ReadFile(const QString &fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The last line of the hash file: record counts and checksum of both record files and of the
// hash lines before it (sets of the earlier form covered the record files only).
QByteArray CheckLine(const QByteArray &usr, const QByteArray &uri,
                     const QByteArray &hashLines = QByteArray())
{
    // The counts come from the sizes: 762 bytes of users give 2, 957 bytes of rights give 3. The
    // digest runs over users, rights and hash lines in this order, with nothing between them.
    // Leaving out hashLines gives the earlier form; for a set without passwords both forms are the
    // same bytes.
    return "#SET\t" + QByteArray::number(usr.size() / 381) + '\t'
        + QByteArray::number(uri.size() / 319) + '\t'
        + QCryptographicHash::hash(usr + uri + hashLines, QCryptographicHash::Sha256).toHex()
        + '\n';
}

// Turns a bare file name into a path inside the temporary folder, which is removed with its
// content when the QTemporaryDir goes out of scope.
QString In(const QTemporaryDir &dir, const char *name)
{
    return QDir(dir.path()).filePath(QString::fromLatin1(name));
}

// Readable and writable by the owner, nobody else.
bool OwnerOnly(const QString &fileName)
{
    // The owner's execute bit stands among the unwanted ones too, so what passes is read and write
    // for the owner and nothing more, on Unix mode 0600.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
        | QFileDevice::ExeOther | QFileDevice::ExeOwner;
    const QFileDevice::Permissions p = QFileInfo(fileName).permissions();
    return (p & QFileDevice::ReadOwner) && (p & QFileDevice::WriteOwner) && !(p & others);
}

// Hashing costs a third of a second on purpose; tests reuse one hash per password.
QString HashOf(const QString &password)
{
    // One string per password has a second use: the salt is random, so hashing twice would give
    // two different strings. Because the same one comes back, tests can compare stored hashes with
    // HashOf by plain equality. The map has no lock, so the reader thread further down must not
    // call this.
    static std::map<QString, QString> hashes;
    auto it = hashes.find(password);
    if (it == hashes.end()) {
        TUser user;
        user.SetPassword(password);
        it = hashes.emplace(password, user.PasswordHash).first;
    }
    return it->second;
}

// The list takes ownership and the returned pointer is for further edits of the entry. The ID must
// not be in the list yet: a second user of the same ID is refused, and the pointer would then not
// belong to an entry. An empty password leaves the user without a hash.
TUser *AddUser(TUsers &users, const QString &id, const QString &password = QString())
{
    auto user = std::make_unique<TUser>();
    user->UserID = id;
    if (!password.isEmpty())
        user->PasswordHash = HashOf(password);
    TUser *raw = user.get();
    users.AddUser(std::move(user));
    return raw;
}

// Answers the user administration's windows from a script.
class TScriptedUserDialogs : public TUserDialogs
{
public:
    TUser *Login(TUsers &users) override
    {
        // An empty loginAs acts like a login window closed without a user. No password is asked,
        // so a test can log in a user who has none.
        ++logins;
        return loginAs.isEmpty() ? nullptr : users.GetUser(loginAs);
    }
    void UserAdministration(TUsers &users, const TUser *currentUser) override
    {
        // Remembered so that a test can check for which user object the window was opened. With no
        // script set, the window opens and closes without a change.
        administeredBy = currentUser;
        if (administration)
            administration(users);
    }
    void RightListEditor(TUsers &users) override
    {
        if (rightList)
            rightList(users);
    }

    QString loginAs;
    int logins = 0;
    const TUser *administeredBy = nullptr;
    // A script runs while its window counts as open, and what it does to the list is the edit that
    // closing the window has to deal with. The dialogs object serves each TUserVerw of the
    // process, so a test with two logins sets the script anew between their windows.
    std::function<void(TUsers &)> administration;
    std::function<void(TUsers &)> rightList;
};

const QString kChangedElsewhere = QStringLiteral(
    "Die Benutzerinformationen wurden inzwischen unter einer anderen Anmeldung geändert. Die "
    "Änderungen in diesem Fenster wurden nicht gespeichert; bitte nehmen Sie sie erneut vor.");

// Keeps the order of the list, so a comparison checks the order of the entries as well as their
// presence. RightIDs does the same for rights.
QStringList UserIDs(const TUsers &users)
{
    QStringList ids;
    for (int i = 0; i < users.Count(); ++i)
        ids << users.At(i)->UserID;
    return ids;
}

QStringList RightIDs(const TUserRights &rights)
{
    QStringList ids;
    for (int i = 0; i < rights.Count(); ++i)
        ids << rights.At(i)->ID;
    return ids;
}

// The folder's user files holding the users given (the first with a password) and the possible
// right 303.
void WriteLoginSet(const QString &dir, const QStringList &users)
{
    // Written through SaveUsers, so the set carries a valid check line and later loads accept it.
    // Given ADMIN and ANNA, ADMIN gets the password GEHEIM12 and a hash line, ANNA neither.
    TUserVerw files(dir);
    files.Users.RightList.AddRight(QStringLiteral("303"), QStringLiteral("Zimmerplan"), true);
    for (const QString &id : users)
        AddUser(files.Users, id, id == users.first() ? QStringLiteral("GEHEIM12") : QString());
    QVERIFY(files.SaveUsers());
}

// What another login of the same folder does: reads the files, changes them and writes them.
void ChangeElsewhere(const QString &dir, const std::function<void(TUsers &)> &change)
{
    // An object with lists of its own, so the change reaches the login under test through the
    // files and not through shared memory. LoadUsers has to come first, or the save would replace
    // the set by nothing but the change.
    TUserVerw other(dir);
    QVERIFY(other.LoadUsers());
    change(other.Users);
    QVERIFY(other.SaveUsers());
}

} // namespace

class TestUserAdmin : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        // Qt Test calls this after each test function and data row, also when a failed check
        // returned early. Tests register lambdas that capture locals, and dialogs that live on the
        // stack; a registration left behind would be used by a later test when those objects are
        // gone.
        SetFileSetCommitHook(nullptr);
        SetFileSetStepHook(nullptr);
        TUserVerw::SetDialogs(nullptr);
    }

    // ---- rights

    void rights_threeRules()
    {
        TUser admin;
        admin.UserID = QStringLiteral("ADMIN");
        // ADMIN's stored refusal of 303 has no effect, and 999 is granted without an entry. For
        // the other users below an entry decides, and a right that is not guarded counts as
        // allowed when the entry is missing.
        admin.Rights.AddRight(QStringLiteral("303"), QString(), false);
        QVERIFY(admin.HasRight(303));
        QVERIFY(admin.HasRight(QStringLiteral("999")));

        // The same word in small letters is an ordinary user.
        TUser small;
        small.UserID = QStringLiteral("admin");
        small.Rights.AddRight(QStringLiteral("303"), QString(), false);
        QVERIFY(!small.HasRight(303));
        QVERIFY(small.HasRight(304)); // never entered: allowed

        TUser anna;
        anna.UserID = QStringLiteral("ANNA");
        anna.Rights.AddRight(QStringLiteral("303"), QString(), true);
        anna.Rights.AddRight(QStringLiteral("902"), QString(), false);
        QVERIFY(anna.HasRight(303));
        QVERIFY(!anna.HasRight(902));
        QVERIFY(anna.HasRight(QStringLiteral("1000")));
        // IDs compare exactly: "902 " is another right, never entered.
        QVERIFY(anna.HasRight(QStringLiteral("902 ")));
    }

    // The rights that copy, replace or maintain the database, export the books, give rights or
    // show an interface's password are refused unless given: to a new user and to a user whose
    // list lacks them. A right given or refused decides, and ADMIN has them all. Every other
    // right never entered stays allowed.
    void rights_guardedOnlyWhenGiven_data()
    {
        // Qt Test runs the _data function once to fill the table and then the test of the same
        // name once per row. QFETCH finds a column by its name and type, so both must agree in the
        // two functions.
        QTest::addColumn<int>("right");
        QTest::addColumn<bool>("guarded");
        // Guarded means that a user without an entry does not get the right. The last three rows
        // are the counter-check: with guarded set to false they expect the missing entry to allow.
        const struct
        {
            const char *name;
            int right;
            bool guarded;
        } cases[] = {{"backup", RightBackup, true},
                     {"restore", RightRestore, true},
                     {"database optimisation", RightDBOptimizer, true},
                     {"database administration", RightDatorium, true},
                     {"user administration", RightUserAdministration, true},
                     {"Lexware totals", RightLexwareSummiert, true},
                     {"Lexware batch", RightLexwareKomplett, true},
                     {"DATEV", RightDatevKomplett, true},
                     {"GoBD", RightGoBDExport, true},
                     {"portal settings", RightOnvaraConfig, true},
                     {"availability upload settings", RightHotelPartnerConfig, true},
                     {"channel manager settings", RightHotelSpiderConfig, true},
                     {"room plan", 303, false},
                     {"price lists", 119, false},
                     {"change of user", 901, false}};
        for (const auto &c : cases)
            QTest::newRow(c.name) << c.right << c.guarded;
    }
    void rights_guardedOnlyWhenGiven()
    {
        QFETCH(int, right);
        QFETCH(bool, guarded);
        // Five users go through the cases for one right: no list at all, a list without it, the
        // right given, the right refused, and ADMIN. For the first two the result depends on
        // guarded; from the third on it is the same for both kinds of right.
        TUser fresh;
        fresh.UserID = QStringLiteral("NEU");
        QCOMPARE(fresh.HasRight(right), !guarded);
        TUser lacking;
        lacking.UserID = QStringLiteral("ANNA");
        lacking.Rights.AddRight(QStringLiteral("303"), QString(), true);
        lacking.Rights.AddRight(QStringLiteral("9999"), QString(), true);
        // The right 303 stands in this user's own list, so in the room plan row nothing is lacking
        // and the comparison would test something else.
        if (right != 303)
            QCOMPARE(lacking.HasRight(right), !guarded);
        TUser given;
        given.UserID = QStringLiteral("BERT");
        given.Rights.AddRight(QString::number(right), QString(), true);
        QVERIFY(given.HasRight(right));
        TUser refused;
        refused.UserID = QStringLiteral("CARL");
        refused.Rights.AddRight(QString::number(right), QString(), false);
        QVERIFY(!refused.HasRight(right));
        TUser admin;
        admin.UserID = QStringLiteral("ADMIN");
        QVERIFY(admin.HasRight(right));
        admin.Rights.AddRight(QString::number(right), QString(), false);
        QVERIFY(admin.HasRight(right));
        // Only the number itself is guarded.
        QVERIFY(fresh.HasRight(QString::number(right) + u' '));
    }

    void rights_addRightKeepsTheFirstEntry()
    {
        TUserRights list;
        // AddRight returns false for an ID already listed and leaves the first value and access as
        // they were, so the second call neither renames 303 nor switches it off. An unknown ID has
        // an empty value, and the result of DeleteRight tells whether there was an entry to
        // delete.
        QVERIFY(list.AddRight(QStringLiteral("303"), QStringLiteral("Zimmerplan"), true));
        QVERIFY(!list.AddRight(QStringLiteral("303"), QStringLiteral("anders"), false));
        QCOMPARE(list.Count(), 1);
        QCOMPARE(list.GetRightValue(QStringLiteral("303")), QStringLiteral("Zimmerplan"));
        QVERIFY(list.GetRight(QStringLiteral("303"))->Access);
        QVERIFY(list.GetRightValue(QStringLiteral("304")).isEmpty());
        QVERIFY(list.DeleteRight(QStringLiteral("303")));
        QVERIFY(!list.DeleteRight(QStringLiteral("303")));
    }

    void rights_longTextsAreCut()
    {
        TUserRights list;
        // Forty sevens and an eight: the stored ID keeps the 40 characters that its field in
        // uri.usv can hold, so the eight is lost. Of the 300 characters of the value 255 stay.
        // Looking up the uncut ID finds nothing, since the lookup does not shorten what it is
        // given.
        const QString id41 = QString(40, u'7') + u'8';
        QVERIFY(list.AddRight(id41, QString(300, u'x'), true));
        QCOMPARE(list.At(0)->ID, QString(40, u'7'));
        QCOMPARE(list.At(0)->Value.size(), 255);
        QVERIFY(!list.GetRight(id41));
        QVERIFY(list.GetRight(QString(40, u'7')));
        // The cut ID is the one that must be unique.
        QVERIFY(!list.AddRight(QString(40, u'7') + u'9', QString(), true));
        QCOMPARE(list.Count(), 1);
    }

    void rights_sortByCharacterCodes()
    {
        TUserVerw verw(QDir::tempPath());
        // The bytes C3 BC are ü in UTF-8 and E2 82 AC are €. Numbers sort as text, so 1000 comes
        // before 303, and 303 before 31 because 0 is less than 1 in the second place. By Unicode €
        // (U+20AC) would come after ü (U+00FC), which is why both are in the list.
        for (const char *id : {"31", "303", "1000", "\xc3\xbc", "\xe2\x82\xac", "A"})
            verw.Users.RightList.AddRight(QString::fromUtf8(id), QString(), true);
        verw.SortRights();
        QStringList ids;
        for (int i = 0; i < verw.Users.RightList.Count(); ++i)
            ids << verw.Users.RightList.At(i)->ID;
        // As the files hold them: the euro sign is byte 0x80, before u-umlaut 0xFC.
        QCOMPARE(ids,
                 QStringList({QStringLiteral("1000"), QStringLiteral("303"), QStringLiteral("31"),
                              QStringLiteral("A"), QStringLiteral("€"), QStringLiteral("ü")}));
    }

    void rights_rebuildDropsRightsNoLongerListed()
    {
        TUsers users;
        // RightList holds the rights that exist. RebuildUserRights drops a user's entry whose ID
        // is missing there, here 304. A refusal left behind would otherwise apply again as soon as
        // a right with the same number is added.
        users.RightList.AddRight(QStringLiteral("303"), QStringLiteral("Zimmerplan"), true);
        TUser *anna = AddUser(users, QStringLiteral("ANNA"));
        anna->Rights.AddRight(QStringLiteral("303"), QString(), false);
        anna->Rights.AddRight(QStringLiteral("304"), QString(), false);
        users.RebuildUserRights();
        QCOMPARE(anna->Rights.Count(), 1);
        QCOMPARE(anna->Rights.At(0)->ID, QStringLiteral("303"));
    }

    void rights_copiesAreDeep()
    {
        TUserRights a;
        a.AddRight(QStringLiteral("1"), QString(), true);
        // At returns a pointer to an entry. A copy that shared its entries with the original would
        // carry the change made through b back to a, and editing one user's rights would alter
        // another's.
        TUserRights b = a;
        b.At(0)->Access = false;
        QVERIFY(a.At(0)->Access);
    }

    void users_listOperations()
    {
        TUsers users;
        AddUser(users, QStringLiteral("ANNA"));
        // The second ANNA is refused and the count stays 1; IDs compare with case, so anna does
        // not exist. LockUser and DeleteUser answer false for an unknown user because nothing was
        // changed. IsUserLocked answers false as well, so its false does not prove that the user
        // exists.
        auto second = std::make_unique<TUser>();
        second->UserID = QStringLiteral("ANNA");
        QVERIFY(!users.AddUser(std::move(second)));
        QCOMPARE(users.Count(), 1);
        QVERIFY(users.UserExists(QStringLiteral("ANNA")));
        QVERIFY(!users.UserExists(QStringLiteral("anna")));
        QVERIFY(users.LockUser(QStringLiteral("ANNA"), true));
        QVERIFY(users.IsUserLocked(QStringLiteral("ANNA")));
        QVERIFY(!users.LockUser(QStringLiteral("BERND"), true));
        QVERIFY(!users.IsUserLocked(QStringLiteral("BERND")));
        QVERIFY(users.DeleteUser(QStringLiteral("ANNA")));
        QVERIFY(!users.DeleteUser(QStringLiteral("ANNA")));
        QCOMPARE(users.Count(), 0);
    }

    void security_onlyAdminChangesAdmin_data()
    {
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("allowed");
        // The target decides first: an ordinary user may be changed by each actor tried here, even
        // with nobody logged in, but ADMIN by the exact ID ADMIN alone. An empty actor stands for
        // nobody and reaches MayChangeSecurityOf as a null pointer.
        QTest::newRow("admin on admin") << "ADMIN"
                                        << "ADMIN" << true;
        QTest::newRow("admin on user") << "ADMIN"
                                       << "ANNA" << true;
        QTest::newRow("user on admin") << "ANNA"
                                       << "ADMIN" << false;
        QTest::newRow("small admin on admin") << "admin"
                                              << "ADMIN" << false;
        QTest::newRow("user on user") << "ANNA"
                                      << "BERND" << true;
        QTest::newRow("nobody on admin") << ""
                                         << "ADMIN" << false;
        QTest::newRow("nobody on user") << ""
                                        << "ANNA" << true;
    }
    void security_onlyAdminChangesAdmin()
    {
        QFETCH(QString, actor);
        QFETCH(QString, target);
        QFETCH(bool, allowed);
        TUser a, t;
        a.UserID = actor;
        t.UserID = target;
        QCOMPARE(MayChangeSecurityOf(actor.isEmpty() ? nullptr : &a, t), allowed);
    }

    void passwords_hashedWithRandomSalt()
    {
        TUser a, b;
        // SetPassword draws a new salt each time, so equal passwords give different hashes and a
        // login has to go through CheckPassword instead of comparing strings. Case and a trailing
        // blank count. A user without a hash is refused even with an empty password; otherwise an
        // account without a password would be open to everybody.
        QVERIFY(a.SetPassword(QStringLiteral("GEHEIM")));
        QVERIFY(b.SetPassword(QStringLiteral("GEHEIM")));
        QVERIFY(a.PasswordHash.startsWith(u"$argon2"));
        QVERIFY(!a.PasswordHash.contains(u"GEHEIM"));
        QVERIFY(a.PasswordHash != b.PasswordHash);
        QVERIFY(a.CheckPassword(QStringLiteral("GEHEIM")));
        QVERIFY(!a.CheckPassword(QStringLiteral("geheim")));
        QVERIFY(!a.CheckPassword(QStringLiteral("GEHEIM ")));
        TUser none;
        QVERIFY(!none.HasPassword());
        QVERIFY(!none.CheckPassword(QString()));
    }

    // The program hashes at libsodium's interactive cost; the tests hash at the cheapest, and a
    // hash of either cost is checked by what it carries.
    void passwords_programHashesAtTheInteractiveCost()
    {
        TUser cheap;
        QVERIFY(cheap.SetPassword(QStringLiteral("GEHEIM")));
        // The hash string names its own cost: m is the memory in KiB, t the number of passes, p
        // the lanes. The tests use 8 KiB and one pass, the program 65536 KiB, which is 64 MiB, and
        // two passes.
        QVERIFY2(cheap.PasswordHash.startsWith(u"$argon2id$v=19$m=8,t=1,p=1$"),
                 qPrintable(cheap.PasswordHash));
        // With nullptr in place SetPassword uses the program's own cost. The guard puts the tests'
        // value back even when a check below fails and returns; without it the tests that follow
        // would hash at the slow cost.
        const auto testsCost = std::exchange(PasswordHashCostOfTests, nullptr);
        const auto restore = qScopeGuard([&] { PasswordHashCostOfTests = testsCost; });
        TUser program;
        QVERIFY(program.SetPassword(QStringLiteral("GEHEIM")));
        QVERIFY2(program.PasswordHash.startsWith(u"$argon2id$v=19$m=65536,t=2,p=1$"),
                 qPrintable(program.PasswordHash));
        QVERIFY(program.CheckPassword(QStringLiteral("GEHEIM")));
        QVERIFY(cheap.CheckPassword(QStringLiteral("GEHEIM")));
        QVERIFY(!cheap.CheckPassword(QStringLiteral("GEHEIM1")));
    }

    void checkUserFileText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("storable");
        // The letters ö and ß and the euro sign have a byte each in code page 1252, the one the
        // user files are written in. Ł and the emoji have none, so the files could not give them
        // back as typed.
        QTest::newRow("german letters and the euro") << QStringLiteral("Jörg Weiß €") << true;
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("letter outside the code page") << QStringLiteral("Łukasz") << false;
        QTest::newRow("emoji") << QStringLiteral("Hans 😀") << false;
    }
    void checkUserFileText()
    {
        QFETCH(QString, text);
        QFETCH(bool, storable);
        TTestEnvironment env;
        // CheckUserFileText reports by itself: besides returning false it shows one warning naming
        // the field, and the test environment collects it instead of opening a window. Storable
        // text must cause no message at all.
        QCOMPARE(CheckUserFileText(text, QStringLiteral("Vorname")), storable);
        if (storable) {
            QVERIFY(env.Msgs().Texts().isEmpty());
            return;
        }
        QCOMPARE(env.Msgs().Texts(),
                 QStringList {QStringLiteral("Das Feld \"Vorname\" enthält Zeichen, die nicht "
                                             "gespeichert werden können.")});
        QCOMPARE(env.Msgs().Requests().at(0).DlgType, mtWarning);
    }

    // ---- the files

    void load_recordsWrittenElsewhere()
    {
        TTestEnvironment env;
        QTemporaryDir dir;
        // Bytes behind each text's length are not zero, as another program may leave them.
        WriteFile(In(dir, "usr.usv"),
                  UsrRecord("ADMIN", "Administrator", "", "", "", 0, '\xCC')
                      + UsrRecord("M\xdcLLER", "M\xfcller", "J\xf6rg", "",
                                  "Stra\xdf"
                                  "e \x80",
                                  1, 'Z'));
        // An empty user field makes a record an entry of the list of possible rights, a filled one
        // the access of that user. The filler differs from record to record, so a reader that
        // looked beyond a length byte would bring in foreign letters.
        WriteFile(In(dir, "uri.usv"),
                  UriRecord("", "303", "Zimmerplan", 0, '\x7F')
                      + UriRecord("", "902", "Benutzerverwaltung", 1, '\x01')
                      + UriRecord("M\xdcLLER", "303", "", 0, 'q')
                      + UriRecord("M\xdcLLER", "902", "", 1, 'q'));
        // There is no usr.pwh in the folder. Such a set is loaded without a check line, which is
        // how files from another program come in.
        TUserVerw verw(dir.path());
        QVERIFY(verw.LoadUsers());
        QVERIFY(env.Msgs().Texts().isEmpty());
        QCOMPARE(verw.Users.Count(), 2);
        const TUser *m = verw.Users.At(1);
        QCOMPARE(m->UserID, QStringLiteral("MÜLLER"));
        QCOMPARE(m->Name, QStringLiteral("Müller"));
        QCOMPARE(m->Vorname, QStringLiteral("Jörg"));
        QCOMPARE(m->Bemerkung, QStringLiteral("Straße €"));
        QVERIFY(m->Locked);
        QVERIFY(!verw.Users.At(0)->Locked);
        // A possible right stored with access off is loaded with access on.
        QCOMPARE(verw.Users.RightList.Count(), 2);
        QVERIFY(verw.Users.RightList.At(0)->Access);
        QCOMPARE(verw.Users.RightList.At(1)->Value, QStringLiteral("Benutzerverwaltung"));
        QVERIFY(!m->HasRight(303));
        QVERIFY(m->HasRight(902));
        // The value field has length 0 in front of 255 bytes of q. Reading by the length byte
        // gives an empty text; looking for a terminating zero would not.
        QVERIFY(m->Rights.At(0)->Value.isEmpty());
    }

    void load_lengthBeyondTheFieldIsCut()
    {
        TTestEnvironment env;
        QTemporaryDir dir;
        // Name's length byte stands at offset 21, behind the 21 bytes of the ID, and its text at
        // 22 to 61. Taken at its word, a length of 200 would run through Vorname and the password
        // into Bemerkung; the loader stops at 40. Vorname's own length byte at 62 is still 0, so
        // that field has to stay empty.
        QByteArray record = UsrRecord("ANNA", "", "", "", "", 0);
        record[21] = char(200); // Name: length 200 in a field of 40
        std::memset(record.data() + 22, 'N', 40);
        WriteFile(In(dir, "usr.usv"), record);
        WriteFile(In(dir, "uri.usv"), QByteArray());
        TUserVerw verw(dir.path());
        QVERIFY(verw.LoadUsers());
        QCOMPARE(verw.Users.At(0)->Name, QString(40, u'N'));
        QVERIFY(verw.Users.At(0)->Vorname.isEmpty());
    }

    void load_skipsRightsOfUnknownUsersAndDuplicates()
    {
        TTestEnvironment env;
        QTemporaryDir dir;
        // Of two records with the same ID the first stays, so the name is erste and the count is 2
        // together with admin. In small letters that is an ordinary user, whom the refusal of 303
        // below binds.
        WriteFile(In(dir, "usr.usv"),
                  UsrRecord("ANNA", "erste", "", "", "", 0)
                      + UsrRecord("ANNA", "zweite", "", "", "", 0)
                      + UsrRecord("admin", "", "", "", "", 0));
        // The records of GONE have no user to belong to and are dropped without making the load
        // fail. Of ANNA's two records for 303 the first, a refusal, counts; if the later one won,
        // a duplicate could allow what was refused. The same holds for the possible right, whose
        // text stays Zimmerplan.
        WriteFile(In(dir, "uri.usv"),
                  UriRecord("GONE", "303", "", 0) + UriRecord("GONE", "304", "", 0)
                      + UriRecord("", "303", "Zimmerplan", 1) + UriRecord("", "303", "doppelt", 1)
                      + UriRecord("ANNA", "303", "", 0) + UriRecord("ANNA", "303", "", 1)
                      + UriRecord("admin", "303", "", 0));
        TUserVerw verw(dir.path());
        QVERIFY(verw.LoadUsers());
        QCOMPARE(verw.Users.Count(), 2);
        QCOMPARE(verw.Users.At(0)->Name, QStringLiteral("erste"));
        QCOMPARE(verw.Users.RightList.Count(), 1);
        QCOMPARE(verw.Users.RightList.At(0)->Value, QStringLiteral("Zimmerplan"));
        const TUser *anna = verw.Users.GetUser(QStringLiteral("ANNA"));
        QCOMPARE(anna->Rights.Count(), 1);
        QVERIFY(!anna->HasRight(303));
        QVERIFY(!verw.Users.GetUser(QStringLiteral("admin"))->HasRight(303));
    }

    void save_recordLayout()
    {
        TTestEnvironment env;
        QTemporaryDir dir;
        TUserVerw verw(dir.path());
        // The set comes to two users, 2 x 381 = 762 bytes, and four rights, 4 x 319 = 1276 bytes.
        // In uri.usv the possible rights come first and the users' own entries follow, both in
        // list order.
        verw.Users.RightList.AddRight(QStringLiteral("303"), QStringLiteral("Zimmerplan"), true);
        verw.Users.RightList.AddRight(QStringLiteral("902"), QStringLiteral("Benutzerverwaltung"),
                                      true);
        TUser *admin = AddUser(verw.Users, QStringLiteral("ADMIN"), QStringLiteral("GEHEIM12"));
        admin->Name = QStringLiteral("Administrator");
        TUser *m = AddUser(verw.Users, QStringLiteral("MÜLLER"), QStringLiteral("PASS"));
        m->Name = QStringLiteral("Müller");
        m->Vorname = QStringLiteral("Jörg");
        m->Bemerkung = QStringLiteral("Straße €");
        m->Locked = true;
        m->Rights.AddRight(QStringLiteral("303"), QString(), false);
        m->Rights.AddRight(QStringLiteral("902"), QString(), true);
        QVERIFY(verw.SaveUsers());

        const QByteArray usr = ReadFile(verw.UserFile());
        QCOMPARE(usr.size(), 2 * 381);
        // The expected record has an empty password although ADMIN has one: the field remains for
        // the sake of the layout and is written as zeros.
        QCOMPARE(usr.left(381), UsrRecord("ADMIN", "Administrator", "", "", "", 0));
        // The literal is split behind DF because a hex escape takes in the hex digits that follow
        // it, and the e of Straße is one. MÜLLER was entered fourth in the alphabet's upper case
        // only in the ID, so the byte DC stands there and FC in the name.
        QCOMPARE(usr.mid(381),
                 UsrRecord("M\xdcLLER", "M\xfcller", "J\xf6rg", "",
                           "Stra\xdf"
                           "e \x80",
                           1));
        const QByteArray uri = ReadFile(verw.RightFile());
        QCOMPARE(uri,
                 UriRecord("", "303", "Zimmerplan", 1)
                     + UriRecord("", "902", "Benutzerverwaltung", 1)
                     + UriRecord("M\xdcLLER", "303", "", 0) + UriRecord("M\xdcLLER", "902", "", 1));
        // No password in the records; the hashes stand beside them.
        QVERIFY(!usr.contains("GEHEIM12"));
        const QByteArray hashes = ReadFile(verw.HashFile());
        // IDs stand percent-encoded in UTF-8 here: Ü becomes %C3%9C, while usr.usv holds the
        // single byte DC. The lines can be compared with HashOf because saving writes the hash the
        // user already carries and does not make a new one.
        const QByteArray hashLines = "ADMIN\t" + HashOf(QStringLiteral("GEHEIM12")).toLatin1()
            + "\nM%C3%9CLLER\t" + HashOf(QStringLiteral("PASS")).toLatin1() + "\n";
        QCOMPARE(hashes, hashLines + CheckLine(usr, uri, hashLines));

        for (const QString &file : {verw.UserFile(), verw.RightFile(), verw.HashFile()})
            QVERIFY2(OwnerOnly(file), qPrintable(file));
        // Three files and nothing else: whatever the save wrote on the way to them has to be gone
        // when it returns.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);

        // A fresh object has nothing but the files to go by, so this shows that the encoded ID
        // leads back to MÜLLER and that the hash survives the way through the file unchanged.
        TUserVerw again(dir.path());
        QVERIFY(again.LoadUsers());
        QVERIFY(
            again.Users.GetUser(QStringLiteral("MÜLLER"))->CheckPassword(QStringLiteral("PASS")));
        QCOMPARE(again.Users.GetUser(QStringLiteral("ADMIN"))->PasswordHash, admin->PasswordHash);
    }

    void save_filesOfAnotherProgramComeBackByteForByte()
    {
        TTestEnvironment env;
        QTemporaryDir dir;
        // The unused bytes are zero here, the default filler, because SaveUsers writes zeros
        // behind the texts. Records with other bytes there would be read correctly but not come
        // back byte for byte. C4 is Ä and DF is ß in code page 1252.
        const QByteArray usr = UsrRecord("ADMIN", "Administrator", "", "", "", 0)
            + UsrRecord("\xc4RGER", "\xc4rger", "\xdf", "", "Bemerkung", 1);
        const QByteArray uri = UriRecord("", "1000", "Rechnungen", 1)
            + UriRecord("", "303", "Zimmerplan", 1) + UriRecord("\xc4RGER", "303", "", 0);
        WriteFile(In(dir, "usr.usv"), usr);
        WriteFile(In(dir, "uri.usv"), uri);
        TUserVerw verw(dir.path());
        QVERIFY(verw.LoadUsers());
        QVERIFY(verw.SaveUsers());
        QCOMPARE(ReadFile(verw.UserFile()), usr);
        QCOMPARE(ReadFile(verw.RightFile()), uri);
        // No user of this set has a password, so usr.pwh consists of the check line alone.
        QCOMPARE(ReadFile(verw.HashFile()), CheckLine(usr, uri));
    }

    void oldForm_clearPasswordsAreUpgraded()
    {
        TTestEnvironment env;
        QTemporaryDir dir;
        // Without a usr.pwh a filled password field is read as clear text, and LoadUsers turns it
        // into a hash in memory. The AA bytes behind GEHEIM must not get into what is hashed, or
        // the check with the plain word would fail.
        WriteFile(In(dir, "usr.usv"),
                  UsrRecord("ADMIN", "", "", "GEHEIM", "", 0, '\xAA')
                      + UsrRecord("ANNA", "", "", "", "", 0));
        WriteFile(In(dir, "uri.usv"), QByteArray());
        TUserVerw verw(dir.path());
        QVERIFY(verw.LoadUsers());
        const TUser *admin = verw.Users.GetUser(QStringLiteral("ADMIN"));
        QVERIFY(admin->PasswordHash.startsWith(u"$argon2"));
        QVERIFY(admin->CheckPassword(QStringLiteral("GEHEIM")));
        // An empty password field without a hash: no password, no login.
        QVERIFY(!verw.Users.GetUser(QStringLiteral("ANNA"))->HasPassword());

        QVERIFY(verw.SaveUsers());
        const QByteArray usr = ReadFile(verw.UserFile());
        QVERIFY(!usr.contains("GEHEIM"));
        // Offset 103 is 21 + 41 + 41, where the password field begins, and 21 is its length byte
        // with 20 bytes of text. The whole field must be zero: setting the length to 0 alone would
        // leave the old letters readable in the file.
        QCOMPARE(usr.mid(103, 21), QByteArray(21, '\0'));
        QVERIFY(ReadFile(verw.HashFile()).startsWith("ADMIN\t$argon2"));

        TUserVerw again(dir.path());
        QVERIFY(again.LoadUsers());
        QVERIFY(
            again.Users.GetUser(QStringLiteral("ADMIN"))->CheckPassword(QStringLiteral("GEHEIM")));
        QVERIFY(!again.Users.GetUser(QStringLiteral("ANNA"))->HasPassword());
    }

    void hashFile_namesAreEncoded()
    {
        TTestEnvironment env;
        QTemporaryDir dir;
        TUserVerw verw(dir.path());
        // In usr.pwh a tab separates the ID from the hash and a # begins the check line, so
        // neither may stand in an ID as it is. Percent-encoding turns this ID into A%20B%09%23,
        // and loading decodes it to find the user again.
        AddUser(verw.Users, QStringLiteral("A B\t#"), QStringLiteral("PASS"));
        QVERIFY(verw.SaveUsers());
        QVERIFY(ReadFile(verw.HashFile()).startsWith("A%20B%09%23\t$argon2"));
        TUserVerw again(dir.path());
        QVERIFY(again.LoadUsers());
        QVERIFY(again.Users.At(0)->CheckPassword(QStringLiteral("PASS")));
    }

    // A set written before the check line covered the hash lines still loads.
    void hashFile_earlierCheckLineIsRead()
    {
        TTestEnvironment env;
        QTemporaryDir dir;
        // Both arrays are kept because the check line is computed from exactly the bytes written
        // to the files. CheckLine is called without its third argument below, which leaves the
        // hash lines out of the digest.
        const QByteArray usr = UsrRecord("ADMIN", "", "", "", "", 0);
        const QByteArray uri = UriRecord("", "303", "Zimmerplan", 1);
        WriteFile(In(dir, "usr.usv"), usr);
        WriteFile(In(dir, "uri.usv"), uri);
        WriteFile(In(dir, "usr.pwh"),
                  "ADMIN\t" + HashOf(QStringLiteral("GEHEIM12")).toLatin1() + "\n"
                      + CheckLine(usr, uri));
        TUserVerw verw(dir.path());
        QVERIFY(verw.LoadUsers());
        QVERIFY(verw.Users.At(0)->CheckPassword(QStringLiteral("GEHEIM12")));
    }

    // ---- errors

    void load_errorsLeaveTheFilesAlone_data()
    {
        QTest::addColumn<QByteArray>("usr");
        QTest::addColumn<QByteArray>("uri");
        QTest::addColumn<QByteArray>("pwh");
        QTest::addColumn<int>("usersRead");
        const QByteArray admin = UsrRecord("ADMIN", "", "", "", "", 0);
        const QByteArray anna = UsrRecord("ANNA", "", "", "", "", 0);
        const QByteArray right = UriRecord("", "303", "Zimmerplan", 1);
        // A dash stands for a record file that is not written at all; for usr.pwh an empty array
        // does the same. The last column is the number of whole records at the front of usr.usv:
        // 381 + 200 bytes give 1, 381 + 381 + 1 bytes give 2.
        const QByteArray none = QByteArray("-");
        QTest::newRow("usr.usv missing") << none << right << QByteArray() << 0;
        QTest::newRow("uri.usv missing") << admin << none << QByteArray() << 1;
        QTest::newRow("usr.usv truncated") << admin + anna.left(200) << right << QByteArray() << 1;
        QTest::newRow("usr.usv one byte over") << admin + anna + "x" << right << QByteArray() << 2;
        // That is 319 + 318 bytes, one whole right and one that lacks its access byte. ADMIN is in
        // memory by then, so the users are read although the rights fail.
        QTest::newRow("uri.usv truncated") << admin << right + right.left(318) << QByteArray() << 1;
        QTest::newRow("hash file garbled") << admin << right << QByteArray("ADMIN GEHEIM\n") << 1;
    }
    void load_errorsLeaveTheFilesAlone()
    {
        QFETCH(QByteArray, usr);
        QFETCH(QByteArray, uri);
        QFETCH(QByteArray, pwh);
        QFETCH(int, usersRead);
        TTestEnvironment env;
        QTemporaryDir dir;
        if (usr != "-")
            WriteFile(In(dir, "usr.usv"), usr);
        if (uri != "-")
            WriteFile(In(dir, "uri.usv"), uri);
        if (!pwh.isEmpty())
            WriteFile(In(dir, "usr.pwh"), pwh);
        // The names are taken before loading, to show that neither the failed load nor the refused
        // save adds or removes a file.
        const QStringList before = QDir(dir.path()).entryList(QDir::Files);

        TUserVerw verw(dir.path());
        QVERIFY(!verw.LoadUsers());
        QCOMPARE(env.Msgs().Texts(), QStringList {kReadError});
        QCOMPARE(env.Msgs().Requests().at(0).DlgType, mtError);
        QCOMPARE(env.Msgs().Requests().at(0).Buttons, int(mbCancel));
        // What was read so far stays in memory.
        QCOMPARE(verw.Users.Count(), usersRead);

        // Nothing writes over files that could not be read.
        AddUser(verw.Users, QStringLiteral("NEU"));
        // The failed load bars this object from saving. Otherwise the part that could be read,
        // plus NEU, would replace the set, and the records behind the damage would be lost for
        // good.
        QVERIFY(!verw.SaveUsers());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
        if (usr != "-")
            QCOMPARE(ReadFile(In(dir, "usr.usv")), usr);
        if (uri != "-")
            QCOMPARE(ReadFile(In(dir, "uri.usv")), uri);
    }

    // The hash file carries the record counts and a checksum of both record files: a rights
    // file cut at a record boundary or emptied would otherwise switch rights back on.
    void load_damagedSetIsAReadError_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("keep"); // bytes kept; -1: one byte changed
        QTest::newRow("uri.usv emptied") << "uri.usv" << 0;
        // The set holds four rights, two possible ones and two of BERND. The three records kept
        // are 957 bytes, a whole multiple of 319, so the size looks right; the count of 4 in the
        // check line does not fit.
        QTest::newRow("uri.usv cut at a record boundary") << "uri.usv" << 3 * 319;
        // 381 bytes keep ADMIN and lose BERND, again without a broken record to show it.
        QTest::newRow("usr.usv cut at a record boundary") << "usr.usv" << 381;
        QTest::newRow("uri.usv access byte changed") << "uri.usv" << -1;
    }
    void load_damagedSetIsAReadError()
    {
        QFETCH(QString, file);
        QFETCH(int, keep);
        TTestEnvironment env;
        QTemporaryDir dir;
        TUserVerw verw(dir.path());
        verw.Users.RightList.AddRight(QStringLiteral("303"), QStringLiteral("Zimmerplan"), true);
        verw.Users.RightList.AddRight(QStringLiteral("902"), QStringLiteral("Benutzer"), true);
        AddUser(verw.Users, QStringLiteral("ADMIN"), QStringLiteral("GEHEIM12"));
        TUser *bernd = AddUser(verw.Users, QStringLiteral("BERND"), QStringLiteral("PASS"));
        bernd->Rights.AddRight(QStringLiteral("303"), QString(), false);
        bernd->Rights.AddRight(QStringLiteral("902"), QString(), false);
        QVERIFY(verw.SaveUsers());

        const QString name = QDir(dir.path()).filePath(file);
        QByteArray data = ReadFile(name);
        // The last byte of uri.usv is the access byte of BERND's 902. Changed from 0 to 1 it would
        // give him the refused right while sizes and counts stay as they were, so it takes the
        // checksum to notice.
        if (keep >= 0)
            data.truncate(keep);
        else
            data[data.size() - 1] = 1;
        WriteFile(name, data);

        TUserVerw loaded(dir.path());
        QVERIFY(!loaded.LoadUsers());
        QCOMPARE(env.Msgs().Texts(), QStringList {kReadError});
        QCOMPARE(ReadFile(name), data);
    }

    // Whatever happened to the hash file, a set that this program did not write is refused:
    // a lost check line would let a cut rights file pass, a lost hash lock its user out.
    void load_damagedHashFileIsAReadError_data()
    {
        QTest::addColumn<QByteArray>("uri");
        QTest::addColumn<QByteArray>("pwh");
        const QByteArray usr
            = UsrRecord("ADMIN", "", "", "", "", 0) + UsrRecord("BERND", "", "", "", "", 0);
        const QByteArray possible = UriRecord("", "303", "Zimmerplan", 1);
        const QByteArray uri = possible + UriRecord("BERND", "303", "", 0);
        const QByteArray admin = "ADMIN\t" + HashOf(QStringLiteral("GEHEIM12")).toLatin1() + "\n";
        const QByteArray bernd = "BERND\t" + HashOf(QStringLiteral("PASS")).toLatin1() + "\n";
        const QByteArray lines = admin + bernd;
        QByteArray changed = lines;
        // The line ends with a newline, so size - 2 is the last character of ADMIN's hash and size
        // - 1 the newline itself. The first copy gets another character there, B for A and A for
        // everything else, so it differs for certain. The second gets a blank for the newline,
        // which runs the two lines together.
        changed[admin.size() - 2] = changed[admin.size() - 2] == 'A' ? 'B' : 'A';
        QByteArray joined = lines;
        joined[admin.size() - 1] = ' ';

        QTest::newRow("check line removed") << uri << lines;
        QTest::newRow("check line removed, restricted rights dropped") << possible << lines;
        // A usr.pwh that exists but is empty is an error, unlike a missing one, with which a set
        // of another program is loaded.
        QTest::newRow("empty") << uri << QByteArray();
        // The digest fits the records and ADMIN's line in front of it, but BERND's line behind it
        // is covered by nothing, so the check line has to be the last one.
        QTest::newRow("check line not last") << uri << admin + CheckLine(usr, uri, admin) + bernd;
        // In this row and the next two the check line is computed from the intact lines, as if the
        // hash lines had been altered after the set was written.
        QTest::newRow("one character of a hash changed")
            << uri << changed + CheckLine(usr, uri, lines);
        QTest::newRow("hash line removed") << uri << admin + CheckLine(usr, uri, lines);
        QTest::newRow("two hash lines joined") << uri << joined + CheckLine(usr, uri, lines);
        // The earlier check line covers no hash line: each line is checked on its own.
        QTest::newRow("earlier form, hash garbled")
            << uri << admin + "BERND\t$argon2id$v=19$garbled\n" + CheckLine(usr, uri);
        // Here and in the two rows below the check line fits both record files, so the refusal has
        // to come from the single line: an ID that usr.usv does not have, an ID that came before,
        // or no tab between ID and hash.
        QTest::newRow("earlier form, unknown user") << uri
                                                    << lines + "GONE\t"
                + HashOf(QStringLiteral("X")).toLatin1() + "\n" + CheckLine(usr, uri);
        QTest::newRow("earlier form, user twice") << uri << lines + admin + CheckLine(usr, uri);
        QTest::newRow("earlier form, no tab")
            << uri << lines + "ADMIN GEHEIM12\n" + CheckLine(usr, uri);
    }
    void load_damagedHashFileIsAReadError()
    {
        QFETCH(QByteArray, uri);
        QFETCH(QByteArray, pwh);
        TTestEnvironment env;
        QTemporaryDir dir;
        // These must stay the same bytes as usr in the data function, because the check lines of
        // the rows are computed from them. With other records here each row would fail to load for
        // the wrong reason.
        WriteFile(In(dir, "usr.usv"),
                  UsrRecord("ADMIN", "", "", "", "", 0) + UsrRecord("BERND", "", "", "", "", 0));
        WriteFile(In(dir, "uri.usv"), uri);
        WriteFile(In(dir, "usr.pwh"), pwh);
        TUserVerw verw(dir.path());
        QVERIFY(!verw.LoadUsers());
        QCOMPARE(env.Msgs().Texts(), QStringList {kReadError});
        QCOMPARE(ReadFile(In(dir, "usr.pwh")), pwh);
    }

    // A damaged "usr.usv" full of what look like clear passwords is refused by the check of the
    // set before any of them is hashed (each hash costs a third of a second).
    void load_damagedSetIsRefusedBeforeHashing()
    {
        TTestEnvironment env;
        QTemporaryDir dir;
        TUserVerw verw(dir.path());
        AddUser(verw.Users, QStringLiteral("ADMIN"), QStringLiteral("GEHEIM12"));
        QVERIFY(verw.SaveUsers());
        // Fifty whole records replace the one the check line was written for. They can be split
        // and read, hence 50 users in memory, and their missing hashes show that the refusal came
        // first. The tests hash at a cheap cost, so a measured time would show little; HasPassword
        // does.
        QByteArray garbage;
        for (int i = 0; i < 50; ++i)
            garbage += UsrRecord("U" + QByteArray::number(i), "", "", "CLEAR", "", 0);
        WriteFile(verw.UserFile(), garbage);

        TUserVerw loaded(dir.path());
        QVERIFY(!loaded.LoadUsers());
        QCOMPARE(loaded.Users.Count(), 50);
        for (int i = 0; i < loaded.Users.Count(); ++i)
            QVERIFY(!loaded.Users.At(i)->HasPassword());
    }

    // Backups and temporaries of a save hold password hashes: the next load removes them.
    void load_removesLeftOverBackups()
    {
        TTestEnvironment env;
        QTemporaryDir dir;
        TUserVerw verw(dir.path());
        AddUser(verw.Users, QStringLiteral("ADMIN"), QStringLiteral("GEHEIM12"));
        QVERIFY(verw.SaveUsers());
        const QByteArray pwh = ReadFile(verw.HashFile());
        for (const char *left : {"usr.pwh.bak", "usr.pwh.old.1f2e3d", "usr.usv.new", "uri.usv.bak"})
            WriteFile(In(dir, left), pwh);
        // This name also ends in .bak but does not begin with one of the set's file names. The
        // cleaning has to go by the whole pattern, or it would delete files that belong to
        // something else.
        WriteFile(In(dir, "anderes.bak"), "bleibt");

        TUserVerw loaded(dir.path());
        QVERIFY(loaded.LoadUsers());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
                 QStringList({QStringLiteral("anderes.bak"), QStringLiteral("uri.usv"),
                              QStringLiteral("usr.pwh"), QStringLiteral("usr.usv")}));
    }

    void save_failureKeepsTheOldFiles()
    {
        TTestEnvironment env;
        QTemporaryDir dir;
        TUserVerw verw(dir.path());
        AddUser(verw.Users, QStringLiteral("ADMIN"), QStringLiteral("GEHEIM12"));
        QVERIFY(verw.SaveUsers());
        const QByteArray usr = ReadFile(verw.UserFile());
        const QByteArray pwh = ReadFile(verw.HashFile());

        // "uri.usv" cannot be written: a folder stands in its place.
        QVERIFY(QFile::remove(verw.RightFile()));
        // A folder cannot be replaced by a file of the same name, so the save fails for this file
        // while the folder around it remains writable for the other two.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("uri.usv")));
        AddUser(verw.Users, QStringLiteral("ANNA"), QStringLiteral("PASS"));
        QVERIFY(!verw.SaveUsers());
        QCOMPARE(env.Msgs().Texts(), QStringList {kWriteError});
        QCOMPARE(env.Msgs().Requests().at(0).DlgType, mtError);
        // ANNA is in memory, but the disk keeps the earlier users and hashes: one file that cannot
        // be written holds back the other two as well. A new usr.usv beside an old check line
        // would make the next load fail.
        QCOMPARE(ReadFile(verw.UserFile()), usr);
        QCOMPARE(ReadFile(verw.HashFile()), pwh);
        // Folders are listed too, so uri.usv appears as the one made above. A further entry would
        // be something the failed save left lying about.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList({QStringLiteral("uri.usv"), QStringLiteral("usr.pwh"),
                              QStringLiteral("usr.usv")}));
    }

    void save_failureHalfWayPutsTheOldFilesBack()
    {
        TTestEnvironment env;
        QTemporaryDir dir;
        TUserVerw verw(dir.path());
        AddUser(verw.Users, QStringLiteral("ADMIN"), QStringLiteral("GEHEIM12"));
        verw.Users.RightList.AddRight(QStringLiteral("303"), QStringLiteral("Zimmerplan"), true);
        QVERIFY(verw.SaveUsers());
        const QByteArray usr = ReadFile(verw.UserFile());
        const QByteArray uri = ReadFile(verw.RightFile());
        const QByteArray pwh = ReadFile(verw.HashFile());

        // The last of the three renames fails, after the first two went through.
        SetFileSetCommitHook(
            [](const QString &fileName) { return !fileName.endsWith(u"uri.usv"); });
        // A new user with a password and a new possible right change each of the three files. So
        // each comparison below would notice a file that kept its new content.
        AddUser(verw.Users, QStringLiteral("ANNA"), QStringLiteral("PASS"));
        verw.Users.RightList.AddRight(QStringLiteral("304"), QStringLiteral("Kategorien"), true);
        QVERIFY(!verw.SaveUsers());
        QCOMPARE(env.Msgs().Texts(), QStringList {kWriteError});
        QCOMPARE(ReadFile(verw.UserFile()), usr);
        QCOMPARE(ReadFile(verw.RightFile()), uri);
        QCOMPARE(ReadFile(verw.HashFile()), pwh);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);

        // Without the hook the same object saves again: a failed save does not bar it, as a failed
        // load does. ANNA is still in memory, so the file grows to 2 x 381 bytes.
        SetFileSetCommitHook(nullptr);
        QVERIFY(verw.SaveUsers());
        QCOMPARE(ReadFile(verw.UserFile()).size(), 2 * 381);
    }

    void save_readerDuringSaveSeesWholeFiles()
    {
        // Two versions of the same folder, saved in turn while another "workstation" reads.
        TTestEnvironment env;
        QTemporaryDir dir;
        TUserVerw small(dir.path());
        TUserVerw large(dir.path());
        // Small ends up with ADMIN alone and the 40 possible rights, 12760 bytes of uri.usv. Large
        // has 30 users more with 40 rights each, which makes 1240 records or 395560 bytes. The
        // sizes are far apart, so a file caught half written would match neither version.
        for (TUserVerw *verw : {&small, &large}) {
            for (int r = 0; r < 40; ++r)
                verw->Users.RightList.AddRight(QString::number(100 + r), QStringLiteral("Recht"),
                                               true);
            AddUser(verw->Users, QStringLiteral("ADMIN"), QStringLiteral("GEHEIM12"));
        }
        for (int i = 0; i < 30; ++i) {
            TUser *u
                = AddUser(large.Users, QStringLiteral("USER%1").arg(i), QStringLiteral("PASS"));
            for (int r = 0; r < 40; ++r)
                u->Rights.AddRight(QString::number(100 + r), QString(), r % 2);
        }
        // Each version is saved once before the reader starts, to learn its bytes. Saving it again
        // gives the same bytes, so these four arrays serve for the whole run.
        QVERIFY(small.SaveUsers());
        const QByteArray usrA = ReadFile(small.UserFile());
        const QByteArray uriA = ReadFile(small.RightFile());
        QVERIFY(large.SaveUsers());
        const QByteArray usrB = ReadFile(large.UserFile());
        const QByteArray uriB = ReadFile(large.RightFile());

        // Both threads use these three: the main thread sets stop and looks at reads, the reader
        // counts. Hence they are atomic.
        std::atomic<bool> stop = false;
        std::atomic<int> reads = 0;
        std::atomic<int> broken = 0;
        QThread *reader = QThread::create([&] {
            while (!stop) {
                // The two files are read one after the other, so a save may fall between them:
                // users of one version beside rights of the other are allowed here, and a single
                // file that matches neither is what counts as broken. LoadUsers has to do better
                // and deliver a matching set, with 1 or 31 users, however the saves fall.
                const QByteArray usr = ReadFile(small.UserFile());
                const QByteArray uri = ReadFile(small.RightFile());
                if ((usr != usrA && usr != usrB) || (uri != uriA && uri != uriB))
                    ++broken;
                TUserVerw other(dir.path());
                if (!other.LoadUsers() || (other.Users.Count() != 1 && other.Users.Count() != 31))
                    ++broken;
                ++reads;
            }
        });
        reader->start();
        // Runs for at least 100 saves and until 50 reads are done, but for no more than 400 saves
        // if the reader is slow. Even rounds save small and odd ones large, so the content changes
        // with each save.
        for (int i = 0; i < 400 && !(i >= 100 && reads >= 50); ++i)
            QVERIFY((i % 2 ? large : small).SaveUsers());
        stop = true;
        // The reader finishes the round it is in after stop is set. Its object may be deleted once
        // the thread has ended, and the counters are final from then on.
        QVERIFY(reader->wait(10000));
        delete reader;
        QVERIFY(reads > 0);
        QCOMPARE(broken.load(), 0);
        QVERIFY(env.Msgs().Texts().isEmpty());
    }

    // ---- TUserVerw and its windows

    void userFilesMissing()
    {
        QTemporaryDir dir;
        // Missing means a first start: true for the empty folder, false as soon as one file of the
        // set is there, even an empty one. The record files are tried one at a time, the previous
        // one removed, so that neither can hide behind the other.
        QVERIFY(TUserVerw::UserFilesMissing(dir.path()));
        WriteFile(In(dir, "uri.usv"), QByteArray());
        QVERIFY(!TUserVerw::UserFilesMissing(dir.path()));
        QVERIFY(QFile::remove(In(dir, "uri.usv")));
        WriteFile(In(dir, "usr.usv"), QByteArray());
        QVERIFY(!TUserVerw::UserFilesMissing(dir.path()));
        // The hash file alone is what is left of a set, not a first start.
        QVERIFY(QFile::remove(In(dir, "usr.usv")));
        WriteFile(In(dir, "usr.pwh"), QByteArray());
        QVERIFY(!TUserVerw::UserFilesMissing(dir.path()));
        // A first start cut off while writing the set begins anew, whatever it left.
        WriteFile(In(dir, "usr.setup"), QByteArray());
        // The usr.pwh from above is still there, so this shows that the marker usr.setup outweighs
        // a file of the set beside it.
        QVERIFY(TUserVerw::UserFilesMissing(dir.path()));
    }

    // Two logins asked for ADMIN's password at the same time, on an empty folder or on a set
    // that a cut-off first start left with its marker. Whichever writes first keeps its set: the
    // second writes nothing and is told, also when the first wrote between its read and its
    // write.
    void firstStart_twoLoginsAtOnce_data()
    {
        QTest::addColumn<bool>("cutOff");
        QTest::addColumn<bool>("otherBetweenReadAndWrite");
        QTest::newRow("empty, other first") << false << true;
        QTest::newRow("empty, this one first") << false << false;
        QTest::newRow("cut off, other first") << true << true;
        QTest::newRow("cut off, this one first") << true << false;
    }
    void firstStart_twoLoginsAtOnce()
    {
        QFETCH(bool, cutOff);
        QFETCH(bool, otherBetweenReadAndWrite);
        TTestEnvironment env;
        QTemporaryDir dir;
        // The set itself is complete and would load. It is the marker usr.setup beside it that
        // makes it count as cut off.
        if (cutOff) {
            WriteLoginSet(dir.path(), {QStringLiteral("ADMIN")});
            WriteFile(In(dir, "usr.setup"), QByteArray());
        }
        // Both dialogs ask for the password.
        QVERIFY(TUserVerw::UserFilesMissing(dir.path()));
        // What one login does after its password dialog. Both create the same ADMIN and the same
        // right, so the password is what differs, and the stored hash tells below whose set was
        // kept.
        const auto firstStart = [&dir](const QString &password) {
            auto admin = std::make_unique<TUser>();
            admin->UserID = QStringLiteral("ADMIN");
            admin->PasswordHash = HashOf(password);
            return TUserVerw::CreateFirstUserFiles(
                dir.path(), std::move(admin),
                {{QStringLiteral("303"), QStringLiteral("Zimmerplan")}});
        };
        using TFirstStart = TUserVerw::TFirstStart;
        // Optional because the start inside the hook may not run at all, for instance if the step
        // had another name. The check of other below then fails, instead of a default value being
        // compared.
        std::optional<TFirstStart> other;
        bool otherStarted = false;
        if (otherBetweenReadAndWrite)
            SetFileSetStepHook([&](const QString &step) {
                // The other start passes the same step and so calls this hook again from within.
                // The exchange sets the flag before that start begins, so the inner call returns
                // at once and no third start follows. Other steps leave the flag alone, since the
                // first condition already decides.
                if (step != u"first start read" || std::exchange(otherStarted, true))
                    return;
                other = firstStart(QStringLiteral("ANDERS12"));
            });
        // With the hook set, the other login's whole start runs after this one has read and before
        // it writes, so this one has to look again before writing. Without the hook this one runs
        // to its end first and the other comes too late.
        const TFirstStart own = firstStart(QStringLiteral("EIGENES1"));
        SetFileSetStepHook(nullptr);
        if (!otherBetweenReadAndWrite)
            other = firstStart(QStringLiteral("ANDERS12"));

        QVERIFY(other);
        QVERIFY(own
                == (otherBetweenReadAndWrite ? TFirstStart::SetUpElsewhere : TFirstStart::Written));
        QVERIFY(*other
                == (otherBetweenReadAndWrite ? TFirstStart::Written : TFirstStart::SetUpElsewhere));
        TUserVerw stored(dir.path());
        QVERIFY(stored.LoadUsers());
        QCOMPARE(UserIDs(stored.Users), QStringList {QStringLiteral("ADMIN")});
        QCOMPARE(stored.Users.At(0)->PasswordHash,
                 HashOf(otherBetweenReadAndWrite ? QStringLiteral("ANDERS12")
                                                 : QStringLiteral("EIGENES1")));
        // The marker usr.setup is not in the list: if it stayed, the next start would take the
        // folder for a cut-off one and ask for a password again. Hidden files are listed so that a
        // leftover with a leading dot would show too.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 QStringList({QStringLiteral("uri.usv"), QStringLiteral("usr.pwh"),
                              QStringLiteral("usr.usv")}));
        QVERIFY(!TUserVerw::UserFilesMissing(dir.path()));
        QVERIFY(env.Msgs().Texts().isEmpty());
    }

    void login_setsCurrentUserAndTime()
    {
        TTestEnvironment env;
        QTemporaryDir dir;
        TScriptedUserDialogs dialogs;
        TUserVerw::SetDialogs(&dialogs);
        TUserVerw verw(dir.path());
        AddUser(verw.Users, QStringLiteral("ANNA"));

        dialogs.loginAs = QStringLiteral("ANNA");
        // Taken before the window opens, so that the login time must be equal or later.
        const TDateTime before = TDateTime::Now();
        verw.ShowLoginDlg();
        QCOMPARE(verw.CurrentUser, verw.Users.GetUser(QStringLiteral("ANNA")));
        QVERIFY(verw.LoginTime >= before);
        const TDateTime loggedIn = verw.LoginTime;

        // Closing the login window without a user clears CurrentUser, but LoginTime keeps the
        // moment of the last login that succeeded.
        dialogs.loginAs.clear();
        verw.ShowLoginDlg();
        QVERIFY(!verw.CurrentUser);
        QCOMPARE(verw.LoginTime, loggedIn);

        dialogs.loginAs = QStringLiteral("ANNA");
        verw.ShowLoginDlg();
        verw.Logout();
        QVERIFY(!verw.CurrentUser);
        // Three calls of ShowLoginDlg opened three windows; Logout opened none.
        QCOMPARE(dialogs.logins, 3);
    }

    void administration_savesWhateverHappened()
    {
        TTestEnvironment env;
        QTemporaryDir dir;
        TScriptedUserDialogs dialogs;
        TUserVerw::SetDialogs(&dialogs);
        TUserVerw verw(dir.path());
        AddUser(verw.Users, QStringLiteral("ADMIN"), QStringLiteral("GEHEIM12"));
        verw.CurrentUser = verw.Users.At(0);
        // No script is set, so this window changes nothing, and yet usr.usv appears with ADMIN's
        // 381 bytes: closing the administration saves without asking whether something was edited.
        verw.ShowUserVerwDlg();
        QCOMPARE(dialogs.administeredBy, verw.CurrentUser);
        QCOMPARE(ReadFile(verw.UserFile()).size(), 381);

        dialogs.administration = [](TUsers &users) { AddUser(users, QStringLiteral("ANNA")); };
        verw.ShowUserVerwDlg();
        QCOMPARE(ReadFile(verw.UserFile()).size(), 2 * 381);
    }

    void rightListEditor_rebuildsAndSaves()
    {
        TTestEnvironment env;
        QTemporaryDir dir;
        TScriptedUserDialogs dialogs;
        TUserVerw::SetDialogs(&dialogs);
        TUserVerw verw(dir.path());
        verw.Users.RightList.AddRight(QStringLiteral("303"), QStringLiteral("Zimmerplan"), true);
        verw.Users.RightList.AddRight(QStringLiteral("304"), QStringLiteral("Kategorien"), true);
        TUser *anna = AddUser(verw.Users, QStringLiteral("ANNA"));
        anna->Rights.AddRight(QStringLiteral("303"), QString(), false);
        anna->Rights.AddRight(QStringLiteral("304"), QString(), false);
        // The script deletes 304 from the list of possible rights alone. The rebuild after the
        // editor closes takes it from ANNA as well, and it has to come before the save, or her
        // entry for a right that no longer exists would go into uri.usv. Her refusal of 303 stays.
        dialogs.rightList
            = [](TUsers &users) { users.RightList.DeleteRight(QStringLiteral("304")); };
        verw.ShowRightListDlg();
        QCOMPARE(anna->Rights.Count(), 1);
        QCOMPARE(ReadFile(verw.RightFile()),
                 UriRecord("", "303", "Zimmerplan", 1) + UriRecord("ANNA", "303", "", 0));
    }

    // ---- two logins sharing one folder

    // Two logins started on the same files: a user that one adds in its administration stays
    // when the other, still running, adds another, since each reads the files anew when its
    // administration opens.
    void twoLogins_keepEachOthersUsers()
    {
        TTestEnvironment env;
        QTemporaryDir dir;
        WriteLoginSet(dir.path(), {QStringLiteral("ADMIN")});
        TScriptedUserDialogs dialogs;
        TUserVerw::SetDialogs(&dialogs);
        TUserVerw first(dir.path()), second(dir.path());
        // Both read the set before either changes it, so second still has a list without BEN when
        // its window opens. Saving that list plus CARL would delete him.
        QVERIFY(first.LoadUsers());
        QVERIFY(second.LoadUsers());
        first.CurrentUser = first.Users.GetUser(QStringLiteral("ADMIN"));
        second.CurrentUser = second.Users.GetUser(QStringLiteral("ADMIN"));

        dialogs.administration = [](TUsers &users) { AddUser(users, QStringLiteral("BEN")); };
        first.ShowUserVerwDlg();
        dialogs.administration = [](TUsers &users) { AddUser(users, QStringLiteral("CARL")); };
        second.ShowUserVerwDlg();

        const QStringList all {"ADMIN", "BEN", "CARL"};
        TUserVerw stored(dir.path());
        QVERIFY(stored.LoadUsers());
        QCOMPARE(UserIDs(stored.Users), all);
        QCOMPARE(UserIDs(second.Users), all);
        QVERIFY(stored.Users.GetUser(QStringLiteral("ADMIN"))->CheckPassword("GEHEIM12"));
        // CurrentUser points at an entry of the list, so after reading the files anew it has to be
        // looked up again by its ID. Comparing pointers, not IDs, shows that it belongs to the
        // present list.
        QCOMPARE(second.CurrentUser, second.Users.GetUser(QStringLiteral("ADMIN")));
        QCOMPARE(dialogs.administeredBy, second.CurrentUser);
        QCOMPARE(env.Msgs().Texts(), QStringList());
    }

    // Another login writes the files while a window of the administration is open: its closing
    // stores nothing, says so, and reads the files anew; the other login's change stays.
    void changedElsewhereWhileOpen_storesNothing_data()
    {
        QTest::addColumn<bool>("rightList"); // the rights editor, else the administration
        QTest::newRow("administration") << false;
        QTest::newRow("rights editor") << true;
    }
    void changedElsewhereWhileOpen_storesNothing()
    {
        QFETCH(bool, rightList);
        TTestEnvironment env;
        QTemporaryDir dir;
        WriteLoginSet(dir.path(), {QStringLiteral("ADMIN")});
        TScriptedUserDialogs dialogs;
        TUserVerw::SetDialogs(&dialogs);
        TUserVerw verw(dir.path());
        QVERIFY(verw.LoadUsers());
        verw.CurrentUser = verw.Users.GetUser(QStringLiteral("ADMIN"));
        // Called from inside the open window, after the script's own edit, so that the files on
        // disk are newer than those the window began with when it closes.
        const auto elsewhere = [&] {
            ChangeElsewhere(dir.path(),
                            [](TUsers &users) { AddUser(users, QStringLiteral("CARL")); });
        };
        dialogs.administration = [&](TUsers &users) {
            AddUser(users, QStringLiteral("DORA"));
            elsewhere();
        };
        dialogs.rightList = [&](TUsers &users) {
            users.RightList.AddRight(QStringLiteral("304"), QStringLiteral("Kategorien"), true);
            elsewhere();
        };
        if (rightList)
            verw.ShowRightListDlg();
        else
            verw.ShowUserVerwDlg();

        QCOMPARE(env.Msgs().Texts(), QStringList {kChangedElsewhere});
        TUserVerw stored(dir.path());
        QVERIFY(stored.LoadUsers());
        // CARL is there and DORA is not. In the rights editor row the next check does the same for
        // 304, which the window added and lost.
        QCOMPARE(UserIDs(stored.Users), QStringList({"ADMIN", "CARL"}));
        QCOMPARE(RightIDs(stored.Users.RightList), QStringList {"303"});
        // Memory holds the files as they now stand, the logged-in user found again.
        QCOMPARE(UserIDs(verw.Users), QStringList({"ADMIN", "CARL"}));
        QCOMPARE(RightIDs(verw.Users.RightList), QStringList {"303"});
        QCOMPARE(verw.CurrentUser, verw.Users.GetUser(QStringLiteral("ADMIN")));

        // The next opening starts from there and stores.
        env.Msgs().Clear();
        dialogs.administration = [](TUsers &users) { AddUser(users, QStringLiteral("DORA")); };
        // Having read the files anew, memory and disk agree again, so the same edit entered a
        // second time is stored and no message appears.
        verw.ShowUserVerwDlg();
        QCOMPARE(env.Msgs().Texts(), QStringList());
        TUserVerw after(dir.path());
        QVERIFY(after.LoadUsers());
        QCOMPARE(UserIDs(after.Users), QStringList({"ADMIN", "CARL", "DORA"}));
    }

    // The logged-in user deleted or locked by another login: the administration says so and
    // does not open; the login goes on with the user as it logged in, and nothing is written.
    void currentUserChangedElsewhere_data()
    {
        QTest::addColumn<bool>("deleted"); // else locked
        QTest::addColumn<QString>("message");
        QTest::newRow("deleted") << true
                                 << "Der angemeldete Benutzer \"ANNA\" wurde inzwischen unter "
                                    "einer anderen Anmeldung gelöscht.";
        QTest::newRow("locked") << false
                                << "Der angemeldete Benutzer \"ANNA\" wurde inzwischen unter "
                                   "einer anderen Anmeldung gesperrt.";
    }
    void currentUserChangedElsewhere()
    {
        QFETCH(bool, deleted);
        QFETCH(QString, message);
        TTestEnvironment env;
        QTemporaryDir dir;
        WriteLoginSet(dir.path(), {QStringLiteral("ADMIN"), QStringLiteral("ANNA")});
        TScriptedUserDialogs dialogs;
        TUserVerw::SetDialogs(&dialogs);
        TUserVerw verw(dir.path());
        QVERIFY(verw.LoadUsers());
        verw.CurrentUser = verw.Users.GetUser(QStringLiteral("ANNA"));
        ChangeElsewhere(dir.path(), [deleted](TUsers &users) {
            if (deleted)
                users.DeleteUser(QStringLiteral("ANNA"));
            else
                users.LockUser(QStringLiteral("ANNA"), true);
        });
        // Read after the other login's change, so equality at the end shows that this login did
        // not write its older list over it.
        const QByteArray files = ReadFile(verw.UserFile());
        bool opened = false;
        dialogs.administration = [&](TUsers &) { opened = true; };
        verw.ShowUserVerwDlg();
        QVERIFY(!opened);
        QCOMPARE(env.Msgs().Texts(), QStringList {message});
        // In the deleted row ANNA is no longer in the files, yet the pointer must still lead to
        // her user object, because the login goes on with it.
        QVERIFY(verw.CurrentUser);
        QCOMPARE(verw.CurrentUser->UserID, QStringLiteral("ANNA"));
        QCOMPARE(ReadFile(verw.UserFile()), files);
    }

    // The rights the start adds for new menu items go into the files as they stand: what
    // another login stored meanwhile stays, and a right it added already is not added again.
    void newMenuRights_addedToTheFilesAsTheyStand()
    {
        TTestEnvironment env;
        QTemporaryDir dir;
        WriteLoginSet(dir.path(), {QStringLiteral("ADMIN")});
        TUserVerw verw(dir.path());
        QVERIFY(verw.LoadUsers());
        verw.CurrentUser = verw.Users.GetUser(QStringLiteral("ADMIN"));
        // From here on the files hold the rights 303 and 602 and the user BEN, while verw still
        // has 303 and ADMIN alone in memory.
        ChangeElsewhere(dir.path(), [](TUsers &users) {
            AddUser(users, QStringLiteral("BEN"));
            users.RightList.AddRight(QStringLiteral("602"), QStringLiteral("Einstellungen"), true);
        });
        // The result lists the texts of the rights really added. 602 is found once the files are
        // read, so Neu alone is left.
        const QStringList added
            = verw.AddRights({{QStringLiteral("602"), QStringLiteral("Einstellungen")},
                              {QStringLiteral("1000"), QStringLiteral("Neu")}});
        QCOMPARE(added, QStringList {"Neu"});
        // AddRights sorts as text, 1000 before 303 before 602, and leaves memory and files with
        // the same list.
        const QStringList rights {"1000", "303", "602"};
        TUserVerw stored(dir.path());
        QVERIFY(stored.LoadUsers());
        QCOMPARE(UserIDs(stored.Users), QStringList({"ADMIN", "BEN"}));
        QCOMPARE(RightIDs(stored.Users.RightList), rights);
        QCOMPARE(RightIDs(verw.Users.RightList), rights);
        QCOMPARE(verw.CurrentUser, verw.Users.GetUser(QStringLiteral("ADMIN")));
        QCOMPARE(env.Msgs().Texts(), QStringList());
        // Nothing left to add: nothing written.
        const QByteArray files = ReadFile(verw.RightFile());
        QVERIFY(verw.AddRights({{QStringLiteral("1000"), QStringLiteral("Neu")}}).isEmpty());
        QCOMPARE(ReadFile(verw.RightFile()), files);
    }

    // The rights the start adds wait while a window of the users is open (the program asks every
    // second): reading the files anew would take away the lists the window edits. They are
    // added once it closed.
    void newMenuRights_waitWhileAUserWindowIsOpen()
    {
        TTestEnvironment env;
        QTemporaryDir dir;
        WriteLoginSet(dir.path(), {QStringLiteral("ADMIN")});
        TUserVerw verw(dir.path());
        QVERIFY(verw.LoadUsers());
        verw.CurrentUser = verw.Users.GetUser(QStringLiteral("ADMIN"));
        TScriptedUserDialogs dialogs;
        TUserVerw::SetDialogs(&dialogs);
        // Declared after dialogs and therefore destroyed before it, so the global pointer is
        // cleared while the object it points to still exists.
        const auto reset = qScopeGuard([] { TUserVerw::SetDialogs(nullptr); });
        const QList<QPair<QString, QString>> neu {{QStringLiteral("1000"), QStringLiteral("Neu")}};
        // A text that AddRights does not return here. If the script did not run, or its QVERIFY
        // left it early, this value remains and the comparison with the empty list fails.
        QStringList addedWhileOpen {QStringLiteral("not asked")};
        dialogs.rightList = [&](TUsers &users) {
            QVERIFY(
                users.RightList.AddRight(QStringLiteral("2000"), QStringLiteral("Eigen"), true));
            addedWhileOpen = verw.AddRights(neu);
        };
        verw.ShowRightListDlg();
        // An empty result while a window is open looks the same as nothing to add, so a caller
        // cannot take it as done and has to ask again later.
        QCOMPARE(addedWhileOpen, QStringList());
        TUserVerw stored(dir.path());
        QVERIFY(stored.LoadUsers());
        // Closing the editor saves in the order of entry, 303 before 2000, and without 1000. The
        // AddRights that follows adds it and sorts, which gives 1000, 2000, 303.
        QCOMPARE(RightIDs(stored.Users.RightList), QStringList({"303", "2000"}));
        QCOMPARE(verw.AddRights(neu), QStringList {"Neu"});
        TUserVerw later(dir.path());
        QVERIFY(later.LoadUsers());
        QCOMPARE(RightIDs(later.Users.RightList), QStringList({"1000", "2000", "303"}));
        QCOMPARE(env.Msgs().Texts(), QStringList());
    }

    void newActionRight_allowedUntilSwitchedOff()
    {
        TUserVerw verw(QDir::tempPath());
        TUser *anna = AddUser(verw.Users, QStringLiteral("ANNA"));
        // An entry in RightList makes the right known but gives ANNA no entry of her own. For her
        // 1234 counts as not entered and, not being guarded, is allowed, until her own list
        // refuses it.
        QVERIFY(verw.Users.RightList.AddRight(QStringLiteral("1234"), QStringLiteral("Neu"), true));
        verw.SortRights();
        QVERIFY(anna->HasRight(1234));
        anna->Rights.AddRight(QStringLiteral("1234"), QString(), false);
        QVERIFY(!anna->HasRight(1234));
    }
};

QTEST_GUILESS_MAIN(TestUserAdmin)
#include "tst_useradmin.moc"

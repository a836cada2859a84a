// The user files when the program dies while writing them: a child process writes them and is
// killed between two steps; what the next start reads is the whole old set or the whole new one.

#include "common/testdb.h"
#include "common/testprogram.h"
#include "foundation/settings/fileset.h"
#include "foundation/users/useradmin.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

const char *kChildMode = "GASTRION_CRASH_CHILD";
const char *kChildDir = "GASTRION_CRASH_DIR";
const char *kChildKillAt = "GASTRION_CRASH_AT";

// Hashing costs a third of a second; the files only need well-formed hash texts.
const QString kHashAdmin = QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$c2FsdC1hZG1pbi4uLi4uLg$"
                                          "aGFzaC1hZG1pbi4uLi4uLi4uLi4uLi4uLi4uLi4uLi4");
const QString kHashAnnaOld = QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$c2FsdC1hbm5hLW9sZC4uLg$"
                                            "aGFzaC1hbm5hLW9sZC4uLi4uLi4uLi4uLi4uLi4uLi4");
const QString kHashAnnaNew = QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$c2FsdC1hbm5hLW5ldy4uLg$"
                                            "aGFzaC1hbm5hLW5ldy4uLi4uLi4uLi4uLi4uLi4uLi4");
const QString kHashBernd = QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$c2FsdC1iZXJuZC4uLi4uLg$"
                                          "aGFzaC1iZXJuZC4uLi4uLi4uLi4uLi4uLi4uLi4uLi4");

TUser *AddUser(TUsers &users, const QString &id, const QString &hash)
{
    auto user = std::make_unique<TUser>();
    user->UserID = id;
    user->PasswordHash = hash;
    TUser *raw = user.get();
    users.AddUser(std::move(user));
    return raw;
}

// The set before the save: ADMIN and ANNA, who may use both rights.
void FillOldSet(TUsers &users)
{
    users.RightList.AddRight(QStringLiteral("303"), QStringLiteral("Zimmerplan"), true);
    users.RightList.AddRight(QStringLiteral("902"), QStringLiteral("Benutzerverwaltung"), true);
    AddUser(users, QStringLiteral("ADMIN"), kHashAdmin);
    TUser *anna = AddUser(users, QStringLiteral("ANNA"), kHashAnnaOld);
    anna->Rights.AddRight(QStringLiteral("303"), QString(), true);
}

// The set the save writes: ANNA with a new password, and BERND, who may use nothing.
void FillNewSet(TUsers &users)
{
    FillOldSet(users);
    users.GetUser(QStringLiteral("ANNA"))->PasswordHash = kHashAnnaNew;
    TUser *bernd = AddUser(users, QStringLiteral("BERND"), kHashBernd);
    bernd->Rights.AddRight(QStringLiteral("303"), QString(), false);
    bernd->Rights.AddRight(QStringLiteral("902"), QString(), false);
}

// Everything a load gives, as one text to compare.
QString Picture(const TUsers &users)
{
    QStringList lines;
    for (int i = 0; i < users.RightList.Count(); ++i)
        lines << QStringLiteral("right %1 %2")
                     .arg(users.RightList.At(i)->ID, users.RightList.At(i)->Value);
    for (int u = 0; u < users.Count(); ++u) {
        const TUser &user = *users.At(u);
        lines << QStringLiteral("user %1 %2").arg(user.UserID, user.PasswordHash);
        for (const char *id : {"303", "902"})
            lines << QStringLiteral("  %1 %2")
                         .arg(QLatin1String(id))
                         .arg(user.HasRight(QLatin1String(id)));
    }
    return lines.join(u'\n');
}

// The child: does the work named by its mode and dies at the given step.
int RunChild()
{
    const QString dir = qEnvironmentVariable(kChildDir);
    const int killAt = qEnvironmentVariableIntValue(kChildKillAt);
    int steps = 0;
    SetFileSetStepHook([&](const QString &) {
        if (steps++ == killAt)
            ::kill(::getpid(), SIGKILL);
    });
    const QByteArray mode = qgetenv(kChildMode);
    bool ok = false;
    if (mode == "save") {
        TUserVerw verw(dir);
        FillNewSet(verw.Users);
        ok = verw.SaveUsers();
    } else if (mode == "firststart") {
        auto admin = std::make_unique<TUser>();
        admin->UserID = QStringLiteral("ADMIN");
        admin->PasswordHash = kHashAdmin;
        ok = TUserVerw::CreateFirstUserFiles(
                 dir, std::move(admin), {{QStringLiteral("303"), QStringLiteral("Zimmerplan")}})
            == TUserVerw::TFirstStart::Written;
    }
    std::printf("%d\n", steps);
    return ok ? 0 : 1;
}

// Runs the child; killAt -1 lets it finish. Returns the steps it reported, -1 when killed.
int RunChildUntil(const char *mode, const QString &dir, int killAt)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildMode), QString::fromLatin1(mode));
    env.insert(QString::fromLatin1(kChildDir), dir);
    env.insert(QString::fromLatin1(kChildKillAt), QString::number(killAt));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(20000))
        return -2;
    if (child.exitStatus() == QProcess::CrashExit)
        return -1;
    return child.exitCode() == 0 ? child.readAllStandardOutput().trimmed().toInt() : -3;
}

QStringList FilesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

class TestUserCrash : public QObject
{
    Q_OBJECT

private slots:
    // Killed at every step of a save: the next load sees the old set or the new one, whole,
    // with every password hash, and no backup or temporary stays behind.
    void saveKilledAtEveryStep()
    {
        TTestEnvironment env;
        QTemporaryDir fixture;
        TUserVerw old(fixture.path());
        FillOldSet(old.Users);
        QVERIFY(old.SaveUsers());
        const QString oldPicture = Picture(old.Users);
        TUsers fresh;
        FillNewSet(fresh);
        const QString newPicture = Picture(fresh);

        QTemporaryDir full;
        for (const QString &f : FilesIn(fixture.path()))
            QVERIFY(QFile::copy(QDir(fixture.path()).filePath(f), QDir(full.path()).filePath(f)));
        const int steps = RunChildUntil("save", full.path(), -1);
        QVERIFY2(steps > 5, qPrintable(QString::number(steps)));

        int oldSeen = 0, newSeen = 0;
        for (int killAt = 0; killAt < steps; ++killAt) {
            QTemporaryDir dir;
            for (const QString &f : FilesIn(fixture.path()))
                QVERIFY(
                    QFile::copy(QDir(fixture.path()).filePath(f), QDir(dir.path()).filePath(f)));
            QCOMPARE(RunChildUntil("save", dir.path(), killAt), -1);

            QVERIFY(!TUserVerw::UserFilesMissing(dir.path()));
            TUserVerw loaded(dir.path());
            QVERIFY2(loaded.LoadUsers(),
                     qPrintable(QStringLiteral("killed at step %1").arg(killAt)));
            const QString picture = Picture(loaded.Users);
            QVERIFY2(picture == oldPicture || picture == newPicture,
                     qPrintable(QStringLiteral("killed at step %1:\n%2").arg(killAt).arg(picture)));
            (picture == oldPicture ? oldSeen : newSeen)++;
            QCOMPARE(FilesIn(dir.path()),
                     QStringList({QStringLiteral("uri.usv"), QStringLiteral("usr.pwh"),
                                  QStringLiteral("usr.usv")}));
        }
        QVERIFY(oldSeen > 0 && newSeen > 0);
        QVERIFY(env.Msgs().Texts().isEmpty());
    }

    // Killed at every step of a first start: the next start either finds the whole set with
    // ADMIN, or runs the first start again, and that one completes.
    void firstStartKilledAtEveryStep()
    {
        TTestEnvironment env;
        QTemporaryDir full;
        const int steps = RunChildUntil("firststart", full.path(), -1);
        QVERIFY2(steps > 5, qPrintable(QString::number(steps)));
        int again = 0, complete = 0;
        for (int killAt = 0; killAt < steps; ++killAt) {
            QTemporaryDir dir;
            QCOMPARE(RunChildUntil("firststart", dir.path(), killAt), -1);
            if (TUserVerw::UserFilesMissing(dir.path())) {
                ++again;
                QVERIFY(RunChildUntil("firststart", dir.path(), -1) > 0);
            } else {
                ++complete;
            }
            TUserVerw loaded(dir.path());
            QVERIFY2(loaded.LoadUsers(),
                     qPrintable(QStringLiteral("killed at step %1").arg(killAt)));
            QCOMPARE(loaded.Users.Count(), 1);
            QCOMPARE(loaded.Users.At(0)->PasswordHash, kHashAdmin);
            QCOMPARE(loaded.Users.RightList.Count(), 1);
            QVERIFY(!TUserVerw::UserFilesMissing(dir.path()));
        }
        QVERIFY(again > 0 && complete > 0);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kChildMode))
        return RunChild();
    TestUserCrash test;
    QTEST_SET_MAIN_SOURCE_PATH
    return ExecWithTimes(&test, argc, argv);
}

#include "tst_usercrash.moc"

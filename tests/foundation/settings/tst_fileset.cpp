/*
 * Checks that several files are written as one set: either the whole set is replaced or the old
 * one stands. The tests lay out a state in a temporary directory, call WriteFileSet,
 * WriteFileSetIfUnchanged or ReadFileSet, then compare the contents and mostly the directory
 * listing too, so that helper files left behind count as failures. A commit hook makes a chosen
 * rename fail, and hand-made .bak, .new and .journal files imitate a writer that died midway. The
 * hook outlasts the test that sets it, so cleanup removes it again.
 */
#include "foundation/settings/fileset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QByteArray ReadFile(const QString &fileName)
{
    QFile f(fileName);
    // A missing file and an empty one both come back as an empty array, so tests that care about
    // existence look at the directory listing as well.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString &fileName, const QByteArray &data)
{
    QFile f(fileName);
    // QVERIFY returns from the function it stands in, so this helper has to return void.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

} // namespace

class TestFileSet : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { SetFileSetCommitHook(nullptr); }

    void writesEveryFileOwnerOnly()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b"));
        // With a present and b absent, one call covers both replacing a file and creating one.
        WriteFile(a, "old a");
        QVERIFY(WriteFileSet({{a, "new a"}, {b, "new b"}}, kOwnerOnly));
        QCOMPARE(ReadFile(a), QByteArray("new a"));
        QCOMPARE(ReadFile(b), QByteArray("new b"));
        for (const QString &f : {a, b}) {
            const QFileDevice::Permissions p = QFileInfo(f).permissions();
            QVERIFY(p & QFileDevice::ReadOwner);
            QVERIFY(!(p & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
        }
        // The exact list, sorted by name, fails on a leftover temporary, backup or journal file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"a", "b"}));
    }

    // A set written only while its files are as read: another writer's change in between,
    // whatever it was, leaves the set as that writer left it and is told.
    void writesOnlyWhileTheFilesAreAsRead_data()
    {
        QTest::addColumn<QString>("between"); // what another writer did after the read
        QTest::newRow("nothing") << "";
        QTest::newRow("a file changed") << "change";
        QTest::newRow("a missing file made") << "make";
        QTest::newRow("a file removed") << "remove";
    }
    void writesOnlyWhileTheFilesAreAsRead()
    {
        QFETCH(QString, between);
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b"));
        WriteFile(a, "old a");
        // At this read b does not exist, so its entry is empty; the "make" row then breaks exactly
        // that recorded absence.
        QList<std::optional<QByteArray>> read;
        QVERIFY(ReadFileSet({a, b}, read));
        if (between == u"change")
            WriteFile(a, "other a");
        else if (between == u"make")
            WriteFile(b, "other b");
        else if (between == u"remove")
            QVERIFY(QFile::remove(a));
        // Taken after the other writer's change, because a refused write has to leave that state
        // and not the one first read.
        const QStringList before = QDir(dir.path()).entryList(QDir::Files);
        const QByteArray standing = ReadFile(a);
        // Both outputs start with the value the call must overwrite: changed has to become false
        // when the write goes through, and error has to be emptied when it is refused.
        bool changed = true;
        QString error = QStringLiteral("unset");
        const bool written = WriteFileSetIfUnchanged({{a, "new a"}, {b, "new b"}}, read, kOwnerOnly,
                                                     &changed, &error);
        QCOMPARE(written, between.isEmpty());
        QCOMPARE(changed, !between.isEmpty());
        if (written) {
            QCOMPARE(ReadFile(a), QByteArray("new a"));
            QCOMPARE(ReadFile(b), QByteArray("new b"));
            return;
        }
        // A refusal is no error: changed reports it and the text stays empty.
        QVERIFY(error.isEmpty());
        QCOMPARE(ReadFile(a), standing);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
    }

    void aFileThatCannotBeWrittenReplacesNothing()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b"));
        WriteFile(a, "old a");
        // A directory in b's place makes b impossible to write as a file, and QDir::Files leaves
        // it out of the listing below.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("b")));
        QString error;
        QVERIFY(!WriteFileSet({{a, "new a"}, {b, "new b"}}, kOwnerOnly, &error));
        QVERIFY(error.contains(b));
        QCOMPARE(ReadFile(a), QByteArray("old a"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"a"}));
    }

    void aRenameThatFailsPutsTheOthersBack()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b")),
                      c = dir.filePath(QStringLiteral("c"));
        WriteFile(a, "old a");
        WriteFile(c, "old c");
        // The hook is given the target's name, and false makes the write fail there. As c is last
        // in the set, a and b stand before the failing one.
        SetFileSetCommitHook([&c](const QString &fileName) { return fileName != c; });
        QVERIFY(!WriteFileSet({{a, "new a"}, {b, "new b"}, {c, "new c"}}, kOwnerOnly));
        QCOMPARE(ReadFile(a), QByteArray("old a"));
        QCOMPARE(ReadFile(c), QByteArray("old c"));
        // b did not exist before, so it does not exist after.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"a", "c"}));
    }

    // A writer died after its journal and some renames: the next reader puts the old set back.
    void aSetCutOffIsPutBackByTheNextReader_data()
    {
        QTest::addColumn<QByteArray>("journal");
        QTest::addColumn<QByteArray>("a");
        // The journal names what existed; the renames of a and c went through.
        QTest::newRow("complete journal")
            << QByteArray("1 a\n1 b\n0 c\nend\n") << QByteArray("old a");
        // A journal cut off while written: nothing had been renamed yet.
        QTest::newRow("journal cut off") << QByteArray("1 a\n1 ") << QByteArray("old a");
    }
    void aSetCutOffIsPutBackByTheNextReader()
    {
        QFETCH(QByteArray, journal);
        QFETCH(QByteArray, a);
        QTemporaryDir dir;
        const QString fa = dir.filePath(QStringLiteral("a")),
                      fb = dir.filePath(QStringLiteral("b")),
                      fc = dir.filePath(QStringLiteral("c"));
        const bool renamed = journal.endsWith("end\n");
        WriteFile(fa, renamed ? "new a" : "old a");
        WriteFile(fa + QStringLiteral(".bak"), "old a");
        WriteFile(fb, "old b");
        WriteFile(fb + QStringLiteral(".bak"), "old b");
        WriteFile(fb + QStringLiteral(".new"), "new b");
        WriteFile(fc + (renamed ? QString() : QStringLiteral(".new")), "new c");
        // The journal carries the name of the set's first file, so fa also comes first in the list
        // given to ReadFileSet.
        WriteFile(fa + QStringLiteral(".journal"), journal);

        QList<std::optional<QByteArray>> contents;
        QString error;
        QVERIFY2(ReadFileSet({fa, fb, fc}, contents, &error), qPrintable(error));
        QCOMPARE(contents.size(), 3);
        QCOMPARE(*contents[0], a);
        QCOMPARE(*contents[1], QByteArray("old b"));
        // In both rows c is gone after the read, whether it had been renamed into place or was
        // still waiting as c.new.
        QVERIFY(!contents[2]);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"a", "b"}));
    }
};

QTEST_GUILESS_MAIN(TestFileSet)
#include "tst_fileset.moc"

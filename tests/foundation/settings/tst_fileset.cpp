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
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString &fileName, const QByteArray &data)
{
    QFile f(fileName);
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
        WriteFile(a, "old a");
        QVERIFY(WriteFileSet({{a, "new a"}, {b, "new b"}}, kOwnerOnly));
        QCOMPARE(ReadFile(a), QByteArray("new a"));
        QCOMPARE(ReadFile(b), QByteArray("new b"));
        for (const QString &f : {a, b}) {
            const QFileDevice::Permissions p = QFileInfo(f).permissions();
            QVERIFY(p & QFileDevice::ReadOwner);
            QVERIFY(!(p & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"a", "b"}));
    }

    void aFileThatCannotBeWrittenReplacesNothing()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b"));
        WriteFile(a, "old a");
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
        SetFileSetCommitHook([&c](const QString &fileName) { return fileName != c; });
        QVERIFY(!WriteFileSet({{a, "new a"}, {b, "new b"}, {c, "new c"}}, kOwnerOnly));
        QCOMPARE(ReadFile(a), QByteArray("old a"));
        QCOMPARE(ReadFile(c), QByteArray("old c"));
        // b did not exist before, so it does not exist after.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"a", "c"}));
    }
};

QTEST_GUILESS_MAIN(TestFileSet)
#include "tst_fileset.moc"

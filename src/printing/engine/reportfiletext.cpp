/*
 * Builds the German message for a report file that cannot be read, saved or understood.
 * ReportFileOpenText has ReadCause or WriteCause look at the file system again, test by test; the
 * first test that fits gives the cause and, through wayOut, the advice that follows it. The
 * system's own words serve only where no test finds a cause. ReportFileUnreadableText looks at
 * nothing: it takes the reader's sentence and adds the advice to restore the file.
 */
#include "reportfiletext.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString Shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

const QString kRestore = QStringLiteral("Stellen Sie die Datei aus der Installation des Programms "
                                        "oder aus einer Sicherungskopie wieder her.");
const QString kGiveRight = QStringLiteral("Der Administrator des Rechners gibt dem Benutzer, "
                                          "unter dem das Programm läuft, das Recht dazu.");

// A missing file and one behind a folder the program may not open look alike (neither
// exists for it): the nearest folder above it that exists tells them apart. Empty when that
// folder may be opened.
QString ClosedFolderAbove(const QString &path)
{
    QString dir = QFileInfo(path).absolutePath();
    // With only /a present, the path /a/b/c/x tries /a/b/c, then /a/b, then /a, and the right to
    // enter /a decides.
    for (;;) {
        const QFileInfo folder(dir);
        if (folder.exists())
            return folder.isExecutable() ? QString() : folder.absoluteFilePath();
        const QString above = folder.absolutePath();
        // A root is its own parent: without this test a path whose root does not exist, such as a
        // drive that is not there, would loop forever.
        if (above == dir)
            return QString();
        dir = above;
    }
}

QString ReadCause(const QString &path, const QString &systemWords, QString &wayOut)
{
    const QFileInfo file(path);
    wayOut = kRestore;
    // Asked before exists(), since a folder of that name exists too and would pass for the file.
    if (file.isDir())
        return QStringLiteral("An ihrer Stelle steht ein Ordner.");
    if (!file.exists()) {
        const QString closed = ClosedFolderAbove(path);
        if (closed.isEmpty())
            return QStringLiteral("Sie fehlt.");
        wayOut = kGiveRight;
        return QStringLiteral("Das Programm hat kein Recht, den Ordner \"%1\" zu öffnen.")
            .arg(Shown(closed));
    }
    if (!file.isReadable()) {
        wayOut = kGiveRight;
        return QStringLiteral("Das Programm hat kein Recht, sie zu lesen.");
    }
    return QStringLiteral("Das System meldet: %1.").arg(systemWords);
}

// A file is written beside its place and renamed into it: that needs the right to write in its
// folder, and an existing file must be writable too.
QString WriteCause(const QString &path, const QString &systemWords, QString &wayOut)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    wayOut = kGiveRight;
    if (file.isDir()) {
        wayOut = QStringLiteral("Benennen Sie den Ordner um oder speichern Sie unter einem "
                                "anderen Namen.");
        return QStringLiteral("An ihrer Stelle steht ein Ordner.");
    }
    if (!folder.exists()) {
        const QString closed = ClosedFolderAbove(path);
        if (!closed.isEmpty())
            return QStringLiteral("Das Programm hat kein Recht, den Ordner \"%1\" zu öffnen.")
                .arg(Shown(closed));
        wayOut = QStringLiteral("Legen Sie den Ordner wieder an.");
        return QStringLiteral("Den Ordner \"%1\" gibt es nicht.")
            .arg(Shown(folder.absoluteFilePath()));
    }
    if (!folder.isWritable() || !folder.isExecutable())
        return QStringLiteral("Das Programm hat kein Recht, im Ordner \"%1\" zu schreiben.")
            .arg(Shown(folder.absoluteFilePath()));
    // A new file is not writable either, as it does not exist yet, so the right is asked only of
    // an existing one.
    if (file.exists() && !file.isWritable())
        return QStringLiteral("Das Programm hat kein Recht, sie zu ändern.");
    // No advice fits a cause known only to the system; ReportFileOpenText then ends the message
    // after the cause.
    wayOut.clear();
    return QStringLiteral("Das System meldet: %1.").arg(systemWords);
}

} // namespace

QString ReportFileOpenText(const QString &subject, const QString &path, TReportFileUse use,
                           const QString &systemWords)
{
    QString wayOut;
    const QString cause = use == TReportFileUse::Read ? ReadCause(path, systemWords, wayOut)
                                                      : WriteCause(path, systemWords, wayOut);
    // One arg call fills all the places in a single pass, so a "%1" inside a path or a system
    // message stays as it is.
    QString text = QStringLiteral("%1 \"%2\" kann nicht %3 werden: %4")
                       .arg(subject, Shown(path),
                            use == TReportFileUse::Read ? QStringLiteral("gelesen")
                                                        : QStringLiteral("gespeichert"),
                            cause);
    if (!wayOut.isEmpty())
        text += u' ' + wayOut;
    return text;
}

QString ReportFileUnreadableText(const QString &subject, const QString &path, const QString &fault)
{
    return QStringLiteral("%1 \"%2\" kann nicht gelesen werden: %3 %4")
        .arg(subject, Shown(path), fault, kRestore);
}

/*
 * Reads a workbook by running a separate reader program and decoding what it writes to its
 * standard output. A crash or an endless loop in the spreadsheet library thus ends that process
 * and not this one. ReadXlsSheet starts the program, collects its output under a time and a size
 * limit, and accepts the rows only if the process ended well and the stream is complete.
 */
#include "interfaces/xlssheet.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

namespace {

const QString kXlsNoWorkbook = QStringLiteral("Die Datei %1 ist keine lesbare Excel-Arbeitsmappe.");

// A workbook the reader takes longer for, or whose rows come to more, is no customer list it
// should wait for; a damaged file can keep libfreexl in a loop.
constexpr int kXlsReadMSecs = 60 * 1000;
// Checked between two reads, so the collected output can exceed it by what one read delivers.
constexpr qsizetype kXlsMaxOutput = 256 * 1024 * 1024;

// applicationDirPath needs an application object; without one the reader is looked for in the
// working directory.
QString XlsReaderPath()
{
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                     : QDir::currentPath();
    return QDir(dir).filePath(QLatin1String(XlsReaderProgramName));
}

} // namespace

bool ReadXlsSheet(const QString &fileName, TXlsSheet &sheet, QString *error)
{
    // Cleared first, so that the caller finds an empty sheet after every failure.
    sheet = TXlsSheet();
    const auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    // Opened only to tell a file that cannot be read from one that is no workbook; the reader
    // opens it again by name.
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Die Datei %1 kann nicht geöffnet werden.").arg(fileName));
    f.close();

    QProcess reader;
    reader.setProgram(XlsReaderPath());
    // Passed as a list without a shell, so blanks in the file name need no quoting.
    reader.setArguments({fileName});
    reader.setStandardInputFile(QProcess::nullDevice());
    // What the C library says when the spreadsheet library corrupts its memory.
    reader.setStandardErrorFile(QProcess::nullDevice());
    reader.start();
    if (!reader.waitForStarted()) {
        qWarning("workbook reader %s not started: %s", qUtf8Printable(reader.program()),
                 qUtf8Printable(reader.errorString()));
        return fail(QStringLiteral("Excel-Arbeitsmappen können nicht gelesen werden: das Programm "
                                   "\"%1\" fehlt.")
                        .arg(reader.program()));
    }
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (reader.state() != QProcess::NotRunning) {
        if (clock.elapsed() > kXlsReadMSecs || out.size() > kXlsMaxOutput) {
            // kill only asks for the end; waiting lets the process be gone before its QProcess is
            // destroyed.
            reader.kill();
            reader.waitForFinished();
            qWarning("workbook reader stopped: no answer in time or too much output for %s",
                     qUtf8Printable(fileName));
            return fail(kXlsNoWorkbook.arg(fileName));
        }
        // Waits a second at most, so the time limit is checked even while the reader stays silent.
        reader.waitForReadyRead(1000);
        out += reader.readAllStandardOutput();
    }
    // Takes what arrived between the last read and the end of the process.
    out += reader.readAllStandardOutput();
    if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
        if (reader.exitStatus() != QProcess::NormalExit)
            qWarning("workbook reader crashed on %s", qUtf8Printable(fileName));
        return fail(kXlsNoWorkbook.arg(fileName));
    }
    // The stream version must match the one the reader writes with. Output cut short fails the
    // status, foreign output the magic number, and surplus bytes atEnd.
    QDataStream ds(out);
    ds.setVersion(XlsReaderStreamVersion);
    quint32 magic = 0;
    TXlsSheet read;
    ds >> magic >> read.Rows;
    if (ds.status() != QDataStream::Ok || magic != XlsReaderMagic || !ds.atEnd())
        return fail(kXlsNoWorkbook.arg(fileName));
    sheet = std::move(read);
    return true;
}

/*
 * Builds log entries as CR LF text and writes them to their file on one background thread. An
 * entry goes from TXMLLogWriter::Append into the queue, where the thread takes one job at a time
 * and passes it to WriteXMLLog, which trims an oversized file and then appends. The queue, its
 * counters and the stop flag share one mutex, while the file work runs outside it. The entry
 * builders and MaskSecrets only return strings, so a document has to be masked before its entry is
 * handed over.
 */
#include "interfaces/hotelspider/hslog.h"

#include "foundation/core/ansitext.h"
#include "foundation/core/datetime.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/settings/configstatus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

const QString kHSLogCrLf = QStringLiteral("\r\n");

QStringList HSLogSplitLines(const QString &text)
{
    // The pair CR LF stands first among the alternatives: with a single CR first, each CR LF would
    // count as two breaks and add an empty line.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(breaks);
    // A closing break leaves an empty last piece: "a\r\nb\r\n" gives a, b and "". Just that one
    // piece goes, so empty lines that separate entries survive.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

// Tells the user, on the main thread, that a log file's entries are lost: a log nobody can
// read helps nobody, and the console is seen by no receptionist.
void SayEntriesLost(const QString &fileName)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QString text
        = QStringLiteral("Die Protokolldatei \"%1\" kann nicht geschrieben werden; ihre Einträge "
                         "gehen verloren.")
              .arg(QDir::toNativeSeparators(fileName));
    // In a folder the login writes in, the file itself is what stands in the way (another
    // login's file, a read-only one, a folder of its name).
    const QFileInfo folder(QFileInfo(fileName).absolutePath());
    if (folder.isDir() && folder.isWritable())
        text += QStringLiteral("\rBitte lassen Sie prüfen, ob Ihre Anmeldung die Datei \"%1\" "
                               "schreiben darf.")
                    .arg(QDir::toNativeSeparators(fileName));
    else
        text += QStringLiteral("\rBitte lassen Sie prüfen, ob der Ordner \"%1\" besteht und Ihre "
                               "Anmeldung darin schreiben darf.")
                    .arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    // This runs on the writer thread, so the box is queued to the event loop of the application's
    // thread. The lambda holds its own copy of the text because this function has returned by
    // then.
    QMetaObject::invokeMethod(
        app, [text] { ShowMsgDlg(text, mtWarning, mbOK, 0); }, Qt::QueuedConnection);
}

struct THSLogJob
{
    QString FileName;
    QString Text;
    qint64 MaxLogSize = 0;
};

// The writer thread and its queue; ended and joined when the program ends.
class THSLogQueue
{
public:
    // The flag is set under the mutex so that the writer cannot miss it between testing its
    // condition and falling asleep. The join then lasts until the queue is drained, since Run
    // returns only when no job is left.
    ~THSLogQueue()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void Push(THSLogJob job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
            ++m_pushed;
            // The thread starts with the first entry. The test is made under the mutex, so two
            // callers cannot both start one.
            if (!m_thread.joinable())
                m_thread = std::thread([this] { Run(); });
        }
        m_wake.notify_all();
    }

    void Flush()
    {
        std::unique_lock lock(m_mutex);
        // The target is fixed at the call, so entries pushed later do not prolong the wait. With 7
        // pushed and 5 written it waits for two more; with nothing pushed, 0 >= 0 returns at once.
        const quint64 target = m_pushed;
        m_done.wait(lock, [&] { return m_written >= target; });
    }

private:
    void Run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || !m_jobs.empty(); });
            if (m_jobs.empty())
                return; // stopping with nothing left
            THSLogJob job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // The file is written without the lock, so Push and Flush are not blocked by a slow
            // disk.
            lock.unlock();
            if (!WriteXMLLog(job.FileName, job.Text, job.MaxLogSize)) {
                qWarning("Log entry lost: %s cannot be written", qPrintable(job.FileName));
                // Once a file and run: each entry again would bury the user in boxes.
                if (!m_reported.contains(job.FileName)) {
                    m_reported.insert(job.FileName);
                    SayEntriesLost(job.FileName);
                }
            }
            lock.lock();
            // A lost entry counts as well; otherwise m_written would never reach the target and
            // Flush would wait forever.
            ++m_written;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<THSLogJob> m_jobs;
    std::thread m_thread;
    QSet<QString> m_reported; // the writer thread's alone
    quint64 m_pushed = 0;
    quint64 m_written = 0;
    bool m_stop = false;
};

THSLogQueue &HSLogQueue()
{
    static THSLogQueue queue;
    return queue;
}

} // namespace

namespace HSLog {

QString Stamp(const TDateTime &moment)
{
    return moment.toString(QStringLiteral("dd.MM.yy HH:mm:ss"));
}

QString ExchangeEntry(const QString &request, const QString &response, const QString &stamp)
{
    return RequestMarker + kHSLogCrLf + stamp + kHSLogCrLf + request + kHSLogCrLf + ResponseMarker + kHSLogCrLf + stamp
           + kHSLogCrLf + response + kHSLogCrLf + kHSLogCrLf;
}

QString ProblemEntry(const QStringList &warnings, const QStringList &errors, const QString &stamp)
{
    QString text = ProblemMarker + kHSLogCrLf + stamp;
    for (const QString &w : warnings)
        text += kHSLogCrLf + QStringLiteral("WARNING: ") + w;
    for (const QString &e : errors)
        text += kHSLogCrLf + QStringLiteral("ERROR: ") + e;
    return text + kHSLogCrLf + kHSLogCrLf;
}

QString StatusEntry(const QString &stamp)
{
    return StatusMarker + kHSLogCrLf + stamp + kHSLogCrLf + QStringLiteral("Status: unknown") + kHSLogCrLf + kHSLogCrLf;
}

QString MaskSecrets(const QString &document)
{
    static const QRegularExpression password(
        QStringLiteral(R"((\bMessagePassword\s*=\s*)("[^"]*"|'[^']*'))"));
    // Matches a self-closed card or everything up to the closing tag with the same namespace
    // prefix, which \1 repeats. The dot has to match line breaks because a card may span several
    // lines.
    static const QRegularExpression card(QStringLiteral(
        R"(<((?:[\w.-]+:)?PaymentCard)\b(?:[^>]*/>|.*?</\1\s*>))"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression attribute(QStringLiteral(R"(=\s*("[^"]*"|'[^']*'))"));
    // Needs a visible character after the optional blanks, so mere indentation between two tags
    // stays as it is.
    static const QRegularExpression text(QStringLiteral(R"(>(\s*)[^<\s][^<]*<)"));

    QString out = document;
    out.replace(password, QStringLiteral("\\1\"***\""));
    QString masked;
    qsizetype last = 0;
    auto it = card.globalMatch(out);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QString part = m.captured(0);
        part.replace(attribute, QStringLiteral("=\"***\""));
        part.replace(text, QStringLiteral(">\\1***<"));
        // The offsets refer to out, which the loop leaves unchanged; the text between two cards is
        // copied as it stands.
        masked += out.mid(last, m.capturedStart(0) - last) + part;
        last = m.capturedEnd(0);
    }
    masked += out.mid(last);
    return masked;
}

QString HSXMLLogPath()
{
    const QString dir = AppConfig ? AppConfig->DirLog() : QString();
    return QDir(dir).filePath(FileName);
}

} // namespace HSLog

bool WriteXMLLog(const QString &FileName, const QString &Text, qint64 MaxLogSize)
{
    QFile file(FileName);
    if (file.exists() && file.size() > MaxLogSize) {
        if (!file.open(QIODevice::ReadWrite))
            return false;
        QStringList lines = HSLogSplitLines(FromAnsi(file.readAll()));
        const QString whole = lines.join(kHSLogCrLf) + kHSLogCrLf;
        // For an entry of 3000 characters the search starts at index 2999, so a cut frees about as
        // much as the entry adds. An empty text would give -1 and is raised to 0.
        const qsizetype from = qMax<qsizetype>(0, Text.size() - 1);
        const qsizetype marker = whole.indexOf(HSLog::RequestMarker, from);
        if (marker >= 0)
            lines = HSLogSplitLines(whole.mid(marker));
        QByteArray kept;
        for (const QString &line : std::as_const(lines))
            kept += ToAnsi(line) + "\r\n";
        // The file is emptied first: the kept text can be shorter, and old bytes would otherwise
        // remain behind it.
        if (!file.resize(0) || !file.seek(0) || file.write(kept) != kept.size())
            return false;
        // An open QFile cannot be opened again, and the append below needs its own mode.
        file.close();
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // Logs hold guests' details: private like the program's other files, also a log an
    // earlier build left readable. Another login's log in the common folder keeps its mode.
    file.setPermissions(PrivateFilePermissions(FileName));
    const QByteArray entry = ToAnsi(Text) + "\r\n";
    // The flush brings out a failure of the buffered write while it can still be returned; the
    // queue takes false as a lost entry.
    return file.write(entry) == entry.size() && file.flush();
}

void TXMLLogWriter::Append(const QString &FileName, const QString &Text, qint64 MaxLogSize)
{
    HSLogQueue().Push({FileName, Text, MaxLogSize});
}

void TXMLLogWriter::Flush()
{
    HSLogQueue().Flush();
}

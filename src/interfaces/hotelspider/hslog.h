#pragma once

#include <QString>

class TDateTime;

// The exchange log "HSXMLLog.txt" in the log folder: plain text in code page 1252, lines ending
// in CR LF, one entry after another, each followed by CR LF. Past its size limit every new entry
// first cuts the front of the file up to the start of an exchange entry.
namespace HSLog {

inline const QString FileName = QStringLiteral("HSXMLLog.txt");
inline const QString RequestMarker = QStringLiteral("<<<<<<<<<< Request >>>>>>>>>>");
inline const QString ResponseMarker = QStringLiteral("<<<<<<<<<< Response >>>>>>>>>>");
inline const QString ProblemMarker = QStringLiteral("<<<<<<<<<< WARNING / ERROR >>>>>>>>>>");
inline const QString StatusMarker = QStringLiteral("<<<<<<<<<< Statusinfo >>>>>>>>>>");
constexpr qint64 MaxLogSize = 1000000;

// "dd.mm.yy hh:nn:ss"
QString Stamp(const TDateTime &moment);
// Request and response with their markers and stamps, closed by an empty line.
QString ExchangeEntry(const QString &request, const QString &response, const QString &stamp);
// The warnings and errors of an answer, one line each, closed by an empty line.
QString ProblemEntry(const QStringList &warnings, const QStringList &errors, const QString &stamp);
// An exchange that ended without an outcome.
QString StatusEntry(const QString &stamp);

// The document with the values of the message password and of every payment card replaced by
// "***": the log and the support memo must not carry them.
QString MaskSecrets(const QString &document);

// The log file in the program's log folder.
QString HSXMLLogPath();

} // namespace HSLog

// Appends Text and CR LF to the file, trimming it first when it is larger than MaxLogSize bytes:
// the text from the first request marker at or after the position of Text's length on is kept
// (all of it when there is none). A missing file is created. False when the file cannot be
// written.
bool WriteXMLLog(const QString &FileName, const QString &Text, qint64 MaxLogSize);

// The one writer of log files: entries are written by a thread of its own, one after another in
// the order they were handed over, so that the caller never waits for the file and no two
// entries meet in it. An entry whose file cannot be written is lost; the next one tries again.
// The first lost entry of each file is said to the user once, in a message on the main thread.
class TXMLLogWriter
{
public:
    static void Append(const QString &FileName, const QString &Text,
                       qint64 MaxLogSize = HSLog::MaxLogSize);
    // Returns when every entry handed over so far has been written (or lost).
    static void Flush();
};

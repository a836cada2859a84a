#pragma once

#include <QString>

// The texts for a report file (a layout, a report description) the program cannot use: the
// file by its path, the cause and what to do, in German.

enum class TReportFileUse { Read, Write };

// Why the file at path cannot be opened to be read or written (QFile or QSaveFile failed), as
// the message itself: subject names the kind ("Die Report-Datei", "Die Reportbeschreibung");
// the cause is what the file system shows (the file or its folder missing, a folder in its
// place, no right to read, to write or to open a folder on the way), the system's own words
// (errorString) where it shows none of these.
QString ReportFileOpenText(const QString &subject, const QString &path, TReportFileUse use,
                           const QString &systemWords);
// The file was read but does not hold what it must: fault is the reader's sentence (the line
// where it is damaged), followed by the way out.
QString ReportFileUnreadableText(const QString &subject, const QString &path, const QString &fault);

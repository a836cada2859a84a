#pragma once

// The one way the accounting and audit exports write their files. A file is written into a
// temporary file beside its target and renamed over it only when it is complete, so a stopped
// export leaves an existing file as it was; it is readable by its owner only (the group as
// well inside the common folder), since it holds names and amounts of guests.

#include "foundation/core/datetime.h"

#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QStringView>

// The accounting programs read Windows-1252, the auditors' files are UTF-8.
enum class TExportEncoding { Ansi, Utf8 };

class TExportDatei
{
public:
    TExportDatei(const QString &fileName, TExportEncoding encoding);

    const QString &FileName() const { return m_fileName; }
    // Creates the temporary file; false when the folder cannot take it (the target stays).
    bool Open();
    // One line, ended by CR LF like every line of these files.
    void AddLine(QStringView line);
    void AddFields(const QStringList &fields, QChar separator);
    // Bytes as they stand (a file shipped with the program).
    void AddBytes(const QByteArray &bytes);
    qint64 LineCount() const { return m_lines; }
    // Renames the complete file over the target; false when writing failed.
    bool Commit();
    // Drops what was written; the target stays as it was.
    void Cancel();
    QString ErrorString() const { return m_file.errorString(); }

private:
    QString m_fileName;
    TExportEncoding m_encoding;
    QSaveFile m_file;
    qint64 m_lines = 0;
    bool m_failed = false;
};

// An amount in whole cents with a decimal comma whatever the workstation's regional settings,
// no thousands separator, a minus sign when negative: 1234.5 -> "1234,50".
QString ExportBetrag(double amount);
QString ExportBetragCents(qint64 cents);
// The amount in whole cents (halves away from zero, as invoice amounts are rounded).
qint64 ExportCents(double amount);
// dd.mm.yyyy, without time.
QString ExportDatum(const TDateTime &d);
// A text field in double quotes, inner quotes doubled ("Müller ""Hans""").
QString ExportText(QStringView text = {});
// The same, appended to a record under construction.
void AppendExportText(QString &line, QStringView text);
// A tab-separated field: a tab or line break inside it would split the record, so each
// becomes a blank.
QString TabFeld(QString text);

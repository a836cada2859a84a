#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// One row of the dictionary import file: the 18 columns of DD in the order the file gives them.
struct TDDImportRow
{
    QString TblName;
    int FieldNum = 0;
    QString FieldName;
    int FieldType = 0;
    QString Caption;
    int MaxLength = 0;
    QString IniValue;
    double MinValue = 0;
    double MaxValue = 0;
    int Search = 0;
    int Mandatory = 0;
    int Visible = 0;
    int Readonly = 0;
    int AutoInc = 0;
    int AutoIncValue = 0;
    QString LuTable;
    QString LuTableField;
    QString LuTableIndexField;
};

// Reads one line of the import file: fields separated by tabs (quoted with double quotes),
// filled up to 18 and the rest ignored, each trimmed. A number that does not read gives 0;
// floating-point values use the default locale's decimal separator.
TDDImportRow ParseDDImportLine(const QString &line);

// The text of an import file: Windows-1252 unless the bytes are valid UTF-8 holding more than
// ASCII (a file saved by a current editor); split into lines without their line ends.
QStringList DDImportFileLines(const QByteArray &bytes);

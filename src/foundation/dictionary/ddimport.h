#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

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
    std::optional<double> MinValue; // none when the field is empty: no bound
    std::optional<double> MaxValue;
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
// filled up to 18 and the rest ignored, each trimmed. A number that does not read gives 0, but
// an empty minimum or maximum stays empty (no bound); floating-point values use the default
// locale's decimal separator.
TDDImportRow ParseDDImportLine(const QString &line);

// The text of an import file: Windows-1252 unless the bytes are valid UTF-8 holding more than
// ASCII (a file saved by a current editor); split into lines without their line ends.
QStringList DDImportFileLines(const QByteArray &bytes);

// True when the bytes hold valid UTF-8 characters beyond ASCII and also bytes that are no UTF-8:
// neither reading gives every character right. An import file is refused as well when it
// describes a column twice or leaves out a column that DD describes and the database has.
bool DDImportEncodingMixed(const QByteArray &bytes);

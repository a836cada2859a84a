#pragma once

#include <QDataStream>
#include <QList>
#include <QString>
#include <QStringList>

// The first worksheet of a workbook (.xlsx or .xls) as the texts its cells display: texts as
// stored, whole numbers plain, other numbers with a decimal comma, dates "dd.mm.yyyy". In an
// .xlsx file a number format of zeros pads the number ("00000": 1067 -> "01067") and a fixed
// count of decimals is kept ("0.00"); an .xls file is read through libfreexl, which gives no
// number formats, so its numbers come plain.
struct TXlsSheet
{
    // Rows[r][c]: row r + 1, column c + 1; a missing cell is empty.
    QList<QStringList> Rows;
    // The row of the last used cell (1-based); 0 for an empty sheet.
    int LastRow() const { return int(Rows.size()); }
    QString Cell(int row, int column) const { return Rows.value(row - 1).value(column - 1); }
};

// Reads the sheet through the reader program beside the running one (a damaged workbook can
// crash the spreadsheet libraries: it ends that process, not this one); false with a German
// reason when the file is no readable workbook, or the reader crashed, hung or is missing.
bool ReadXlsSheet(const QString &fileName, TXlsSheet &sheet, QString *error);

// The reader program and what it writes to standard output: the magic, then the rows.
inline constexpr char XlsReaderProgramName[] = "gastrion-xlsreader";
inline constexpr quint32 XlsReaderMagic = 0x47584C53;
inline constexpr QDataStream::Version XlsReaderStreamVersion = QDataStream::Qt_6_0;

// The workbook reader: reads the first worksheet of the workbook named on the command line and
// writes its rows to standard output, so that a damaged file that crashes the spreadsheet
// libraries ends this process and not the program (ReadXlsSheet starts it). Output: a
// QDataStream of XlsReaderMagic and the rows as a list of string lists. Exit code 0: read;
// 1: no workbook it can read; 2: called wrongly or output failed.

#include "xlsreader/xlsworkbook.h"

#include <QDataStream>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <workbook>\n", XlsReaderProgramName);
        return 2;
    }
    TXlsSheet sheet;
    if (!ReadWorkbookFile(QFile::decodeName(argv[1]), sheet))
        return 1;
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 2;
    QDataStream ds(&out);
    ds.setVersion(XlsReaderStreamVersion);
    ds << XlsReaderMagic << sheet.Rows;
    return ds.status() == QDataStream::Ok && out.flush() ? 0 : 2;
}

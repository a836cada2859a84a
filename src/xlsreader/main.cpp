// The workbook reader: reads the first worksheet of the workbook named on the command line and
// writes its rows to standard output, so that a damaged file that crashes the spreadsheet
// libraries ends this process and not the program (ReadXlsSheet starts it). Output: a
// QDataStream of XlsReaderMagic and the rows as a list of string lists. Exit code 0: read;
// 1: no workbook it can read (also one that needs more memory than the reader may take); 2:
// called wrongly or output failed.

#include "xlsreader/xlsworkbook.h"

#include <QDataStream>
#include <QFile>

#include <cstdio>
#include <new>

#include <sys/resource.h>

namespace {

// The reader's own memory: its data (heap, private writable mappings), not its address space,
// which also counts the libraries, the thread stacks and what the allocator only reserves. The
// largest output the program accepts is 256 MB, and a part of the package is read whole only
// up to 256 MB; 1 GB holds both with the parser's own and leaves the largest legitimate sheet
// (a cell at XFD1048576, about 60 MB) far below, while a crafted file ends here instead of
// taking the machine's memory until the caller's time runs out.
constexpr rlim_t kXlsReaderDataLimit = rlim_t(1024) * 1024 * 1024;

void LimitOwnMemory()
{
    // Not under the address sanitizer, whose shadow memory alone is larger.
#if !defined(__SANITIZE_ADDRESS__)
    rlimit limit{};
    if (getrlimit(RLIMIT_DATA, &limit) != 0)
        return;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < kXlsReaderDataLimit)
        return; // already tighter
    limit.rlim_cur = kXlsReaderDataLimit;
    limit.rlim_max = kXlsReaderDataLimit;
    setrlimit(RLIMIT_DATA, &limit);
#endif
}

} // namespace

int main(int argc, char **argv)
{
    LimitOwnMemory();
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <workbook>\n", XlsReaderProgramName);
        return 2;
    }
    TXlsSheet sheet;
    try {
        if (!ReadWorkbookFile(QFile::decodeName(argv[1]), sheet))
            return 1;
    } catch (const std::bad_alloc &) {
        // Beyond the memory it may take: no workbook it can read.
        return 1;
    }
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 2;
    QDataStream ds(&out);
    ds.setVersion(XlsReaderStreamVersion);
    ds << XlsReaderMagic << sheet.Rows;
    return ds.status() == QDataStream::Ok && out.flush() ? 0 : 2;
}

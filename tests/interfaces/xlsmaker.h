#pragma once

// Workbooks for the tests, made at test time by Debian's openpyxl (.xlsx) and xlwt (.xls).
// A sheet is given as JSON rows: a cell is a text, a number, null, or an object
// {"n": number, "fmt": "00000"} (a number with a number format) or {"date": "yyyy-mm-dd"}.

#include <QFile>
#include <QProcess>
#include <QString>

inline bool MakeXlsWorkbook(const QString &file, const QByteArray &jsonRows,
                            const QByteArray &secondSheet = "[]")
{
    const QString script = file + QStringLiteral(".py");
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(R"(import sys, json, datetime
out, rows, rows2 = sys.argv[1], json.loads(sys.argv[2]), json.loads(sys.argv[3])
def value(c):
    if isinstance(c, dict) and 'date' in c:
        return datetime.datetime.strptime(c['date'], '%Y-%m-%d'), 'dd.mm.yyyy'
    if isinstance(c, dict):
        return c['n'], c['fmt']
    return c, None
if out.endswith('.xlsx'):
    import openpyxl
    wb = openpyxl.Workbook()
    for ws, rs in ((wb.active, rows), (wb.create_sheet('Zwei'), rows2)):
        for r, row in enumerate(rs, 1):
            for c, cell in enumerate(row, 1):
                v, fmt = value(cell)
                if v is None:
                    continue
                x = ws.cell(row=r, column=c, value=v)
                if fmt:
                    x.number_format = fmt
    wb.save(out)
else:
    import xlwt
    wb = xlwt.Workbook(encoding='utf-8')
    for ws, rs in ((wb.add_sheet('Eins'), rows), (wb.add_sheet('Zwei'), rows2)):
        for r, row in enumerate(rs):
            for c, cell in enumerate(row):
                v, fmt = value(cell)
                if v is None:
                    continue
                if fmt:
                    ws.write(r, c, v, xlwt.easyxf(num_format_str=fmt))
                else:
                    ws.write(r, c, v)
    wb.save(out)
)");
    f.close();
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("/usr/bin/python3"),
            {script, file, QString::fromUtf8(jsonRows), QString::fromUtf8(secondSheet)});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A workbook of the older format (.xls) whose record length, one byte changed, runs past the
// end of its data: libfreexl 1.0 reads on into memory it does not own and crashes. Made from a
// generated sheet of 120 rows; false when the generator no longer puts the record where
// expected.
inline bool MakeDamagedXlsWorkbook(const QString &file)
{
    QByteArray rows = R"([["Name", "PLZ", "Datum"])";
    for (int r = 1; r < 120; ++r)
        rows += QStringLiteral(
                    R"(, ["Müller%1", {"n": %2, "fmt": "00000"}, {"date": "1958-03-17"}, 2.5])")
                    .arg(r)
                    .arg(1067 + r)
                    .toUtf8();
    rows += ']';
    if (!MakeXlsWorkbook(file, rows, R"([["anderes Blatt"]])"))
        return false;
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = f.readAll();
    // A cell of the shared texts (record 0x00FD) of ten bytes; its length becomes 266.
    constexpr qsizetype at = 15009;
    if (bytes.mid(at, 4) != QByteArray("\xFD\x00\x0A\x00", 4))
        return false;
    bytes[at + 3] = '\x01';
    f.seek(0);
    return f.write(bytes) == bytes.size();
}

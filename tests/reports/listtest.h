#pragma once

// What the list tests share: the records a list hands the report engine, read back through a
// layout of one line per record, and the shipped layout of a list rendered with its records.

#include "common/buildpaths.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "printing/dmdruck.h"
#include "printing/engine/layout.h"
#include "printing/engine/layoutfile.h"
#include "printing/llhelpers.h"
#include "printing/reportfeed.h"

#include <QDir>
#include <QStringList>
#include <QTest>

namespace ListTest {

// The fields of each record, joined by "|", one string per record (the last-record walk as
// the engine makes it). Expressions may be any the layouts use.
inline QStringList Records(const TReportSource &source, const QStringList &fields,
                           const QString &dir)
{
    TReportLayout l;
    l.PageWidth = 297;
    l.PageHeight = 210;
    TTableCell c;
    c.Width = 260;
    c.Font.Size = 4;
    QStringList parts;
    for (const QString &f : fields)
        parts << QLatin1Char('{') + f + QLatin1Char('}');
    c.Text = QStringLiteral("#") + parts.join(QLatin1Char('|'));
    TTableLine line;
    line.Cells = {c};
    l.Table.Lines << line;
    const QString file = QDir(dir).filePath(QStringLiteral("records.lst"));
    QString error;
    if (!LayoutFile::Save(file, l, error))
        qFatal("%s", qPrintable(error));
    TReportFeed feed(source);
    const TPageList pages = feed.Component().RenderPages(file);
    if (!feed.Component().Problems().isEmpty())
        qWarning("%s", qPrintable(feed.Component().Problems().join(QLatin1Char('\n'))));
    QStringList out;
    for (const TReportPage &p : pages)
        for (const QString &t : p.Texts())
            if (t.startsWith(QLatin1Char('#')))
                out << t.mid(1);
    return out;
}

// The texts of the shipped layout of the file name rendered with the list's records.
inline QStringList ShippedTexts(const TReportSource &source, const QString &layoutFile,
                                QStringList *problems = nullptr)
{
    // The letterhead prints the hotel's data.
    TQuery hotel(DDBasic->Connection(),
                 QStringLiteral("insert into MANDANT (M_NR, M_NAME1) select 1, 'Hotel am See' "
                                "where not exists (select 1 from MANDANT where M_NR = 1)"));
    hotel.ExecSQL();
    TReportFeed feed(source);
    // As the chooser sets it up before every run.
    InitLLOptions(&feed.Component(), QDir::tempPath());
    const QString file = QDir(SourceReportsDir()).filePath(layoutFile);
    feed.Component().IncludeDirs = {SourceReportsDir()};
    const TPageList pages = feed.Component().RenderPages(file);
    if (problems)
        *problems = feed.Component().Problems();
    QStringList out;
    for (const TReportPage &p : pages)
        out << p.Texts();
    return out;
}

} // namespace ListTest

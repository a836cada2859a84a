#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

// A report layout: page, sections, a record table with groups, and the objects drawn in the
// sections. Lengths are millimetres; object positions are relative to their section's top left
// corner inside the page margins. Texts are templates with expressions in braces.

struct TFontSpec
{
    QString Family = QStringLiteral("DejaVu Sans");
    double Size = 10;
    bool Bold = false;
    bool Italic = false;
    friend bool operator==(const TFontSpec &, const TFontSpec &) = default;
};

enum class TAlign { Left, Center, Right };

struct TLayoutObject
{
    enum TKind { okText, okLine, okRect, okImage, okChart };
    TKind Kind = okText;
    QString Name;
    QRectF Rect; // a line runs from the top left to the bottom right corner
    QString Text; // text: the template; image: the file; chart: the title
    TFontSpec Font;
    TAlign Align = TAlign::Left;
    // text: the numbers of its expressions in this form ("#,##0.00"; empty: as the report
    // prints them), and a frame around it
    QString NumberFormat;
    bool Border = false;
    double LineWidth = 0.3;
    QString Condition; // shown only when this expression is true (empty: always)
    QString ChartLabel; // chart: the expression naming a bar
    QString ChartValue; // chart: the expression giving its height
    // chart: the expressions of further series, drawn as bars beside the first one, and the
    // names of all series for the legend (none: no legend)
    QStringList ChartValues;
    QStringList ChartLegend;
    friend bool operator==(const TLayoutObject &, const TLayoutObject &) = default;
};

struct TSection
{
    double Height = 0;
    QList<TLayoutObject> Objects;
    friend bool operator==(const TSection &, const TSection &) = default;
};

struct TTableCell
{
    double Width = 30;
    QString Text;
    TFontSpec Font;
    TAlign Align = TAlign::Left;
    bool Border = false; // a frame around the cell
    QString NumberFormat; // the numbers of its expressions in this form (as a text object's)
    QString Fill; // background colour ("#d9d9d9"); empty: none
    // Where this expression holds, the cell is drawn bold and on StyleFill (weekend columns).
    QString StyleCondition;
    QString StyleFill;
    friend bool operator==(const TTableCell &, const TTableCell &) = default;
};

// One row shape of the table; the first line whose condition holds prints a record.
struct TTableLine
{
    QString Name;
    QString Condition;
    QList<TTableCell> Cells;
    friend bool operator==(const TTableLine &, const TTableLine &) = default;
};

// A group: its header prints before the first record of each value of Expr, kept on one page
// with that record, and again below the table header of every further page the group runs
// onto, where Continued() is true; its footer prints after the last record. Sum() and Count()
// in the footer run over the group's records.
struct TTableGroup
{
    QString Name;
    QString Expr;
    QList<TTableCell> Header;
    QList<TTableCell> Footer;
    friend bool operator==(const TTableGroup &, const TTableGroup &) = default;
};

struct TTable
{
    QString Filter; // records for which it is false are passed over (also by the charts)
    QList<TTableCell> Header; // repeated on every page
    QList<TTableGroup> Groups; // outermost first
    QList<TTableLine> Lines;
    QList<TTableCell> Footer; // after the last record; Sum() runs over all records
    // Where the table goes on onto a further page: PageFooter below the last row of the page,
    // CarryOver below the table header of the next. In both, Sum() and Count() run over the
    // records printed so far ("Übertrag"); PageSum() anywhere runs over the page's records.
    QList<TTableCell> PageFooter;
    QList<TTableCell> CarryOver;
    // Forms: every record after the first begins a new page.
    bool PagePerRecord = false;
    // A table wider than the page goes on on further pages beside the first, each repeating
    // the first RepeatColumns cells of every row.
    int RepeatColumns = 0;
    friend bool operator==(const TTable &, const TTable &) = default;
};

struct TReportLayout
{
    static constexpr int FormatVersion = 1;

    double PageWidth = 210;
    double PageHeight = 297;
    double MarginLeft = 20;
    double MarginTop = 15;
    double MarginRight = 15;
    double MarginBottom = 15;
    QString Letterhead; // a layout file whose page header and footer are drawn on every page
    TSection PageHeader;
    TSection FirstPage; // after the page header of the first page
    TSection LastPage; // after the table
    TSection PageFooter;
    TSection Record; // drawn for every record, before its table line (forms)
    TTable Table;

    double ContentWidth() const { return PageWidth - MarginLeft - MarginRight; }
    // Every name the layout's expressions refer to.
    QStringList UsedNames() const;
    // Every expression text of the layout with where it stands, for the designer's checks.
    QList<QPair<QString, QString>> Expressions() const;
    friend bool operator==(const TReportLayout &, const TReportLayout &) = default;
};

#pragma once

#include "expression.h"
#include "layout.h"
#include "pagelist.h"
#include "reportslots.h"

#include "foundation/core/namemap.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

// Lays a layout out onto pages, one record at a time: the records arrive through AddRecord with
// the engine's current fields, groups open and close as their values change, sums run per group,
// per page and over the whole table, and a finished page goes to the spool at once. Letterhead,
// page header and footer are drawn when a page is handed out, so that they know the number of
// pages. A table wider than the page is laid out on as many pages side by side ("bands"), which
// break at the same rows.
class TReportRenderer : private TExprContext
{
public:
    using TValues = TReportSlots;

    // searchDirs: where files named without a folder are looked for, the layout's own first.
    // spoolOnDisk: finished pages go to a temporary file instead of memory.
    TReportRenderer(const TReportLayout &layout, const TReportLayout *letterhead,
                    const QStringList &searchDirs, const TValues *variables, const TValues *fields,
                    std::function<TReportValue(const QString &)> external,
                    bool spoolOnDisk = false);
    ~TReportRenderer() override;

    // The current fields form one record of the table.
    void AddRecord();
    // The current fields form one row of the layout's charts (unless the table's filter
    // passes the record over).
    void DeclareChartRow();
    // Closes the groups and the table and draws the last-page section; false with Error() when
    // a page could not be spooled.
    bool FinishBody();
    int PageCount() const { return m_spool.Count(); }
    // A finished page with its letterhead, page header and page footer.
    TReportPage Page(int index);
    // FinishBody, then every page.
    TPageList Finish();

    int RecordCount() const { return m_records; }
    // Names that were not defined, expressions that do not parse or cannot be computed, files
    // not found.
    QStringList Problems() const;
    const QString &Error() const { return m_error; }

private:
    struct TAgg
    {
        double Sum = 0;
        double Min = 0;
        double Max = 0;
        qint64 N = 0;
        void Add(double v);
    };
    // One row of cells, evaluated, ready to be placed.
    struct TRow
    {
        const QList<TTableCell> *Cells = nullptr;
        QStringList Texts;
        QVector<bool> Styled;
        double Height = 0;
    };
    struct TBand
    {
        double From = 0;
        double To = 0;
    };

    bool Resolve(const QString &name, TReportValue &value) override;
    void UnknownName(const QString &name) override;
    TReportValue Aggregate(const TExprNode &call) override;
    int Page() override { return m_pageNo; }
    int Pages() override { return m_pageCount; }
    bool Continued() override { return m_continued; }
    void Problem(const QString &text) override;
    TReportValue External(const QString &parameters) override { return m_external(parameters); }

    const TTextTemplate &Template(const QString &text);
    const TExpression &Expr(const QString &text);
    QString EvalText(const QString &text, const QString &numberFormat = QString());
    TReportValue EvalExpr(const QString &text);
    bool Holds(const QString &condition);
    const QImage &Picture(const QString &file);

    void SetupBands();
    int BandCount() const { return int(m_bands.size()); }
    void NewSheet();
    bool FlushSheet();
    double BodyTop() const;
    double BodyBottom() const;
    double PageFooterReserve();
    bool AtRowsTop() const { return m_y <= m_rowsTop + 1e-6; }
    void EnsureRoom(double height);
    void BreakPage();
    void ResetPageScope();

    TRow Prepare(const QList<TTableCell> &cells);
    void Place(TRow row);
    void DrawRow(const TRow &row, double height);
    void PrintRow(const QList<TTableCell> &cells) { Place(Prepare(cells)); }
    void PrintTableHeader();
    void PrintGroupFooters(int from);

    // Draws a section at top on the given page; returns its height.
    double DrawSection(const TSection &section, TReportPage &page, double top, double left);
    double SectionHeight(const TSection &section);
    void DrawChart(const TLayoutObject &o, TReportPage &page, const QRectF &rect);

    const TReportLayout &m_layout;
    const TReportLayout *m_letterhead;
    QStringList m_searchDirs;
    const TValues *m_vars;
    const TValues *m_fields;
    TValues m_lastFields;
    bool m_useLastFields = false;
    std::function<TReportValue(const QString &)> m_external;

    QHash<QString, std::shared_ptr<TTextTemplate>> m_templates;
    QHash<QString, std::shared_ptr<TExpression>> m_exprs;
    QHash<QString, QImage> m_pictures;
    const QString *m_evaluating = nullptr;

    // Aggregates: per call one running value per scope. Scopes: the groups (outermost first),
    // the table, the page, and the records placed so far.
    QList<const TExprNode *> m_aggregates;
    QHash<const TExprNode *, int> m_aggregateIndex;
    QVector<QVector<TAgg>> m_aggs;
    QVector<qint64> m_counts;
    QVector<double> m_pending;
    int m_scope = 0;
    int TableScope() const { return int(m_layout.Table.Groups.size()); }
    int PageScope() const { return TableScope() + 1; }
    int PlacedScope() const { return TableScope() + 2; }

    struct TChartRow
    {
        QString Label;
        QVector<double> Values;
    };
    QHash<const TLayoutObject *, QList<TChartRow>> m_chartRows;
    QList<const TLayoutObject *> m_charts;

    QVector<TBand> m_bands;
    double m_fixedWidth = 0;
    QVector<TReportPage> m_sheet; // the pages being laid out, one per band
    int m_sheets = 0;
    TPageSpool m_spool;
    double m_y = 0;
    double m_rowsTop = 0;
    double m_reserve = 0;
    int m_reserveSheet = -1;
    bool m_pageStart = false;
    bool m_continued = false;
    int m_pageNo = 1;
    int m_pageCount = 1;
    int m_records = 0;
    bool m_tableStarted = false;
    bool m_tableEnded = false;
    int m_openGroups = 0;
    QStringList m_groupValues;
    QSet<QString> m_unknown;
    QStringList m_problems;
    QSet<QString> m_problemSet;
    QString m_error;
};

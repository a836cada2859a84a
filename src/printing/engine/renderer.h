#pragma once

#include "expression.h"
#include "layout.h"
#include "pagelist.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

// Lays a layout out onto pages, one record at a time: the records arrive through AddRecord with
// the engine's current fields, groups open and close as their values change, sums run per group
// and over the whole table, and page headers and footers are drawn at the end, when the number
// of pages is known.
class TReportRenderer : private TExprContext
{
public:
    using TValues = QHash<QString, TReportValue>; // keys in lower case

    // searchDirs: where files named without a folder are looked for, the layout's own first.
    TReportRenderer(const TReportLayout &layout, const TReportLayout *letterhead,
                    const QStringList &searchDirs, const TValues *variables, const TValues *fields,
                    std::function<TReportValue(const QString &)> external);
    ~TReportRenderer() override;

    // The current fields form one record of the table.
    void AddRecord();
    // The current fields form one row of the layout's charts.
    void DeclareChartRow();
    // Closes the groups and the table, draws the last-page section, headers and footers.
    TPageList Finish();

    int RecordCount() const { return m_records; }
    // Names that were not defined, expressions that do not parse, files not found.
    QStringList Problems() const;

private:
    struct TScopeSums;
    bool Resolve(const QString &name, TReportValue &value) override;
    void UnknownName(const QString &name) override;
    TReportValue Aggregate(const TExprNode &call) override;
    int Page() override { return m_pageNo; }
    int Pages() override { return m_pageCount; }
    TReportValue External(const QString &parameters) override { return m_external(parameters); }

    const TTextTemplate &Template(const QString &text);
    const TExpression &Expr(const QString &text);
    bool Holds(const QString &condition);

    void NewPage();
    double BodyTop() const;
    double BodyBottom() const;
    void EnsureRoom(double height, bool repeatHeader);
    double RowHeight(const QList<TTableCell> &cells, QStringList &texts);
    void PrintRow(const QList<TTableCell> &cells, bool repeatHeader = true);
    void PrintTableHeader();
    void PrintGroupFooters(int from);
    void PrintGroupHeaders(int from);
    // Draws a section at top on the given page; returns its height.
    double DrawSection(const TSection &section, TReportPage &page, double top, double left);
    double SectionHeight(const TSection &section);
    void DrawChart(const TLayoutObject &o, TReportPage &page, const QRectF &rect);
    void ResetScope(int scope);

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
    QList<const TExprNode *> m_aggregates;
    // Per aggregate call: one running value per scope (groups, then the whole table).
    QHash<const TExprNode *, QVector<double>> m_sums;
    QVector<double> m_counts;
    int m_scope = 0;

    QHash<const TLayoutObject *, QList<QPair<QString, double>>> m_chartRows;
    QList<const TLayoutObject *> m_charts;

    TPageList m_pages;
    double m_y = 0;
    int m_pageNo = 1;
    int m_pageCount = 1;
    int m_records = 0;
    bool m_tableStarted = false;
    QStringList m_groupValues;
    QSet<QString> m_unknown;
    QStringList m_problems;
};

#include "renderer.h"

#include "layoutfile.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr double kCellPad = 0.5;

} // namespace

TReportRenderer::TReportRenderer(const TReportLayout &layout, const TReportLayout *letterhead,
                                 const QStringList &searchDirs, const TValues *variables,
                                 const TValues *fields,
                                 std::function<TReportValue(const QString &)> external)
    : m_layout(layout)
    , m_letterhead(letterhead)
    , m_searchDirs(searchDirs)
    , m_vars(variables)
    , m_fields(fields)
    , m_external(std::move(external))
{
    // Every expression is parsed once; the aggregate calls are found before the first record.
    const auto collect = [this](const QList<TTableCell> &cells) {
        for (const TTableCell &c : cells)
            Template(c.Text).CollectAggregates(m_aggregates);
    };
    collect(m_layout.Table.Header);
    collect(m_layout.Table.Footer);
    for (const TTableGroup &g : m_layout.Table.Groups) {
        collect(g.Header);
        collect(g.Footer);
    }
    for (const TTableLine &l : m_layout.Table.Lines)
        collect(l.Cells);
    for (const TSection *s :
         {&m_layout.PageHeader, &m_layout.FirstPage, &m_layout.LastPage, &m_layout.PageFooter})
        for (const TLayoutObject &o : s->Objects) {
            if (o.Kind == TLayoutObject::okText)
                Template(o.Text).CollectAggregates(m_aggregates);
            if (o.Kind == TLayoutObject::okChart)
                m_charts << &o;
        }
    const int scopes = int(m_layout.Table.Groups.size()) + 1;
    for (const TExprNode *n : m_aggregates)
        m_sums.insert(n, QVector<double>(scopes, 0.0));
    m_counts = QVector<double>(scopes, 0.0);
    m_scope = scopes - 1;
    for (const auto &e : m_layout.Expressions()) {
        const QString text = e.second.mid(1);
        const QString error
            = e.second.startsWith(QLatin1Char('T')) ? Template(text).Error() : Expr(text).Error();
        if (!error.isEmpty())
            m_problems << QStringLiteral("%1: %2").arg(e.first, error);
    }
    NewPage();
}

TReportRenderer::~TReportRenderer() = default;

const TTextTemplate &TReportRenderer::Template(const QString &text)
{
    auto it = m_templates.find(text);
    if (it == m_templates.end())
        it = m_templates.insert(text, std::make_shared<TTextTemplate>(text));
    return **it;
}

const TExpression &TReportRenderer::Expr(const QString &text)
{
    auto it = m_exprs.find(text);
    if (it == m_exprs.end())
        it = m_exprs.insert(text, std::make_shared<TExpression>(text));
    return **it;
}

bool TReportRenderer::Holds(const QString &condition)
{
    if (condition.trimmed().isEmpty())
        return true;
    return Expr(condition).Evaluate(*this).ToBool();
}

bool TReportRenderer::Resolve(const QString &name, TReportValue &value)
{
    const QString key = name.toLower();
    const TValues &fields = m_useLastFields ? m_lastFields : *m_fields;
    auto f = fields.constFind(key);
    if (f != fields.constEnd()) {
        value = *f;
        return true;
    }
    auto v = m_vars->constFind(key);
    if (v != m_vars->constEnd()) {
        value = *v;
        return true;
    }
    return false;
}

void TReportRenderer::UnknownName(const QString &name)
{
    m_unknown.insert(name);
}

TReportValue TReportRenderer::Aggregate(const TExprNode &call)
{
    if (call.Text == QLatin1String("COUNT"))
        return TReportValue::FromNumber(m_counts.value(m_scope));
    return TReportValue::FromNumber(m_sums.value(&call).value(m_scope));
}

QStringList TReportRenderer::Problems() const
{
    QStringList out = m_problems;
    QStringList unknown(m_unknown.begin(), m_unknown.end());
    unknown.sort(Qt::CaseInsensitive);
    for (const QString &n : unknown)
        out << QStringLiteral("Unbekannter Name: %1").arg(n);
    return out;
}

double TReportRenderer::BodyTop() const
{
    double header = m_layout.PageHeader.Height;
    if (m_letterhead)
        header = qMax(header, m_letterhead->PageHeader.Height);
    return m_layout.MarginTop + header;
}

double TReportRenderer::BodyBottom() const
{
    double footer = m_layout.PageFooter.Height;
    if (m_letterhead)
        footer = qMax(footer, m_letterhead->PageFooter.Height);
    return m_layout.PageHeight - m_layout.MarginBottom - footer;
}

void TReportRenderer::NewPage()
{
    TReportPage page;
    page.Width = m_layout.PageWidth;
    page.Height = m_layout.PageHeight;
    m_pages.append(page);
    m_pageNo = int(m_pages.size());
    m_y = BodyTop();
    if (m_pages.size() == 1)
        m_y += DrawSection(m_layout.FirstPage, m_pages.last(), m_y, m_layout.MarginLeft);
}

void TReportRenderer::EnsureRoom(double height, bool repeatHeader)
{
    if (m_y + height <= BodyBottom() + 1e-6)
        return;
    // A row taller than a whole page stands alone on a fresh one.
    if (m_y <= BodyTop() + 1e-6)
        return;
    NewPage();
    if (repeatHeader && m_tableStarted)
        PrintTableHeader();
}

double TReportRenderer::RowHeight(const QList<TTableCell> &cells, QStringList &texts)
{
    double h = 0;
    texts.clear();
    for (const TTableCell &c : cells) {
        const QString t = Template(c.Text).Evaluate(*this);
        texts << t;
        h = qMax(h, PageRender::TextHeight(t, c.Font, qMax(1.0, c.Width - 2 * kCellPad)));
    }
    return h + 2 * kCellPad;
}

void TReportRenderer::PrintRow(const QList<TTableCell> &cells, bool repeatHeader)
{
    if (cells.isEmpty())
        return;
    QStringList texts;
    const double h = RowHeight(cells, texts);
    EnsureRoom(h, repeatHeader);
    double x = m_layout.MarginLeft;
    TReportPage &page = m_pages.last();
    for (int i = 0; i < cells.size(); ++i) {
        const TTableCell &c = cells[i];
        if (!texts[i].isEmpty()) {
            TPageItem item;
            item.Kind = TPageItem::piText;
            item.Rect = QRectF(x + kCellPad, m_y + kCellPad, qMax(1.0, c.Width - 2 * kCellPad),
                               h - 2 * kCellPad);
            item.Text = texts[i];
            item.Font = c.Font;
            item.Align = c.Align;
            page.Items.append(item);
        }
        x += c.Width;
    }
    m_y += h;
}

void TReportRenderer::PrintTableHeader()
{
    if (m_layout.Table.Header.isEmpty())
        return;
    PrintRow(m_layout.Table.Header, false);
    TPageItem line;
    line.Kind = TPageItem::piLine;
    line.LineWidth = 0.2;
    line.Rect = QRectF(m_layout.MarginLeft, m_y, m_layout.ContentWidth(), 0);
    m_pages.last().Items.append(line);
}

void TReportRenderer::ResetScope(int scope)
{
    for (auto it = m_sums.begin(); it != m_sums.end(); ++it)
        (*it)[scope] = 0;
    m_counts[scope] = 0;
}

void TReportRenderer::PrintGroupFooters(int from)
{
    const auto &groups = m_layout.Table.Groups;
    m_useLastFields = true;
    for (int i = int(groups.size()) - 1; i >= from; --i) {
        m_scope = i;
        PrintRow(groups[i].Footer);
        ResetScope(i);
    }
    m_useLastFields = false;
    m_scope = int(groups.size());
}

void TReportRenderer::PrintGroupHeaders(int from)
{
    const auto &groups = m_layout.Table.Groups;
    for (int i = from; i < groups.size(); ++i) {
        m_scope = i;
        PrintRow(groups[i].Header);
    }
    m_scope = int(groups.size());
}

void TReportRenderer::AddRecord()
{
    const TTable &table = m_layout.Table;
    if (!Holds(table.Filter))
        return;
    ++m_records;
    if (!m_tableStarted) {
        m_tableStarted = true;
        PrintTableHeader();
    }
    QStringList values;
    for (const TTableGroup &g : table.Groups)
        values << Expr(g.Expr).Evaluate(*this).ToDisplay();
    int changed = m_records == 1 ? 0 : int(values.size());
    for (int i = 0; i < values.size() && changed == values.size(); ++i)
        if (values[i] != m_groupValues.value(i))
            changed = i;
    if (m_records > 1 && changed < values.size())
        PrintGroupFooters(changed);
    if (changed < values.size())
        PrintGroupHeaders(changed);
    m_groupValues = values;

    for (auto it = m_sums.begin(); it != m_sums.end(); ++it) {
        const TExprNode *call = it.key();
        if (call->Text != QLatin1String("SUM"))
            continue;
        const double v = call->Args[0]->Evaluate(*this).ToNumber();
        for (double &s : *it)
            s += v;
    }
    for (double &c : m_counts)
        c += 1;

    for (const TTableLine &line : table.Lines)
        if (Holds(line.Condition)) {
            PrintRow(line.Cells);
            break;
        }
    m_lastFields = *m_fields;
}

void TReportRenderer::DeclareChartRow()
{
    for (const TLayoutObject *chart : m_charts) {
        const QString label = Expr(chart->ChartLabel).Evaluate(*this).ToDisplay();
        const double value = Expr(chart->ChartValue).Evaluate(*this).ToNumber();
        auto &rows = m_chartRows[chart];
        bool merged = false;
        for (auto &r : rows)
            if (r.first == label) {
                r.second += value;
                merged = true;
                break;
            }
        if (!merged)
            rows.append({label, value});
    }
}

double TReportRenderer::SectionHeight(const TSection &section)
{
    double h = section.Height;
    for (const TLayoutObject &o : section.Objects)
        if (o.Kind == TLayoutObject::okText && Holds(o.Condition))
            h = qMax(h,
                     o.Rect.y()
                         + qMax(o.Rect.height(),
                                PageRender::TextHeight(Template(o.Text).Evaluate(*this), o.Font,
                                                       o.Rect.width())));
    return h;
}

double TReportRenderer::DrawSection(const TSection &section, TReportPage &page, double top,
                                    double left)
{
    double bottom = section.Height;
    for (const TLayoutObject &o : section.Objects) {
        if (!Holds(o.Condition))
            continue;
        const QRectF r = o.Rect.translated(left, top);
        TPageItem item;
        item.Rect = r;
        item.LineWidth = o.LineWidth;
        switch (o.Kind) {
        case TLayoutObject::okText: {
            item.Kind = TPageItem::piText;
            item.Text = Template(o.Text).Evaluate(*this);
            item.Font = o.Font;
            item.Align = o.Align;
            const double h = qMax(r.height(), PageRender::TextHeight(item.Text, o.Font, r.width()));
            item.Rect.setHeight(h);
            bottom = qMax(bottom, o.Rect.y() + h);
            if (!item.Text.isEmpty())
                page.Items.append(item);
            break;
        }
        case TLayoutObject::okLine:
            item.Kind = TPageItem::piLine;
            page.Items.append(item);
            break;
        case TLayoutObject::okRect:
            item.Kind = TPageItem::piRect;
            page.Items.append(item);
            break;
        case TLayoutObject::okImage: {
            item.Kind = TPageItem::piImage;
            const QString file = LayoutFile::FindFile(o.Text, m_searchDirs);
            item.Picture.load(file);
            if (item.Picture.isNull()) {
                const QString problem = QStringLiteral("Bild nicht gefunden: %1").arg(o.Text);
                if (!m_problems.contains(problem))
                    m_problems << problem;
            } else {
                page.Items.append(item);
            }
            break;
        }
        case TLayoutObject::okChart:
            DrawChart(o, page, r);
            break;
        }
    }
    return bottom;
}

void TReportRenderer::DrawChart(const TLayoutObject &o, TReportPage &page, const QRectF &rect)
{
    TFontSpec small = o.Font;
    QRectF area = rect;
    if (!o.Text.isEmpty()) {
        TPageItem title;
        title.Kind = TPageItem::piText;
        title.Text = Template(o.Text).Evaluate(*this);
        title.Font = o.Font;
        title.Font.Bold = true;
        title.Align = TAlign::Center;
        const double h = PageRender::TextHeight(title.Text, title.Font, rect.width());
        title.Rect = QRectF(rect.x(), rect.y(), rect.width(), h);
        page.Items.append(title);
        area.setTop(rect.y() + h + 1);
    }
    TPageItem frame;
    frame.Kind = TPageItem::piLine;
    frame.LineWidth = 0.2;
    const double labelH = PageRender::TextHeight(QStringLiteral("X"), small, 10);
    const double baseY = area.bottom() - labelH;
    frame.Rect = QRectF(area.left(), baseY, area.width(), 0);
    page.Items.append(frame);
    const auto rows = m_chartRows.value(&o);
    if (rows.isEmpty())
        return;
    double max = 0;
    for (const auto &r : rows)
        max = qMax(max, r.second);
    const double slot = area.width() / rows.size();
    const double barTop = area.top() + labelH;
    for (int i = 0; i < rows.size(); ++i) {
        const double h = max > 0 ? qMax(0.0, rows[i].second) / max * (baseY - barTop) : 0;
        const double x = area.left() + i * slot;
        TPageItem bar;
        bar.Kind = TPageItem::piFilledRect;
        bar.Rect = QRectF(x + slot * 0.15, baseY - h, slot * 0.7, h);
        page.Items.append(bar);
        TPageItem value;
        value.Kind = TPageItem::piText;
        value.Font = small;
        value.Align = TAlign::Center;
        value.Text = TReportValue::FromNumber(rows[i].second).ToDisplay();
        value.Rect = QRectF(x, baseY - h - labelH, slot, labelH);
        page.Items.append(value);
        TPageItem label = value;
        label.Text = rows[i].first;
        label.Rect = QRectF(x, baseY, slot, labelH);
        page.Items.append(label);
    }
}

TPageList TReportRenderer::Finish()
{
    const int groups = int(m_layout.Table.Groups.size());
    if (m_records > 0) {
        PrintGroupFooters(0);
        m_useLastFields = true;
        m_scope = groups;
        PrintRow(m_layout.Table.Footer);
    }
    m_useLastFields = m_records > 0;
    m_scope = groups;
    const double last = SectionHeight(m_layout.LastPage);
    EnsureRoom(last, false);
    m_y += DrawSection(m_layout.LastPage, m_pages.last(), m_y, m_layout.MarginLeft);

    m_pageCount = int(m_pages.size());
    for (int i = 0; i < m_pages.size(); ++i) {
        m_pageNo = i + 1;
        TReportPage &page = m_pages[i];
        QList<TPageItem> body = page.Items;
        page.Items.clear();
        const double footerTop = [&] {
            double footer = m_layout.PageFooter.Height;
            if (m_letterhead)
                footer = qMax(footer, m_letterhead->PageFooter.Height);
            return m_layout.PageHeight - m_layout.MarginBottom - footer;
        }();
        if (m_letterhead) {
            DrawSection(m_letterhead->PageHeader, page, m_letterhead->MarginTop,
                        m_letterhead->MarginLeft);
            DrawSection(m_letterhead->PageFooter, page, footerTop, m_letterhead->MarginLeft);
        }
        DrawSection(m_layout.PageHeader, page, m_layout.MarginTop, m_layout.MarginLeft);
        page.Items.append(body);
        DrawSection(m_layout.PageFooter, page, footerTop, m_layout.MarginLeft);
    }
    m_useLastFields = false;
    return m_pages;
}

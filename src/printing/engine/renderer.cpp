/*
 * Lays records out as rows on pages and hands the pages out with their headers and footers. The
 * constructor gathers the aggregate calls, cuts the width into bands and opens the first sheet;
 * AddRecord then takes the records, FinishBody closes the table, and Page or Finish come after
 * that. A row goes from Prepare, which evaluates and measures it, through Place, which breaks
 * pages, to DrawRow, which adds items to the band pages and moves m_y down. Expressions call back
 * into Resolve and Aggregate, whose answers depend on m_useLastFields and m_scope, so code that
 * switches these has to set them back.
 */
#include "renderer.h"

#include "layoutfile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace {

// Padding on each side of a cell: a cell 30 wide gives its text 30 - 2 * 0.5 = 29, and a row is 1
// higher than its tallest text.
constexpr double kCellPad = 0.5;
// Slack for comparing sums of doubles, so that rounding does not push out a row or column that
// fits exactly.
constexpr double kEps = 1e-6;
// An expression can fail again on every record; Problem stops taking new messages at this number.
constexpr int kMaxProblems = 100;

double RowWidth(const QList<TTableCell> &cells)
{
    double w = 0;
    for (const TTableCell &c : cells)
        w += c.Width;
    return w;
}

// Bars of several series side by side, each in its own colour.
QColor SeriesColor(int series)
{
    static const QColor colors[]
        = {QColor(0x4a, 0x6f, 0xa5), QColor(0xd9, 0x82, 0x2b), QColor(0x5b, 0x9b, 0x4c),
           QColor(0xa5, 0x4a, 0x6f), QColor(0x7f, 0x7f, 0x7f), QColor(0xc9, 0xb0, 0x2e)};
    // The colours repeat after six series: index 6 gets the first one again.
    return colors[series % int(std::size(colors))];
}

} // namespace

void TReportRenderer::TAgg::Add(double v)
{
    // The first value sets both bounds. Starting from the zeros of the struct, a first value of 5
    // would leave Min at 0.
    if (N == 0) {
        Min = v;
        Max = v;
    } else {
        Min = qMin(Min, v);
        Max = qMax(Max, v);
    }
    Sum += v;
    ++N;
}

// The layout is held by reference, and letterhead, variables and fields by pointer, so they must
// outlive the renderer. Only the letterhead may be null. The first-page section is drawn in here
// already, so variables and fields must be usable by now.
TReportRenderer::TReportRenderer(const TReportLayout &layout, const TReportLayout *letterhead,
                                 const QStringList &searchDirs, const TValues *variables,
                                 const TValues *fields,
                                 std::function<TReportValue(const QString &)> external,
                                 bool spoolOnDisk)
    : m_layout(layout)
    , m_letterhead(letterhead)
    , m_searchDirs(searchDirs)
    , m_vars(variables)
    , m_fields(fields)
    , m_external(std::move(external))
    , m_spool(spoolOnDisk)
{
    // Every expression is parsed once; the aggregate calls are found before the first record.
    const auto collect = [this](const QList<TTableCell> &cells) {
        // The collected calls are pointers into the parsed templates. They stay valid because
        // m_templates keeps each template and drops none.
        for (const TTableCell &c : cells)
            Template(c.Text).CollectAggregates(m_aggregates);
    };
    const TTable &table = m_layout.Table;
    collect(table.Header);
    collect(table.Footer);
    collect(table.PageFooter);
    collect(table.CarryOver);
    for (const TTableGroup &g : table.Groups) {
        collect(g.Header);
        collect(g.Footer);
    }
    for (const TTableLine &l : table.Lines)
        collect(l.Cells);
    for (const TSection *s : {&m_layout.PageHeader, &m_layout.FirstPage, &m_layout.LastPage,
                              &m_layout.PageFooter, &m_layout.Record})
        for (const TLayoutObject &o : s->Objects) {
            if (o.Kind == TLayoutObject::okText)
                Template(o.Text).CollectAggregates(m_aggregates);
            if (o.Kind == TLayoutObject::okChart)
                m_charts << &o;
        }
    // With two groups the scopes are 0 and 1 for the groups, 2 for the table, 3 for the page and 4
    // for the placed records, so five in all.
    const int scopes = PlacedScope() + 1;
    // If a call stands in the list twice, the later index wins. Both entries are fed the same
    // values, so the result does not change.
    for (int i = 0; i < m_aggregates.size(); ++i)
        m_aggregateIndex.insert(m_aggregates[i], i);
    m_aggs = QVector<QVector<TAgg>>(m_aggregates.size(), QVector<TAgg>(scopes));
    m_pending = QVector<double>(m_aggregates.size(), 0.0);
    m_counts = QVector<qint64>(scopes, 0);
    m_scope = TableScope();
    for (const auto &e : m_layout.Expressions()) {
        // The first character tells the kind of text: T is a template, anything else a plain
        // expression. Parse errors are listed here even if the text is not evaluated later.
        const QString text = e.second.mid(1);
        const QString error
            = e.second.startsWith(QLatin1Char('T')) ? Template(text).Error() : Expr(text).Error();
        if (!error.isEmpty())
            m_problems << QStringLiteral("%1: %2").arg(e.first, error);
    }
    // The order matters: NewSheet makes one page per band and resets the page sums, so the bands
    // and m_aggs must exist before it.
    SetupBands();
    NewSheet();
}

TReportRenderer::~TReportRenderer() = default;

const TTextTemplate &TReportRenderer::Template(const QString &text)
{
    // The map holds shared pointers, so a reference handed out here stays valid when later
    // insertions move the map's entries.
    auto it = m_templates.find(text);
    if (it == m_templates.end())
        it = m_templates.insert(text, KeptTemplate(text));
    return **it;
}

const TExpression &TReportRenderer::Expr(const QString &text)
{
    auto it = m_exprs.find(text);
    if (it == m_exprs.end())
        it = m_exprs.insert(text, KeptExpression(text));
    return **it;
}

QString TReportRenderer::EvalText(const QString &text, const QString &numberFormat)
{
    // Lets Problem name the text being evaluated. The pointer belongs to the caller's string and
    // is cleared again before returning.
    m_evaluating = &text;
    const QString out = Template(text).Evaluate(*this, numberFormat);
    m_evaluating = nullptr;
    return out;
}

TReportValue TReportRenderer::EvalExpr(const QString &text)
{
    m_evaluating = &text;
    const TReportValue out = Expr(text).Evaluate(*this);
    m_evaluating = nullptr;
    return out;
}

bool TReportRenderer::Holds(const QString &condition)
{
    // A blank condition holds, so an object without a condition is drawn and a table without a
    // filter takes every record.
    if (condition.trimmed().isEmpty())
        return true;
    return EvalExpr(condition).ToBool();
}

const QImage &TReportRenderer::Picture(const QString &file)
{
    // Loaded once, however many pages show it.
    auto it = m_pictures.find(file);
    // A picture that cannot be loaded is kept as a null image, so it is not looked for again. Copy
    // the result before the next call, as an insertion can move the entries.
    if (it == m_pictures.end())
        it = m_pictures.insert(file, QImage(LayoutFile::FindFile(file, m_searchDirs)));
    return *it;
}

bool TReportRenderer::Resolve(const QString &name, TReportValue &value)
{
    // Footers are printed when the current fields already hold the next record. The copy taken
    // after the last placed record makes the footer of group A still say A when B has arrived.
    const TValues &fields = m_useLastFields ? m_lastFields : *m_fields;
    const TReportValue *found = fields.Value(name);
    // Fields come before variables: where both have the name, the field wins.
    if (!found)
        found = m_vars->Value(name);
    if (!found)
        return false;
    value = *found;
    return true;
}

void TReportRenderer::UnknownName(const QString &name)
{
    m_unknown.insert(name);
}

void TReportRenderer::Problem(const QString &text)
{
    // The text being evaluated is part of the message, so the same error in two expressions is
    // listed twice, but once per expression however many records meet it.
    const QString problem
        = m_evaluating ? QStringLiteral("%1 (in \"%2\")").arg(text, *m_evaluating) : text;
    if (m_problemSet.size() >= kMaxProblems || m_problemSet.contains(problem))
        return;
    m_problemSet.insert(problem);
    m_problems << problem;
}

TReportValue TReportRenderer::Aggregate(const TExprNode &call)
{
    // The same call gives a group sum, a table sum or a carried-over sum depending on the m_scope
    // its caller has set. PAGESUM reads the page scope wherever it stands.
    const int scope = call.Text == QLatin1String("PAGESUM") ? PageScope() : m_scope;
    if (call.Text == QLatin1String("COUNT"))
        return TReportValue::FromNumber(double(m_counts.value(scope)));
    // A call the constructor did not collect, such as a sum inside a condition, has no running
    // value and yields 0. COUNT needs no index, as it has one counter per scope.
    const int index = m_aggregateIndex.value(&call, -1);
    if (index < 0)
        return TReportValue::FromNumber(0);
    const TAgg &a = m_aggs[index][scope];
    // A sum of 30 over 4 records gives 7.5; over no records the average is 0 instead of a division
    // by zero.
    if (call.Text == QLatin1String("AVG"))
        return TReportValue::FromNumber(a.N > 0 ? a.Sum / double(a.N) : 0);
    if (call.Text == QLatin1String("MIN"))
        return TReportValue::FromNumber(a.Min);
    if (call.Text == QLatin1String("MAX"))
        return TReportValue::FromNumber(a.Max);
    return TReportValue::FromNumber(a.Sum);
}

QStringList TReportRenderer::Problems() const
{
    QStringList out = m_problems;
    // The set has no fixed order, so the names are sorted to give the same list each time.
    QStringList unknown(m_unknown.begin(), m_unknown.end());
    unknown.sort(Qt::CaseInsensitive);
    for (const QString &n : unknown)
        out << QStringLiteral("Unbekannter Name: %1").arg(n);
    return out;
}

void TReportRenderer::SetupBands()
{
    const TTable &t = m_layout.Table;
    const double content = m_layout.ContentWidth();
    // The widest row of any kind decides whether bands are needed, even if the record lines
    // themselves would fit.
    double total = qMax(RowWidth(t.Header), RowWidth(t.Footer));
    for (const auto *cells : {&t.PageFooter, &t.CarryOver})
        total = qMax(total, RowWidth(*cells));
    for (const TTableGroup &g : t.Groups)
        total = qMax(total, qMax(RowWidth(g.Header), RowWidth(g.Footer)));
    for (const TTableLine &l : t.Lines)
        total = qMax(total, RowWidth(l.Cells));
    // One band without an end is the normal case: the table fits and DrawRow does not shift any
    // cell.
    m_bands = {TBand {0, std::numeric_limits<double>::infinity()}};
    m_fixedWidth = 0;
    if (total <= content + kEps)
        return;
    // The cuts follow the cells of the first line shape, so that no cell of it is split.
    const QList<TTableCell> &shape = t.Lines.isEmpty() ? t.Header : t.Lines.first().Cells;
    const int fixed = qBound(0, t.RepeatColumns, int(shape.size()));
    for (int i = 0; i < fixed; ++i)
        m_fixedWidth += shape[i].Width;
    // If the repeated columns leave less than 5 for the others, nothing is repeated and they are
    // cut into bands like the rest.
    if (content - m_fixedWidth < 5)
        m_fixedWidth = 0;
    const double room = content - m_fixedWidth;
    m_bands.clear();
    double start = 0, s = 0;
    // Band positions are counted from the end of the repeated columns. With a content width of
    // 100, one repeated column of 20 and further columns of 50, 40 and 60, the room is 80 and the
    // bands become 0 to 50, 50 to 90 and 90 onwards.
    for (int i = m_fixedWidth > 0 ? fixed : 0; i < shape.size(); ++i) {
        // Requiring s > start keeps a column that is wider than the room from leaving an empty
        // band in front of it.
        if (s + shape[i].Width - start > room + kEps && s > start) {
            m_bands << TBand {start, s};
            start = s;
        }
        s += shape[i].Width;
    }
    // Rows wider than the shape go on in pieces of the room left.
    while (total - m_fixedWidth - start > room + kEps) {
        // Both branches move start on by one room. With a room of 80, start at 90 and 300 to
        // cover, the bands 90 to 170 and 170 to 250 are added and the last one begins at 250.
        const double end = qMax(s, start + room);
        if (end - start > room + kEps) {
            m_bands << TBand {start, start + room};
            start += room;
        } else {
            m_bands << TBand {start, end};
            start = end;
        }
    }
    // The last band has no end, so DrawRow finds a band for every cell.
    m_bands << TBand {start, std::numeric_limits<double>::infinity()};
}

double TReportRenderer::BodyTop() const
{
    // Letterhead and page header share the space at the top, so the higher one counts: 40 and 25
    // reserve 40, not 65.
    double header = m_layout.PageHeader.Height;
    if (m_letterhead)
        header = qMax(header, m_letterhead->PageHeader.Height);
    return m_layout.MarginTop + header;
}

double TReportRenderer::BodyBottom() const
{
    // Page draws both footers from this height down, so the rows must end here.
    double footer = m_layout.PageFooter.Height;
    if (m_letterhead)
        footer = qMax(footer, m_letterhead->PageFooter.Height);
    return m_layout.PageHeight - m_layout.MarginBottom - footer;
}

bool TReportRenderer::FlushSheet()
{
    // The band pages are spooled in order, so with three bands the second sheet takes the spool
    // indexes 3 to 5. On failure the sheet is not cleared and m_error holds the reason.
    for (const TReportPage &p : std::as_const(m_sheet))
        if (!m_spool.Append(p)) {
            m_error = m_spool.Error();
            return false;
        }
    m_sheet.clear();
    return true;
}

void TReportRenderer::ResetPageScope()
{
    // The placed scope is left alone here: it runs on over all pages, which makes it the amount
    // carried over.
    for (auto &a : m_aggs)
        a[PageScope()] = TAgg();
    m_counts[PageScope()] = 0;
}

void TReportRenderer::NewSheet()
{
    // On the first call, from the constructor, m_sheet is still empty and nothing is spooled.
    FlushSheet();
    TReportPage page;
    page.Width = m_layout.PageWidth;
    page.Height = m_layout.PageHeight;
    m_sheet = QVector<TReportPage>(BandCount(), page);
    ++m_sheets;
    // The number of the sheet's first band page: with three bands, sheet 2 starts at 1 * 3 + 1 =
    // 4. A row is evaluated once for all its bands, so a page number in it is this one.
    m_pageNo = (m_sheets - 1) * BandCount() + 1;
    m_y = BodyTop();
    if (m_sheets == 1)
        m_y += DrawSection(m_layout.FirstPage, m_sheet[0], m_y, m_layout.MarginLeft);
    // Rows start below the first-page section, and AtRowsTop compares against this height.
    m_rowsTop = m_y;
    ResetPageScope();
}

double TReportRenderer::PageFooterReserve()
{
    // No room is held back outside the table, nor during a page break, when the page footer itself
    // is being drawn into that room.
    if (m_layout.Table.PageFooter.isEmpty() || !m_tableStarted || m_tableEnded || m_pageStart)
        return 0;
    // Measured once per sheet, with the sums of the placed records, which are what BreakPage will
    // print. The scope is put back because this is called in the middle of other rows.
    if (m_reserveSheet != m_sheets) {
        const int scope = m_scope;
        m_scope = PlacedScope();
        m_reserve = Prepare(m_layout.Table.PageFooter).Height;
        m_scope = scope;
        m_reserveSheet = m_sheets;
    }
    return m_reserve;
}

void TReportRenderer::EnsureRoom(double height)
{
    // While a page break is under way its own rows come through here too; without the m_pageStart
    // test they could start another break. With a body bottom of 270, m_y at 262 and a page footer
    // of 6, a row of 5 would reach 273 and goes to the next page.
    if (m_pageStart || m_y + height + PageFooterReserve() <= BodyBottom() + kEps)
        return;
    // A row taller than a whole page is split where it stands at the top of one.
    if (AtRowsTop())
        return;
    BreakPage();
}

void TReportRenderer::BreakPage()
{
    const bool inTable = m_tableStarted && !m_tableEnded;
    const int scope = m_scope;
    m_pageStart = true;
    if (inTable && !m_layout.Table.PageFooter.isEmpty()) {
        // The record that caused the break is already in the group and table sums but not yet on a
        // page. The placed scope leaves it out, so the page footer and the carry-over agree with
        // the rows printed so far.
        m_scope = PlacedScope();
        DrawRow(Prepare(m_layout.Table.PageFooter), -1);
    }
    // Must follow the page footer, as it resets the page sums that the footer shows.
    NewSheet();
    if (inTable) {
        PrintTableHeader();
        if (!m_layout.Table.CarryOver.isEmpty()) {
            m_scope = PlacedScope();
            PrintRow(m_layout.Table.CarryOver);
        }
        // The groups that go on onto this page show their headers again.
        m_continued = true;
        // m_openGroups counts the groups whose headers already stand on a page. A group that is
        // just beginning is not among them, so its header does not appear twice.
        for (int i = 0; i < m_openGroups && i < m_layout.Table.Groups.size(); ++i) {
            m_scope = i;
            PrintRow(m_layout.Table.Groups[i].Header);
        }
        m_continued = false;
    }
    m_scope = scope;
    m_pageStart = false;
    // The repeated headers do not count as rows: a record placed right below them stands at the
    // top and may be split if it is too tall.
    m_rowsTop = m_y;
}

TReportRenderer::TRow TReportRenderer::Prepare(const QList<TTableCell> &cells)
{
    TRow row;
    // The row does not own its cells. The list must be the layout's and outlive the row.
    row.Cells = &cells;
    double h = 0;
    for (const TTableCell &c : cells) {
        QString t = EvalText(c.Text, c.NumberFormat);
        // Holds takes a blank condition as true, so it is tested for here; otherwise every cell
        // without a style condition would come out styled.
        row.Styled << (!c.StyleCondition.isEmpty() && Holds(c.StyleCondition));
        TFontSpec font = c.Font;
        // Bold is settled before measuring, because bold text can run wider and need more lines.
        font.Bold = font.Bold || row.Styled.last();
        h = qMax(h, PageRender::FitText(t, font, qMax(1.0, c.Width - 2 * kCellPad)));
        row.Texts << t;
    }
    row.Height = cells.isEmpty() ? 0 : h + 2 * kCellPad;
    return row;
}

void TReportRenderer::Place(TRow row)
{
    // Cells is null when no line shape matched the record, and such a row takes no space.
    if (!row.Cells || row.Cells->isEmpty())
        return;
    EnsureRoom(row.Height);
    for (;;) {
        const double room = BodyBottom() - PageFooterReserve() - m_y;
        // Four cases draw the row whole: a page break under way, a row that fits, a row not at the
        // top of the page, and a page with no room for text beyond the padding.
        if (m_pageStart || row.Height <= room + kEps || !AtRowsTop() || room <= 2 * kCellPad) {
            DrawRow(row, -1);
            return;
        }
        // Taller than the page: what fits is drawn here, the rest goes on on the next page.
        TRow rest = row;
        bool progress = false;
        for (int i = 0; i < row.Texts.size(); ++i) {
            const TTableCell &c = row.Cells->at(i);
            TFontSpec font = c.Font;
            font.Bold = font.Bold || row.Styled[i];
            QString head, tail;
            PageRender::SplitText(row.Texts[i], font, qMax(1.0, c.Width - 2 * kCellPad),
                                  room - 2 * kCellPad, head, tail);
            // Each cell is split on its own, so a short cell has an empty rest while its neighbour
            // goes on.
            row.Texts[i] = head;
            rest.Texts[i] = tail;
            progress = progress || !tail.isEmpty();
        }
        // No cell has text left over, so there is nothing to carry to another page.
        if (!progress) {
            DrawRow(row, -1);
            return;
        }
        // The piece takes all the room, so fills and frames reach down to the end of the body.
        DrawRow(row, room);
        double h = 0;
        for (int i = 0; i < rest.Texts.size(); ++i) {
            const TTableCell &c = rest.Cells->at(i);
            TFontSpec font = c.Font;
            font.Bold = font.Bold || rest.Styled[i];
            h = qMax(
                h, PageRender::TextHeight(rest.Texts[i], font, qMax(1.0, c.Width - 2 * kCellPad)));
        }
        rest.Height = h + 2 * kCellPad;
        // The break prints the page footer and the repeated headers; the loop then measures the
        // new room and splits the rest again if it is still too tall.
        BreakPage();
        row = rest;
    }
}

void TReportRenderer::DrawRow(const TRow &row, double height)
{
    const double h = height >= 0 ? height : row.Height;
    double x = 0;
    for (int i = 0; i < row.Cells->size(); ++i) {
        const TTableCell &c = row.Cells->at(i);
        const double w = c.Width;
        // Which band pages show the cell, and where.
        int first = 0, last = BandCount() - 1;
        double left = x;
        // Cells in the repeated columns keep their place and go on every band page; any other cell
        // goes on one. With 20 repeated and bands 0 to 50 and 50 to 90, a cell at x = 70 has s =
        // 50, falls into the second band and is drawn at 20 + 50 - 50 = 20.
        if (x >= m_fixedWidth - kEps && BandCount() > 1) {
            const double s = x - m_fixedWidth;
            first = last = BandCount() - 1;
            for (int b = 0; b < BandCount(); ++b)
                if (s < m_bands[b].To - kEps) {
                    first = last = b;
                    break;
                }
            left = m_fixedWidth + s - m_bands[first].From;
        }
        const QRectF cell(m_layout.MarginLeft + left, m_y, w, h);
        const bool styled = row.Styled[i];
        const QString fill = styled && !c.StyleFill.isEmpty() ? c.StyleFill : c.Fill;
        for (int b = first; b <= last; ++b) {
            QList<TPageItem> &items = m_sheet[b].Items;
            // The fill is added before the text, so that painting in list order does not cover the
            // text.
            if (!fill.isEmpty()) {
                TPageItem shade;
                shade.Kind = TPageItem::piFilledRect;
                shade.Rect = cell;
                shade.Color = QColor(fill);
                items.append(shade);
            }
            if (!row.Texts[i].isEmpty()) {
                TPageItem item;
                item.Kind = TPageItem::piText;
                item.Rect = QRectF(cell.x() + kCellPad, m_y + kCellPad, qMax(1.0, w - 2 * kCellPad),
                                   h - 2 * kCellPad);
                item.Text = row.Texts[i];
                item.Font = c.Font;
                item.Font.Bold = item.Font.Bold || styled;
                item.Align = c.Align;
                items.append(item);
            }
            if (c.Border) {
                TPageItem frame;
                frame.Kind = TPageItem::piRect;
                frame.LineWidth = 0.2;
                frame.Rect = cell;
                items.append(frame);
            }
        }
        x += w;
    }
    // All bands share one m_y, which keeps their rows level and makes them break at the same row.
    m_y += h;
}

void TReportRenderer::PrintTableHeader()
{
    if (m_layout.Table.Header.isEmpty())
        return;
    PrintRow(m_layout.Table.Header);
    // PrintRow has moved m_y to the lower edge of the header, and the rule is drawn there on every
    // band page.
    for (int b = 0; b < BandCount(); ++b) {
        TPageItem line;
        line.Kind = TPageItem::piLine;
        line.LineWidth = 0.2;
        line.Rect = QRectF(m_layout.MarginLeft, m_y, m_layout.ContentWidth(), 0);
        m_sheet[b].Items.append(line);
    }
}

void TReportRenderer::PrintGroupFooters(int from)
{
    const auto &groups = m_layout.Table.Groups;
    m_useLastFields = true;
    // Innermost group first. With three groups and from = 1, footers 2 and 1 are printed and group
    // 0 stays open.
    for (int i = int(groups.size()) - 1; i >= from; --i) {
        m_scope = i;
        // The group is still open while its footer is placed, so a page break at this point
        // repeats its header above the footer.
        m_openGroups = i + 1;
        PrintRow(groups[i].Footer);
        // The sums are cleared after the footer has shown them, and just for this group; the outer
        // groups go on adding.
        for (auto &a : m_aggs)
            a[i] = TAgg();
        m_counts[i] = 0;
        m_openGroups = i;
    }
    m_useLastFields = false;
    m_scope = TableScope();
}

void TReportRenderer::AddRecord()
{
    const TTable &table = m_layout.Table;
    if (!Holds(table.Filter))
        return;
    ++m_records;
    // The first record stays on the sheet the constructor opened.
    if (table.PagePerRecord && m_records > 1)
        BreakPage();
    if (!m_tableStarted) {
        m_tableStarted = true;
        PrintTableHeader();
        m_rowsTop = m_y;
    }
    QStringList values;
    for (const TTableGroup &g : table.Groups)
        values << EvalExpr(g.Expr).ToDisplay();
    // The index of the outermost group whose value changed, or the number of groups if none did.
    // After "DE, Bonn" the record "DE, Ulm" gives 1, but "AT, Bonn" gives 0, so the inner group
    // closes too although its value is the same.
    int changed = m_records == 1 ? 0 : int(values.size());
    for (int i = 0; i < values.size() && changed == values.size(); ++i)
        if (values[i] != m_groupValues.value(i))
            changed = i;
    if (m_records > 1 && changed < values.size())
        PrintGroupFooters(changed);
    m_groupValues = values;

    // The headers of the groups that begin here, evaluated before the record counts.
    QList<TRow> rows;
    for (int i = changed; i < table.Groups.size(); ++i) {
        m_scope = i;
        rows << Prepare(table.Groups[i].Header);
    }
    m_scope = TableScope();

    for (int a = 0; a < m_aggregates.size(); ++a) {
        const TExprNode *call = m_aggregates[a];
        if (call->Text == QLatin1String("COUNT"))
            continue;
        bool ok = true;
        const TReportValue arg = call->Args[0]->Evaluate(*this);
        const double v = arg.ToNumber(&ok);
        // The text is reported, but the record still counts, with the number ToNumber returned.
        if (!ok)
            Problem(QStringLiteral("Der Text \"%1\" ist keine Zahl.").arg(arg.Str));
        m_pending[a] = v;
        // Groups and table take the value now, so that the record's own line can show a running
        // sum that includes it. Page and placed scopes have to wait until the line stands on a
        // page.
        for (int s = 0; s <= TableScope(); ++s)
            m_aggs[a][s].Add(v);
    }
    for (int s = 0; s <= TableScope(); ++s)
        ++m_counts[s];

    const double record = SectionHeight(m_layout.Record);
    TRow line;
    // The first line shape whose condition holds is used. If none does, the record still counts in
    // the sums but prints no row.
    for (const TTableLine &l : table.Lines)
        if (Holds(l.Condition)) {
            line = Prepare(l.Cells);
            break;
        }
    // A group header stays on one page with the group's first record.
    double together = record + line.Height;
    for (const TRow &r : rows)
        together += r.Height;
    // Set before the break that EnsureRoom may cause: just the groups that go on are repeated
    // there, and the new headers follow below, each raising the number once it is placed.
    m_openGroups = changed;
    EnsureRoom(together);
    for (int i = 0; i < rows.size(); ++i) {
        m_scope = changed + i;
        Place(rows[i]);
        m_openGroups = changed + i + 1;
    }
    m_scope = TableScope();
    m_openGroups = int(table.Groups.size());
    if (record > 0 || !m_layout.Record.Objects.isEmpty()) {
        EnsureRoom(record);
        m_y += DrawSection(m_layout.Record, m_sheet[0], m_y, m_layout.MarginLeft);
    }
    Place(line);

    // The record now stands on a page: it counts for that page and for what is carried over.
    for (int a = 0; a < m_aggregates.size(); ++a) {
        // Place may have broken the page and cleared the page sums. Added earlier, the value would
        // count for the page before; a row split over two pages counts for the one it ends on.
        m_aggs[a][PageScope()].Add(m_pending[a]);
        m_aggs[a][PlacedScope()].Add(m_pending[a]);
    }
    ++m_counts[PageScope()];
    ++m_counts[PlacedScope()];
    // Comes last, since the next call prints its group footers with these values.
    m_lastFields.CopyFrom(*m_fields);
}

void TReportRenderer::DeclareChartRow()
{
    if (!Holds(m_layout.Table.Filter))
        return;
    for (const TLayoutObject *chart : m_charts) {
        const QString label = EvalExpr(chart->ChartLabel).ToDisplay();
        // The main value is series 0 and the further values follow in layout order; DrawChart
        // gives out bars and legend colours by the same index.
        QVector<double> values {EvalExpr(chart->ChartValue).ToNumber(nullptr)};
        for (const QString &v : chart->ChartValues)
            values << EvalExpr(v).ToNumber(nullptr);
        auto &rows = m_chartRows[chart];
        bool merged = false;
        // Records with the same label share one group of bars: "Jan" with 3 and then "Jan" with 4
        // gives one row of 7. The rows keep the order in which their labels first came.
        for (auto &r : rows)
            if (r.Label == label) {
                for (int i = 0; i < values.size(); ++i)
                    r.Values[i] += values[i];
                merged = true;
                break;
            }
        if (!merged)
            rows.append({label, values});
    }
}

double TReportRenderer::SectionHeight(const TSection &section)
{
    double h = section.Height;
    // Just texts can make a section grow. This has to agree with what DrawSection returns, as
    // callers reserve this height and then draw. In a section of 20, a text at 15 that needs 12
    // gives 27.
    for (const TLayoutObject &o : section.Objects)
        if (o.Kind == TLayoutObject::okText && Holds(o.Condition)) {
            QString text = EvalText(o.Text, o.NumberFormat);
            h = qMax(
                h,
                o.Rect.y()
                    + qMax(o.Rect.height(), PageRender::FitText(text, o.Font, o.Rect.width())));
        }
    return h;
}

double TReportRenderer::DrawSection(const TSection &section, TReportPage &page, double top,
                                    double left)
{
    double bottom = section.Height;
    const TSection *const own[]
        = {&m_layout.PageHeader, &m_layout.FirstPage, &m_layout.LastPage, &m_layout.PageFooter};
    // Compares addresses, not contents. The record section and the letterhead's sections are not
    // in the list and give 4, so their items get no section or object number below.
    const int sectionIndex = int(std::find(std::begin(own), std::end(own), &section) - own);
    for (const TLayoutObject &o : section.Objects) {
        if (!Holds(o.Condition))
            continue;
        // One object can add several items, a chart for instance; all from this index on belong to
        // it.
        const qsizetype firstItem = page.Items.size();
        const QRectF r = o.Rect.translated(left, top);
        TPageItem item;
        item.Rect = r;
        item.LineWidth = o.LineWidth;
        switch (o.Kind) {
        case TLayoutObject::okText: {
            item.Kind = TPageItem::piText;
            item.Text = EvalText(o.Text, o.NumberFormat);
            item.Font = o.Font;
            item.Align = o.Align;
            const double h = qMax(r.height(), PageRender::FitText(item.Text, o.Font, r.width()));
            item.Rect.setHeight(h);
            bottom = qMax(bottom, o.Rect.y() + h);
            if (!item.Text.isEmpty())
                page.Items.append(item);
            if (o.Border) {
                TPageItem frame;
                frame.Kind = TPageItem::piRect;
                frame.LineWidth = 0.2;
                frame.Rect = item.Rect;
                page.Items.append(frame);
            }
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
            item.Picture = Picture(o.Text);
            if (item.Picture.isNull()) {
                const QString problem = QStringLiteral("Bild nicht gefunden: %1").arg(o.Text);
                // This message does not go through Problem, so repeats are held back here.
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
        if (sectionIndex < 4)
            for (qsizetype k = firstItem; k < page.Items.size(); ++k) {
                page.Items[k].Section = sectionIndex;
                // The index is the distance from the start of the list, which works because the
                // loop takes the objects by reference.
                page.Items[k].Object = int(&o - section.Objects.constData());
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
        title.Text = EvalText(o.Text);
        title.Font = o.Font;
        title.Font.Bold = true;
        title.Align = TAlign::Center;
        const double h = PageRender::TextHeight(title.Text, title.Font, rect.width());
        title.Rect = QRectF(rect.x(), rect.y(), rect.width(), h);
        page.Items.append(title);
        area.setTop(rect.y() + h + 1);
    }
    // ChartValue is one series and each entry of ChartValues another.
    const int series = 1 + int(o.ChartValues.size());
    const double labelH = PageRender::TextHeight(QStringLiteral("X"), small, 10);
    if (!o.ChartLegend.isEmpty()) {
        // The legend: one coloured square and name per series, in a line above the bars.
        const double slot = area.width() / qMax(1, int(o.ChartLegend.size()));
        for (int i = 0; i < o.ChartLegend.size(); ++i) {
            TPageItem mark;
            mark.Kind = TPageItem::piFilledRect;
            mark.Color = SeriesColor(i);
            mark.Rect = QRectF(area.left() + i * slot, area.top() + labelH * 0.2, labelH * 0.6,
                               labelH * 0.6);
            page.Items.append(mark);
            TPageItem name;
            name.Kind = TPageItem::piText;
            name.Font = small;
            name.Text = o.ChartLegend[i];
            name.Rect = QRectF(area.left() + i * slot + labelH, area.top(), slot - labelH, labelH);
            page.Items.append(name);
        }
        area.setTop(area.top() + labelH + 1);
    }
    TPageItem frame;
    frame.Kind = TPageItem::piLine;
    frame.LineWidth = 0.2;
    // One text height is kept free below the base line for the labels.
    const double baseY = area.bottom() - labelH;
    frame.Rect = QRectF(area.left(), baseY, area.width(), 0);
    page.Items.append(frame);
    // The rows are found by the object's address, so this must be the layout's own object and not
    // a copy. Without rows the chart ends here with title, legend and base line.
    const auto rows = m_chartRows.value(&o);
    if (rows.isEmpty())
        return;
    // Starts at 0, so if no value is positive all bars have no height. A negative value gets a
    // flat bar but its number is still written.
    double max = 0;
    for (const auto &r : rows)
        for (double v : r.Values)
            max = qMax(max, v);
    const double slot = area.width() / rows.size();
    // Leaves one text height above the tallest bar for its number.
    const double barTop = area.top() + labelH;
    // Bars fill 70 % of a slot, with 15 % free on each side. A width of 120 with 4 rows and 2
    // series gives slots of 30 and bars of 10.5.
    const double barW = slot * 0.7 / series;
    for (int i = 0; i < rows.size(); ++i) {
        const double x = area.left() + i * slot;
        for (int s = 0; s < series; ++s) {
            const double v = rows[i].Values.value(s);
            const double h = max > 0 ? qMax(0.0, v) / max * (baseY - barTop) : 0;
            const double bx = x + slot * 0.15 + s * barW;
            TPageItem bar;
            bar.Kind = TPageItem::piFilledRect;
            bar.Color = SeriesColor(s);
            bar.Rect = QRectF(bx, baseY - h, barW, h);
            page.Items.append(bar);
            TPageItem value;
            value.Kind = TPageItem::piText;
            value.Font = small;
            value.Align = TAlign::Center;
            value.Text = TReportValue::FromNumber(v).ToDisplay();
            // With several series the number gets three bar widths, centred on its bar, as one bar
            // alone may be too narrow for it.
            value.Rect = series == 1 ? QRectF(x, baseY - h - labelH, slot, labelH)
                                     : QRectF(bx - barW, baseY - h - labelH, 3 * barW, labelH);
            page.Items.append(value);
        }
        TPageItem label;
        label.Kind = TPageItem::piText;
        label.Font = small;
        label.Align = TAlign::Center;
        label.Text = rows[i].Label;
        label.Rect = QRectF(x, baseY, slot, labelH);
        page.Items.append(label);
    }
}

bool TReportRenderer::FinishBody()
{
    const int groups = int(m_layout.Table.Groups.size());
    if (m_records > 0) {
        // No group is open after this, so a page break before the table footer repeats the table
        // header but no group headers.
        PrintGroupFooters(0);
        m_useLastFields = true;
        m_scope = groups;
        PrintRow(m_layout.Table.Footer);
    } else if (!m_tableStarted && !m_layout.Table.Lines.isEmpty()) {
        // A list without records still shows its headings and its sums over nothing.
        m_tableStarted = true;
        PrintTableHeader();
        m_rowsTop = m_y;
        m_scope = groups;
        PrintRow(m_layout.Table.Footer);
    }
    // Set before the last-page section, so that a page break for it brings no table header,
    // carry-over or page footer.
    m_tableEnded = true;
    m_useLastFields = m_records > 0;
    m_scope = groups;
    const double last = SectionHeight(m_layout.LastPage);
    EnsureRoom(last);
    m_y += DrawSection(m_layout.LastPage, m_sheet[0], m_y, m_layout.MarginLeft);
    m_useLastFields = false;
    if (!FlushSheet())
        return false;
    // Pages() answers 1 until this line, so Page has to wait for FinishBody to have the real
    // number in headers and footers.
    m_pageCount = m_spool.Count();
    return true;
}

TReportPage TReportRenderer::Page(int index)
{
    const TReportPage body = m_spool.At(index);
    TReportPage page;
    page.Width = body.Width;
    page.Height = body.Height;
    // Page sets all the state its sections read, so pages can be fetched in any order and more
    // than once. The index starts at 0, the printed number at 1.
    m_pageNo = index + 1;
    m_useLastFields = m_records > 0;
    m_scope = TableScope();
    const double footerTop = BodyBottom();
    // The letterhead comes first in the item list, then the page header, the body and the page
    // footer.
    if (m_letterhead) {
        DrawSection(m_letterhead->PageHeader, page, m_letterhead->MarginTop,
                    m_letterhead->MarginLeft);
        DrawSection(m_letterhead->PageFooter, page, footerTop, m_letterhead->MarginLeft);
    }
    DrawSection(m_layout.PageHeader, page, m_layout.MarginTop, m_layout.MarginLeft);
    page.Items.append(body.Items);
    DrawSection(m_layout.PageFooter, page, footerTop, m_layout.MarginLeft);
    m_useLastFields = false;
    return page;
}

TPageList TReportRenderer::Finish()
{
    TPageList pages;
    // An empty list means that a page could not be spooled; Error() has the reason.
    if (!FinishBody())
        return pages;
    for (int i = 0; i < PageCount(); ++i)
        pages << Page(i);
    return pages;
}

// The room plan's printout of a month (31 days, A4 in landscape, every room) against a plain
// printout of the same: the plain side reads the rooms and the V_PLAN rows of the month with
// statements prepared once and draws the same pages straight onto the same PDF writer (600 dots
// per inch): on each page the header and footer texts, the frame, the day scale, the season and
// event strip and the legend, and per room its label, its cleaning dot, its day lines, its
// reservation bars with their outlines and fills and the guest's text in each, cut to the bar.
// The two sides take turns, which one goes first alternating; the ratio of each turn is
// printed as min/median/max (goal 1.5). The hotel is the shared history fixture
// (bench/benchhistory.h). Run by hand: bench_plandruck [turns] [stored reservations] [rooms]
// (default 6, 100000 and 1000), or through scripts/bench.

#include "benchhistory.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "benchplandruck.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include "benchtools.h"

namespace {

// Text stays in this stream's buffer until it is flushed or the stream is destroyed, which is why
// RunOn flushes after its result line.
QTextStream out(stdout);

// One stay as the plain side draws it. Von and Bis are not cut to the month: a stay that began two
// days before the first has Von -2, and Bis may lie past the last day. Draw does the cutting.
struct TPlainBar
{
    int Von = 0, Bis = 0; // days from the month's first, the night of Bis not included
    int Status = 0, Typ = 0;
    QString Text;
};

// One row of the printout. Print fills Label from OBJ_NR and sets Dirty for an OBJ_STATUS other
// than 0. A room without stays keeps an empty Bars and still gets its row.
struct TPlainRoom
{
    QString Label;
    bool Dirty = false;
    QList<TPlainBar> Bars;
};

QFont PlainFont(const char *family, double pt, bool bold = false)
{
    QFont f(QString::fromLatin1(family));
    f.setPointSizeF(pt);
    f.setBold(bold);
    return f;
}

// The plain side of the comparison. Both statements are prepared in the constructor and kept for
// the object's life, so a call of Print only binds, runs and reads them before Draw paints the
// result. The connection has to outlive the object.
class TPlainPrint
{
public:
    TPlainPrint(const QSqlDatabase &db) : m_rooms(db), m_plan(db)
    {
        // Forward-only has to be set before the query runs. It spares the driver from caching rows
        // for going back, and Print steps through each result just once with next().
        m_rooms.setForwardOnly(true);
        Check(m_rooms.prepare(QStringLiteral("select OBJ_NR, OBJ_STATUS from OBJEKT where "
                                             "OBJ_INAKTIV = 0 order by OBJ_SORTIERUNG, OBJ_NR")),
              m_rooms);
        m_plan.setForwardOnly(true);
        // The text comes from TBPData for this kind of database instead of being written out here,
        // so a change to that statement reaches the plain side too. Print relies on its :VON and
        // :BIS placeholders and on the column names looked up there.
        Check(m_plan.prepare(TBPData::PlanStatement(DbKindOf(db))), m_plan);
    }

    // Reads everything into memory first and draws afterwards, so no query is open while the PDF
    // is written. Returns the number of pages. rowsPerPage must be above zero, as Draw divides by
    // it.
    int Print(const TZf &month, int rowsPerPage, const QString &pdf)
    {
        // The rooms, then the month's reservations with their guest's text.
        QList<TPlainRoom> rooms;
        // Maps a room's OBJ_NR to its index in rooms, so that each plan row finds its room without
        // a search.
        QHash<int, int> place;
        BenchHistory::Exec(m_rooms);
        while (m_rooms.next()) {
            // The size is taken before the append below, so it is the index the new room is about
            // to get: 0 for the first.
            place.insert(m_rooms.value(0).toInt(), int(rooms.size()));
            rooms.append({m_rooms.value(0).toString(), m_rooms.value(1).toInt() != 0, {}});
        }
        // Ends the result but keeps the statement prepared, so the next call can run it again.
        m_rooms.finish();
        m_plan.bindValue(QStringLiteral(":VON"), month.a.toSqlText());
        m_plan.bindValue(QStringLiteral(":BIS"), month.e.toSqlText());
        BenchHistory::Exec(m_plan);
        // Column positions are looked up on the first call only, and after the statement has run,
        // when its record is available. The order of this list is the meaning of m_col[0] to
        // m_col[10] below, so a name may only be added at the end or together with those indexes.
        if (m_col.isEmpty()) {
            const QSqlRecord r = m_plan.record();
            for (const char *c : {"RES_NR", "RES_OBJ", "RES_VON", "RES_BIS", "RES_STATUS",
                                  "RES_TYP", "KND_NAME1", "GAST_NAME1", "RDET_ANZERW",
                                  "RDET_ANZAK1", "RDET_ANZAK2"})
                m_col << r.indexOf(QString::fromLatin1(c));
        }
        const QDate first = month.a.date();
        // Turns a date column into days from the month's first, whether the driver delivers a
        // date-time or text whose first ten characters are an ISO date. With a month from
        // 2027-05-01, 2027-05-04 gives 3 and 2027-04-29 gives -2. An invalid date gives 0, as
        // daysTo does.
        const auto day = [&](const QVariant &v) {
            const QDate d = v.typeId() == QMetaType::QDateTime
                ? v.toDateTime().date()
                : QDate::fromString(v.toString().left(10), Qt::ISODate);
            return int(first.daysTo(d));
        };
        int last = 0;
        while (m_plan.next()) {
            const int nr = m_plan.value(m_col[0]).toInt();
            // Compares with the row before only, so the rows of one stay must follow each other.
            // The first of them supplies the guest's name.
            if (nr == last)
                continue; // a further guest of the same stay
            // Set before the room is looked up, so further guests of a stay whose room is not
            // found are skipped here as well.
            last = nr;
            const auto it = place.constFind(m_plan.value(m_col[1]).toInt());
            // The room is not among those read above, for example because it is inactive, so the
            // stay has no row to be drawn in.
            if (it == place.constEnd())
                continue;
            TPlainBar bar;
            bar.Von = day(m_plan.value(m_col[2]));
            bar.Bis = day(m_plan.value(m_col[3]));
            bar.Status = m_plan.value(m_col[4]).toInt();
            bar.Typ = m_plan.value(m_col[5]).toInt();
            QString name = m_plan.value(m_col[6]).toString();
            const QString guest = m_plan.value(m_col[7]).toString();
            // KND_NAME1 leads, and the guest is added only if its text does not already begin with
            // that name. "Meier" with guest "Schmidt" becomes "Meier/Schmidt"; with guest "Meier
            // Bert" it stays "Meier". Without a KND_NAME1 the guest stands alone.
            if (name.isEmpty())
                name = guest.trimmed();
            else if (!guest.isEmpty() && !guest.startsWith(name, Qt::CaseInsensitive))
                name += u'/' + guest;
            bar.Text = QStringLiteral("%1 (%2)").arg(name).arg(m_plan.value(m_col[8]).toInt());
            // Both values are fetched and dropped: nothing in the bar depends on them, they only
            // count as reading work in the timed run.
            m_plan.value(m_col[9]);
            m_plan.value(m_col[10]);
            rooms[*it].Bars.append(bar);
        }
        m_plan.finish();
        return Draw(month, rooms, rowsPerPage, pdf);
    }

private:
    // Paints the rooms in the order given, rowsPerPage to a page, and starts a page with its fixed
    // parts whenever a row is the first on it. Returns the pages begun, which is 0 without rooms.
    static int Draw(const TZf &month, const QList<TPlainRoom> &rooms, int rowsPerPage,
                    const QString &pdf)
    {
        QPdfWriter writer(pdf);
        writer.setTitle(QStringLiteral("Belegungsplan"));
        writer.setCreator(QStringLiteral("Dovran Gastrion"));
        writer.setResolution(600);
        // With margins of zero the painter's origin is the sheet's corner, which the coordinates
        // below count from.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        QPainter p(&writer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const double mm = 600 / 25.4;
        p.scale(mm, mm); // millimetres from here on
        // month.e is the day after the last one printed, so the difference is the number of day
        // columns, and the period text further down takes one day off again.
        const int days = int(month.a.date().daysTo(month.e.date()));
        // The page inside the margins (from the sheet's corner), the frame, the rows.
        const double left = 25, top = 15, right = 282, bottom = 195;
        // In millimetres the frame runs from 30 to 190, the scale ends at 45, the strip at 52, and
        // the legend starts at 186. That leaves 134 for the rooms: 40 rows would be 3.35 high
        // each. The days share 60 to 282, about 7.16 each for 31 days.
        const double frameTop = top + 15, frameBottom = bottom - 5;
        const double nameRight = left + 35, scaleBottom = frameTop + 15, stripBottom = scaleBottom + 7;
        const double legendTop = frameBottom - 4;
        const double rowH = (legendTop - stripBottom) / rowsPerPage;
        const double perDay = (right - nameRight) / days;
        const QFont title = PlainFont("Arial", 16, true), period = PlainFont("Arial", 11),
                    company = PlainFont("Arial", 12, true), foot = PlainFont("Arial", 9),
                    scale = PlainFont("Tahoma", 7), body = PlainFont("Arial", 7);
        // A three-hundredth of an inch, given in millimetres because of the painter's scale: two
        // dots at 600 per inch, and four for the frame.
        const QPen thin(Qt::black, 25.4 / 300), frame(Qt::black, 2 * 25.4 / 300);
        const QString periodText = QStringLiteral("vom %1 bis %2")
                                       .arg(month.a.date().toString(QStringLiteral("dd.MM.yyyy")),
                                            month.e.date().addDays(-1).toString(
                                                QStringLiteral("dd.MM.yyyy")));
        // Read once before the loop, so every page carries the same time.
        const QString now = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
        // Draws the left edge of each day; the right edge of the last one is the frame's. It
        // leaves the thin pen set, so callers that need another pen must set it afterwards.
        const auto dayLines = [&](double y0, double y1) {
            p.setPen(thin);
            for (int d = 0; d < days; ++d)
                p.drawLine(QPointF(nameRight + d * perDay, y0), QPointF(nameRight + d * perDay, y1));
        };
        // Not a curve but an octagon: each corner is cut off by c in both directions. The sides
        // must be at least 2 * c long, or the points cross over.
        const auto rounded = [](const QRectF &r, double c) {
            return QPolygonF({QPointF(r.left() + c, r.top()), QPointF(r.right() - c, r.top()),
                              QPointF(r.right(), r.top() + c), QPointF(r.right(), r.bottom() - c),
                              QPointF(r.right() - c, r.bottom()), QPointF(r.left() + c, r.bottom()),
                              QPointF(r.left(), r.bottom() - c), QPointF(r.left(), r.top() + c)});
        };
        int pages = 0;
        for (int i = 0; i < rooms.size(); ++i) {
            const int onPage = i % rowsPerPage;
            if (onPage == 0) {
                // The writer already has its first page when painting begins, so newPage is called
                // from the second on. Calling it for the first too would leave a blank sheet in
                // front.
                if (pages++ > 0)
                    writer.newPage();
                p.setPen(Qt::black);
                p.setFont(title);
                p.drawText(QPointF(left, top + 6), QStringLiteral("Belegungsplan"));
                p.setFont(period);
                p.drawText(QPointF(left, top + 11), periodText);
                p.setFont(company);
                p.drawText(QRectF(left, top, right - left, 6), Qt::AlignRight, QStringLiteral("Hotel"));
                p.setFont(foot);
                p.drawText(QRectF(left, bottom - 4, right - left, 4), Qt::AlignRight,
                           now + QString::fromUtf8(" • Seite %1").arg(pages));
                p.setPen(frame);
                p.setBrush(Qt::NoBrush);
                p.drawRect(QRectF(QPointF(left, frameTop), QPointF(right, frameBottom)));
                // The scale: the month, the days' numbers and weekdays, their lines.
                p.setPen(Qt::black);
                p.setFont(scale);
                p.drawText(QRectF(nameRight, frameTop, right - nameRight, 4), Qt::AlignCenter,
                           QLocale(QLocale::German).monthName(month.a.date().month()) + u' '
                               + QString::number(month.a.date().year()));
                for (int d = 0; d < days; ++d) {
                    const QDate date = month.a.date().addDays(d);
                    const QRectF cell(nameRight + d * perDay, frameTop + 7, perDay, 4);
                    p.setPen(date.dayOfWeek() >= 6 ? QColor(255, 0, 0) : QColor(Qt::black));
                    p.drawText(cell, Qt::AlignCenter, QString::number(date.day()));
                    p.drawText(cell.translated(0, 4), Qt::AlignCenter,
                               QLocale(QLocale::German).dayName(date.dayOfWeek(), QLocale::ShortFormat));
                }
                dayLines(frameTop + 7, scaleBottom);
                // Drawn with the thin pen that dayLines has just left set.
                for (double y : {frameTop + 3.5, frameTop + 7, scaleBottom, stripBottom, legendTop})
                    p.drawLine(QPointF(left, y), QPointF(right, y));
                p.setPen(Qt::black);
                p.setFont(body);
                p.drawText(QPointF(left + 1, scaleBottom + 3), QStringLiteral("Saisonzeiten"));
                p.drawText(QPointF(left + 1, scaleBottom + 6.5), QStringLiteral("Veranstaltungen"));
                dayLines(scaleBottom, stripBottom);
                // The legend.
                p.drawText(QPointF(left + 1, frameBottom - 1), QStringLiteral("Legende"));
                // The entries start at 45, 80 and 115 mm. Cyan, which some bars get below, has no
                // entry here.
                double x = left + 20;
                for (const auto &[text, color] :
                     {std::pair {"Reserviert", QColor(255, 255, 0)},
                      std::pair {"Checked-In", QColor(0, 255, 0)},
                      std::pair {"Checked-Out", QColor(192, 192, 192)}}) {
                    p.setPen(thin);
                    p.setBrush(color);
                    p.drawPolygon(rounded(QRectF(x, legendTop + 1, 7, 2), 0.3));
                    p.setPen(Qt::black);
                    p.drawText(QPointF(x + 9, frameBottom - 1), QString::fromLatin1(text));
                    x += 35;
                }
            }
            const TPlainRoom &room = rooms[i];
            // Rows are placed by their number on the page, not by the room's index, so each page
            // starts again right below the strip.
            const double y0 = stripBottom + onPage * rowH, y1 = y0 + rowH;
            p.setPen(Qt::black);
            p.setFont(body);
            p.drawText(QRectF(left + 1, y0, 30, rowH), Qt::AlignLeft | Qt::AlignVCenter, room.Label);
            // The cleaning dot.
            QPolygonF dot;
            // A polygon of 16 corners with a radius of 0.5 mm, its centre 1 mm left of the first
            // day's line.
            for (int k = 0; k < 16; ++k)
                dot << QPointF(nameRight - 1 + 0.5 * std::cos(k * M_PI / 8),
                               (y0 + y1) / 2 + 0.5 * std::sin(k * M_PI / 8));
            p.setPen(thin);
            p.setBrush(room.Dirty ? QColor(255, 0, 0) : QColor(0, 128, 0));
            p.drawPolygon(dot);
            // Before the bars, so that their fills cover the day lines.
            dayLines(y0, y1);
            for (const TPlainBar &bar : room.Bars) {
                // A bar runs from the middle of the arrival day to the middle of the departure
                // day, so a stay ending and one beginning on the same day meet there. With 31
                // days, Von 3 and Bis 5 give about 85.1 to 99.4 mm. Stays reaching beyond the
                // month are cut at its edges.
                const double x0 = nameRight + std::max(0.0, (bar.Von + 0.5) * perDay);
                const double x1 = nameRight + std::min(days * perDay, (bar.Bis + 0.5) * perDay);
                // Nothing of the stay lies in the month: with Bis -1 the end falls left of the
                // first day, with Von 31 the start falls right of the last.
                if (x1 <= x0)
                    continue;
                const QRectF r(QPointF(x0, y0), QPointF(x1, y1));
                p.setPen(thin);
                // The type matters only for statuses 0, 5 and 6, where 1 gives cyan and others
                // yellow. A status not named here falls through to grey.
                p.setBrush(bar.Status == 1 || bar.Status == 4 ? QColor(0, 255, 0)
                               : bar.Status == 0 || bar.Status == 5 || bar.Status == 6
                               ? (bar.Typ == 1 ? QColor(0, 255, 255) : QColor(255, 255, 0))
                               : QColor(192, 192, 192));
                p.drawPolygon(rounded(r, rowH / 3));
                // Inset by the cut corners. A bar too narrow for that keeps its shape and goes
                // without text.
                const QRectF textRect = r.adjusted(rowH / 3, 0, -rowH / 3, 0);
                if (textRect.width() <= 0)
                    continue;
                p.setPen(Qt::black);
                p.drawText(textRect, Qt::AlignCenter, bar.Text);
            }
            p.setPen(thin);
            p.drawLine(QPointF(left, y1), QPointF(right, y1));
        }
        // Completes the PDF, so the file has its full size when RunOn reads it.
        p.end();
        return pages;
    }

    QSqlQuery m_rooms, m_plan;
    QList<int> m_col;
};

// Sets up one database, stores the history, prints the month untimed once per side, then times the
// turns and prints one line. The ratio is only reported: missing the goal changes nothing in the
// exit code.
void RunOn(const QString &label, int turns, int stored, int rooms)
{
    TTestDataModule m(QString(), {QStringLiteral("insert into OBJTYP (OBJT_KUERZEL) values ('DZ')")});
    const QSqlDatabase db = m.Conn();
    const int lastDay = BenchHistory::StoreHistory(db, rooms, stored);
    BenchHistory::AddBookingRows(db);
    // The month lies in the history's busy part, as the room plan's benchmark has it.
    const TZf month {BenchHistory::Day(lastDay - 120), BenchHistory::Day(lastDay - 89)};
    // The program prepares its plan statement for each read, planned for the month at hand;
    // the plain side is planned for its month each run as well.
    if (DbKindOf(db) == TDbKind::Postgres)
        SqlRun(db, QStringLiteral("set plan_cache_mode = force_custom_plan"));
    // Removes both files when the function returns, so their sizes have to be read before that.
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("programm.pdf")),
                  plainPdf = dir.filePath(QStringLiteral("plain.pdf"));
    // Taken from the program's own printout, so that both sides break their pages at the same
    // rooms. The result line shows both page counts for comparison.
    const int rowsPerPage = MonthPrintout(month).RowsPerPage();
    // Declared after the data module, so its queries are destroyed before the connection's owner.
    TPlainPrint plain(db);
    int pages = 0, plainPages = 0;
    // Once each, untimed: what the connection prepares and the fonts' first use.
    PrintMonth(db, month, ours);
    // This run also fills the column positions, which the timed runs then reuse.
    plain.Print(month, rowsPerPage, plainPdf);
    TTurns t;
    for (int turn = 0; turn < turns; ++turn)
        t.Turn(
            turn, [&] { pages = PrintMonth(db, month, ours); },
            [&] { plainPages = plain.Print(month, rowsPerPage, plainPdf); });
    out << label
        << QStringLiteral(" (%1 rooms, %2 stored reservations): printout of 31 days, %3 pages "
                          "(plain %4), %5 kB (plain %6 kB): %7 (goal 1.5)\n")
               .arg(rooms)
               .arg(stored)
               .arg(pages)
               .arg(plainPages)
               .arg(QFile(ours).size() / 1024)
               .arg(QFile(plainPdf).size() / 1024)
               .arg(t.Text(0));
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    // The PDF needs fonts, not a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform is chosen while this object is constructed, so the variable above has to be set
    // before it. A value set by the caller is kept.
    QGuiApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once at the smallest size
    // atoi gives 0 for text that is no number, which the limits turn into 1 turn, 0 reservations
    // or 10 rooms. A smoke run ignores the arguments.
    const int turns = smoke ? 1 : argc > 1 ? std::clamp(atoi(argv[1]), 1, 50) : 6;
    const int stored = smoke ? 100 : argc > 2 ? std::max(atoi(argv[2]), 0) : 100000;
    const int rooms = smoke ? 10 : argc > 3 ? std::max(atoi(argv[3]), 10) : 1000;
    try {
        RunOnBothDatabases(out, [&](const QString &label) { RunOn(label, turns, stored, rooms); });
    } catch (const std::exception &e) {
        out << "Fehler: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

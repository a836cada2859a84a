/*
 * Shows all bookings that LoadResBuch() returns in a grid, with buttons to move through the rows.
 * A double click opens the current booking for editing, and Reload() then reads the list again.
 * The same reload runs when the window receives WM_BUCHUNG_CHANGED, for which it registers with
 * GlobalRefresher while it exists. Reload() restores the position by booking number, because row
 * numbers can shift between loads.
 */
#include "reports/ui/resbuchform.h"

#include "foundation/messages/globalrefresh.h"
#include "foundation/money/money.h"
#include "foundation/settings/formatsettings.h"
#include "foundation/ui/controls/qsdbgrid.h"
#include "foundation/ui/forms/formroutines.h"
#include "frontdesk/ui/frontdeskentries.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A zero date gives an empty cell. The configured short format is used if there is one, otherwise
// that of the locale.
QString DayText(const TDateTime &d)
{
    if (d.isZero())
        return QString();
    const QString format = FormatSettings.ShortDateFormat.isEmpty()
        ? QLocale().dateFormat(QLocale::ShortFormat)
        : FormatSettings.ShortDateFormat;
    return d.date().toString(format);
}

} // namespace

TResBuch::TResBuch(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("ResBuch"));
    setWindowTitle(QStringLiteral("Reservierungsbuch"));
    using TCol = TListModel<TResBuchZeile>::TColumn;
    const auto left = Qt::AlignLeft | Qt::AlignVCenter;
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    m_model = new TListModel<TResBuchZeile>(this);
    // Each column pairs a heading with a function that reads one row. Dates and the amount are
    // delivered as finished text; the amount is rounded by RoundMoney() before it is written with
    // two decimals.
    m_model->SetColumns({
        TCol {QStringLiteral("Buchung"), [](const TResBuchZeile &z) { return z.BuchNr; },
              Qt::AlignCenter},
        TCol {QStringLiteral(" Datum"), [](const TResBuchZeile &z) { return DayText(z.Datum); },
              left},
        TCol {QStringLiteral(" Master / Gast"), [](const TResBuchZeile &z) { return z.Name1; },
              left},
        TCol {QStringLiteral(" Gruppenname"), [](const TResBuchZeile &z) { return z.Bezeichnung; },
              left},
        TCol {QStringLiteral(" Früheste Anreise"),
              [](const TResBuchZeile &z) { return DayText(z.ResMin); }, left},
        TCol {QStringLiteral(" Späteste Abreise"),
              [](const TResBuchZeile &z) { return DayText(z.ResMax); }, left},
        TCol {
            QStringLiteral("Gesamtbetrag "),
            [](const TResBuchZeile &z) { return QLocale().toString(RoundMoney(z.Summe), 'f', 2); },
            right},
    });
    QSDBGrid1 = new TQSDBGrid;
    QSDBGrid1->setObjectName(QStringLiteral("QSDBGrid1"));
    QSDBGrid1->setModel(m_model);
    SetupQSDBGrid(QSDBGrid1, qsOptAll);
    // Set after SetupQSDBGrid() so that this setting has the last word; the rows stay in the order
    // they were loaded.
    QSDBGrid1->setSortingEnabled(false);

    auto *nav = new QHBoxLayout;
    const auto navButton = [&](const char *name, const QString &hint) {
        auto *b = new QToolButton;
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setText(hint);
        nav->addWidget(b);
        return b;
    };
    auto *first = navButton("nbFirst", QStringLiteral("Erster Datensatz"));
    auto *prior = navButton("nbPrior", QStringLiteral("Vorheriger Datensatz"));
    auto *next = navButton("nbNext", QStringLiteral("Nächster Datensatz"));
    auto *last = navButton("nbLast", QStringLiteral("Letzter Datensatz"));
    nav->addStretch();
    pbClose = new QPushButton(QStringLiteral("Schließen"));
    pbClose->setObjectName(QStringLiteral("pbClose"));
    nav->addWidget(pbClose);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(QSDBGrid1);
    layout->addLayout(nav);

    // With no current cell this gives row 0. The slots below copy the lambda, since the local is
    // gone once the constructor returns.
    const auto current = [this] {
        return QSDBGrid1->currentIndex().isValid() ? QSDBGrid1->currentIndex().row() : 0;
    };
    connect(first, &QToolButton::clicked, this, [this] { Goto(0); });
    connect(prior, &QToolButton::clicked, this, [this, current] { Goto(current() - 1); });
    connect(next, &QToolButton::clicked, this, [this, current] { Goto(current() + 1); });
    connect(last, &QToolButton::clicked, this, [this] { Goto(m_model->Count() - 1); });
    connect(pbClose, &QPushButton::clicked, this, &QWidget::close);
    connect(QSDBGrid1, &QAbstractItemView::doubleClicked, this, [this] { OpenCurrent(); });

    // Lets event() receive booking changes; the destructor undoes it. The refresher may be absent,
    // in which case the book reloads only after its own edits.
    if (GlobalRefresher)
        GlobalRefresher->RegisterWndHandle(this);
    AttachFormStorage(this, QStringLiteral("ResBuch"));
    Reload();
    // The book fills the main window; its child frame exists only once it is added there.
    QTimer::singleShot(0, this, [this] {
        if (QWidget *frame = parentWidget())
            frame->showMaximized();
    });
}

TResBuch::~TResBuch()
{
    // Otherwise the refresher would keep a pointer to a destroyed widget.
    if (GlobalRefresher)
        GlobalRefresher->UnRegisterWndHandle(this);
}

void TResBuch::Goto(int row)
{
    // Must come before the clamp, whose upper bound would be -1 for an empty list.
    if (m_model->Count() == 0)
        return;
    // Keeps the buttons inside the list: with 10 rows, -1 becomes 0 and 10 becomes 9.
    row = qBound(0, row, m_model->Count() - 1);
    QSDBGrid1->setCurrentIndex(m_model->index(row, 0));
}

// Returns -1 when no row is current, which OpenCurrent() and Reload() rely on.
int TResBuch::CurrentBuchNr() const
{
    const QModelIndex i = QSDBGrid1->currentIndex();
    return i.isValid() && i.row() < m_model->Count() ? m_model->RowAt(i.row()).BuchNr : -1;
}

void TResBuch::Reload()
{
    // Number and column are taken before SetRows() replaces the rows they are read from.
    const int buchNr = CurrentBuchNr();
    const int column = QSDBGrid1->currentIndex().isValid() ? QSDBGrid1->currentIndex().column() : 0;
    m_model->SetRows(LoadResBuch());
    // Stays 0 if the booking has gone or none was current, so the selection falls back to the
    // first row.
    int row = 0;
    for (int i = 0; i < m_model->Count(); ++i)
        if (m_model->RowAt(i).BuchNr == buchNr) {
            row = i;
            break;
        }
    if (m_model->Count() > 0)
        QSDBGrid1->setCurrentIndex(m_model->index(row, column));
}

void TResBuch::OpenCurrent()
{
    int buchNr = CurrentBuchNr();
    // Does nothing without a current booking or while the front desk has not filled its entry.
    if (buchNr == -1 || !FrontdeskEntry::ExecBuchungDlg)
        return;
    int resNr = -1;
    FrontdeskEntry::ExecBuchungDlg(this, bmEdit, buchNr, resNr, nullptr);
    // Reloads however the dialog ended, as its outcome is not examined.
    Reload();
}

bool TResBuch::event(QEvent *e)
{
    // The message is an integer constant, so the event type is compared as int. Returning true
    // marks it as handled; other events must reach QWidget, or the window would stop painting and
    // closing properly.
    if (int(e->type()) == WM_BUCHUNG_CHANGED) {
        Reload();
        return true;
    }
    return QWidget::event(e);
}

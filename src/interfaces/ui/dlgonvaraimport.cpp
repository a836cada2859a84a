/*
 * Shows the portal's open bookings with the reservation lines of the selected one below, and lets
 * the user take a booking over or refuse it. The current row of the upper grid drives the rest:
 * ShowReservations follows it, loads the lines and switches the buttons, and both click handlers
 * act on Selected(). After a change the list is read from the database again instead of being
 * edited in place. Accepting and rejecting the dialog both pass through done(), which checks for
 * waiting bookings once more.
 */
#include "interfaces/ui/dlgonvaraimport.h"

#include "booking/buchung.h"
#include "foundation/core/listmodel.h"
#include "foundation/db/dberror.h"
#include "foundation/db/dm.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/settings/configstatus.h"
#include "foundation/ui/controls/qsdbgrid.h"
#include "foundation/ui/forms/formroutines.h"
#include "frontdesk/ui/frontdeskentries.h"
#include "interfaces/onvara.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// A zero date gives an empty cell instead of a formatted day that means nothing.
QString OvDayText(const TDateTime &d)
{
    return d.isZero() ? QString() : d.date().toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

TDlgOnvaraImport::TDlgOnvaraImport(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("DlgOnvaraImport"));
    setWindowTitle(QStringLiteral("Onvara Buchung"));

    m_bookings = new TListModel<TOVBooking>(this);
    m_bookings->SetColumns({{QStringLiteral("Name1"), [](const TOVBooking &b) { return b.Name1; }},
                            {QStringLiteral("Name2"), [](const TOVBooking &b) { return b.Name2; }}});
    m_lines = new TListModel<TOVResLine>(this);
    // The first column shows the object number if there is one, else the type: ObjNr 12 shows 12,
    // ObjNr 0 shows ObjTyp.
    m_lines->SetColumns(
        {{QStringLiteral("Zimmer/Objekt"),
          [](const TOVResLine &l) { return l.ObjNr ? QVariant(l.ObjNr) : QVariant(l.ObjTyp); }},
         {QStringLiteral("Anreise"), [](const TOVResLine &l) { return OvDayText(l.Anreise); }},
         {QStringLiteral("Abreise"), [](const TOVResLine &l) { return OvDayText(l.Abreise); }}});

    auto *bookings = new QGroupBox(QStringLiteral(" Onvara Buchungen "), this);
    QSDBGrid1 = new TQSDBGrid(bookings);
    QSDBGrid1->setObjectName(QStringLiteral("QSDBGrid1"));
    QSDBGrid1->setModel(m_bookings);
    SetupQSDBGrid(QSDBGrid1, qsOptAll);
    // Selected() uses the grid's row number as the index into m_bookings, so both must keep the
    // same order.
    QSDBGrid1->setSortingEnabled(false);
    btnUebernehmen = new QPushButton(QStringLiteral("Übernehmen"), bookings);
    btnUebernehmen->setObjectName(QStringLiteral("btnUebernehmen"));
    btnAblehnen = new QPushButton(QStringLiteral("Ablehnen"), bookings);
    btnAblehnen->setObjectName(QStringLiteral("btnAblehnen"));
    auto *bookingButtons = new QHBoxLayout;
    bookingButtons->addStretch();
    bookingButtons->addWidget(btnUebernehmen);
    bookingButtons->addWidget(btnAblehnen);
    auto *bookingsLayout = new QVBoxLayout(bookings);
    bookingsLayout->addWidget(QSDBGrid1);
    bookingsLayout->addLayout(bookingButtons);

    auto *lines = new QGroupBox(QStringLiteral(" Onvara Reservierungen "), this);
    QSDBGrid2 = new TQSDBGrid(lines);
    QSDBGrid2->setObjectName(QStringLiteral("QSDBGrid2"));
    QSDBGrid2->setModel(m_lines);
    SetupQSDBGrid(QSDBGrid2, qsOptAll);
    QSDBGrid2->setSortingEnabled(false);
    auto *linesLayout = new QVBoxLayout(lines);
    linesLayout->addWidget(QSDBGrid2);

    auto *pbClose = new QPushButton(QStringLiteral("Schließen"), this);
    pbClose->setObjectName(QStringLiteral("pbClose"));
    auto *closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(pbClose);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(bookings, 1);
    layout->addWidget(lines, 1);
    layout->addLayout(closeRow);

    for (QPushButton *b : {btnUebernehmen, btnAblehnen, pbClose})
        b->setAutoDefault(false);
    connect(btnUebernehmen, &QPushButton::clicked, this, &TDlgOnvaraImport::btnUebernehmenClick);
    connect(btnAblehnen, &QPushButton::clicked, this, &TDlgOnvaraImport::btnAblehnenClick);
    connect(pbClose, &QPushButton::clicked, this, &QDialog::accept);

    // Comes after both models, both grids and the buttons exist, because loading also runs
    // ShowReservations, which uses them all.
    LoadBookings();
    layout->activate();
    // The layout is activated first so that the hint counts the finished contents. The larger
    // value wins for each direction: a hint of 350 by 400 gives 420 by 400.
    setMinimumSize(minimumSizeHint().expandedTo(QSize(420, 380)));
    AttachFormStorage(this, objectName() + u'\\');
}

// Reads the open bookings, selects the first and shows its lines. Each call connects to the
// selection model again; the unique connection keeps ShowReservations from running twice per row
// change if the model is still the same one.
void TDlgOnvaraImport::LoadBookings()
{
    try {
        m_bookings->SetRows(LoadOpenOVBookings(DM->cnMain()));
    } catch (const std::exception &e) {
        // After a failed reading the list is emptied, so no booking from an earlier reading can be
        // taken over or refused.
        m_bookings->SetRows({});
        ShowMsgDlg(QStringLiteral("Die Onvara-Buchungen können nicht gelesen werden: ")
                       + ExceptionText(e),
                   mtError, mbOK, 0, QString(), ExceptionDetails(e));
    }
    // The selection model is replaced with the rows: follow the new one.
    connect(QSDBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TDlgOnvaraImport::ShowReservations, Qt::UniqueConnection);
    if (m_bookings->Count() > 0)
        QSDBGrid1->setCurrentIndex(m_bookings->index(0, 0));
    // An empty list brings no change of row, so this call is what clears the lines and disables
    // the buttons then.
    ShowReservations();
}

// The pointer leads into the model's rows and holds only until they are next replaced; callers
// that reload must copy the booking first. Without a current row the index is -1 and the result is
// null.
const TOVBooking *TDlgOnvaraImport::Selected() const
{
    const int row = QSDBGrid1->currentIndex().row();
    return row >= 0 && row < m_bookings->Count() ? &m_bookings->RowAt(row) : nullptr;
}

void TDlgOnvaraImport::ShowReservations()
{
    const TOVBooking *b = Selected();
    btnUebernehmen->setEnabled(b != nullptr);
    btnAblehnen->setEnabled(b != nullptr);
    try {
        // Without a selected booking the lower grid is emptied and the database is not asked.
        m_lines->SetRows(b ? LoadOVResLines(DM->cnMain(), b->Id) : QList<TOVResLine>());
    } catch (const std::exception &e) {
        m_lines->SetRows({});
        ShowMsgDlg(QStringLiteral("Die Onvara-Reservierungen können nicht gelesen werden: ")
                       + ExceptionText(e),
                   mtError, mbOK, 0, QString(), ExceptionDetails(e));
    }
}

void TDlgOnvaraImport::btnUebernehmenClick()
{
    const TOVBooking *selected = Selected();
    if (!selected)
        return;
    // A copy, because LoadBookings below replaces the rows that the pointer leads into.
    const TOVBooking ov = *selected;
    TBuchung buchung;
    const bool taken = TakeOverOVBooking(ov, buchung);
    // Reloaded even if the booking was not taken, so the list shows what is stored now, and before
    // the booking dialog opens over it.
    LoadBookings();
    // ExecBuchungDlg is a hook that may be unset; the booking is then taken over without being
    // opened.
    if (!taken || !FrontdeskEntry::ExecBuchungDlg)
        return;
    int buchNr = buchung.Nr;
    int resNr = -1;
    FrontdeskEntry::ExecBuchungDlg(window(), bmEdit, buchNr, resNr, &buchung);
}

void TDlgOnvaraImport::btnAblehnenClick()
{
    const TOVBooking *selected = Selected();
    if (!selected)
        return;
    // Anything but OK, closing the question included, leaves the booking as it is.
    if (ShowMsgDlg(QStringLiteral("Soll diese Buchung endgültig verworfen werden?"),
                   mtInformation, mbOK | mbCancel)
        != mrOk)
        return;
    const TOVBooking ov = *selected;
    // The list is read again only after a successful refusal; otherwise the rows and the selection
    // stay as they were.
    if (RefuseOVBooking(ov))
        LoadBookings();
}

void TDlgOnvaraImport::done(int result)
{
    // Must come before the test below, which reads the number of waiting bookings from AppConfig.
    // Without a parent there is no main window to search, and a window without that tool bar is
    // left alone.
    CheckForOVBookings();
    // The main window shows its web-portal tool bar while bookings wait; none left hides it.
    if (AppConfig && AppConfig->NewOVBookings == 0 && parentWidget())
        if (auto *bar = parentWidget()->window()->findChild<QToolBar *>(
                QStringLiteral("OnvaraToolBar")))
            bar->hide();
    // The base class comes last, since it hides the dialog and reports the result to whoever
    // opened it.
    QDialog::done(result);
}

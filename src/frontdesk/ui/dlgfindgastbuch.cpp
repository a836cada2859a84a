/*
 * Searches for guests, rooms, reservations or bookings and either opens a found line for editing
 * or hands its numbers back to the caller. Suchen builds a TBuchSuche from the radio buttons and
 * fields, has it checked and reads the hits into m_list. The grid gets one row for each hit in the
 * same order, so a row number is also an index into m_list. Current relies on this, and the result
 * buttons, TakeLine and the edit methods all go through it. TakeLine copies the selected line into
 * the dialog's fields and accepts, after which ExecFindGastBuch passes them on.
 */
#include "frontdesk/ui/dlgfindgastbuch.h"

#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/controls/searchanimation.h"
#include "foundation/ui/forms/formroutines.h"
#include "frontdesk/ui/frontdeskentries.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// A zero date gives an empty text, which leaves the cell blank.
QString ShortDate(const TDateTime &d)
{
    return d.isZero() ? QString() : d.date().toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

// Builds the controls only. Mode, period and dates are set in the first showEvent, so the fields
// hold nothing useful before the dialog is shown. The time of day is cut from zeitPunkt.
TDlgFindGastBuchung::TDlgFindGastBuchung(QWidget *owner, TSearchMode mode, bool useResult,
                                         bool close, const TDateTime &zeitPunkt)
    : QDialog(owner), ZeitPunkt(zeitPunkt.dateOnly()), m_mode(mode), UseResult(useResult),
      autoClose(close)
{
    setObjectName(QStringLiteral("DlgFindGastBuchung"));
    setWindowTitle(QStringLiteral("Buchung / Gast suchen"));

    auto *group = new QGroupBox(QStringLiteral(" Suche nach "));
    auto *grid = new QGridLayout(group);
    const QStringList modeTexts = {QStringLiteral("Master / Gästen"),
                                   QStringLiteral("Zimmerbelegungen"),
                                   QStringLiteral("Reservierungen"), QStringLiteral("Buchungen")};
    auto *modeGroup = new QButtonGroup(this);
    // The button's index is cast to TSearchMode, so modeTexts must keep the order of that type.
    // The clicked signal comes from the user's choice and not from setChecked, so showEvent can
    // check a button without starting this handler.
    for (int i = 0; i < 4; ++i) {
        m_modes[i] = new QRadioButton(modeTexts[i]);
        m_modes[i]->setObjectName(QStringLiteral("rbMode%1").arg(i));
        modeGroup->addButton(m_modes[i]);
        grid->addWidget(m_modes[i], 0, i);
        connect(m_modes[i], &QRadioButton::clicked, this, [this, i] {
            m_mode = TSearchMode(i);
            ModeChanged(true);
        });
    }
    m_inputLabel = new QLabel;
    m_input = new QLineEdit;
    m_input->setObjectName(QStringLiteral("edSuche"));
    m_inputLabel->setBuddy(m_input);
    grid->addWidget(m_inputLabel, 1, 0);
    grid->addWidget(m_input, 1, 1, 1, 3);
    const QStringList periodTexts = {QStringLiteral("am :"), QStringLiteral("ab :"),
                                     QStringLiteral("von :"),
                                     QStringLiteral("gesamten Datenbestand durchsuchen")};
    // The mode and period buttons share one parent widget. Without two groups all eight would
    // exclude each other, and choosing a period would clear the mode.
    auto *periodGroup = new QButtonGroup(this);
    m_am = new TDDDateEdit;
    m_ab = new TDDDateEdit;
    m_von = new TDDDateEdit;
    m_bis = new TDDDateEdit;
    m_am->setObjectName(QStringLiteral("deAm"));
    m_ab->setObjectName(QStringLiteral("deAb"));
    m_von->setObjectName(QStringLiteral("deVon"));
    m_bis->setObjectName(QStringLiteral("deBis"));
    m_bisLabel = new QLabel(QStringLiteral("bis :"));
    // The index stands for a TSuchZeitraum value here, in the same way as for the modes above;
    // Suchen casts it back.
    for (int i = 0; i < 4; ++i) {
        m_periods[i] = new QRadioButton(periodTexts[i]);
        m_periods[i]->setObjectName(QStringLiteral("rbZeitraum%1").arg(i));
        periodGroup->addButton(m_periods[i]);
        connect(m_periods[i], &QRadioButton::clicked, this, [this] { ModeChanged(false); });
    }
    grid->addWidget(m_periods[0], 2, 0);
    grid->addWidget(m_am, 2, 1);
    grid->addWidget(m_periods[1], 3, 0);
    grid->addWidget(m_ab, 3, 1);
    grid->addWidget(m_periods[2], 4, 0);
    grid->addWidget(m_von, 4, 1);
    grid->addWidget(m_bisLabel, 4, 2, Qt::AlignRight);
    grid->addWidget(m_bis, 4, 3);
    grid->addWidget(m_periods[3], 5, 0, 1, 4);

    auto button = [](const char *name, const QString &text) {
        auto *b = new QPushButton(text);
        b->setObjectName(QLatin1String(name));
        // No button takes over Enter when it gets the focus; btnSuchen stays the default, so Enter
        // in the search field starts the search.
        b->setAutoDefault(false);
        return b;
    };
    btnSuchen = button("btnSuchen", QStringLiteral("Suchen"));
    btnSuchen->setDefault(true);
    btnBuchung = button("btnBuchung", QStringLiteral("Buchung bearbeiten"));
    btnMaster = button("btnMaster", QStringLiteral("Master bearbeiten"));
    btnGast = button("btnGast", QStringLiteral("Gast bearbeiten"));
    btnOK = button("btnOK", QStringLiteral("OK"));
    btnAbbrechen = button("btnAbbrechen", QStringLiteral("Abbrechen"));
    connect(btnSuchen, &QPushButton::clicked, this, &TDlgFindGastBuchung::Suchen);
    connect(btnBuchung, &QPushButton::clicked, this, &TDlgFindGastBuchung::EditBooking);
    connect(btnMaster, &QPushButton::clicked, this, [this] { EditAddress(true); });
    connect(btnGast, &QPushButton::clicked, this, [this] { EditAddress(false); });
    connect(btnOK, &QPushButton::clicked, this, &TDlgFindGastBuchung::TakeLine);
    connect(btnAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {btnSuchen, btnBuchung, btnMaster, btnGast})
        buttons->addWidget(b);
    m_animation = new TSearchAnimation;
    // A hidden widget normally gives up its place in the layout. Keeping it stops the column from
    // shifting each time a search starts or ends.
    QSizePolicy keepPlace = m_animation->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    m_animation->setSizePolicy(keepPlace);
    buttons->addWidget(m_animation, 0, Qt::AlignHCenter);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnAbbrechen);

    m_model = new QStandardItemModel(0, 6, this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("Buch. Nr."), QStringLiteral("Mastername"),
                                        QStringLiteral("Zimmer Nr."), QStringLiteral("Gastname"),
                                        QStringLiteral("Res. von"), QStringLiteral("Res. bis")});
    m_grid = new QTableView;
    m_grid->setObjectName(QStringLiteral("BuchSearchGrid"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(16);
    m_grid->horizontalHeader()->setStyleSheet(QStringLiteral("color: navy;"));
    m_grid->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {53, 115, 63, 128, 61, 65};
    for (int c = 0; c < 6; ++c)
        m_grid->setColumnWidth(c, widths[c] + 12);
    // Stays disabled until a search has found something.
    m_grid->setEnabled(false);
    // A double click does what the dialog was opened for: it takes the line when the caller wants
    // a result and otherwise opens the booking.
    connect(m_grid, &QTableView::doubleClicked, this, [this] {
        if (UseResult)
            TakeLine();
        else
            EditBooking();
    });
    // Must come after setModel, which gives the view a new selection model; a connection made
    // earlier would hang on the old one.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { EnableResultButtons(); });

    auto *top = new QHBoxLayout;
    top->addWidget(group, 1);
    top->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);
    // Works out the layout now, so that the size hints below count all the controls.
    layout->activate();
    setMinimumSize(qMax(560, sizeHint().width()), sizeHint().height());
    // The extra 200 pixels of height go to the grid, the only part with a vertical stretch.
    resize(minimumWidth(), minimumHeight() + 200);
    SetFormStorage(this, QStringLiteral("DlgFindGastBuchung\\"));
}

// The setup runs at the first show only; showing the dialog again keeps what the user has entered.
void TDlgFindGastBuchung::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    const QDate day = ZeitPunkt.isZero() ? QDate::currentDate() : ZeitPunkt.date();
    m_am->SetDate(day);
    m_ab->SetDate(day);
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so the two fields span the week of the
    // day. For a Wednesday (3) the start is 2 days back and the end 4 days ahead.
    m_von->SetDate(day.addDays(1 - day.dayOfWeek()));
    m_bis->SetDate(day.addDays(7 - day.dayOfWeek()));
    // This start value lasts only in guest mode. In the other modes ModeChanged(true) below
    // replaces it, with "am" for rooms and the whole data for the two number searches.
    m_periods[int(TSuchZeitraum::ab)]->setChecked(true);
    m_modes[m_mode]->setChecked(true);
    if (m_mode == stModeGast)
        ModeChanged(false);
    else
        ModeChanged(true);
    // Without a wanted result only searching and editing remain, so the dialog has nothing to
    // confirm and ends through the reject button.
    if (!UseResult) {
        btnOK->hide();
        btnAbbrechen->setText(QStringLiteral("Schließen"));
    }
    EnableResultButtons();
    m_input->setFocus();
}

// With byModeButton set, the period goes back to the mode's default and the input is emptied,
// since a name typed for one mode makes no sense as a number in another. With false only the label
// and the enabled states are brought up to date, so a click on a period keeps the typed text.
void TDlgFindGastBuchung::ModeChanged(bool byModeButton)
{
    const bool names = m_mode == stModeGast || m_mode == stModeZimmer;
    switch (m_mode) {
    case stModeGast:
        m_inputLabel->setText(QStringLiteral("Master / Gast :"));
        break;
    case stModeZimmer:
        m_inputLabel->setText(QStringLiteral("Zimmer Nr.:"));
        break;
    case stModeReservierung:
        m_inputLabel->setText(QStringLiteral("Reservierung Nr.:"));
        break;
    case stModeBuchung:
        m_inputLabel->setText(QStringLiteral("Buchung Nr.:"));
        break;
    }
    if (byModeButton) {
        if (names)
            m_periods[int(TSuchZeitraum::am)]->setChecked(true);
        else
            m_periods[int(TSuchZeitraum::alles)]->setChecked(true);
        m_input->clear();
        m_input->setFocus();
    }
    // The three dated periods apply to guest and room searches alone. The fourth button, for the
    // whole data, stays enabled in each mode.
    for (int i = 0; i < 3; ++i)
        m_periods[i]->setEnabled(names);
    // A date field can be used only while its own period is chosen.
    m_am->setEnabled(m_periods[0]->isChecked() && names);
    m_ab->setEnabled(m_periods[1]->isChecked() && names);
    m_von->setEnabled(m_periods[2]->isChecked() && names);
    m_bis->setEnabled(m_periods[2]->isChecked() && names);
    m_bisLabel->setEnabled(m_periods[2]->isChecked() && names);
}

// The selected line, or null when no row is current. The pointer leads into m_list, so it must not
// be kept beyond the next search, which fills the list again.
const TBuchSearchInfo *TDlgFindGastBuchung::Current() const
{
    const QModelIndex index = m_grid->currentIndex();
    return index.isValid() && index.row() < m_list.size() ? &m_list[index.row()] : nullptr;
}

// An edit button also needs its FrontdeskEntry function to be set; otherwise it stays grey. The
// guest button further needs a guest number, which a line may lack.
void TDlgFindGastBuchung::EnableResultButtons()
{
    const TBuchSearchInfo *line = Current();
    const bool any = !m_list.isEmpty();
    btnBuchung->setEnabled(any && line && FrontdeskEntry::ExecBuchungDlg);
    btnMaster->setEnabled(any && line && FrontdeskEntry::ExecKundeDlg);
    btnGast->setEnabled(any && line && line->GastNr > 0 && FrontdeskEntry::ExecKundeDlg);
    btnOK->setEnabled(any && line);
}

void TDlgFindGastBuchung::Suchen()
{
    TBuchSuche s;
    s.Mode = m_mode;
    s.Eingabe = m_input->text();
    // A checked but disabled button does not count. If none qualifies, the period keeps the value
    // TBuchSuche starts with.
    for (int i = 0; i < 4; ++i)
        if (m_periods[i]->isChecked() && m_periods[i]->isEnabled())
            s.Zeitraum = TSuchZeitraum(i);
    // Reservation and booking numbers are looked up without regard to dates.
    if (m_mode == stModeReservierung || m_mode == stModeBuchung)
        s.Zeitraum = TSuchZeitraum::alles;
    int typ = mtError;
    // An empty answer lets the search go on. Otherwise the text is shown with the message type
    // held in typ, and the previous hits stay in the grid.
    if (const QString why = CheckBuchSucheEingabe(s, &typ); !why.isEmpty()) {
        ShowMsgDlg(why, TMsgDlgType(typ), mbOK, 0);
        m_input->setFocus();
        return;
    }
    // An end before the start is moved up to it, in the visible field as well: 10.05. to 03.05.
    // becomes 10.05. to 10.05.
    if (s.Zeitraum == TSuchZeitraum::vonBis && m_bis->Date() < m_von->Date())
        m_bis->SetDate(m_von->Date());
    // Von comes from the field of the chosen period; a search of the whole data also gets the date
    // of the "von" field, so Zeitraum has to be read with it.
    s.Von = TDateTime::fromDate(s.Zeitraum == TSuchZeitraum::am   ? m_am->Date()
                                : s.Zeitraum == TSuchZeitraum::ab ? m_ab->Date()
                                                                  : m_von->Date());
    s.Bis = TDateTime::fromDate(m_bis->Date());
    QString error;
    bool complete = true;
    {
        // The inner block ends the animation and the wait cursor before a message is shown or the
        // dialog closes.
        const TSearchAnimationRun searching(m_animation);
        // The old rows go before m_list is read again, so no row is left that points to a
        // different hit.
        m_model->removeRows(0, m_model->rowCount());
        const TWaitCursor wait;
        complete = ReadSearchResults(s, m_list, &error);
    }
    // Rows are added in list order without sorting or skipping, as Current depends on equal
    // positions. Without a start date both date cells stay blank, and room number 0 is shown as
    // empty.
    for (const TBuchSearchInfo &i : std::as_const(m_list)) {
        const bool dates = !i.resvon.isZero();
        m_model->appendRow({new QStandardItem(QString::number(i.BuchNr)),
                            new QStandardItem(NameVorname(i.MName, i.MVorname)),
                            new QStandardItem(i.ZimmerNr ? QString::number(i.ZimmerNr) : QString()),
                            new QStandardItem(NameVorname(i.GName, i.GVorname)),
                            new QStandardItem(dates ? ShortDate(i.resvon) : QString()),
                            new QStandardItem(dates ? ShortDate(i.resbis) : QString())});
    }
    m_grid->setEnabled(!m_list.isEmpty());
    // Selecting the first hit lets the user edit or take it without a click.
    if (!m_list.isEmpty())
        m_grid->setCurrentIndex(m_model->index(0, 0));
    EnableResultButtons();
    // The hits read so far stay usable, but the return skips the automatic close: a single hit in
    // a broken-off search may not be the only one.
    if (!complete) {
        ShowMsgDlg(QStringLiteral("Die Suche wurde durch einen Datenbankfehler abgebrochen; die "
                                  "Liste ist unvollständig."),
                   mtWarning, mbOK, 0, QString());
        return;
    }
    // Only a single hit is taken without asking; none or several leave the dialog open.
    if (autoClose && UseResult && m_list.size() == 1)
        TakeLine();
}

// Reached from OK, a double click or the automatic close. ZeitPunkt, until now the day to search
// from, becomes the start date of the line and is zero when the line has none.
void TDlgFindGastBuchung::TakeLine()
{
    const TBuchSearchInfo *line = Current();
    if (!line)
        return;
    BuchNr = line->BuchNr;
    ResNr = line->ResNr;
    KndNr = line->MasterNr;
    ZimmerNr = line->ZimmerNr;
    GastNr = line->GastNr;
    ZeitPunkt = line->resvon;
    accept();
}

// Opens the address of the booking's master or of the guest. The grid is not read again
// afterwards, so a changed name appears with the next search.
void TDlgFindGastBuchung::EditAddress(bool master)
{
    const TBuchSearchInfo *line = Current();
    if (!line || !FrontdeskEntry::ExecKundeDlg)
        return;
    FrontdeskEntry::ExecKundeDlg(this, kdedit, master ? line->MasterNr : line->GastNr, nullptr,
                                 QVariantMap());
}

void TDlgFindGastBuchung::EditBooking()
{
    const TBuchSearchInfo *line = Current();
    if (!line || !FrontdeskEntry::ExecBuchungDlg)
        return;
    // The call gets copies, so whatever it does with its arguments, the numbers in m_list stay as
    // they were found.
    int buchNr = line->BuchNr;
    int resNr = line->ResNr;
    FrontdeskEntry::ExecBuchungDlg(this, bmEdit, buchNr, resNr, nullptr);
}

// The reference arguments are written only after mrOk; on false they keep the caller's values.
// Datum goes in as the day to search from and comes back as the start date of the chosen line,
// without its time. With UseResult false no line can be taken, so the answer is false.
bool ExecFindGastBuch(QWidget *owner, int &BuchNr, int &ResNr, int &KndNr, TSearchMode Mode,
                      bool UseResult, bool AutoClose, TDateTime &Datum, int &ZimmerNr,
                      int &GastNr)
{
    TDlgFindGastBuchung *dlg = nullptr;
    {
        // The wait cursor covers only the building of the dialog and ends before the modal run.
        const TWaitCursor wait;
        dlg = new TDlgFindGastBuchung(owner, Mode, UseResult, AutoClose, Datum);
    }
    const TFormReleaser release(dlg);
    if (ExecModalForm(dlg, owner, poOwnerFormCenter) != mrOk)
        return false;
    BuchNr = dlg->BuchNr;
    ResNr = dlg->ResNr;
    KndNr = dlg->KndNr;
    ZimmerNr = dlg->ZimmerNr;
    GastNr = dlg->GastNr;
    Datum = dlg->ZeitPunkt.dateOnly();
    return true;
}

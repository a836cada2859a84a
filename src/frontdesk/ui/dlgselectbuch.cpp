/*
 * Lets the user pick one booking for billing and returns its number. The constructor ends with
 * Aktualisieren, which reads the open bookings up to the day in m_datum and selects the first row;
 * that selection in turn makes ShowZimmer read the booking's rooms. The choice ends up in BuchNr,
 * which stays -1 until Uebernehmen or the extended search sets it and accepts the dialog.
 * ExecSelectBuch runs this cycle modally and passes the result on.
 */
#include "frontdesk/ui/dlgselectbuch.h"

#include "foundation/db/dberror.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/forms/formroutines.h"
#include "frontdesk/ui/frontdeskentries.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString SelectShortDate(const TDateTime &d)
{
    return d.isZero() ? QString() : d.date().toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

TdlgSelectBuch::TdlgSelectBuch(QWidget *owner, const TDateTime &datum) : QDialog(owner)
{
    setObjectName(QStringLiteral("dlgSelectBuch"));
    setWindowTitle(QStringLiteral("Buchung für Abrechnung auswählen"));
    m_datum = new TDDDateEdit;
    m_datum->setObjectName(QStringLiteral("deDatum"));
    m_datum->SetDate(datum.date());
    auto *refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("btnAktualisieren"));
    refresh->setText(QStringLiteral("aktualisieren"));
    refresh->setToolTip(QStringLiteral("Auswahl aktualisieren"));
    // A changed day takes effect through this button; editing m_datum alone does not reread the
    // list.
    connect(refresh, &QToolButton::clicked, this, &TdlgSelectBuch::Aktualisieren);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Offene Positionen berücksichtigen bis")));
    top->addWidget(m_datum);
    top->addWidget(refresh);
    top->addStretch();

    m_buch = new QTreeWidget;
    m_buch->setObjectName(QStringLiteral("lvBuchungen"));
    m_buch->setRootIsDecorated(false);
    m_buch->setHeaderLabels({QStringLiteral("Buch. Nr."), QStringLiteral("Kunde"), QString(),
                             QStringLiteral("Offene Pos.")});
    m_buch->headerItem()->setTextAlignment(0, Qt::AlignRight);
    m_buch->headerItem()->setTextAlignment(3, Qt::AlignRight);
    // Connected before the first Aktualisieren, so that selecting the first row already fills the
    // rooms.
    connect(m_buch, &QTreeWidget::currentItemChanged, this, &TdlgSelectBuch::ShowZimmer);
    connect(m_buch, &QTreeWidget::itemDoubleClicked, this, &TdlgSelectBuch::Uebernehmen);
    m_zimmer = new QTreeWidget;
    m_zimmer->setObjectName(QStringLiteral("lvZimmer"));
    m_zimmer->setRootIsDecorated(false);
    m_zimmer->setHeaderLabels({QStringLiteral("Kategorie"), QStringLiteral("Zimmer"),
                               QStringLiteral("Von"), QStringLiteral("Bis"),
                               QStringLiteral("Gastname")});

    auto *erweitert = new QPushButton(QStringLiteral("&Erweiterte Suche"));
    erweitert->setObjectName(QStringLiteral("btnErweitert"));
    // An auto-default button would take over Enter from OK as soon as it has the focus.
    erweitert->setAutoDefault(false);
    btnOK = new QPushButton(QStringLiteral("OK"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Abbrechen"));
    cancel->setObjectName(QStringLiteral("btnAbbrechen"));
    cancel->setAutoDefault(false);
    connect(btnOK, &QPushButton::clicked, this, &TdlgSelectBuch::Uebernehmen);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The search is an optional entry point: while it is unset, the click does nothing.
    connect(erweitert, &QPushButton::clicked, this, [this] {
        if (!FrontdeskEntry::ExecFindGastBuch)
            return;
        int buchNr = 0, resNr = 0, kndNr = 0, zimmer = 0, gast = 0;
        TDateTime day = TDateTime::fromDate(m_datum->Date());
        if (FrontdeskEntry::ExecFindGastBuch(this, buchNr, resNr, kndNr, stModeGast, true, false,
                                             day, zimmer, gast)) {
            // The number comes straight from the search, so it need not belong to a row of m_buch.
            BuchNr = buchNr;
            accept();
        }
    });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(erweitert);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(new QLabel(QStringLiteral("Buchungen")));
    layout->addWidget(m_buch, 2);
    layout->addWidget(new QLabel(QStringLiteral("Reservierte Zimmer")));
    layout->addWidget(m_zimmer, 1);
    layout->addLayout(buttons);
    setMinimumSize(590, 400);
    SetFormStorage(this, QStringLiteral("dlgSelectBuch\\"));
    // Comes last because it uses both lists, btnOK and the connections made above.
    Aktualisieren();
}

void TdlgSelectBuch::Aktualisieren()
{
    // Without a day the old list stays as it is.
    if (m_datum->Date().isNull())
        return;
    const QLocale german(QLocale::German);
    m_buch->clear();
    // The list is already cleared here, so after a failed read it holds no stale bookings and OK
    // is disabled below.
    try {
        for (const TOffeneBuchung &b : OffeneBuchungen(TDateTime::fromDate(m_datum->Date()))) {
            // The German locale groups and separates the amount: 1234.5 becomes 1.234,50.
            auto *item = new QTreeWidgetItem({QString::number(b.BuchNr), b.Name1, b.Name2,
                                              german.toString(b.Summe, 'f', 2)});
            // The number is kept as data as well, so that ShowZimmer and Uebernehmen need not
            // parse the cell text.
            item->setData(0, Qt::UserRole, b.BuchNr);
            item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
            item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
            m_buch->addTopLevelItem(item);
        }
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
    }
    for (int c = 0; c < 4; ++c)
        m_buch->resizeColumnToContents(c);
    // Selecting a row triggers ShowZimmer by signal; an empty list has no row to select, so the
    // rooms are cleared by a direct call.
    if (m_buch->topLevelItemCount() > 0)
        m_buch->setCurrentItem(m_buch->topLevelItem(0));
    else
        ShowZimmer();
    btnOK->setEnabled(m_buch->topLevelItemCount() > 0);
}

void TdlgSelectBuch::ShowZimmer()
{
    m_zimmer->clear();
    QTreeWidgetItem *current = m_buch->currentItem();
    if (!current)
        return;
    try {
        // A room number of 0 means no room is assigned yet and leaves the cell blank.
        for (const TResZimmer &z : ReservierteZimmer(current->data(0, Qt::UserRole).toInt()))
            m_zimmer->addTopLevelItem(
                new QTreeWidgetItem({z.Kategorie, z.Zimmer ? QString::number(z.Zimmer) : QString(),
                                     SelectShortDate(z.Von), SelectShortDate(z.Bis), z.GastName}));
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
    }
}

// Serves OK and the double click. BuchNr must be set before accept, as the caller reads it once
// the dialog has closed.
void TdlgSelectBuch::Uebernehmen()
{
    QTreeWidgetItem *current = m_buch->currentItem();
    if (!current)
        return;
    BuchNr = current->data(0, Qt::UserRole).toInt();
    accept();
}

// Returns the chosen booking number, or -1 when the dialog was cancelled.
int ExecSelectBuch(QWidget *owner, const TDateTime &Datum)
{
    TdlgSelectBuch *dlg = nullptr;
    {
        // The constructor queries the database, so the wait cursor covers it; the block ends
        // before the dialog opens for input.
        const TWaitCursor wait;
        dlg = new TdlgSelectBuch(owner, Datum);
    }
    // The destructor of release runs after the return expression is evaluated, so BuchNr is read
    // first.
    const TFormReleaser release(dlg);
    return ExecModalForm(dlg, owner, poOwnerFormCenter) == mrOk ? dlg->BuchNr : -1;
}

/*
 * Lets the user set a guest's arrival and departure within the period of the room.
 * ExecSetGastvonbisDlg hands over the booking, the stay and the guest as plain pointers before the
 * dialog runs; showEvent fills the fields from them, and btnOkClick checks the dates and writes
 * them into the guest. The stay may be null, in which case the guest counts as not assigned and no
 * room period limits the dates.
 */
#include "booking/ui/dlgsetgastvonbis.h"

#include "booking/buchung.h"
#include "booking/buchungcontext.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/settings/formatsettings.h"
#include "foundation/ui/forms/formroutines.h"

#include <QApplication>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString DateText(const TDateTime &d)
{
    // The fixed pattern stands in while the format settings hold no short date format.
    return d.date().toString(FormatSettings.ShortDateFormat.isEmpty()
                                 ? QStringLiteral("dd.MM.yyyy")
                                 : FormatSettings.ShortDateFormat);
}

QLabel *NavyLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: navy"));
    return l;
}

} // namespace

TdlgSetGastvonbis::TdlgSetGastvonbis(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Gast An- und Abreise festlegen"));
    auto *outer = new QVBoxLayout(this);
    auto *panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    auto *grid = new QGridLayout(panel);
    QLabel *hint = NavyLabel(QStringLiteral("Legen Sie hier das genaue An- und Abreisedatum des "
                                            "Gastes fest, wenn es sich vom Reservierungszeitraum "
                                            "des Zimmers unterscheidet."),
                             panel);
    hint->setWordWrap(true);
    grid->addWidget(hint, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Zimmer"), panel), 1, 0);
    lblRes = NavyLabel(QString(), panel);
    grid->addWidget(lblRes, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Gast"), panel), 2, 0);
    lblGast = NavyLabel(QString(), panel);
    grid->addWidget(lblGast, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Anreise am"), panel), 3, 0);
    devon = new QDateEdit(panel);
    devon->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    devon->setCalendarPopup(true);
    grid->addWidget(devon, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Abreise am"), panel), 4, 0);
    debis = new QDateEdit(panel);
    debis->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    debis->setCalendarPopup(true);
    grid->addWidget(debis, 4, 1);
    outer->addWidget(panel);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    outer->addLayout(buttons);
    // The window follows its layout's size hint, so it still fits when showEvent puts longer texts
    // into the labels; the user can't resize it.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    connect(btnOk, &QPushButton::clicked, this, &TdlgSetGastvonbis::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    SetFormStorage(this, QStringLiteral("dlgSetGastvonbis\\"));
}

// The fields are filled here and not in the constructor because the pointers are set only after
// construction.
void TdlgSetGastvonbis::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!gast)
        return;
    lblGast->setText(gast->Name2.isEmpty() ? gast->Name1
                                           : gast->Name1 + QStringLiteral(", ") + gast->Name2);
    if (res) {
        lblRes->setText(
            res->ObjTyp
            + (res->ObjNr ? QStringLiteral(" (%1)").arg(res->ObjNr) : QStringLiteral(" (?)"))
            + QStringLiteral(" vom ") + DateText(res->von) + QStringLiteral(" bis ")
            + DateText(res->bis));
        // Each date is judged on its own and replaced by the room's when it doesn't fit. Arrival
        // may be no later than the day before the room's end, departure no earlier than the day
        // after its start. For a room from the 10th to the 15th, a guest stored from the 8th to
        // the 12th is offered the 10th to the 12th.
        const bool vonInside = gast->von >= res->von && gast->von <= res->bis.addDays(-1);
        const bool bisInside = gast->bis >= res->von.addDays(1) && gast->bis <= res->bis;
        devon->setDate((vonInside ? gast->von : res->von).date());
        debis->setDate((bisInside ? gast->bis : res->bis).date());
    } else {
        lblRes->setText(QStringLiteral("nicht zugeordnet"));
        // Without a stay there is no period to start from, so one night from today is offered.
        devon->setDate(TDateTime::Today().date());
        debis->setDate(TDateTime::Today().addDays(1).date());
    }
}

void TdlgSetGastvonbis::btnOkClick()
{
    const TDateTime von = TDateTime::fromDate(devon->date());
    const TDateTime bis = TDateTime::fromDate(debis->date());
    // Equal dates are refused too, so a period has at least one night.
    if (bis <= von) {
        ShowMsgDlg(QStringLiteral("Bitte einen gültigen Zeitraum eingeben."), mtWarning, mbOK);
        return;
    }
    // The edits deliver dates without a time, so the room's bounds are reduced to dates as well;
    // otherwise a room starting at 14:00 would refuse a guest arriving that same day.
    if (res && (von < res->von.dateOnly() || bis > res->bis.dateOnly())) {
        ShowMsgDlg(QStringLiteral("Das An- und Abreisedatum muß im Reservierungszeitraum des "
                                  "Zimmers liegen."),
                   mtWarning, mbOK);
        return;
    }
    // The guest is updated before the comparison, which gets only the stay and so can learn of the
    // new dates only through the guest.
    gast->Res = res;
    gast->von = von;
    gast->bis = bis;
    // When the comparison answers false the dialog stays open; without a stay or a booking it is
    // skipped.
    if (res && Buch && !Buch->CompareGastListToResDet(res))
        return;
    accept();
}

bool ExecSetGastvonbisDlg(TBuchung *Buch, TReserv *res, TGast *gast)
{
    TdlgSetGastvonbis dlg(QApplication::activeWindow());
    // Must come before exec, since showing the dialog already reads these pointers. The dialog
    // owns none of them.
    dlg.Buch = Buch;
    dlg.res = res;
    dlg.gast = gast;
    return dlg.exec() == QDialog::Accepted;
}

void InstallSetGastvonbisDialog()
{
    TBuchungContext::MainDefault().SetGastvonbis = ExecSetGastvonbisDlg;
}

/*
 * Extends the room plan window by a date field and by a reaction to booking changes. The
 * constructor finds the base class's panels by object name, and a chosen day goes through
 * PositionOn like the base's own jump to today.
 */
#include "roomplan/ui/frmkategoriespiegel.h"

#include "foundation/messages/globalrefresh.h"
#include "foundation/settings/formatsettings.h"

#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QLayoutItem>

TfrmKategorieSpiegel::TfrmKategorieSpiegel(QWidget *owner) : TfrmZimmerplan(owner)
{
    setObjectName(QStringLiteral("frmKategorieSpiegel"));
    setWindowTitle(QStringLiteral("Kategoriespiegel"));

    // The control strip grows by the date field between the scroll and the period buttons.
    if (auto *strip = findChild<QWidget *>(QStringLiteral("pnControl")))
        strip->setFixedHeight(60);
    auto *panel = findChild<QWidget *>(QStringLiteral("pnTimeScroll"));
    auto *grid = panel ? qobject_cast<QGridLayout *>(panel->layout()) : nullptr;
    dpeShowThisDate = new QDateEdit(QDate::currentDate());
    dpeShowThisDate->setObjectName(QStringLiteral("dpeShowThisDate"));
    dpeShowThisDate->setDisplayFormat(ShortDateFormat());
    dpeShowThisDate->setCalendarPopup(true);
    dpeShowThisDate->setFixedSize(119, 21);
    if (grid) {
        // The base puts its period buttons into row 1; they move to row 2 so that the date field
        // can take their place.
        if (QLayoutItem *periods = grid->itemAtPosition(1, 0)) {
            grid->removeItem(periods);
            grid->addItem(periods, 2, 0);
        }
        grid->addWidget(dpeShowThisDate, 1, 0);
    }
    // Connected after the field has its first date, so building the window does not reposition the
    // plan.
    connect(dpeShowThisDate, &QDateEdit::dateChanged, this, [this](const QDate &day) {
        if (day.isValid())
            PositionOn(TDateTime::fromDate(day));
    });
}

bool TfrmKategorieSpiegel::event(QEvent *e)
{
    // Bookings changed in other windows show at once.
    if (int(e->type()) == WM_BUCHUNG_CHANGED) {
        RefreshWhenIdle();
        return true;
    }
    return TfrmZimmerplan::event(e);
}

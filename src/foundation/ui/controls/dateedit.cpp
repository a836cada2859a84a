#include "foundation/ui/controls/dateedit.h"

#include "foundation/core/dateinput.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// A small sheet of a calendar: a coloured head and a grid of days.
QIcon CalendarIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 13, 12);
    p.fillRect(2, 3, 12, 3, QColor(200, 60, 50));
    p.setPen(QColor(120, 120, 120));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            p.drawPoint(3 + col * 3, 8 + row * 2);
    return QIcon(pixmap);
}
} // namespace

TDDDateEdit::TDDDateEdit(QWidget *parent) : QLineEdit(parent)
{
    setMaxLength(19);
    QAction *calendar = addAction(CalendarIcon(), QLineEdit::TrailingPosition);
    calendar->setToolTip(QStringLiteral("Kalender"));
    connect(calendar, &QAction::triggered, this, &TDDDateEdit::ShowCalendar);
    connect(this, &QLineEdit::editingFinished, this, [this] {
        const QString before = text();
        Normalise();
        if (isModified() || before != text())
            emit DateEdited();
        setModified(false);
    });
    connect(this, &QLineEdit::textEdited, this, [this] { m_selectOnClick = false; });
    // Wide enough for "dd.MM.yyyy" and the calendar button.
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 28);
}

QString TDDDateEdit::TextOf(const TDateTime &moment)
{
    if (moment.isZero())
        return QString();
    if (moment.time() == QTime(0, 0))
        return moment.date().toString(QStringLiteral("dd.MM.yyyy"));
    // Date and time apart: a wall-clock moment in a clock change has no local QDateTime.
    return moment.date().toString(QStringLiteral("dd.MM.yyyy")) + u' '
        + moment.time().toString(moment.time().second() ? QStringLiteral("HH:mm:ss")
                                                        : QStringLiteral("HH:mm"));
}

void TDDDateEdit::SetMoment(const TDateTime &moment)
{
    setText(TextOf(moment));
    setModified(false);
    m_selectOnClick = true;
}

TDateTime TDDDateEdit::Moment() const
{
    const std::optional<TDateInput> input = ParseGermanDate(text(), QDate::currentDate());
    if (!input)
        return TDateTime();
    return TDateTime::fromDate(input->Date, input->Time.isValid() ? input->Time : QTime(0, 0));
}

bool TDDDateEdit::IsValidInput() const
{
    return IsEmpty() || ParseGermanDate(text(), QDate::currentDate()).has_value();
}

void TDDDateEdit::Normalise()
{
    if (IsEmpty() || !IsValidInput())
        return;
    const bool modified = isModified();
    setText(TextOf(Moment()));
    setModified(modified);
}

void TDDDateEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // The date is selected, so that typing replaces it whole: at once, and once more after a
    // click has placed the cursor.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    selectAll();
    QTimer::singleShot(0, this, [this] {
        if (hasFocus())
            selectAll();
    });
}

void TDDDateEdit::keyPressEvent(QKeyEvent *event)
{
    // Alt+Down opens the calendar, as in the program's other drop-downs.
    if (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) {
        ShowCalendar();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TDDDateEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QLineEdit::mouseReleaseEvent(event);
    // A click into a date nobody typed yet selects it, so that typing replaces it instead of
    // running into it ("01.01.20271.7.21"); a second click places the cursor.
    if (m_selectOnClick && !hasSelectedText())
        selectAll();
    m_selectOnClick = false;
}

void TDDDateEdit::ShowCalendar()
{
    if (isReadOnly() || !isEnabled())
        return;
    if (!m_popup) {
        m_popup = new QFrame(this, Qt::Popup);
        m_popup->setFrameShape(QFrame::StyledPanel);
        auto *layout = new QVBoxLayout(m_popup);
        layout->setContentsMargins(1, 1, 1, 1);
        m_calendar = new QCalendarWidget(m_popup);
        m_calendar->setObjectName(QStringLiteral("calendar"));
        m_calendar->setLocale(QLocale(QLocale::German, QLocale::Germany));
        m_calendar->setFirstDayOfWeek(Qt::Monday);
        m_calendar->setGridVisible(true);
        layout->addWidget(m_calendar);
        connect(m_calendar, &QCalendarWidget::clicked, this, [this](const QDate &date) {
            const TDateTime old = Moment();
            SetMoment(TDateTime::fromDate(date, old.isZero() ? QTime(0, 0) : old.time()));
            m_popup->hide();
            setFocus(Qt::PopupFocusReason);
            selectAll(); // typing replaces the picked date
            emit DateEdited();
        });
    }
    m_popup->setWindowTitle(m_calendarTitle);
    const TDateTime shown = Moment();
    m_calendar->setSelectedDate(shown.isZero() ? QDate::currentDate() : shown.date());
    m_popup->adjustSize();
    m_popup->move(mapToGlobal(QPoint(0, height())));
    m_popup->show();
    m_calendar->setFocus();
}

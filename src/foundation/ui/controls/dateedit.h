#pragma once

#include "foundation/core/datetime.h"

#include <QLineEdit>

class QCalendarWidget;
class QFrame;

// The one date input of the program: a text field that takes dates as German users type them
// ("20.07.2021", "1.7.21", "010721"; see dateinput.h for the rule of two-digit years), with a
// button that opens a calendar. Typing over a selected date replaces it; so does typing after
// the first click into a date that was set or picked and not edited yet. Leaving the field
// writes a valid date out in full ("01.07.2021"); a time of day, when the value has one, stands
// behind the date. An empty field is "no date" (day 0).
class TDDDateEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TDDDateEdit(QWidget *parent = nullptr);

    void SetMoment(const TDateTime &moment);
    // The date shown; day 0 when the field is empty. Text that is no date gives day 0 as well:
    // check IsValidInput before taking it.
    TDateTime Moment() const;
    void SetDate(const QDate &date)
    {
        SetMoment(date.isValid() ? TDateTime::fromDate(date) : TDateTime());
    }
    QDate Date() const { return Moment().isZero() ? QDate() : Moment().date(); }
    bool IsValidInput() const;
    bool IsEmpty() const { return text().trimmed().isEmpty(); }

    void SetCalendarTitle(const QString &title) { m_calendarTitle = title; }
    void ShowCalendar();
    QCalendarWidget *Calendar() const { return m_calendar; }

signals:
    // The user changed the date (typed and left the field, or picked a day).
    void DateEdited();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void Normalise();
    static QString TextOf(const TDateTime &moment);

    QFrame *m_popup = nullptr;
    QCalendarWidget *m_calendar = nullptr;
    QString m_calendarTitle;
    bool m_selectOnClick = false; // the date shown was set or picked, not typed
};

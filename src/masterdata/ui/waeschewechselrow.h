#pragma once

#include <QObject>

class QCheckBox;
class QFormLayout;
class QSpinBox;

// "Wäschewechsel alle [n] Tage" of a room or room category: the days are the record's bound
// interval column, 0 meaning no laundry change. Without the tick the record keeps 0; with it
// at least one day. The days can be edited only while a record is shown and the tick is set.
class TWaeschewechselRow : public QObject
{
    Q_OBJECT

public:
    // Adds the row to form.
    TWaeschewechselRow(QFormLayout *form, QObject *parent);

    // The box the form binds to the interval column.
    QSpinBox *Days() const { return seWaeschewechsel; }
    bool Checked() const;
    // After the binding showed a record's days, or none.
    void Shown(bool record);
    // A record is shown, or none.
    void SetRecord(bool record);

signals:
    // The user set or cleared the tick.
    void Edited();

private:
    void Clicked(bool checked);
    void EnableDays();

    QCheckBox *cbWaeschewechsel = nullptr;
    QSpinBox *seWaeschewechsel = nullptr;
    bool m_record = false;
};

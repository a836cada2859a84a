/*
 * Keeps a tick and a number of days in step, where only the number belongs to the record. Shown
 * derives the tick from the number, Clicked the number from the tick, and both finish by enabling
 * or disabling the box.
 */
#include "masterdata/ui/waeschewechselrow.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>

#include <algorithm>

TWaeschewechselRow::TWaeschewechselRow(QFormLayout *form, QObject *parent) : QObject(parent)
{
    cbWaeschewechsel = new QCheckBox(QStringLiteral("Wäschewechsel alle"));
    cbWaeschewechsel->setObjectName(QStringLiteral("cbWaeschewechsel"));
    seWaeschewechsel = new QSpinBox;
    // clicked, not toggled: setChecked in Shown does not emit it, so showing a record does not
    // count as an edit.
    connect(cbWaeschewechsel, &QCheckBox::clicked, this, &TWaeschewechselRow::Clicked);
    auto *row = new QHBoxLayout;
    row->addWidget(cbWaeschewechsel);
    row->addWidget(seWaeschewechsel);
    row->addWidget(new QLabel(QStringLiteral("Tage")));
    row->addStretch();
    form->addRow(QString(), row);
}

bool TWaeschewechselRow::Checked() const
{
    return cbWaeschewechsel->isChecked();
}

void TWaeschewechselRow::Shown(bool record)
{
    m_record = record;
    cbWaeschewechsel->setChecked(seWaeschewechsel->value() > 0);
    seWaeschewechsel->setMinimum(Checked() ? 1 : 0);
    EnableDays();
}

void TWaeschewechselRow::SetRecord(bool record)
{
    m_record = record;
    EnableDays();
}

void TWaeschewechselRow::Clicked(bool checked)
{
    // The minimum goes first: while it is 1, setValue(0) would be raised to 1. Clearing the tick
    // at 7 days gives 0, and setting it again gives 1, not 7.
    seWaeschewechsel->setMinimum(checked ? 1 : 0);
    seWaeschewechsel->setValue(checked ? std::max(1, seWaeschewechsel->value()) : 0);
    EnableDays();
    emit Edited();
}

void TWaeschewechselRow::EnableDays()
{
    seWaeschewechsel->setEnabled(m_record && Checked());
}

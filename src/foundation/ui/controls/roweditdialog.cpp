#include "foundation/ui/controls/roweditdialog.h"

#include <QTimer>

void TRowEditDialog::reject()
{
    Cancel();
    QDialog::reject();
}

void TRowEditDialog::Cancel()
{
    if (m_state == esBrowse)
        return;
    const int back = m_state == esInsert ? m_beforeInsert : m_current;
    m_state = esBrowse;
    SelectRow(back >= 0 && back < RowCount() ? back : (RowCount() == 0 ? -1 : 0));
}

void TRowEditDialog::OnCurrentRowChanged(int gridRow)
{
    if (m_filling)
        return;
    const int target = RowIndexOfGridRow(gridRow);
    if (m_state == esBrowse) {
        SelectRow(target);
        return;
    }
    if (target == m_current && m_state == esEdit)
        return;
    // The row being edited is stored before the move; the grid is rebuilt afterwards, which
    // cannot happen inside its own selection signal.
    const QVariant targetKey = target >= 0 ? RowKey(target) : QVariant();
    QTimer::singleShot(0, this, [this, targetKey] {
        if (!Post()) {
            SelectGridRow(m_current); // back to the row being edited, its fields as they are
            return;
        }
        for (int i = 0; i < RowCount(); ++i)
            if (targetKey.isValid() && RowKey(i) == targetKey)
                SelectRow(i);
    });
}

void TRowEditDialog::OnNeu()
{
    if (!Post())
        return;
    StartInsert();
}

void TRowEditDialog::OnSpeichern()
{
    Post();
}

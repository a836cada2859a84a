#pragma once

#include "foundation/core/listmodel.h"
#include "foundation/dictionary/dddataset.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPair>
#include <QStringList>

class QPushButton;
class QTableView;
class TDDAccess;

enum TDDWndState { DDWS_INIT, DDWS_INSERT, DDWS_EDIT };

// Edits every row of a small dictionary-described table in one window: the rows in a grid, the
// row being edited in input controls laid over its cells, and each new, changed or deleted row
// written at once through the caller's record access. Closing the window while a row is begun
// asks whether to store it.
class TDlgDDTableEdit : public QDialog
{
    Q_OBJECT

public:
    TDlgDDTableEdit(QWidget *owner, TDDAccess &access, const QStringList &keyFieldNames,
                    bool enableExport, const QString &expFile);

    TDDWndState DataWndState() const { return m_state; }
    bool DataChanged() const { return m_dataChanged; }
    QTableView *Grid() const { return m_grid; }
    QWidget *Control(const QString &fieldName) const;

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString RowsSql() const;
    void ReadRows();
    void SetDataWndState(TDDWndState state);
    void ValuesToControls();
    void ControlsToValues();
    void PlaceControls();
    QVariantList CurrentKeyValues() const;
    TDDRow RowFromRecord() const;
    int CurrentRow() const;

    void EditClick();
    void NeuClick();
    bool SpeichernClick();
    void LoeschenClick();
    void ExportClick();
    // Escape in the grid: asks whether to store what was begun.
    void CancelRow();

    TDDAccess &DDAccess;
    QStringList KeyFieldNames;
    QString ExpFile;
    bool EnableExport = false;
    bool CanExport = false;
    bool CanPrint = false;

    TDDWndState m_state = DDWS_INIT;
    bool m_dataChanged = false;
    bool m_shown = false;
    QList<const TDDFieldDesc *> m_visible;
    QList<QPair<QString, QWidget *>> CtrlList;
    QHash<QString, QHash<QString, QString>> m_lookupTexts; // column -> key -> display text
    TListModel<TDDRow> m_model;
    int m_newRow = -1;

    QTableView *m_grid = nullptr;
    QPushButton *btnEdit = nullptr;
    QPushButton *btnNeu = nullptr;
    QPushButton *btnSpeichern = nullptr;
    QPushButton *btnLoeschen = nullptr;
    QPushButton *btnDrucken = nullptr;
    QPushButton *btnExport = nullptr;
    QPushButton *btnSchliessen = nullptr;
};

// Shows the table editor for the record access's table, rows ordered by the key names; the
// file name is taken trimmed and without surrounding double quotes.
void ExecTableEditDlg(QWidget *owner, const QString &caption, const QStringList &keyFieldNames,
                      TDDAccess &access, bool enableExport, const QString &expFile);

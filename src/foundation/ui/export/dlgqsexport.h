#pragma once

#include "foundation/dictionary/dbexport.h"

#include <QDialog>
#include <QListWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// A list of fields that takes entries dragged from its partner list only.
class TExpFieldList : public QListWidget
{
    Q_OBJECT

public:
    using QListWidget::QListWidget;
    TExpFieldList *Partner = nullptr;

signals:
    void EntriesDropped(TExpFieldList *from);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

// "Export": the user chooses the fields, the separator, the quotation mark, whether the field
// names come first and whether the rows go to a file or to the clipboard. The fields' visibility
// is changed only while the export runs.
class TDlgQSExport : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgQSExport(QWidget *parent = nullptr);

    void SetData(TExportSource *data, const QString &exportFile);
    TDBExport &Exporter() { return m_export; }

    // Moves the selected entries (all with allEntries) from one list to the end of the other.
    void MoveEntries(TExpFieldList *from, bool allEntries);

private:
    void FillLists();
    void UpdateButtons();
    void UpdateTarget();
    void BrowseFile();
    void btnStartClick();
    enum class TExportOutcome { Written, Failed, Declined };
    TExportOutcome RunExport(QString &error);
    QString ReplacedCharsNote() const;
    void ToggleChangedFields();

    TDBExport m_export;
    TExportSource *m_data = nullptr;

    QLabel *lblHint = nullptr;
    TExpFieldList *lbOut = nullptr;
    TExpFieldList *lbIn = nullptr;
    QPushButton *btnIn = nullptr;
    QPushButton *btnOut = nullptr;
    QPushButton *btnAllIn = nullptr;
    QPushButton *btnAllOut = nullptr;
    QRadioButton *rbFile = nullptr;
    QRadioButton *rbClipboard = nullptr;
    QLabel *lblFile = nullptr;
    QLineEdit *edFile = nullptr;
    QToolButton *btnFile = nullptr;
    QComboBox *cbDelimiter = nullptr;
    QComboBox *cbQuote = nullptr;
    QCheckBox *cbHeader = nullptr;
    QPushButton *btnStart = nullptr;
    QPushButton *btnClose = nullptr;
};

// Shows the export dialog for the rows; an empty caption keeps "Export".
void ExecExportDlg(QWidget *AOwner, const QString &Caption, TExportSource *Data,
                   const QString &ExportFile);

// The save dialog of the export's target, with the file types a list is written as; empty when
// cancelled.
QString AskExportFileName(QWidget *owner, const QString &preset);

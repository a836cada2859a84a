#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

// "Kundendaten importieren": every filled row of a workbook's first sheet becomes a new
// customer. "Schließen" during an import stops it after the current row and then closes.
class TDlgKndImport : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgKndImport(QWidget *owner = nullptr);

    void btnImportClick();
    void btnCloseClick();
    bool Running() const { return m_running; }

    // Picks the workbook; empty when the user cancels. Tests put a chooser of their own here.
    using TFileChooser = std::function<QString(QWidget *owner)>;
    static TFileChooser &FileChooser();

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    QLabel *lbDatensatzInfo = nullptr;
    QPushButton *btnImport = nullptr;
    QPushButton *btnClose = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QCheckBox *cbErrorLog = nullptr;
    bool m_running = false;
    bool m_closeAfterImport = false;
};

#pragma once

#include "interfaces/onvarashown.h"
#include "interfaces/onvarasync.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TDDDataSet;
class TFieldBinding;
class TOnvaraRunPanel;
class TQSDBGrid;

// "Onvara Konfiguration": the web portal's settings row, a synchronisation by hand ("Update")
// with the last exchange in a memo that Ctrl+F10 shows and hides, and "Reset", which marks the
// hotel's data for sending again. While "Update" runs, the dialog shows how far it is and takes
// no input but its "Abbrechen" and its closing ("Schließen", Escape, the title bar), which
// cancels the run and closes once the run has ended. How the run ended stays said until the
// next one; the memo shows no earlier run's exchange.
class TDlgOnvaraConfig : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgOnvaraConfig(QWidget *owner = nullptr);

    // The run the button starts; the memo shows its exchange, a failure its message.
    void UpdateClick();
    void btnResetClick();
    // Asks to store a changed row first, as every data window does; during a run it cancels
    // the run and closes when the run has ended.
    void reject() override;

    // How much the dialog grows when the memo is shown.
    static constexpr int MemoHeight = 225;
    // Characters the memo takes in one turn of the event loop, to the next line's end.
    static constexpr qsizetype MemoPiece = 32 * 1024;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool BeforePost();
    // The exchange in the memo, without holding the window.
    void ShowExchange(const TOnvaraSync::TResult &r, const QString &pwd, TOnvaraProgress *progress);

    TDDDataSet *m_data = nullptr;
    TFieldBinding *m_binding = nullptr;
    TQSDBGrid *m_grid = nullptr;
    QLineEdit *edUser = nullptr;
    QLineEdit *edPwd = nullptr;
    QLineEdit *edInterval = nullptr;
    QLineEdit *edHost = nullptr;
    QLineEdit *edPath = nullptr;
    QCheckBox *cbActive = nullptr;
    QCheckBox *cbSSL = nullptr;
    QPlainTextEdit *memXML = nullptr;
    QLabel *lbExceptionDisplay = nullptr;
    TOnvaraRunPanel *m_run = nullptr;
    bool m_opened = false;
    bool m_closeAfterRun = false;
};

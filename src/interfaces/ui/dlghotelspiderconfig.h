#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QThread;
class TDDDataSet;
class TDDDateEdit;
class TFieldBinding;

// "Hotel-Spider Konfiguration": the channel manager's settings row, the connection test, a
// transfer by hand and, on the support page (Ctrl+F10), single messages and sending everything
// again. OK stores the row and reloads the program's settings.
class TDlgHotelSpiderConfig : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgHotelSpiderConfig(QWidget *owner = nullptr);
    ~TDlgHotelSpiderConfig() override;

    // Set by a transfer thread started here: true once a ping was answered.
    bool PingTest = false;

    // The transfer thread's hand-over: the exchange text for the memo, and the ping result.
    Q_INVOKABLE void DoVisualThreadSwap(const QString &XMLMsg, bool Ping);

    QTabWidget *pcMain = nullptr;
    QWidget *tsZugangsdaten = nullptr;
    QWidget *tsEinstellungen = nullptr;
    QWidget *tsSupport = nullptr;
    QComboBox *cbVersion = nullptr;
    QLineEdit *edHotelName = nullptr;
    QLineEdit *edHotelCode = nullptr;
    QLineEdit *edMsgID = nullptr;
    QLineEdit *edMsgPwd = nullptr;
    QPushButton *btnVerbindungsTest = nullptr;
    QLabel *lbTest2 = nullptr;
    QCheckBox *cbActive = nullptr;
    QCheckBox *cbSSL = nullptr;
    QSpinBox *edDateRange = nullptr;
    QSpinBox *edInterval = nullptr;
    QComboBox *cbLanguage = nullptr;
    QCheckBox *cbResImport = nullptr;
    QLabel *lbResFromDate = nullptr;
    TDDDateEdit *deResFromDate = nullptr;
    QCheckBox *cbLog = nullptr;
    QSpinBox *edOnlineMonate = nullptr;
    QSpinBox *edOnlineNaechte = nullptr;
    QPlainTextEdit *memXML = nullptr;
    QPushButton *btnReset = nullptr;
    QPushButton *btnUpdate = nullptr;
    QPushButton *btnHotelSpider = nullptr;
    QSpinBox *edHSMsgNo = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormCreate();
    void cbResImportClick();
    bool qryHotelSpiderBeforePost();
    // The login and the interval are needed only to transfer: when "Automatisch starten" is on.
    bool CheckInput();
    // The login the channel manager asks of every transfer: each field filled.
    bool CheckLogin();
    void btnOKClick();
    void btnVerbindungsTestClick();
    void btnUpdateClick();
    void btnHotelSpiderClick();
    void btnResetClick();
    // Hands a transfer thread to the main window, which runs one at a time and waits for it
    // when the program closes; without one, runs it here.
    void StartTransfer(int HSMsgNo);
    int Version() const;

    TDDDataSet *qryHotelSpider = nullptr;
    TFieldBinding *m_binding = nullptr;
    bool m_checkInput = false;
};

#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class TDDDataSet;
class TFieldBinding;
class TQSDBGrid;

// "HotelPartner Konfiguration": the availability upload's settings rows. Ctrl+F10 shows the
// hidden button "ComCheck", which builds the file, shows it and uploads it with the stored row.
// The password is typed hidden and never listed.
class TDlgHotelPartnerConfig : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgHotelPartnerConfig(QWidget *owner = nullptr);

    void Button1Click();
    // Asks to store a changed row first, as every data window does.
    void reject() override;

    // The FTPS authorities of the check by hand; empty: the system's (tests set their own).
    static QString &ComCheckCaFile();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool BeforePost();

    TDDDataSet *m_data = nullptr;
    TFieldBinding *m_binding = nullptr;
    TQSDBGrid *m_grid = nullptr;
    QLineEdit *edHost = nullptr;
    QLineEdit *edUser = nullptr;
    QLineEdit *edPwd = nullptr;
    QLineEdit *edPath = nullptr;
    QLineEdit *edInterval = nullptr;
    QCheckBox *cbActive = nullptr;
    QCheckBox *cbSSL = nullptr;
    QPushButton *Button1 = nullptr;
    bool m_opened = false;
};

#pragma once

#include <QDialog>
#include <QList>
#include <QPair>

class QLineEdit;
class QPushButton;

// Asks for the password of ADMIN when the program starts without any user files.
class TFirstStartDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int MinPasswordLength = 8;

    explicit TFirstStartDlg(QWidget *parent = nullptr);
    QString Password() const;

private:
    void btnOkClick();

    QLineEdit *edPassword1;
    QLineEdit *edPassword2;
    QPushButton *btnOk;
    QPushButton *btnCancel;
};

// A first start: when no user file stands in the folder (or a first start was cut off while it
// wrote them, TUserVerw::UserFilesMissing), asks once for ADMIN's password and writes the user
// files with ADMIN as their one user. True when the files were there or have been written, or
// another login wrote them while the dialog was open (said; the login follows); false when the
// dialog was cancelled or writing failed. One file without the other is no first start:
// loading the users reports it. The list of possible rights starts with the given rights (ID,
// display text), as an installed program's would.
bool EnsureUserFiles(const QString &dir, QWidget *owner = nullptr,
                     const QList<QPair<QString, QString>> &rights = {});

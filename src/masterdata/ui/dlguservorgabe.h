#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;

// "Benutzereinstellungen / -vorgaben": the reception cash desk the current user works at. A desk
// chosen here is stored as the user's default and taken at once; an open cash-desk window
// closes first, since it shows the old desk.
class TDlgUserVorgabe : public QDialog
{
    Q_OBJECT
public:
    explicit TDlgUserVorgabe(QWidget *owner = nullptr);

    // Takes the desk the field shows as the user's desk, unless it is the one in use.
    void KasseUebernehmen();
    void accept() override;
    void reject() override;

private:
    QString m_userID;
    QString m_userGuid;
    QLineEdit *m_benutzer = nullptr;
    QComboBox *m_kasse = nullptr;
};

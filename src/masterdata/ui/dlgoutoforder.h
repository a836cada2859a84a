#pragma once

#include "foundation/ui/controls/editstatedialog.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class TDDDateEdit;

// "Gesperrte Objekte / Out Of Order": rooms taken out of service for a span of time. Blocks of
// one room may not overlap (both bounds count); reservations of the room in the span are only
// pointed out. Closing tells the other windows that plan data changed.
class TDlgOutOfOrder : public TEditStateDialog
{
    Q_OBJECT

public:
    explicit TDlgOutOfOrder(QWidget *owner = nullptr);

    QTimeEdit *edSperreVonTime = nullptr;
    QTimeEdit *edSperreBisTime = nullptr;
    QLineEdit *edSuchBegriff = nullptr;
    QComboBox *cbSuchFelder = nullptr;
    QPushButton *pbSuche = nullptr;

    // Goes to the first block whose value in the chosen column begins with the search text,
    // ignoring case.
    void Suche();

protected:
    bool CheckBeforePost() override;
    void done(int r) override;

private:
    void ShowTimes();
    void NewBlock();

    TDDDateEdit *m_von = nullptr;
    TDDDateEdit *m_bis = nullptr;
    QString m_firstRoom;
};

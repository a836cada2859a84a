#pragma once

#include <QStringList>
#include <QWidget>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class TDDRadioGroup;

// "Währungsrechner": converts an amount between the lead currency and another currency of the
// currency object. Switching the direction takes the result as the new amount, so that a
// conversion can be read back.
class TfrmQSCurrChanger : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmQSCurrChanger(QWidget *owner = nullptr);

    QComboBox *cbCurr = nullptr;
    QDoubleSpinBox *Edit1 = nullptr; // the amount
    QDoubleSpinBox *Edit2 = nullptr; // the result
    QLabel *lblValue = nullptr;
    QLabel *lblResult = nullptr;
    TDDRadioGroup *rgArt = nullptr;
    QPushButton *btnCalc = nullptr;

    void Calculate();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void ChangeStep();
    void ArtClick();
    QString ChosenCode() const;

    QStringList m_codes;
    bool m_shown = false;
    bool m_filling = false;
};

#pragma once

#include <QDialog>

#include <memory>

class QPushButton;
class QTabWidget;
class TDDAccess;
class TFieldBinding;

// "Meldescheine/Kurkarten": the number ranges the municipality or spa administration gave the
// hotel. OK stores them when both ranges hold and only then closes; "Abbrechen" drops them.
class TDlgMeldewesen : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgMeldewesen(QWidget *owner = nullptr);
    ~TDlgMeldewesen() override;

    QTabWidget *pcMeldewesen = nullptr;
    QPushButton *pbOk = nullptr;
    QPushButton *pbCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *CreatePage(const QString &prefix, const QString &switchText, const QString &groupText,
                        const QString &explanation);
    void OkClick();

    std::unique_ptr<TDDAccess> m_record;
    TFieldBinding *m_binding = nullptr;
    bool m_stored = false;
    bool m_shown = false;
};

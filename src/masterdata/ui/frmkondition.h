#pragma once

#include "foundation/dictionary/ddsearch.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TFieldBinding;
class TKonditionAccess;
class TRecordFormState;

// "Konditionen": the customer conditions, record by record. A name is typed once, in upper
// case, and cannot be changed after the condition was stored. A change is stored, dropped or
// kept (Cancel, or a refused save) before a new condition, a search and closing.
class TfrmKondition : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmKondition(QWidget *owner = nullptr);
    ~TfrmKondition() override;

    QLineEdit *edBez = nullptr;
    QLabel *lblStatus = nullptr;
    QPushButton *btnNeu = nullptr;
    QPushButton *btnSpeichern = nullptr;
    QPushButton *btnLoeschen = nullptr;
    QPushButton *btnSuchen = nullptr;
    QPushButton *btnDrucken = nullptr;
    QPushButton *btnSchliessen = nullptr;

    TRecordFormState &State() { return *m_state; }
    TKonditionAccess &Kond() { return *m_kond; }

    // The steps of the buttons, for callers that script the form.
    void Neu();
    bool Speichern();
    void Suchen();
    void Loeschen();
    void LoadKondition(const QString &bez);

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *Bound(QWidget *control, const QString &column);
    void DataToControls();
    void SetDataWndState();

    std::unique_ptr<TKonditionAccess> m_kond;
    TLastSearchInputs LastUserInput;
    TFieldBinding *m_binding = nullptr;
    TRecordFormState *m_state = nullptr;
    QTabWidget *m_pages = nullptr;
    QWidget *m_general = nullptr;
    bool m_prepared = false;
};

#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

class QPushButton;
class QTabWidget;
class TDDAccess;
class TFieldBinding;

// "Hoteldaten": the address, organisation, contact and bank data of the company row
// (MANDANT, M_NR = 1). A row that does not exist yet is inserted on OK. A write that fails
// keeps the dialog open with what was entered; closing it in any other way with a change asks
// whether to store it.
class TdlgMandant : public QDialog
{
    Q_OBJECT

public:
    explicit TdlgMandant(QWidget *owner = nullptr);
    ~TdlgMandant() override;

    // The record the dialog edits; it holds the stored row once the dialog ended with OK.
    TDDAccess *mand() const { return m_mand.get(); }
    // Whether the row did not exist when the dialog opened.
    bool mandnew() const { return m_mandnew; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *CreateGeneralPage();
    QWidget *CreateContactPage();
    QWidget *CreateBankPage();
    // A line edit for a column, bound in the order of creation.
    QWidget *Bind(QWidget *control, const QString &column);
    QWidget *Field(const QString &column);
    // Prepares the fields and shows the stored row; false when that failed (shown).
    bool PrepareFields();
    void OkClick();

    std::unique_ptr<TDDAccess> m_mand;
    bool m_mandnew = false;
    bool m_prepared = false;
    TFieldBinding *m_binding = nullptr;
    QTabWidget *m_pages = nullptr;
    QPushButton *m_btnOK = nullptr;
    QPushButton *m_btnCancel = nullptr;
};

// Shows "Hoteldaten" modally (owner: the main window, none during start-up). True when it
// ended with OK and the company row could then be loaded into the defaults; a failed load has
// shown its message.
bool ExecMandantDlg(QWidget *owner);

// Called after "Hoteldaten" stored the company row or a restore replaced it; the main window
// sets it to show the hotel's name in its caption. Returns the handler it replaces.
std::function<void()> SetMandantChangedHandler(std::function<void()> handler);
// Runs that handler, if one is set.
void NotifyMandantChanged();

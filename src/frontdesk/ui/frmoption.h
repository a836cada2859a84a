#pragma once

#include "foundation/core/listmodel.h"
#include "frontdesk/optionen.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QPushButton;
class QTableView;

// "Optionsüberwachung": every option reservation by deadline, optionally only the expired
// ones; confirms an option as a firm reservation and opens the booking. One window at a time.
class TfrmOption : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmOption(QWidget *owner = nullptr);
    ~TfrmOption() override;

    // Whether the current user holds a right; the user administration's answer unless a test
    // sets its own.
    std::function<bool(int Recht)> HasRight;

    const TListModel<TOptionZeile> &Model() const { return m_model; }
    int CurrentRow() const;
    void SelectRow(int row);
    // Reads the list again with the statement last chosen, keeping that row when listed.
    void Reload(int BuchNr, int ResNr);

    void AbgelaufenClick();
    void OptionOKClick();
    void BuchEditClick();

public:
    // The first size of the child window; a stored placement replaces it.
    QSize sizeHint() const override { return QSize(900, 420); }

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    bool m_loaded = false;
    bool m_registered = false;
    bool m_nurAbgelaufen = false;
    TDateTime m_datum; // the day the expiry filter was chosen
    QCheckBox *m_cbAbgelaufen = nullptr;
    QTableView *m_grid = nullptr;
    TListModel<TOptionZeile> m_model;
};

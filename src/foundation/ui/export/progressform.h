#pragma once

#include "foundation/dictionary/dbexport.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// "Daten exportieren": the small window that shows how far an export has come, centred on the
// screen, without buttons in its title bar; its cancel button asks the export to stop.
class TProgressForm : public QDialog, public TExportProgress
{
    Q_OBJECT

public:
    explicit TProgressForm(const QString &caption, QWidget *parent = nullptr);

    void SetCanCancel(bool canCancel);
    void SetMinValue(int value);
    void SetMaxValue(int value) override;
    void SetPosition(int value);
    void ProgressBy(int delta) override;
    void DisableProgressBar() override;
    void SetStatusMessage(const QString &text) override;
    bool CancelRequested() override;

    bool Cancelled() const { return m_cancelled; }

protected:
    void reject() override;

private:
    QLabel *StatusLabel = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QPushButton *CancelButton = nullptr;
    bool m_cancelled = false;
};

// Makes and shows a progress window for TDBExport.
std::unique_ptr<TExportProgress> MakeProgressForm(const QString &caption, bool canCancel);

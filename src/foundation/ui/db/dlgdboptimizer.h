#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

// "Datenbankoptimierung": shows the database's name and size, rebuilds the indexes of every
// table and gives unused space back, then shows the size before and after. Idle, running (the
// close button reads "Abbrechen" and stops after the table in progress) or finished; a finished
// run cannot be started again.
class TDlgDBOptimizer : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgDBOptimizer(QWidget *parent = nullptr);

    bool Running() const { return m_running; }

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void btnOptimierenClick();
    void btnSchliessenClick();
    void SetRunning(bool running);
    void ShowResult(const QString &optimizedSize);
    void PlaceValueLabels();

    bool LoopStop = false;
    bool m_running = false;
    bool m_shown = false;

    QLabel *lblInfoText = nullptr;
    QLabel *lblDatenbankinfo = nullptr;
    QFrame *lineDatenbankinfo = nullptr;
    QLabel *lblName = nullptr;
    QLabel *lblNameValue = nullptr;
    QLabel *lblSize = nullptr;
    QLabel *lblSizeValue = nullptr;
    QLabel *lblSizeOptimized = nullptr;
    QLabel *lblSizeOptimizedValue = nullptr;
    QLabel *lblOptimierung = nullptr;
    QFrame *lineOptimierung = nullptr;
    QLabel *lblOptimierungText = nullptr;
    QPushButton *btnOptimieren = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QPushButton *btnSchliessen = nullptr;
};

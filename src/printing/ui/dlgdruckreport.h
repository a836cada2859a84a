#pragma once

#include "printing/engine/l20.h"
#include "printing/reportinfo.h"

#include <QDialog>

class QPushButton;
class QTreeWidget;

// The report chooser of one report type: lists the registered reports, runs the chosen one as
// preview, print or in the designer, and registers, edits and removes reports. The descriptors
// are read when it opens and written when it closes.
class TDlgDruckReport : public QDialog
{
    Q_OBJECT
public:
    TDlgDruckReport(const QString &repTyp, const QString &repDir, const QString &repTemplatesDir,
                    const QString &repConfDir, TL20_ *ll, QWidget *parent = nullptr);

    TReportList List;
    // A print ended without error.
    bool Printed() const { return m_printed; }
    TReportInfoPtr Selected() const;

    void FillListView(bool selectStandard);
    void Eigenschaften();
    void Hinzufuegen();
    void Entfernen();
    void Vorschau();
    void Drucken();
    void Design();

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetButtonState();
    void PrepareRun();
    bool WriteAll();

    TL20_ *m_ll;
    QString m_repConfDir;
    bool m_printed = false;
    bool m_written = false;
    QTreeWidget *m_list;
    QPushButton *m_eig, *m_add, *m_del, *m_vorschau, *m_druck, *m_design, *m_close;
};

// Shows the chooser modally; true when a print ended without error.
bool ExecDruckReport(QWidget *owner, const QString &repTyp, const QString &repDir,
                     const QString &repTemplatesDir, const QString &repConfDir, TL20_ *ll);

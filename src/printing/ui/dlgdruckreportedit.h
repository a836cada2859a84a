#pragma once

#include "printing/reportinfo.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// The properties of one registered report: name, layout file, description, printer, copies,
// standard mark and print dialog flag; "Vorlagen" takes a copy of a template.
class TDlgDruckReportEdit : public QDialog
{
    Q_OBJECT
public:
    TDlgDruckReportEdit(TReportInfo &repInfo, bool isStd, const QString &repTemplatesDir,
                        const QString &repDir, bool isNew, QWidget *parent = nullptr);
    ~TDlgDruckReportEdit() override;

    bool IsStd() const;
    bool IsRepResource() const { return m_isRepResource; }
    const QString &RepResource() const { return m_repResource; }

    void done(int result) override;

private:
    void Vorlage();
    void BrowseFile();
    void SelectPrinter(const QString &printer);

    TReportInfo &m_repInfo;
    TReportInfo m_template; // the values of a template taken with "Vorlagen"
    bool m_templateTaken = false;
    QString m_repDir;
    QString m_repTemplatesDir;
    bool m_isRepResource = false;
    QString m_repResource;
    QLineEdit *m_type;
    QLineEdit *m_name;
    QLineEdit *m_descr;
    QLineEdit *m_path;
    QComboBox *m_printer;
    QLineEdit *m_copies;
    QCheckBox *m_standard;
    QCheckBox *m_showDlg;
    QPushButton *m_vorlage;
};

// True when the dialog ended with OK; isStd comes back from "Diesen Report als Standard
// festlegen".
bool ExecDruckReportEdit(QWidget *owner, TReportInfo &repInfo, bool &isStd,
                         const QString &repTemplatesDir, const QString &repDir, bool isNew);

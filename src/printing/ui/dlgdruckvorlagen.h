#pragma once

#include "printing/reportinfo.h"

#include <QDialog>

class QPushButton;
class QTreeWidget;

// The templates of a report type, from which the properties dialog takes one ("Laden").
class TDlgDruckVorlagen : public QDialog
{
    Q_OBJECT
public:
    TDlgDruckVorlagen(TReportInfo &repInfo, const QString &dirTemplates, QWidget *parent = nullptr);

    TTemplateList Templates;

private:
    void FillList();
    void SetButtonState();
    void Laden();

    TReportInfo &m_repInfo;
    QString m_dirTemplates;
    QTreeWidget *m_list;
    QPushButton *m_laden;
};

// True when the user took a template; the report then holds the template's values.
bool ExecDruckVorlagen(QWidget *owner, TReportInfo &repInfo, const QString &dirTemplates);

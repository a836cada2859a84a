#pragma once

#include "printing/engine/l20.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class TReportFeed;

// The records of the running print, for the progress of the field event: set by the printing
// window before it calls the print manager; only one print runs at a time.
extern int PrintRecordCount;
extern int PrintRecordNo;

// The print data module: the one entry point of every printout, the variables every report
// shares and the report function "Lookup".
class TDMDruck : public QObject
{
    Q_OBJECT
public:
    explicit TDMDruck(QObject *parent = nullptr);
    ~TDMDruck() override;

    // Lets the user choose a report of the type and preview, print or design it. params are
    // lines "name=value", defined as "Parameter." variables by SetLLVariables. Without a
    // component of the caller, the module's own one prints the shared variables and the
    // parameters. True when a print (not a preview) ended without error.
    bool CallPrintManager(const QString &RepTyp, const QStringList &Params, TL20_ *ll);
    bool CallPrintManager(const QString &RepTyp, TL20_ *ll)
    {
        return CallPrintManager(RepTyp, QStringList(), ll);
    }

    // Attaches the report function (unless the component has its own) and defines the shared
    // variables, then the parameters of the running print.
    void SetLLVariables(TL20_ *ll);
    void L15ExtFct(TL20_ *Sender, const QString &Parameters, bool IsEvaluating,
                   QString &EventResult, bool &HasError, QString &ErrorText);
    // One value of a table described in the dictionary, never of a secret column nor by one
    // (IsSecretField); the key value is bound, never part of the statement.
    bool LookupValue(const QString &TblName, const QString &TblField, const QString &KeyField,
                     const QString &KeyValue, QString &FieldValue, QString &ErrorText);

    // The folders the print manager works with.
    static QString ReportDir();
    static QString TemplateDir();
    static QString PrinterConfigDir();

private:
    std::unique_ptr<TReportFeed> m_ownFeed;
    QStringList m_params;
};

extern TDMDruck *DMDruck;

// Created with the database layer and freed with it.
void CreateDMDruck();
void DestroyDMDruck();

// The chooser, shown by the report windows: type, report folder, template folder, printer
// settings folder and component; true when a print ended without error.
namespace ReportsHooks {
inline std::function<bool(const QString &RepTyp, const QString &RepDir, const QString &TemplatesDir,
                          const QString &ConfDir, TL20_ *ll)>
    ExecDruckReport;
}

#pragma once

#include "layout.h"
#include "pagelist.h"
#include "reportslots.h"
#include "reportvalue.h"

#include "foundation/core/namemap.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TReportRenderer;

// Project type, print options and results of the report component.
constexpr int LL_PROJECT_LIST = 2;
constexpr int LL_DESIGNER_FLAG = 0x0800;
constexpr int LL_PRINT_PREVIEW = 0x0200;
constexpr int LL_PRINT_USERSELECT = 0x0800;
constexpr int LL_ERR_BAD_PROJECT = -10;
constexpr int LL_ERR_NO_PRINTER = -11;
constexpr int LL_ERR_NO_WINDOW = -12;
constexpr int LL_ERR_NOPRINTJOB = -20;
constexpr int LL_ERR_USER_ABORTED = -99;
// The EventResult of a field event that defined no record: a list without rows, printed with
// its headings and sums over nothing. Comes with IsLastRecord.
constexpr int LL_EVENT_NO_RECORD = 1;

// A name defined by the caller, with its value as handed over.
struct TLlDefinition
{
    QString Name;
    QString Text;
    int Type = LL_TEXT;
    TReportValue Value;
};

class TL20_;

// What the windows of the engine do; filled by the report windows at start-up, by tests with
// stand-ins. Each returns 0 or more on success and a negative result on an error or a cancel.
namespace ReportEngineHooks {

struct TRunInfo
{
    TL20_ *Component = nullptr;
    QObject *Parent = nullptr;
    QString Title;
    QString ProjectFile;
    QString PrinterDefaultsDir;
    QStringList Problems;
};

// The preview of rendered pages, without any dialog before it.
inline std::function<int(const TRunInfo &, const TPageList &)> ShowPreview;
// The print: the user chooses printer, copies and page range, then the pages are printed.
inline std::function<int(const TRunInfo &, const TPageList &)> PrintPages;
// The designer on one file; the component holds the names and sample values of the design run.
inline std::function<int(const TRunInfo &)> Design;
// Progress while records are laid out: percentage 0 to 100; false cancels the run. -1 tells
// that the run has ended.
inline std::function<bool(int percentage)> Progress;

} // namespace ReportEngineHooks

// The report component of a printing window: the caller defines variables and fields in its
// two events, the component lays the chosen layout out and shows, prints or designs it. A print
// first asks for variables and fields in design mode (so that the names are known), then once
// for variables and once per record for fields until the caller sets IsLastRecord.
class TL20_ : public QObject
{
    Q_OBJECT
public:
    using TDefineEvent = std::function<void(TL20_ *Sender, int UserData, bool IsDesignMode,
                                            int &Percentage, bool &IsLastRecord, int &EventResult)>;
    using TExtFctEvent
        = std::function<void(TL20_ *Sender, const QString &Parameters, bool IsEvaluating,
                             QString &EventResult, bool &HasError, QString &ErrorText)>;

    explicit TL20_(QObject *parent = nullptr);
    ~TL20_() override;

    TDefineEvent OnDefineVariables;
    TDefineEvent OnDefineFields;
    TExtFctEvent OnExtFctCallback;

    // Option properties, set before every run.
    bool Option3DButtons = true;
    bool OptionButtonsWithBitmaps = true;
    bool OptionCreationInfo = true;
    bool OptionSortVariables = false;
    bool OptionNewProjectWizard = false;
    bool OptionConvertCRLF = false;
    bool OptionVariablesCaseSensitive = false;
    bool OptionCompressStorage = false;
    // Folders where a letterhead or image that the layout's own folder lacks is looked for (a
    // template designed as a copy in the report folder still finds the templates' letterhead).
    QStringList IncludeDirs;

    int Print(int UserData, int ProjectType, const QString &ProjectName, bool ShowFileSelect,
              int PrintOptions, int BoxType, QObject *ParentHandle, const QString &Title,
              bool ShowPrintOptions, const QString &TempPath);
    int Design(int UserData, QObject *ParentHandle, const QString &Title, int ProjectType,
               const QString &ProjectName, bool ShowFileSelect, bool AllowCreate);

    int LlDefineVariableExt(const QString &Name, const QString &Value, int Type);
    int LlDefineFieldExt(const QString &Name, const QString &Value, int Type);
    // The same for a number, date or Boolean the caller holds as the value the text would give:
    // nothing is formatted and parsed again for each record. Text makes the text handed over,
    // asked only where the designer lists the name.
    using TDefinitionText = std::function<QString()>;
    int LlDefineVariableValue(const QString &Name, const TReportValue &Value, int Type,
                              const TDefinitionText &Text);
    int LlDefineFieldValue(const QString &Name, const TReportValue &Value, int Type,
                           const TDefinitionText &Text);
    // The slot of a field name, kept for the component's life: a caller that defines the same
    // fields for every record finds their slots once and defines them by slot.
    int LlFieldSlot(const QString &Name) { return m_fields.Slot(Name); }
    int LlDefineFieldExtAt(int Slot, const QString &Value, int Type);
    int LlDefineFieldValueAt(int Slot, const TReportValue &Value, int Type,
                             const TDefinitionText &Text);
    // 0 when the running layout does not use the name, 1 when it does, LL_ERR_NOPRINTJOB while
    // no print runs (in design every name counts as used).
    int LlPrintIsVariableUsed(const QString &Name) const;
    int LlPrintIsFieldUsed(const QString &Name) const;
    // Changes whenever those two answers may change for a name (a run loads its layout, starts
    // or ends, a cancelled run begins to drain); unique among all components. Whoever keeps the
    // answers for its names asks again when it differs from the value they were kept for.
    quint64 UsedNamesGeneration() const { return m_usedGeneration; }
    int LlDesignerProhibitAction(int MenuId);
    int LlSetPrinterDefaultsDir(const QString &Dir);
    int LlPrintDeclareChartRow(int Flags);

    // Lays the layout out with the caller's data, without showing anything: what preview and
    // print show, and what an export writes. Empty with Error set when the file cannot be used.
    TPageList RenderPages(const QString &ProjectName, int UserData = 0);
    int ExportPdf(const QString &ProjectName, const QString &PdfFile, int UserData = 0);
    // A layout laid out with the names and sample values of the last design run as one record;
    // what the designer's preview shows. Problems receives what the layout's checks found.
    TPageList RenderSample(const TReportLayout &layout, const QString &baseDir,
                           QStringList &problems);
    // The layout's own folder, then IncludeDirs.
    QStringList SearchDirs(const QString &baseDir) const
    {
        return QStringList {baseDir} + IncludeDirs;
    }

    const QString &Error() const { return m_error; }
    // Unknown names, expressions that do not parse and missing files of the last run.
    const QStringList &Problems() const { return m_problems; }
    // The names of the last design run, in the order they were defined.
    const QList<TLlDefinition> &DesignVariables() const { return m_designVars; }
    const QList<TLlDefinition> &DesignFields() const { return m_designFields; }
    const QSet<int> &ProhibitedActions() const { return m_prohibited; }
    const QString &PrinterDefaultsDir() const { return m_printerDir; }
    bool Cancelled() const { return m_cancelled; }

    // The report function, as expressions call it.
    TReportValue CallExternal(const QString &parameters);

private:
    bool LoadProject(const QString &file);
    void DefineRun(int UserData, bool designMode);
    void RunRecords(int UserData);
    // Lays the records out; afterwards m_renderer holds the pages unless loading failed or the
    // user cancelled. spoolOnDisk: the pages go to a temporary file as they are finished.
    bool Render(const QString &ProjectName, int UserData, bool spoolOnDisk);
    void EndRender();
    // Sets the slot; in the design pass the designer's list takes name.
    void Define(TReportSlots &values, QList<TLlDefinition> *design, int slot, const QString &name,
                const QString &text, int type);
    void DefineValue(TReportSlots &values, QList<TLlDefinition> *design, int slot,
                     const QString &name, const TReportValue &value, int type,
                     const TDefinitionText &text);
    int Finish(int result);
    void UsedNamesChanged();

    TReportSlots m_vars;
    TReportSlots m_fields;
    QList<TLlDefinition> m_designVars;
    QList<TLlDefinition> m_designFields;
    bool m_inDesignPass = false;
    bool m_draining = false;
    bool m_jobRunning = false;
    TNoCaseNameSet m_usedNames;
    quint64 m_usedGeneration = 0;
    std::unique_ptr<TReportLayout> m_layout;
    std::unique_ptr<TReportLayout> m_letterhead;
    std::unique_ptr<TReportRenderer> m_renderer;
    QSet<int> m_prohibited;
    QString m_printerDir;
    QString m_error;
    QStringList m_problems;
    bool m_cancelled = false;
};

/*
 * Runs a report from the caller's events to finished pages. Render loads the layout, calls the
 * define events once in design mode and once for real, then asks for fields record by record and
 * passes each record to the renderer. Print, ExportPdf and RenderPages build on Render, and each
 * ends with EndRender, which collects the problems and drops the renderer. The slots m_vars and
 * m_fields carry values from the define calls to the renderer by pointer, so they are filled
 * before a record is added. Design and RenderSample work from the names and sample values that a
 * design pass leaves behind.
 */
#include "l20.h"

#include "layoutfile.h"
#include "renderer.h"

#include "foundation/messages/msgdlg.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>

TL20_::TL20_(QObject *parent) : QObject(parent)
{
    UsedNamesChanged();
}

void TL20_::UsedNamesChanged()
{
    // Static, so components share one counter and no two of them are given the same generation.
    // Counting starts at 1, which leaves 0 free for a caller that has kept no answers yet.
    static std::atomic<quint64> generations {0};
    m_usedGeneration = ++generations;
}

TL20_::~TL20_() = default;

// Stores the value in its slot and, when design is given, in the designer's list too. Type decides
// how the text is read: LL_TEXT is kept as text, any other type is parsed by FromDefinition.
void TL20_::Define(TReportSlots &values, QList<TLlDefinition> *design, int slot,
                   const QString &name, const QString &text, int type)
{
    // With the conversion on, a carriage return and line feed from stored texts is one line
    // break, never a sign of its own.
    const QString t = OptionConvertCRLF && type == LL_TEXT && text.contains(QLatin1Char('\r'))
        ? QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        : text;
    TReportValue value = type == LL_TEXT ? TReportValue::FromText(t)
                                         : TReportValue::FromDefinition(t, type);
    // A name defined twice keeps its place in the list and takes the newer spelling, text and
    // type: "Name1" followed by "NAME1" leaves one entry, "NAME1". The search ignores case and is
    // linear, which only the design pass pays for.
    if (design) {
        bool listed = false;
        for (TLlDefinition &d : *design)
            if (d.Name.compare(name, Qt::CaseInsensitive) == 0) {
                d = {name, t, type, value};
                listed = true;
                break;
            }
        if (!listed)
            design->append({name, t, type, value});
    }
    // Must come after the list has taken its copy, because the move empties value.
    values.Set(slot, std::move(value));
}

void TL20_::DefineValue(TReportSlots &values, QList<TLlDefinition> *design, int slot,
                        const QString &name, const TReportValue &value, int type,
                        const TDefinitionText &text)
{
    // Texts pass the conversion of line breaks, and the designer lists what was handed over.
    if (design || type == LL_TEXT) {
        // Here the ready value is ignored and built again from text(), so the two must agree. On
        // the other path text is not called and may be empty; here an empty function would throw.
        Define(values, design, slot, name, text(), type);
        return;
    }
    values.Set(slot, value);
}

int TL20_::LlDefineVariableValue(const QString &Name, const TReportValue &Value, int Type,
                                 const TDefinitionText &Text)
{
    DefineValue(m_vars, m_inDesignPass ? &m_designVars : nullptr, m_vars.Slot(Name), Name, Value,
                Type, Text);
    return 0;
}

int TL20_::LlDefineFieldValue(const QString &Name, const TReportValue &Value, int Type,
                              const TDefinitionText &Text)
{
    DefineValue(m_fields, m_inDesignPass ? &m_designFields : nullptr, m_fields.Slot(Name), Name,
                Value, Type, Text);
    return 0;
}

// Slot must come from LlFieldSlot of this component. The name is looked up from the slot, since
// the designer's list is kept by name.
int TL20_::LlDefineFieldValueAt(int Slot, const TReportValue &Value, int Type,
                                const TDefinitionText &Text)
{
    DefineValue(m_fields, m_inDesignPass ? &m_designFields : nullptr, Slot, m_fields.Name(Slot),
                Value, Type, Text);
    return 0;
}

int TL20_::LlDefineVariableExt(const QString &Name, const QString &Value, int Type)
{
    Define(m_vars, m_inDesignPass ? &m_designVars : nullptr, m_vars.Slot(Name), Name, Value, Type);
    return 0;
}

int TL20_::LlDefineFieldExt(const QString &Name, const QString &Value, int Type)
{
    Define(m_fields, m_inDesignPass ? &m_designFields : nullptr, m_fields.Slot(Name), Name, Value,
           Type);
    return 0;
}

int TL20_::LlDefineFieldExtAt(int Slot, const QString &Value, int Type)
{
    Define(m_fields, m_inDesignPass ? &m_designFields : nullptr, Slot, m_fields.Name(Slot), Value,
           Type);
    return 0;
}

int TL20_::LlPrintIsVariableUsed(const QString &Name) const
{
    if (!m_jobRunning)
        return LL_ERR_NOPRINTJOB;
    // The set ignores case and holds variable and field names together, those of the letterhead
    // included.
    return m_usedNames.contains(Name) ? 1 : 0;
}

int TL20_::LlPrintIsFieldUsed(const QString &Name) const
{
    if (!m_jobRunning)
        return LL_ERR_NOPRINTJOB;
    // A run that was cancelled only walks the caller to its last record; nothing is defined.
    if (m_draining)
        return 0;
    return m_usedNames.contains(Name) ? 1 : 0;
}

int TL20_::LlDesignerProhibitAction(int MenuId)
{
    m_prohibited.insert(MenuId);
    return 0;
}

int TL20_::LlSetPrinterDefaultsDir(const QString &Dir)
{
    m_printerDir = Dir;
    return 0;
}

// Ignored until the renderer exists, so a call from the variables event or the design pass does
// nothing.
int TL20_::LlPrintDeclareChartRow(int Flags)
{
    Q_UNUSED(Flags)
    if (m_renderer && !m_draining && !m_inDesignPass)
        m_renderer->DeclareChartRow();
    return 0;
}

// Without a handler the function gives an empty text. When the handler reports an error its result
// is still returned, and the error goes to m_problems.
TReportValue TL20_::CallExternal(const QString &parameters)
{
    if (!OnExtFctCallback)
        return TReportValue::FromText(QString());
    QString result;
    QString errorText;
    bool hasError = false;
    OnExtFctCallback(this, parameters, true, result, hasError, errorText);
    if (hasError) {
        const QString problem = QStringLiteral("Funktion \"%1\": %2").arg(parameters, errorText);
        // An expression is evaluated for many records, so the same failure is listed once: 500
        // records with the same failing call give one entry.
        if (!m_problems.contains(problem))
            m_problems << problem;
    }
    return TReportValue::FromText(result);
}

// Loads the layout and its letterhead and collects the names they use. A layout that fails to load
// ends the run with m_error set; a missing letterhead is only a problem, and the report is laid
// out without it. Render clears m_problems beforehand, so the letterhead message survives.
bool TL20_::LoadProject(const QString &file)
{
    m_layout = std::make_unique<TReportLayout>();
    m_letterhead.reset();
    m_error.clear();
    if (!LayoutFile::Load(file, *m_layout, m_error)) {
        m_layout.reset();
        return false;
    }
    QStringList names = m_layout->UsedNames();
    if (!m_layout->Letterhead.isEmpty()) {
        const QString path = LayoutFile::FindFile(m_layout->Letterhead,
                                                  SearchDirs(QFileInfo(file).absolutePath()));
        auto letterhead = std::make_unique<TReportLayout>();
        QString error;
        if (LayoutFile::Load(path, *letterhead, error)) {
            // A letterhead that includes a further one does not draw it.
            names << letterhead->UsedNames();
            m_letterhead = std::move(letterhead);
        } else {
            m_problems << QStringLiteral("Briefkopf: %1").arg(error);
        }
    }
    m_usedNames.clear();
    for (const QString &n : names)
        m_usedNames.insert(n);
    UsedNamesChanged();
    return true;
}

// Asks for variables, and in design mode for fields as well, since the real fields are asked for
// per record in RunRecords. The percentage, last flag and result of these calls are not used.
void TL20_::DefineRun(int UserData, bool designMode)
{
    int percentage = 0;
    bool last = false;
    int result = 0;
    m_inDesignPass = designMode;
    if (designMode) {
        m_designVars.clear();
        m_designFields.clear();
    }
    // Clears the sample values of the design pass, so a variable the caller does not define again
    // is not printed with its sample.
    m_vars.Clear();
    if (OnDefineVariables)
        OnDefineVariables(this, UserData, designMode, percentage, last, result);
    if (designMode) {
        m_fields.Clear();
        if (OnDefineFields)
            OnDefineFields(this, UserData, true, percentage, last, result);
    }
    m_inDesignPass = false;
}

void TL20_::RunRecords(int UserData)
{
    for (;;) {
        int percentage = 0;
        // Without a fields event the loop runs once and adds one record, so a report made of
        // variables alone is still printed.
        bool last = !OnDefineFields;
        int result = 0;
        // A field not defined for this record must not keep the value of the one before.
        m_fields.Clear();
        if (OnDefineFields)
            OnDefineFields(this, UserData, false, percentage, last, result);
        // While draining, the events go on but nothing is laid out. LL_EVENT_NO_RECORD skips the
        // record too, which leaves a list without rows.
        if (!m_draining && result != LL_EVENT_NO_RECORD) {
            m_renderer->AddRecord();
            // Not asked on the last record, as there is nothing left to cancel. The bound keeps a
            // caller's -1 from being taken for the end signal: -1 becomes 0, and 130 becomes 100.
            if (!last && ReportEngineHooks::Progress
                && !ReportEngineHooks::Progress(qBound(0, percentage, 100))) {
                // The caller only moves back to its first record after its last one, so that a
                // run started again begins at record 1.
                m_cancelled = true;
                m_draining = true;
                UsedNamesChanged();
            }
        }
        if (last)
            break;
    }
}

// Returns true with the pages in m_renderer. On false, m_cancelled tells a cancel from an error in
// m_error. The caller must call EndRender in either case.
bool TL20_::Render(const QString &ProjectName, int UserData, bool spoolOnDisk)
{
    m_problems.clear();
    m_cancelled = false;
    if (!LoadProject(ProjectName))
        return false;
    m_jobRunning = true;
    // The answers to the used-name queries change from LL_ERR_NOPRINTJOB to 0 or 1 here, so kept
    // ones must be asked again before the events run.
    UsedNamesChanged();
    DefineRun(UserData, true);
    DefineRun(UserData, false);
    const QString baseDir = QFileInfo(ProjectName).absolutePath();
    m_renderer = std::make_unique<TReportRenderer>(
        *m_layout, m_letterhead.get(), SearchDirs(baseDir), &m_vars, &m_fields,
        [this](const QString &p) { return CallExternal(p); }, spoolOnDisk);
    RunRecords(UserData);
    if (ReportEngineHooks::Progress)
        ReportEngineHooks::Progress(-1);
    if (m_cancelled)
        return false;
    if (!m_renderer->FinishBody()) {
        m_error = m_renderer->Error();
        return false;
    }
    return true;
}

void TL20_::EndRender()
{
    // Must run before the reset, which destroys the renderer's own list. Its problems come before
    // those gathered by the component.
    if (m_renderer)
        m_problems = m_renderer->Problems() + m_problems;
    m_renderer.reset();
    m_jobRunning = false;
    m_draining = false;
    UsedNamesChanged();
}

TPageList TL20_::RenderPages(const QString &ProjectName, int UserData)
{
    TPageList pages;
    if (Render(ProjectName, UserData, false))
        for (int i = 0; i < m_renderer->PageCount(); ++i)
            pages << m_renderer->Page(i);
    // After a cancel the half-finished renderer goes first, so EndRender does not add its
    // problems.
    if (m_cancelled)
        m_renderer.reset();
    EndRender();
    return pages;
}

int TL20_::Print(int UserData, int ProjectType, const QString &ProjectName, bool ShowFileSelect,
                 int PrintOptions, int BoxType, QObject *ParentHandle, const QString &Title,
                 bool ShowPrintOptions, const QString &TempPath)
{
    Q_UNUSED(ProjectType)
    Q_UNUSED(ShowFileSelect)
    Q_UNUSED(BoxType)
    Q_UNUSED(ShowPrintOptions)
    Q_UNUSED(TempPath)
    const TPageList pages = RenderPages(ProjectName, UserData);
    if (!m_error.isEmpty()) {
        ShowMsgDlg(m_error, mtError, mbOK, 0);
        return LL_ERR_BAD_PROJECT;
    }
    if (m_cancelled)
        return LL_ERR_USER_ABORTED;
    ReportEngineHooks::TRunInfo info;
    info.Component = this;
    info.Parent = ParentHandle;
    info.Title = Title;
    info.ProjectFile = ProjectName;
    info.PrinterDefaultsDir = m_printerDir;
    info.Problems = m_problems;
    const bool preview = (PrintOptions & LL_PRINT_PREVIEW) != 0;
    const auto &hook = preview ? ReportEngineHooks::ShowPreview : ReportEngineHooks::PrintPages;
    // Without a window registered for the chosen way, the rendered pages are dropped.
    if (!hook)
        return LL_ERR_NO_WINDOW;
    return hook(info, pages);
}

int TL20_::Design(int UserData, QObject *ParentHandle, const QString &Title, int ProjectType,
                  const QString &ProjectName, bool ShowFileSelect, bool AllowCreate)
{
    Q_UNUSED(ProjectType)
    Q_UNUSED(ShowFileSelect)
    m_problems.clear();
    if (!AllowCreate && !QFileInfo::exists(ProjectName)) {
        ShowMsgDlg(QStringLiteral("Die Report-Datei \"%1\" ist nicht vorhanden.").arg(ProjectName),
                   mtError, mbOK, 0);
        return LL_ERR_BAD_PROJECT;
    }
    // The designer learns the names and their sample values; every name counts as used.
    m_jobRunning = false;
    // With no job running the used-name queries return LL_ERR_NOPRINTJOB, which is not 0, so a
    // caller that skips names on 0 defines them all.
    UsedNamesChanged();
    DefineRun(UserData, true);
    if (!ReportEngineHooks::Design)
        return LL_ERR_NO_WINDOW;
    ReportEngineHooks::TRunInfo info;
    info.Component = this;
    info.Parent = ParentHandle;
    info.Title = Title;
    info.ProjectFile = ProjectName;
    info.PrinterDefaultsDir = m_printerDir;
    return ReportEngineHooks::Design(info);
}

int TL20_::ExportPdf(const QString &ProjectName, const QString &PdfFile, int UserData)
{
    // A long list is written page by page from the spool, never held whole.
    const bool rendered = Render(ProjectName, UserData, true);
    if (!rendered) {
        const bool cancelled = m_cancelled && m_error.isEmpty();
        m_renderer.reset();
        EndRender();
        return cancelled ? LL_ERR_USER_ABORTED : LL_ERR_BAD_PROJECT;
    }
    QString error;
    // Pages are fetched from the renderer one at a time during writing, so EndRender has to wait
    // until WritePdf has returned.
    const bool written = PageRender::WritePdf(
        m_renderer->PageCount(), [this](int i) { return m_renderer->Page(i); }, PdfFile,
        QFileInfo(ProjectName).completeBaseName(), error);
    EndRender();
    if (!written) {
        m_error = error;
        return LL_ERR_BAD_PROJECT;
    }
    return 0;
}

TPageList TL20_::RenderSample(const TReportLayout &layout, const QString &baseDir,
                              QStringList &problems)
{
    // Own slots, so a preview from the designer leaves the component's values untouched.
    TReportSlots vars;
    TReportSlots fields;
    for (const TLlDefinition &d : m_designVars)
        vars.Set(d.Name, d.Value);
    for (const TLlDefinition &d : m_designFields)
        fields.Set(d.Name, d.Value);
    // Declared before the renderer, which holds a pointer to it, and therefore destroyed after it.
    TReportLayout letterhead;
    bool hasLetterhead = false;
    problems.clear();
    if (!layout.Letterhead.isEmpty()) {
        QString error;
        const QString path = LayoutFile::FindFile(layout.Letterhead, SearchDirs(baseDir));
        hasLetterhead = LayoutFile::Load(path, letterhead, error);
        if (!hasLetterhead)
            problems << QStringLiteral("Briefkopf: %1").arg(error);
    }
    // CallExternal writes to m_problems, so this copy lets the loop below pick out what this
    // sample added.
    const QStringList before = m_problems;
    TReportRenderer renderer(layout, hasLetterhead ? &letterhead : nullptr, SearchDirs(baseDir),
                             &vars, &fields, [this](const QString &p) { return CallExternal(p); });
    renderer.AddRecord();
    renderer.DeclareChartRow();
    const TPageList pages = renderer.Finish();
    // The order is the renderer's problems, then the letterhead's, then those of external
    // functions.
    problems = renderer.Problems() + problems;
    for (const QString &p : m_problems)
        if (!before.contains(p))
            problems << p;
    return pages;
}

#pragma once

#include "foundation/dictionary/fieldtype.h"

#include <QChar>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class TQuery;

// One column of rows to export: its name, the label a grid shows over it, whether it is shown
// (only shown columns are written), whether it holds a large object or a secret (neither is
// written nor offered) and whether it holds text rather than numbers or moments.
struct TExportField
{
    QString FieldName;
    QString DisplayLabel;
    bool Visible = true;
    bool LargeObject = false;
    bool Secret = false;
    bool Text = false;
};

// Rows that can be written out, read from the first to the last, each value as the program
// shows it. Reading forward only, so that no row has to be kept once written.
class TExportSource
{
public:
    virtual ~TExportSource() = default;

    virtual QList<TExportField> &Fields() = 0;
    virtual bool Active() const = 0;
    virtual void Open() = 0;
    virtual void Close() = 0;
    // The number of rows; -1 when it is not known.
    virtual int RowCount() = 0;
    // Stands on the first row; with the rows already read, reads them anew.
    virtual void First() = 0;
    virtual bool Eof() const = 0;
    virtual void Next() = 0;
    virtual QString DisplayText(int field) const = 0;
};

// The rows of a statement, read on a connection of their own while open, with captions, visibility
// and display formats from the dictionary's description of a table when one is named (columns it
// does not describe keep their name and are shown).
class TSqlExportSource : public TExportSource
{
public:
    TSqlExportSource(const QSqlDatabase &db, const QString &sql, const QVariantMap &params = {},
                     const QString &describingTable = QString());
    ~TSqlExportSource() override;

    QList<TExportField> &Fields() override;
    bool Active() const override;
    void Open() override;
    void Close() override;
    int RowCount() override;
    void First() override;
    bool Eof() const override;
    void Next() override;
    QString DisplayText(int field) const override;

private:
    void ReadFields();

    QSqlDatabase m_db;
    QString m_sql;
    QVariantMap m_params;
    QString m_table;
    QString m_connectionName;
    std::unique_ptr<TQuery> m_query;
    QList<TExportField> m_fields;
    QList<TFieldType> m_types; // dictionary field type per field; ftUnknown when not described
    bool m_fieldsRead = false;
};

// A value as the program shows it: dates and times in the program's formats (date 0 shows
// nothing), numbers with the German decimal comma and without group separators.
QString ExportDisplayText(TFieldType fieldType, const QVariant &value);

// The text of one value in a line: enclosed in the quote character, with every quote inside it
// doubled, when it holds the separator, the quote or a line break; otherwise as it is.
QString ExportQuoted(const QString &value, QChar delimiter, QChar quote);

// A text as a spreadsheet should show it: one that it would run as a formula (beginning with
// "=", "@", a tab or a carriage return, or with "+" or "-" before something that is no number)
// gets a leading apostrophe. A sign before a number, as in a phone number "+49 30 1234", stays.
QString ExportFormulaGuarded(const QString &value);

// The window that shows an export's progress and may ask to stop it.
class TExportProgress
{
public:
    virtual ~TExportProgress() = default;
    virtual void SetStatusMessage(const QString &text) = 0;
    virtual void SetMaxValue(int value) = 0;
    virtual void DisableProgressBar() = 0;
    virtual void ProgressBy(int delta) = 0;
    // Lets the window handle what the user did; true once the cancel button was pressed.
    virtual bool CancelRequested() = 0;
};

enum TDBExportHeader { ehNone, ehFieldName, ehDisplayName };
enum TDBExportOption { eoAutoOpen = 1, eoCanCancel = 2, eoShowProgress = 4 };

// Writes the shown fields of rows as delimited text, one line per row ending in CR LF, in
// Windows-1252. The lines go to a temporary file beside the target that takes its place only
// when every row was written, so that a cancel or an error leaves no file and an existing one
// untouched. In a ".csv" file, which a spreadsheet opens, texts are guarded against being run
// as formulas (ExportFormulaGuarded); other files get the values as they are.
class TDBExport
{
public:
    TDBExport();

    TExportSource *DataSource = nullptr;
    QString FileName;
    QChar FieldDelimiter = u';';
    QChar QuoteChar = u'"';
    QString Caption = QStringLiteral("Daten exportieren");
    TDBExportHeader Header = ehNone;
    int Options = eoAutoOpen | eoShowProgress;

    std::function<void()> OnExecute;
    std::function<void()> OnInitialize;
    // Asks for the target when FileName is empty; an empty answer cancels.
    std::function<QString(const QString &preset)> OnGetFileName;
    // Makes the progress window; without one no progress is shown.
    std::function<std::unique_ptr<TExportProgress>(const QString &caption, bool canCancel)>
        ProgressFactory;

    // True when the file was written, false without rows to write. A cancel, or a second
    // export while one runs, throws ESilentAbort; a file that cannot be written throws
    // EGastrionError, a database error EDatabaseError.
    bool Execute();
    bool Running() const { return m_running; }
    // How many characters the last export replaced because Windows-1252 lacks them.
    qsizetype ReplacedChars() const { return m_replaced; }

    // The header line and the line of the current row, without line end.
    QString HeaderLine() const;
    QString CurrentLine() const;

private:
    void Write();
    bool GuardsFormulas() const;

    bool m_running = false;
    qsizetype m_replaced = 0;
};

// The separator of lists in the workstation's settings: ";" where the decimal separator is a
// comma, as on German systems, "," otherwise.
QChar DefaultListSeparator();

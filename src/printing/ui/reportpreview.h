#pragma once

#include "printing/engine/l20.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QListWidget;
class QToolButton;
class TReportPageView;

// The preview of a report: its pages one at a time, paging and zoom, and what the engine found
// wrong with the layout (unknown names, expressions that do not parse). Printing from here
// runs the same print dialog as the chooser's print.
class TReportPreview : public QDialog
{
    Q_OBJECT
public:
    TReportPreview(const ReportEngineHooks::TRunInfo &info, const TPageList &pages,
                   QWidget *parent = nullptr);

    TReportPageView *View() const { return m_view; }
    // Writes the pages shown into a PDF file; false after the reason has been shown.
    bool ExportPdf(const QString &path);

private:
    void UpdateState();

    ReportEngineHooks::TRunInfo m_info;
    TReportPageView *m_view;
    QLabel *m_pageLabel;
    QComboBox *m_zoom;
    QListWidget *m_problems;
    QToolButton *m_first, *m_prev, *m_next, *m_last;
};

// The engine's preview hook: shows the preview modally; always 0.
int ShowReportPreview(const ReportEngineHooks::TRunInfo &info, const TPageList &pages);

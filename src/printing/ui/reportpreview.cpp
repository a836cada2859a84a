/*
 * Shows a finished report in a modal dialog, from which it can be paged, zoomed, saved as PDF or
 * printed. The page view holds the pages and the current index; the buttons only ask it for
 * another page, and its PageChanged signal brings the label and the buttons up to date through
 * UpdateState. PDF export and printing both take the view's whole page list, not just the page on
 * screen.
 */
#include "reportpreview.h"

#include "reportpageview.h"
#include "reportprint.h"

#include "foundation/messages/msgdlg.h"
#include "foundation/settings/configstatus.h"
#include "foundation/ui/forms/formroutines.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

// The run info is copied into m_info because the button handlers use it after the constructor has
// returned. Widgets created without a parent get one when they are put into the layouts.
TReportPreview::TReportPreview(const ReportEngineHooks::TRunInfo &info, const TPageList &pages,
                               QWidget *parent)
    : QDialog(parent)
    , m_info(info)
    , m_view(new TReportPageView)
    , m_pageLabel(new QLabel)
    , m_zoom(new QComboBox)
    , m_problems(new QListWidget)
{
    setObjectName(QStringLiteral("TReportPreview"));
    setWindowTitle(QStringLiteral("Vorschau - %1").arg(info.Title));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    const auto tool = [this](const char *name, const QString &text, const QString &tip) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(tip);
        return b;
    };
    m_first = tool("btnErste", QStringLiteral("|<"), QStringLiteral("Erste Seite"));
    m_prev = tool("btnZurueck", QStringLiteral("<"), QStringLiteral("Vorige Seite"));
    m_next = tool("btnWeiter", QStringLiteral(">"), QStringLiteral("Nächste Seite"));
    m_last = tool("btnLetzte", QStringLiteral(">|"), QStringLiteral("Letzte Seite"));
    m_pageLabel->setObjectName(QStringLiteral("lblSeite"));
    m_zoom->setObjectName(QStringLiteral("cbZoom"));
    // Each entry carries its percentage as item data, so the handler does not have to parse the
    // text.
    for (int z : {50, 75, 100, 125, 150, 200})
        m_zoom->addItem(QStringLiteral("%1 %").arg(z), z);
    // The value 0 is no percentage; the handler takes it as the request to fit the page width.
    m_zoom->addItem(QStringLiteral("Seitenbreite"), 0);
    // Index 2 is 100 %, the zoom a new view starts with. The handler is connected further down, so
    // this selection does not trigger it.
    m_zoom->setCurrentIndex(2);
    auto *print = new QPushButton(QStringLiteral("&Drucken..."), this);
    print->setObjectName(QStringLiteral("btnDrucken"));
    auto *pdf = new QPushButton(QStringLiteral("&PDF..."), this);
    pdf->setObjectName(QStringLiteral("btnPdf"));
    pdf->setToolTip(QStringLiteral("Als PDF-Datei speichern"));
    auto *close = new QPushButton(QStringLiteral("&Schließen"), this);
    close->setObjectName(QStringLiteral("btnSchliessen"));
    // Enter closes the preview unless another push button has the focus.
    close->setDefault(true);

    auto *bar = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(m_first), static_cast<QWidget *>(m_prev),
                       static_cast<QWidget *>(m_pageLabel), static_cast<QWidget *>(m_next),
                       static_cast<QWidget *>(m_last)})
        bar->addWidget(w);
    bar->addSpacing(16);
    bar->addWidget(new QLabel(QStringLiteral("Zoom:")));
    bar->addWidget(m_zoom);
    bar->addStretch();
    bar->addWidget(pdf);
    bar->addWidget(print);
    bar->addWidget(close);

    m_problems->setObjectName(QStringLiteral("lstHinweise"));
    m_problems->addItems(info.Problems);
    m_problems->setMaximumHeight(90);
    auto *problemsLabel = new QLabel(QStringLiteral("Hinweise zum Report:"));
    // A report without problems shows neither the caption nor an empty list, and the page gets the
    // height.
    problemsLabel->setVisible(!info.Problems.isEmpty());
    m_problems->setVisible(!info.Problems.isEmpty());

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    // The stretch of 1 gives the page the spare height when the dialog grows.
    layout->addWidget(m_view, 1);
    layout->addWidget(problemsLabel);
    layout->addWidget(m_problems);

    // Called before PageChanged is connected, so this first signal reaches nobody here; the
    // UpdateState at the end of the constructor sets the initial state.
    m_view->SetPages(pages);
    // The paging handlers need no range checks of their own: ShowPage clamps the index and ignores
    // the call when there are no pages or the page stays the same.
    connect(m_first, &QToolButton::clicked, this, [this] { m_view->ShowPage(0); });
    connect(m_prev, &QToolButton::clicked, this,
            [this] { m_view->ShowPage(m_view->PageIndex() - 1); });
    connect(m_next, &QToolButton::clicked, this,
            [this] { m_view->ShowPage(m_view->PageIndex() + 1); });
    connect(m_last, &QToolButton::clicked, this,
            [this] { m_view->ShowPage(int(m_view->Pages().size()) - 1); });
    // The controls follow the view's signal, not the clicks, so a page changed by other code
    // through View() updates them too.
    connect(m_view, &TReportPageView::PageChanged, this, [this] { UpdateState(); });
    connect(m_zoom, &QComboBox::currentIndexChanged, this, [this] {
        const int zoom = m_zoom->currentData().toInt();
        if (zoom > 0)
            m_view->SetZoom(zoom);
        else
            m_view->SetFitWidth(true);
    });
    connect(pdf, &QPushButton::clicked, this, [this] {
        QString name = m_info.Title.isEmpty() ? QStringLiteral("Report") : m_info.Title;
        // A slash would be read as a folder in the proposed path: "Liste 3/4" becomes "Liste
        // 3-4.pdf".
        name.replace(QLatin1Char('/'), QLatin1Char('-'));
        // In the user's documents, not wherever the program was started from.
        QFileDialog dialog(
            this, QStringLiteral("Als PDF speichern"),
            QDir(TConfigStatus::DocumentsRoot()).filePath(name + QStringLiteral(".pdf")),
            QStringLiteral("PDF-Dateien (*.pdf)"));
        dialog.setObjectName(QStringLiteral("dlgPdf"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // A name typed without an ending gets one: "liste" is saved as "liste.pdf".
        dialog.setDefaultSuffix(QStringLiteral("pdf"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            ExportPdf(dialog.selectedFiles().first());
    });
    connect(print, &QPushButton::clicked, this,
            [this] { RunPrintDialog(m_info, m_view->Pages(), this); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // A page at full width where the screen allows; never taller than the screen, so that the
    // last rows of a page and the scroll bar stay in reach on a small display.
    QSize size(900, 1000);
    // On a screen with 1366 x 728 available, the limit is 1326 x 668 and the dialog opens at 900 x
    // 668. The parent's screen counts, or the primary one when there is no parent.
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(40, 60));
    resize(size);
    SetFormStorage(this, QStringLiteral("TReportPreview"));
    UpdateState();
}

// Writes what the view holds at the time of the call, with the report's title passed along. On
// failure the message shown is the one WritePdf returned.
bool TReportPreview::ExportPdf(const QString &path)
{
    QString error;
    if (!PageRender::WritePdf(m_view->Pages(), path, m_info.Title, error)) {
        ShowMsgDlg(error, mtError, mbOK, 0);
        return false;
    }
    return true;
}

void TReportPreview::UpdateState()
{
    const int count = int(m_view->Pages().size());
    const int i = m_view->PageIndex();
    // The view counts from 0 and the label from 1. Without pages the index is still 0, so the
    // count decides and the label reads "Seite 0 von 0".
    m_pageLabel->setText(QStringLiteral("Seite %1 von %2").arg(count ? i + 1 : 0).arg(count));
    m_first->setEnabled(i > 0);
    m_prev->setEnabled(i > 0);
    // Written as i + 1 < count so that an empty list disables these buttons as well: 1 < 0 is
    // false.
    m_next->setEnabled(i + 1 < count);
    m_last->setEnabled(i + 1 < count);
}

int ShowReportPreview(const ReportEngineHooks::TRunInfo &info, const TPageList &pages)
{
    // Gives null when the parent is missing or is no widget; the active window then takes its
    // place, so the dialog still has an owner where one is open.
    QWidget *parent = qobject_cast<QWidget *>(info.Parent);
    TReportPreview preview(info, pages, parent ? parent : QApplication::activeWindow());
    // Blocks until the dialog is closed, which lets the preview live on the stack.
    preview.exec();
    return 0;
}

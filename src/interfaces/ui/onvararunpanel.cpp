#include "interfaces/ui/onvararunpanel.h"

#include "interfaces/onvara.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>

namespace {

bool OvIsInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

TOnvaraRunPanel::TOnvaraRunPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OnvaraRun"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("lbOnvaraRun"));
    m_text->setTextFormat(Qt::PlainText);
    m_cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    m_cancel->setObjectName(QStringLiteral("btnOnvaraAbbrechen"));
    m_cancel->setAutoDefault(false);
    row->addWidget(m_text);
    row->addWidget(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, &TOnvaraRunPanel::Cancel);
    m_refresh.setInterval(100);
    connect(&m_refresh, &QTimer::timeout, this, &TOnvaraRunPanel::ShowProgress);
    hide();
}

TOnvaraRunPanel::~TOnvaraRunPanel()
{
    End();
}

void TOnvaraRunPanel::Begin(TOnvaraProgress *progress)
{
    m_progress = progress;
    // The run's waits take what comes through the filter.
    progress->WindowFiltersInput = true;
    m_modalBefore = QApplication::activeModalWidget();
    qApp->installEventFilter(this);
    m_cancel->setEnabled(true);
    ShowProgress();
    show();
    m_refresh.start();
}

void TOnvaraRunPanel::End()
{
    if (!m_progress)
        return;
    m_refresh.stop();
    qApp->removeEventFilter(this);
    m_progress = nullptr;
    m_text->clear();
    hide();
}

void TOnvaraRunPanel::Cancel()
{
    if (!m_progress)
        return;
    m_progress->Cancel();
    m_cancel->setEnabled(false);
    ShowProgress();
}

void TOnvaraRunPanel::ShowProgress()
{
    if (m_progress)
        m_text->setText(OnvaraProgressText(*m_progress));
}

bool TOnvaraRunPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (!OvIsInput(event->type()))
        return false;
    if (!watched->isWidgetType()) {
        // A window hands its input on to its widgets, where it is sorted; a shortcut goes to its
        // action directly.
        return event->type() == QEvent::Shortcut;
    }
    auto *widget = static_cast<QWidget *>(watched);
    if (widget == m_cancel)
        return false;
    // A message shown meanwhile must be answered, or the run that waits for it never ends.
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != m_modalBefore && widget->window() == modal)
        return false;
    return true;
}

void OnvaraTransferShown(QObject *sender)
{
    if (OnvaraTransferRunning())
        return;
    auto *main = qobject_cast<QMainWindow *>(sender);
    if (!main) {
        OnvaraTransferFromMain();
        return;
    }
    // Right in the status line, for as long as the run lasts.
    QPointer<TOnvaraRunPanel> panel = new TOnvaraRunPanel(main->statusBar());
    main->statusBar()->addPermanentWidget(panel);
    panel->Shown([](TOnvaraProgress *progress) {
        OnvaraTransferFromMain(progress);
        return true;
    });
    delete panel.data();
}

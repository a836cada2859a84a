#include "interfaces/ui/onvararunpanel.h"

#include "interfaces/onvara.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>

#include <algorithm>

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

bool OvIsKey(QEvent::Type type)
{
    return type == QEvent::KeyPress || type == QEvent::KeyRelease
        || type == QEvent::ShortcutOverride;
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
    // As wide as its widest text: a text of another width each tenth of a second would lay the
    // window out anew, its memo of a megabyte with it.
    int width = 0;
    for (const QString &text :
         {QStringLiteral("Onvara-Abgleich: 88,8 MB von 88,8 MB empfangen"),
          QStringLiteral("Onvara-Abgleich: 8.888.888 von 8.888.888 Zeilen gespeichert"),
          QStringLiteral("Onvara-Abgleich: Anfrage gesendet, warte auf die Antwort …")})
        width = std::max(width, m_text->fontMetrics().horizontalAdvance(text));
    m_text->setFixedWidth(width + 4);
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
    m_cancel->show();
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
    m_last = OnvaraProgressText(*m_progress);
    m_progress = nullptr;
    m_text->clear();
    hide();
}

void TOnvaraRunPanel::ShowEnded(const QString &text)
{
    if (m_progress)
        return;
    m_cancel->hide();
    m_text->setText(text);
    show();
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
    // The window's closing cancels the run and closes it once the run has ended.
    if (m_close
        && (widget == m_close.data()
            || (OvIsKey(event->type()) && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
                && widget->window() == window())))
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

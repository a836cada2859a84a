/*
 * Shows the name and size of the database and runs the optimizer on the main connection, then puts
 * the old and new sizes side by side. The run takes place inside the button's click handler; its
 * progress callback handles pending events, which is how a click on the close button can arrive
 * meanwhile. That click, or reject, only sets LoopStop, which the callback hands back to the run
 * as its answer. SetRunning must bracket the run, because m_running decides whether closing means
 * stopping or leaving.
 */
#include "foundation/ui/db/dlgdboptimizer.h"

#include "foundation/db/dberror.h"
#include "foundation/db/dbmaintenance.h"
#include "foundation/db/dm.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/forms/formroutines.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

namespace {

const QString kSizeCaption = QStringLiteral("Datenbankgröße %1:");
constexpr int kValueGap = 32;
constexpr int kLeft = 8;
constexpr int kIndent = 16;
constexpr int kWidth = 420;

QLabel *AddLabel(QWidget *parent, const char *name, const QString &text, int left, int top)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    // Plain text keeps a value such as the database name from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->move(left, top);
    label->adjustSize();
    return label;
}

// A section heading in bold with a line that runs to the right edge.
QLabel *AddHeading(QWidget *parent, const char *name, const QString &text, int top, QFrame **line)
{
    QLabel *heading = AddLabel(parent, name, text, kLeft, top);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    // Bold text is wider, and the line beside it starts from the measured width.
    heading->adjustSize();
    *line = new QFrame(parent);
    (*line)->setFrameShape(QFrame::HLine);
    (*line)->setFrameShadow(QFrame::Sunken);
    // With a heading 100 wide the line starts at 8 + 100 + 6 = 114 and is 420 - 8 - 114 = 298
    // long, so it ends at 412, kLeft short of the right edge.
    const int lineLeft = heading->x() + heading->width() + 6;
    (*line)->setGeometry(lineLeft, top + heading->height() / 2, kWidth - kLeft - lineLeft, 2);
    return heading;
}

} // namespace

TDlgDBOptimizer::TDlgDBOptimizer(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TDlgDBOptimizer"));
    setWindowTitle(QStringLiteral("Datenbankoptimierung"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setGeometry(kLeft, kLeft, 48, 48);
    picture->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(48, 48).scaled(48, 48));
    lblInfoText
        = AddLabel(this, "lblInfoText",
                   QStringLiteral("Optimieren Sie hier die Verarbeitungsgeschwindigkeit und "
                                  "den Speicherplatzbedarf Ihrer Dovran Gastrion Datenbank."),
                   64, kLeft);
    lblInfoText->setWordWrap(true);
    lblInfoText->setGeometry(64, kLeft, kWidth - 64 - kLeft, 48);

    lblDatenbankinfo = AddHeading(this, "lblDatenbankinfo", QStringLiteral("Datenbankinfo"), 66,
                                  &lineDatenbankinfo);
    lblName = AddLabel(this, "lblName", QStringLiteral("Datenbankname:"), kIndent, 90);
    lblNameValue = AddLabel(this, "lblNameValue", QString(), 0, 90);
    lblSize
        = AddLabel(this, "lblSize", kSizeCaption.arg(QStringLiteral("(aktuell)")), kIndent, 110);
    lblSizeValue = AddLabel(this, "lblSizeValue", QString(), 0, 110);
    lblSizeOptimized = AddLabel(this, "lblSizeOptimized",
                                kSizeCaption.arg(QStringLiteral("(optimiert)")), kIndent, 130);
    lblSizeOptimizedValue = AddLabel(this, "lblSizeOptimizedValue", QString(), 0, 130);
    // Hidden until ShowResult has a size to put here; the next heading overlaps this row and is
    // hidden in turn then.
    lblSizeOptimized->hide();
    lblSizeOptimizedValue->hide();

    lblOptimierung
        = AddHeading(this, "lblOptimierung", QStringLiteral("Optimierung"), 140, &lineOptimierung);
    lblOptimierungText = AddLabel(
        this, "lblOptimierungText",
        QStringLiteral("Optimiert die Datenbank und gibt ungenutzte Resourcen wieder frei."),
        kIndent, 164);
    lblOptimierungText->setWordWrap(true);
    // The text wraps in larger fonts; what follows moves down by the extra lines.
    const int textWidth = kWidth - kIndent - kLeft;
    // One line counts as 16 high at least, so the shift is never negative. A text 32 high gives 16
    // more, which puts the start button at 202 and the close button at 242.
    const int textHeight = qMax(16, lblOptimierungText->heightForWidth(textWidth));
    const int below = textHeight - 16;
    lblOptimierungText->setGeometry(kIndent, 164, textWidth, textHeight);
    btnOptimieren = CreateButton(this, "btnOptimieren", QStringLiteral("Optimieren"),
                                 QRect(kIndent, 186 + below, 100, 25));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // Lies where the text and the start button are, which are hidden before the bar is shown.
    ProgressBar->setGeometry(kIndent, 168, kWidth - kIndent - kLeft, 20);
    ProgressBar->setTextVisible(false);
    ProgressBar->hide();

    btnSchliessen = CreateButton(this, "btnSchliessen", QStringLiteral("Schließen"),
                                 QRect(kWidth - kLeft - 90, 226 + below, 90, 25));

    PlaceValueLabels();
    FitClientToControl(this, btnSchliessen, 12, 12);
    setFixedSize(size());

    connect(btnOptimieren, &QPushButton::clicked, this, &TDlgDBOptimizer::btnOptimierenClick);
    connect(btnSchliessen, &QPushButton::clicked, this, &TDlgDBOptimizer::btnSchliessenClick);
}

void TDlgDBOptimizer::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    // The values are read on the first show only. An error is reported and leaves the dialog open,
    // with whatever could not be read left empty.
    m_shown = true;
    try {
        lblNameValue->setText(DM ? DM->GetDatabaseName() : QString());
        lblSizeValue->setText(DM ? TDBOptimizer(DM->cnMain()).SizeText() : QString());
    } catch (const std::exception &e) {
        ShowMsgDlg(QStringLiteral("Fehler beim Lesen der Datenbankgröße: ") + ExceptionText(e),
                   mtError, mbOK, 0);
    }
    lblNameValue->adjustSize();
    lblSizeValue->adjustSize();
}

void TDlgDBOptimizer::PlaceValueLabels()
{
    int width = lblSize->width();
    // Asks whether the label would show with the dialog, since the constructor calls this before
    // the dialog is visible. A hidden label must not widen the column: with a caption 120 wide the
    // values start at 16 + 120 + 32 = 168.
    if (lblSizeOptimized->isVisibleTo(this))
        width = qMax(width, lblSizeOptimized->width());
    for (QLabel *value : {lblNameValue, lblSizeValue, lblSizeOptimizedValue})
        value->move(kIndent + width + kValueGap, value->y());
}

void TDlgDBOptimizer::SetRunning(bool running)
{
    m_running = running;
    // Cleared at both ends of a run, so a stop asked for in one run cannot end the next at its
    // first callback.
    LoopStop = false;
    btnSchliessen->setText(running ? QStringLiteral("Abbrechen") : QStringLiteral("Schließen"));
}

void TDlgDBOptimizer::btnOptimierenClick()
{
    // Events are handled during the run, so a second start has to be turned away here; without DM
    // there is no connection to work on.
    if (m_running || !DM)
        return;
    lblOptimierungText->hide();
    btnOptimieren->hide();
    ProgressBar->show();
    SetRunning(true);
    QString newSize;
    bool failed = false;
    try {
        TDBOptimizer optimizer(DM->cnMain());
        optimizer.Run([this](int position, int count) {
            ProgressBar->setMaximum(count);
            ProgressBar->setValue(position);
            // The close button must be able to ask for a stop between two tables.
            QCoreApplication::processEvents();
            // False asks the run to stop. The answer is taken after the events were handled, so a
            // click that has just come in counts at once.
            return !LoopStop;
        });
        // Read inside the same try: if the new size cannot be determined, this counts as a failure
        // too and no result is shown.
        newSize = optimizer.SizeText();
    } catch (const std::exception &e) {
        failed = true;
        ShowMsgDlg(QStringLiteral("Fehler bei der Datenbankoptimierung: ") + ExceptionText(e),
                   mtError, mbOK, 0);
    }
    // Reached after an exception as well, so that the close button closes again.
    SetRunning(false);
    if (!failed)
        ShowResult(newSize);
}

void TDlgDBOptimizer::ShowResult(const QString &optimizedSize)
{
    lblSizeOptimizedValue->setText(optimizedSize);
    lblSizeOptimizedValue->adjustSize();
    lblOptimierung->hide();
    lineOptimierung->hide();
    ProgressBar->hide();
    // The size read on the first show stays in its label; only its caption changes, to mark it as
    // the earlier one.
    lblSize->setText(kSizeCaption.arg(QStringLiteral("(zuvor)")));
    lblSize->adjustSize();
    lblSizeOptimized->show();
    lblSizeOptimizedValue->show();
    // Comes after the captions were changed and shown, because the column of values is placed by
    // the wider of the two.
    PlaceValueLabels();
    btnSchliessen->move(btnSchliessen->x(),
                        lblSizeOptimizedValue->y() + lblSizeOptimizedValue->height() + 20);
    // The constructor fixed the size, which limits both minimum and maximum; both are lifted so
    // that the dialog can be fitted to the moved button, and then it is fixed again.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    FitClientToControl(this, btnSchliessen, 12, 12);
    setFixedSize(size());
}

void TDlgDBOptimizer::btnSchliessenClick()
{
    // Checked here as well as in reject(), because done() does not pass through reject(). The
    // dialog stays open after a stop and needs another click to close.
    if (m_running) {
        LoopStop = true;
        return;
    }
    done(mrCancel);
}

void TDlgDBOptimizer::reject()
{
    // While running, closing asks for a stop like the button; the run must end first.
    if (m_running) {
        LoopStop = true;
        return;
    }
    QDialog::reject();
}

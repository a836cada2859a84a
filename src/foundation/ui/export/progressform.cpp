/*
 * Builds a small window for work that keeps the thread busy: calls move the bar and paint the
 * status text at once. A cancel click is taken in when CancelRequested runs the waiting events; it
 * reaches reject, which sets a flag that the same call then returns. MakeProgressForm builds,
 * centres and shows the window without waiting on it.
 */
#include "foundation/ui/export/progressform.h"

#include "foundation/ui/forms/formroutines.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {
constexpr int kProgressWidth = 360;
constexpr int kHeightWithCancel = 147;
constexpr int kHeightWithoutCancel = 112;
} // namespace

TProgressForm::TProgressForm(const QString &caption, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TProgressForm"));
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    StatusLabel = new QLabel(QStringLiteral("[ Status ]"), this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setTextFormat(Qt::PlainText);
    StatusLabel->setGeometry(16, 16, kProgressWidth - 32, 18);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(16, 44, kProgressWidth - 32, 20);
    ProgressBar->setTextVisible(false);
    CancelButton = CreateButton(this, "CancelButton", QStringLiteral("Abbrechen"),
                                QRect((kProgressWidth - 90) / 2, 104, 90, 25));
    connect(CancelButton, &QPushButton::clicked, this, &TProgressForm::reject);
    SetCanCancel(false);
}

// The button spans 104 to 129 from the top, so the lower window of 112 would cut through it;
// visibility and height therefore change together.
void TProgressForm::SetCanCancel(bool canCancel)
{
    CancelButton->setVisible(canCancel);
    setFixedSize(kProgressWidth, canCancel ? kHeightWithCancel : kHeightWithoutCancel);
}

void TProgressForm::SetMinValue(int value)
{
    ProgressBar->setMinimum(value);
}

void TProgressForm::SetMaxValue(int value)
{
    ProgressBar->setMaximum(value);
}

void TProgressForm::SetPosition(int value)
{
    if (!ProgressBar->isHidden())
        ProgressBar->setValue(value);
}

void TProgressForm::ProgressBy(int delta)
{
    if (!ProgressBar->isHidden())
        ProgressBar->setValue(ProgressBar->value() + delta);
}

void TProgressForm::DisableProgressBar()
{
    ProgressBar->hide();
}

void TProgressForm::SetStatusMessage(const QString &text)
{
    StatusLabel->setText(text);
    // Painted at once, since the text would otherwise wait until events are next processed.
    StatusLabel->repaint();
}

bool TProgressForm::CancelRequested()
{
    QCoreApplication::processEvents();
    return m_cancelled;
}

// Escape ends up here as well as the cancel button. The flag is not reset afterwards, and the base
// call hides the window.
void TProgressForm::reject()
{
    m_cancelled = true;
    QDialog::reject();
}

std::unique_ptr<TExportProgress> MakeProgressForm(const QString &caption, bool canCancel)
{
    auto form = std::make_unique<TProgressForm>(caption);
    form->SetCanCancel(canCancel);
    // The window's size must be final before it is centred, so SetCanCancel comes first.
    PositionForm(form.get(), nullptr, poScreenCenter);
    form->show();
    return form;
}

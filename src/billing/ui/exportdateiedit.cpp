/*
 * An input field for a file or folder with a chooser button, and two helpers for export windows: a
 * check of the user's right and a box with two date fields. Typing, SetName and the chooser all
 * change the same line edit, whose textChanged goes out as Changed. Name tidies the text when it
 * is read; the field itself keeps what was entered.
 */
#include "billing/ui/exportdateiedit.h"

#include "billing/exportrechte.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/dateedit.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

TExportDateiEdit::TExportDateiEdit(TArt art, const QString &objectName, QWidget *parent)
    : QWidget(parent), m_art(art)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_edit = new QLineEdit;
    m_edit->setObjectName(objectName);
    m_edit->setMinimumWidth(320);
    m_button = new QToolButton;
    m_button->setObjectName(objectName + QStringLiteral("Button"));
    m_button->setText(QStringLiteral("..."));
    m_button->setToolTip(art == Datei ? QStringLiteral("Datei wählen")
                                      : QStringLiteral("Verzeichnis wählen"));
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    // Focus set on the whole control lands in the line edit.
    setFocusProxy(m_edit);
    connect(m_button, &QToolButton::clicked, this, &TExportDateiEdit::Waehlen);
    connect(m_edit, &QLineEdit::textChanged, this, &TExportDateiEdit::Changed);
}

// Trimming comes first, so blanks inside the quotes survive. The length check keeps a single quote
// character from counting as both the opening and the closing one.
QString TExportDateiEdit::Name() const
{
    QString name = m_edit->text().trimmed();
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
        name = name.mid(1, name.size() - 2);
    return name;
}

// Setting the text already shown emits no Changed, as textChanged reports only differences.
void TExportDateiEdit::SetName(const QString &name)
{
    m_edit->setText(QDir::toNativeSeparators(name));
}

void TExportDateiEdit::Markieren()
{
    m_edit->selectAll();
    m_edit->setFocus();
}

void TExportDateiEdit::Waehlen()
{
    const QString current = Name();
    QString chosen;
    if (m_art == Ordner) {
        chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Verzeichnis wählen"),
                                                   current);
    } else {
        // The save dialog also accepts a name that does not exist yet, and it does not ask before
        // an existing file is chosen.
        chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Exportdatei"), current,
                                              QStringLiteral("Alle Dateien (*.*)"), nullptr,
                                              QFileDialog::DontConfirmOverwrite);
    }
    // A cancelled chooser returns an empty string; the previous name then stays.
    if (!chosen.isEmpty())
        SetName(chosen);
}

// The message is already shown when this returns false, so the caller only has to stop.
bool PruefeExportRecht(int right)
{
    if (MayExport(right))
        return true;
    ShowMsgDlg(ExportRightText(), mtError, mbOK, 0);
    return false;
}

// Sets the caller's two pointers. The fields belong to the returned box through its layout; the
// box has no parent yet, so the caller has to place it. No dates are filled in here.
QGroupBox *CreateZeitraumBox(TDDDateEdit *&von, TDDDateEdit *&bis)
{
    auto *zeitraum = new QGroupBox(QStringLiteral("Zeitraum"));
    auto *zl = new QHBoxLayout(zeitraum);
    von = new TDDDateEdit;
    von->setObjectName(QStringLiteral("edVon"));
    bis = new TDDDateEdit;
    bis->setObjectName(QStringLiteral("edBis"));
    zl->addWidget(new QLabel(QStringLiteral("vom:")));
    zl->addWidget(von);
    zl->addWidget(new QLabel(QStringLiteral("bis:")));
    zl->addWidget(bis);
    zl->addStretch();
    return zeitraum;
}

/*
 * Runs one dialog class in two modes: editing three number ranges, or picking one of them. The
 * constructor loads the ranges into m_kreise and creates only the widgets of the chosen mode,
 * leaving the other mode's pointers null. Code that touches those arrays, accept() above all,
 * therefore has to branch on m_editMode first. Editing ends by storing the ranges, picking ends by
 * filling m_gewaehlt, which SelectNumKreis() returns to its caller.
 */
#include "billing/ui/dlgnumkreise.h"

#include "foundation/messages/msgdlg.h"
#include "foundation/ui/forms/formroutines.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

TDlg_BraskNumKreise::TDlg_BraskNumKreise(QWidget *owner, bool EditMode, qint64 ZuNr)
    : QDialog(owner), m_editMode(EditMode), m_kreise(LoadNumKreise())
{
    setObjectName(QStringLiteral("Dlg_BraskNumKreise"));
    setWindowTitle(QStringLiteral("Nummernkreise für Rechnungen"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    // One validator, owned by the dialog, serves all six number fields. Ten digits allow
    // 9999999999, which does not fit into 32 bits, so accept() converts with toLongLong().
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,10}")),
                                                   this);
    if (m_editMode) {
        auto *text = new QLabel(QStringLiteral("Bitte legen Sie hier die Nummernkreise für die "
                                               "Rechnungen fest. Achten Sie darauf, dass sich die "
                                               "Bereiche nicht überschneiden."));
        text->setWordWrap(true);
        layout->addWidget(text);
        grid->addWidget(new QLabel(QStringLiteral("Bezeichnung")), 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("von")), 0, 2);
        grid->addWidget(new QLabel(QStringLiteral("bis")), 0, 3);
        for (int i = 0; i < 3; ++i) {
            // The rows use fixed indexes 0 to 2 here and in accept(), so the loaded list must hold
            // at least three ranges.
            const TNumKreis &k = m_kreise[i];
            grid->addWidget(new QLabel(QString::number(i + 1)), i + 1, 0);
            m_bez[i] = new QLineEdit(k.Bez);
            m_bez[i]->setMaxLength(30);
            m_bez[i]->setObjectName(QStringLiteral("edBez%1").arg(i + 1));
            m_von[i] = new QLineEdit(QString::number(k.Von));
            m_von[i]->setObjectName(QStringLiteral("edVon%1").arg(i + 1));
            m_von[i]->setValidator(digits);
            m_bis[i] = new QLineEdit(QString::number(k.Bis));
            m_bis[i]->setObjectName(QStringLiteral("edBis%1").arg(i + 1));
            m_bis[i]->setValidator(digits);
            grid->addWidget(m_bez[i], i + 1, 1);
            grid->addWidget(m_von[i], i + 1, 2);
            grid->addWidget(m_bis[i], i + 1, 3);
        }
    } else {
        const QLocale german(QLocale::German, QLocale::Germany);
        QList<TNextRechNr> naechste;
        for (int i = 0; i < 3; ++i) {
            m_wahl[i] = new QRadioButton(m_kreise[i].Bez);
            m_wahl[i]->setObjectName(QStringLiteral("rbKreis%1").arg(i + 1));
            // A single result per range drives the button state, the label and the preselection,
            // so the three cannot disagree. A range without a usable number is shown as "voll" and
            // disabled; otherwise the number appears in German notation, 12345 as 12.345.
            const TNextRechNr next = NextNumKreisNr(m_kreise[i]);
            naechste << next;
            m_wahl[i]->setEnabled(next.Ok());
            auto *nr = new QLabel(next.Ok() ? german.toString(next.Nr) : QStringLiteral("voll"));
            nr->setObjectName(QStringLiteral("lbNr%1").arg(i + 1));
            grid->addWidget(m_wahl[i], i, 0);
            grid->addWidget(nr, i, 1);
        }
        // The results are passed in the same order as the ranges, because the returned index is
        // used directly on m_wahl. A negative index leaves every button unchecked.
        const int vorgewaehlt = VorgewaehlterNumKreis(m_kreise, naechste, ZuNr);
        if (vorgewaehlt >= 0)
            m_wahl[vorgewaehlt]->setChecked(true);
    }
    layout->addLayout(grid);
    // No range has a number left: the invoice cannot be stored and no money is to be taken.
    const bool alleVoll = !m_editMode
        && std::none_of(std::begin(m_wahl), std::end(m_wahl),
                        [](QRadioButton *b) { return b->isEnabled(); });
    // In edit mode m_wahl holds null pointers; the mode test at the front of the condition above
    // keeps them from being dereferenced.
    if (alleVoll) {
        auto *voll = new QLabel(QStringLiteral("Alle Nummernkreise sind voll: es ist keine "
                                               "Rechnungsnummer mehr frei. Bitte legen Sie die "
                                               "Nummernkreise neu fest."));
        voll->setObjectName(QStringLiteral("lbAlleVoll"));
        voll->setWordWrap(true);
        layout->addWidget(voll);
    }
    auto *buttons = new QDialogButtonBox;
    if (m_editMode) {
        buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)
            ->setObjectName(QStringLiteral("pbOK"));
        buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)
            ->setObjectName(QStringLiteral("pbAbbrechen"));
    } else {
        QPushButton *uebernehmen
            = buttons->addButton(QStringLiteral("Übernehmen"), QDialogButtonBox::AcceptRole);
        uebernehmen->setObjectName(QStringLiteral("pbUebernehmen"));
        uebernehmen->setEnabled(!alleVoll);
        buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)
            ->setObjectName(QStringLiteral("pbAbbrechen"));
    }
    // accept() is virtual, so this connection ends up in the override below, which may refuse to
    // close the dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumSize(sizeHint());
    AttachFormStorage(this, QStringLiteral("Dlg_BraskNumKreise\\"));
    if (m_editMode) {
        m_bez[0]->setFocus();
        return;
    }
    // Focus goes to the preselected range, so the keyboard starts on the proposed choice. With
    // nothing checked, the focus is left alone.
    for (QRadioButton *b : m_wahl)
        if (b->isChecked())
            b->setFocus();
}

// Closes the dialog only once there is a result: a picked range in pick mode, or checked and
// stored ranges in edit mode. In the other cases it returns without calling the base class, and
// the dialog stays open.
void TDlg_BraskNumKreise::accept()
{
    if (!m_editMode) {
        // A full range is never handed back (Return with every range full lands here too).
        for (int i = 0; i < 3; ++i)
            if (m_wahl[i]->isChecked() && m_wahl[i]->isEnabled())
                m_gewaehlt = m_kreise[i];
        if (m_gewaehlt)
            QDialog::accept();
        return;
    }
    // The entries go into a copy, so m_kreise keeps the loaded ranges when the check or the save
    // fails.
    QList<TNumKreis> kreise = m_kreise;
    for (int i = 0; i < 3; ++i) {
        kreise[i].Bez = m_bez[i]->text().trimmed();
        // An empty field converts to 0, and it is left to CheckNumKreise() to judge that value.
        kreise[i].Von = m_von[i]->text().toLongLong();
        kreise[i].Bis = m_bis[i]->text().toLongLong();
    }
    const QString problem = CheckNumKreise(kreise);
    if (!problem.isEmpty()) {
        ShowMsgDlg(problem, mtError, mbOK);
        m_von[0]->setFocus();
        return;
    }
    // A failed save keeps the dialog open with the user's entries still in the fields.
    if (!SaveNumKreise(kreise))
        return;
    m_kreise = kreise;
    QDialog::accept();
}

void ExecNumKreise(QWidget *owner)
{
    // The result of exec() is not needed, because accept() has already stored the ranges by the
    // time the dialog closes.
    TDlg_BraskNumKreise dlg(owner, true);
    dlg.exec();
}

std::optional<TNumKreis> SelectNumKreis(QWidget *owner, qint64 ZuNr)
{
    TDlg_BraskNumKreise dlg(owner, false, ZuNr);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.Gewaehlt();
}

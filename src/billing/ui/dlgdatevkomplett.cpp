/*
 * Shows the dialog for a DATEV booking batch and writes the batch to a file. The constructor fills
 * the fields from the stored parameters and today's date; Export reads them back into one
 * TDatevParam, which the checks, the saving of the parameters and the writing all use. The file is
 * opened only after the checks and the overwrite question, and a failure between opening and
 * Commit cancels it. The export counts as done only once Commit has succeeded.
 */
#include "billing/ui/dlgdatevkomplett.h"

#include "billing/datevexport.h"
#include "billing/exportdatei.h"
#include "billing/exportrechte.h"
#include "billing/ui/exportdateiedit.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/forms/formroutines.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TDlgDatevKomplett::TDlgDatevKomplett(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("DlgDatevKomplett"));
    setWindowTitle(QStringLiteral("Datev-Export (Format V 1.4)"));
    auto *layout = new QVBoxLayout(this);

    layout->addWidget(CreateZeitraumBox(edVon, edBis));

    auto *form = new QFormLayout;
    edBerater = new QLineEdit;
    edBerater->setObjectName(QStringLiteral("edBerater"));
    // The length limits are set before the stored values arrive, and setText cuts to them as well:
    // a stored number of eight digits would show its first seven here.
    edBerater->setMaxLength(7);
    edMandant = new QLineEdit;
    edMandant->setObjectName(QStringLiteral("edMandant"));
    edMandant->setMaxLength(5);
    edBez = new QLineEdit;
    edBez->setObjectName(QStringLiteral("edBez"));
    edBez->setMaxLength(30);
    edExportfile = new TExportDateiEdit(TExportDateiEdit::Datei, QStringLiteral("edExportfile"));
    form->addRow(QStringLiteral("Berater-Nr.:"), edBerater);
    form->addRow(QStringLiteral("Mandanten-Nr.:"), edMandant);
    form->addRow(new QLabel(QStringLiteral("Bezeichnung des Buchungsstapels (frei wählbar):")));
    form->addRow(edBez);
    form->addRow(QStringLiteral("Exportdatei:"), edExportfile);
    layout->addLayout(form);

    cbBuchRechnungen = new QCheckBox(QStringLiteral("Rechnungen exportieren"));
    cbBuchRechnungen->setObjectName(QStringLiteral("cbBuchRechnungen"));
    cbBuchRechnungen->setChecked(true);
    cbBuchZahlungen = new QCheckBox(QStringLiteral("Zahlungen exportieren"));
    cbBuchZahlungen->setObjectName(QStringLiteral("cbBuchZahlungen"));
    cbBuchZahlungen->setChecked(true);
    layout->addWidget(cbBuchRechnungen);
    layout->addWidget(cbBuchZahlungen);

    const TOkCancelRow buttons = CreateOkCancelRow(
        this, [this] { Export(); },
        {QStringLiteral("Export"), QStringLiteral("pbExport"), QStringLiteral("Schließen"),
         QStringLiteral("pbCancel")});
    pbExport = buttons.OK;
    layout->addLayout(buttons.Row);

    // Both ends of the period come from one reading of the date, so a dialog opened around
    // midnight at a month's end cannot mix two months.
    const QDate heute = QDate::currentDate();
    edVon->SetDate(VormonatErster(heute));
    edBis->SetDate(VormonatLetzter(heute));
    TDatevParam p;
    LoadDatevParams(p);
    edBerater->setText(p.Berater);
    edMandant->setText(p.Mandant);
    edBez->setText(p.Bezeichnung);
    // The name is made once, when the dialog opens: at 09:05:07 it ends in "_090507.csv". A second
    // export from the same dialog therefore meets the first file and asks before overwriting,
    // unless the user changes the name.
    edExportfile->SetName(QDir(DatevExportDir())
                              .filePath(QStringLiteral("EXTF_%1.csv")
                                            .arg(QDateTime::currentDateTime().toString(
                                                QStringLiteral("yyyyMMdd_HHmmss")))));
    // The client rules book the payments with the invoices: both stay ticked.
    if (ExportVarianten.DatevZahlungskonto || ExportVarianten.DatevFestDebitor) {
        // Both boxes were ticked above. Disabling them keeps the ticks, and Export still reads
        // them through isChecked.
        cbBuchRechnungen->setEnabled(false);
        cbBuchZahlungen->setEnabled(false);
    }
    setMinimumSize(sizeHint());
    AttachFormStorage(this, QStringLiteral("DlgDatevKomplett\\"));
}

bool TDlgDatevKomplett::Export()
{
    if (!PruefeExportRecht(RightDatevKomplett))
        return false;
    TDatevParam p;
    p.Von = edVon->Moment();
    p.Bis = edBis->Moment();
    p.Berater = edBerater->text();
    p.Mandant = edMandant->text();
    p.Bezeichnung = edBez->text();
    p.Rechnungen = cbBuchRechnungen->isChecked();
    p.Zahlungen = cbBuchZahlungen->isChecked();
    p.Varianten = ExportVarianten;
    p.Erstellt = TDateTime::Now();
    const QString file = edExportfile->Name();

    // The open invoices are looked at only when the inputs have passed, so the user sees one
    // message at a time, the one about the inputs first.
    TExportFehler f = TDatevExport::PruefeEingaben(p);
    if (f.Ok())
        f = TDatevExport::PruefeOffeneRechnungen(p);
    if (!f.Ok()) {
        ShowMsgDlg(f.Text, mtError, mbOK, 0);
        // Puts the cursor where the error can be corrected; an error tied to none of these fields
        // leaves the focus alone.
        switch (f.Feld) {
        case TExportFeld::Zeitraum:
            edBis->selectAll();
            edBis->setFocus();
            break;
        case TExportFeld::Berater:
            edBerater->setFocus();
            break;
        case TExportFeld::Mandant:
            edMandant->setFocus();
            break;
        default:
            break;
        }
        return false;
    }
    // An empty name skips the question and goes on to Open. "No", "Cancel" and closing the
    // question all end the export with the old file untouched.
    if (!file.isEmpty() && QFileInfo::exists(file)
        && ShowMsgDlg(QStringLiteral("Die Datei für den Buchungsstapel existiert bereits. "
                                     "Überschreiben?"),
                      mtConfirmation, mbYes | mbNo | mbCancel, 0)
            != mrYes) {
        edExportfile->Markieren();
        return false;
    }
    TExportDatei datei(file, TExportEncoding::Ansi);
    // Opening comes before the saving of the parameters, so a file name that cannot be opened
    // changes no stored setting.
    if (!datei.Open()) {
        ShowMsgDlg(QStringLiteral("Bitte einen gültigen Dateinamen angeben!"), mtError, mbOK, 0);
        edExportfile->Markieren();
        return false;
    }
    if (!SaveDatevParams(p)) {
        datei.Cancel();
        return false;
    }
    // The folder is remembered before the writing starts, so it is offered again even when the
    // export fails afterwards.
    SaveDatevExportDir(QFileInfo(file).absolutePath());
    try {
        // Lives only inside the try block: it is destroyed before the handler runs, so the error
        // message does not appear under the wait cursor.
        const TWaitCursor wait;
        TDatevExport exp;
        f = exp.Schreibe(p, datei);
    } catch (const std::exception &e) {
        datei.Cancel();
        ShowMsgDlg(QStringLiteral("Fehler beim Export der Belegdaten !"), mtError, mbOK, 0,
                   QString(), QString::fromUtf8(e.what()));
        return false;
    }
    // Schreibe can fail in two ways, by an exception handled above or by a returned error with its
    // own text; both cancel the file.
    if (!f.Ok()) {
        datei.Cancel();
        ShowMsgDlg(f.Text, mtError, mbOK, 0);
        return false;
    }
    if (!datei.Commit()) {
        ShowMsgDlg(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                       .arg(QDir::toNativeSeparators(file), datei.ErrorString()),
                   mtError, mbOK, 0);
        return false;
    }
    ShowMsgDlg(QStringLiteral("Buchungsdaten erfolgreich exportiert."), mtInformation, mbOK, 0);
    return true;
}

void ExecDatevKomplett(QWidget *owner)
{
    ShowModalForm<TDlgDatevKomplett>(owner, poOwnerFormCenter);
}

/*
 * Collects a period, a choice of record groups and a target folder in a modal dialog and runs the
 * tax auditor's export with them. The constructor lays out and presets the fields; Export() checks
 * the right, copies the fields into one parameter object, has that object checked and only then
 * starts the export. A refusal or an error at any of these steps returns false and leaves the
 * entries as they are, so the user can correct them and start again.
 */
#include "billing/ui/dlggobdexport.h"

#include "billing/exportrechte.h"
#include "billing/gobdexport.h"
#include "billing/ui/exportdateiedit.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/settings/configstatus.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/forms/formroutines.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TDlgGoBDExport::TDlgGoBDExport(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("DlgGoBDExport"));
    setWindowTitle(QStringLiteral("Datenexport für den Betriebsprüfer "));
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(QStringLiteral(
        "Laut Abgabenordnung kann die Finanzverwaltung eine Übergabe der steuerlich relevanten "
        "Daten auf einem maschinell lesbaren Datenträger verlangen. Diese Funktion exportiert die "
        "angeforderten Daten in ein Verzeichnis, das Sie auf einen entsprechenden Datenträger "
        "kopieren können."));
    text->setWordWrap(true);
    layout->addWidget(text);

    auto *zeitraum = new QGroupBox(QStringLiteral("Auswahl des Exportzeitraums"));
    auto *zl = new QHBoxLayout(zeitraum);
    edVon = new TDDDateEdit;
    edVon->setObjectName(QStringLiteral("edVon"));
    edBis = new TDDDateEdit;
    edBis->setObjectName(QStringLiteral("edBis"));
    zl->addWidget(new QLabel(QStringLiteral("von:")));
    zl->addWidget(edVon);
    zl->addWidget(new QLabel(QStringLiteral("bis:")));
    zl->addWidget(edBis);
    zl->addStretch();
    layout->addWidget(zeitraum);

    auto *daten = new QGroupBox(QStringLiteral("Auswahl der Exportdaten"));
    auto *dl = new QVBoxLayout(daten);
    // The layout already belongs to the group box, so addWidget() also makes the group the parent,
    // and thereby the owner, of each check box.
    auto box = [dl](const char *name, const QString &caption, bool checked) {
        auto *b = new QCheckBox(caption);
        b->setObjectName(QString::fromLatin1(name));
        b->setChecked(checked);
        dl->addWidget(b);
        return b;
    };
    cbMandant = box("cbMandant", QStringLiteral("Firmendaten / Mandantendaten"), true);
    cbMwSt = box("cbMwSt", QStringLiteral("Mehrwertsteuersätze"), true);
    cbRechKopf = box("cbRechKopf", QStringLiteral("Rechnungen (Kopfsätze)"), true);
    cbRechPos = box("cbRechPos", QStringLiteral("Rechnungen (Positionssätze)"), true);
    cbLeistKto = box("cbLeistKto", QStringLiteral("gebuchte Leistungen"), false);
    layout->addWidget(daten);

    auto *ordner = new QGroupBox(QStringLiteral("Auswahl des Exportverzeichnisses"));
    auto *ol = new QVBoxLayout(ordner);
    edExport = new TExportDateiEdit(TExportDateiEdit::Ordner, QStringLiteral("edExport"));
    ol->addWidget(edExport);
    layout->addWidget(ordner);

    const TOkCancelRow buttons = CreateOkCancelRow(
        this, [this] { Export(); },
        {QStringLiteral("Export starten"), QStringLiteral("pbExport"), QStringLiteral("Schließen"),
         QStringLiteral("pbCancel")});
    layout->addLayout(buttons.Row);

    edExport->SetName(
        QDir(TConfigStatus::DocumentsRoot()).filePath(QStringLiteral("Dovran Hotel/GoBD-Export/")));
    // Presets the whole previous calendar year: opened on any day of 2025, the fields show
    // 01.01.2024 to 31.12.2024.
    const int vorjahr = QDate::currentDate().year() - 1;
    edVon->SetDate(QDate(vorjahr, 1, 1));
    edBis->SetDate(QDate(vorjahr, 12, 31));
    // Must follow the last addWidget(), as the size hint covers only what the layout holds by
    // then.
    setMinimumSize(sizeHint());
    AttachFormStorage(this, QStringLiteral("DlgGoBDExport\\"));
}

bool TDlgGoBDExport::Export()
{
    // Asked before any field is read, so without the right no entry is checked and nothing is
    // exported.
    if (!PruefeExportRecht(RightGoBDExport))
        return false;
    TGoBDExportParam p;
    p.ExportDir = edExport->Name();
    p.Start = edVon->Moment();
    p.Ende = edBis->Moment();
    p.ExportMandant = cbMandant->isChecked();
    p.ExportMwSt = cbMwSt->isChecked();
    p.ExportRechKopf = cbRechKopf->isChecked();
    p.ExportRechPos = cbRechPos->isChecked();
    p.ExportLeistkto = cbLeistKto->isChecked();
    // Taken once, so that the check and the export work with the same moment.
    p.Zeitpunkt = TDateTime::Now();
    // The check reports one error at a time, and its Feld decides where the cursor goes: the start
    // date for the period, the first check box for the selection, the folder field for everything
    // else.
    if (TExportFehler f = TGoBDExport::PruefeEingaben(p); !f.Ok()) {
        ShowMsgDlg(f.Text, mtError, mbOK, 0);
        if (f.Feld == TExportFeld::Zeitraum)
            edVon->setFocus();
        else if (f.Feld == TExportFeld::Auswahl)
            cbMandant->setFocus();
        else
            edExport->Markieren();
        return false;
    }
    // The wait cursor object lives only inside the try block, so it is gone before the error or
    // success message opens. Only exceptions derived from std::exception are turned into a message
    // here.
    try {
        const TWaitCursor wait;
        TGoBDExport exp;
        exp.ExportData(p);
    } catch (const std::exception &e) {
        ShowMsgDlg(QStringLiteral("Fehler beim Datenexport."), mtError, mbOK, 0, QString(),
                   QString::fromUtf8(e.what()));
        return false;
    }
    ShowMsgDlg(QStringLiteral("Datenexport erfolgreich."), mtInformation, mbOK, 0);
    return true;
}

void ExecGoBDExport(QWidget *owner)
{
    ShowModalForm<TDlgGoBDExport>(owner, poOwnerFormCenter);
}

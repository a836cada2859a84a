/*
 * Builds a dialog for a period, a target file and a header option, and turns these inputs into two
 * files, the data file and a protocol. Export() runs in a fixed order: check the right, collect
 * the parameters, validate them, open both files, write, commit, and only then remember the
 * folder. Each step that fails ends the run with false, so later steps can rely on the earlier
 * ones.
 */
#include "billing/ui/dlglexwaresummiert.h"

#include "billing/exportdatei.h"
#include "billing/exportrechte.h"
#include "billing/lexwaresummen.h"
#include "billing/ui/exportdateiedit.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/money/currencycalc.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/forms/formroutines.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TdlgLexwareSummiert::TdlgLexwareSummiert(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("dlgLexwareSummiert"));
    setWindowTitle(QStringLiteral("Lexware-Export"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Name der Exportdatei")));
    edExportFile = new TExportDateiEdit(TExportDateiEdit::Datei, QStringLiteral("edExportFile"));
    layout->addWidget(edExportFile);
    cbWriteHeaders = new QCheckBox(QStringLiteral("Feldnamen als erste Zeile ausgeben"));
    cbWriteHeaders->setObjectName(QStringLiteral("cbWriteHeaders"));
    cbWriteHeaders->setChecked(true);
    layout->addWidget(cbWriteHeaders);

    auto *auswahl = new QGroupBox(QStringLiteral("Auswahl"));
    auto *al = new QVBoxLayout(auswahl);
    auto *neu = new QRadioButton(QStringLiteral("Nur neue Rechnungen exportieren"));
    auto *alle = new QRadioButton(QStringLiteral("Alle Rechnungen exportieren"));
    auto *zeitraum
        = new QRadioButton(QStringLiteral("Rechnungen innerhalb eines Zeitraus exportieren"));
    // The first two choices are shown but disabled, so the period stays selected. Export() reads
    // only the two dates and does not look at the radio buttons, which is why they are kept in
    // local variables.
    neu->setEnabled(false);
    alle->setEnabled(false);
    zeitraum->setChecked(true);
    al->addWidget(neu);
    al->addWidget(alle);
    al->addWidget(zeitraum);
    auto *zl = new QHBoxLayout;
    edVon = new TDDDateEdit;
    edVon->setObjectName(QStringLiteral("edVon"));
    edBis = new TDDDateEdit;
    edBis->setObjectName(QStringLiteral("edBis"));
    zl->addWidget(new QLabel(QStringLiteral("von:")));
    zl->addWidget(edVon);
    zl->addWidget(new QLabel(QStringLiteral("bis:")));
    zl->addWidget(edBis);
    zl->addStretch();
    al->addLayout(zl);
    layout->addWidget(auswahl);

    // The lambda drops the result of Export(), so nothing here closes the dialog after a
    // successful run and the user can export again.
    const TOkCancelRow buttons = CreateOkCancelRow(
        this, [this] { Export(); },
        {QStringLiteral("Export"), QStringLiteral("pbExport"), QStringLiteral("Schließen"),
         QStringLiteral("pbCancel")});
    pbExport = buttons.OK;
    layout->addLayout(buttons.Row);
    // The button follows the file name, so an empty name cannot be exported through it.
    connect(edExportFile, &TExportDateiEdit::Changed, this,
            [this] { pbExport->setEnabled(!edExportFile->Name().isEmpty()); });

    // One date is taken for both period defaults and the file name, so they agree even around
    // midnight. On 5 March 2024 the proposed name ends in Lexware_20240305.txt.
    const QDate heute = QDate::currentDate();
    edVon->SetDate(VormonatErster(heute));
    edBis->SetDate(VormonatLetzter(heute));
    edExportFile->SetName(TLexwareSummen::ExportPfad() + QStringLiteral("Lexware_")
                          + heute.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".txt"));
    setMinimumSize(sizeHint());
    AttachFormStorage(this, QStringLiteral("dlgLexwareSummiert\\"));
}

bool TdlgLexwareSummiert::Export()
{
    if (!PruefeExportRecht(RightLexwareSummiert))
        return false;
    TLexwareSummenParam p;
    p.Von = edVon->Moment();
    p.Bis = edBis->Moment();
    p.Datei = edExportFile->Name();
    p.Headers = cbWriteHeaders->isChecked();
    // CurrencyCalc may be null or have no first currency; the parameter then keeps the default it
    // was constructed with.
    if (CurrencyCalc && !CurrencyCalc->FirstCurr().isEmpty())
        p.Leitwaehrung = CurrencyCalc->FirstCurr();
    // Inputs are checked before a file is opened, so rejected input creates no output. The field
    // named in the result decides where the user continues: the end date for a bad period,
    // otherwise the file name.
    if (TExportFehler f = TLexwareSummen::PruefeEingaben(p); !f.Ok()) {
        ShowMsgDlg(f.Text, mtError, mbOK, 0);
        if (f.Feld == TExportFeld::Zeitraum)
            edBis->setFocus();
        else
            edExportFile->Markieren();
        return false;
    }
    TExportDatei datei(p.Datei, TExportEncoding::Ansi);
    TExportDatei protokoll(p.ProtokollDatei(QDate::currentDate()), TExportEncoding::Ansi);
    // The test stops at the first failure, so the protocol is not opened when the data file cannot
    // be. Cancelling the data file covers the other case, where it was opened and the protocol was
    // not.
    if (!datei.Open() || !protokoll.Open()) {
        datei.Cancel();
        ShowMsgDlg(QStringLiteral("Bitte einen gültigen Dateinamen angeben!"), mtError, mbOK, 0);
        edExportFile->Markieren();
        return false;
    }
    // Declared outside the try block because the record count is still needed for the closing
    // message.
    TLexwareSummen exp;
    try {
        // The wait cursor lives only inside the try block. It is destroyed before the handler
        // runs, so the error message does not appear under it.
        const TWaitCursor wait;
        exp.Schreibe(p, datei, protokoll);
    } catch (const std::exception &e) {
        datei.Cancel();
        protokoll.Cancel();
        ShowMsgDlg(QStringLiteral("Fehler beim Export der Belegdaten !"), mtError, mbOK, 0,
                   QString(), QString::fromUtf8(e.what()));
        return false;
    }
    if (!datei.Commit() || !protokoll.Commit()) {
        ShowMsgDlg(QStringLiteral("Fehler beim Export der Belegdaten !"), mtError, mbOK, 0);
        return false;
    }
    // Reached only after both commits succeeded, so a failed run does not change the stored
    // folder.
    TLexwareSummen::SaveExportPfad(QFileInfo(p.Datei).absolutePath());
    ShowMsgDlg(QString::number(exp.Saetze()) + QStringLiteral(" Datensätze exportiert !"),
               mtInformation, mbOK, 0);
    return true;
}

void ExecLexwareSummiert(QWidget *owner)
{
    ShowModalForm<TdlgLexwareSummiert>(owner, poOwnerFormCenter);
}

/*
 * Lets the user pick a period and write a booking batch, personal accounts or both to separate
 * Lexware export files. The constructor builds the controls and fills them from the stored
 * TLexwareParam, and UpdateControls keeps each group's controls in step with its main check box.
 * Export collects the inputs into a new TLexwareParam, checks them, opens the chosen files and
 * hands both to one TLexwareExport run. A file is committed only after that run succeeds; when the
 * run fails, the open files are cancelled. ExecLexwareKomplett is the entry point for callers.
 */
#include "billing/ui/dlglexwarekomplett.h"

#include "billing/exportdatei.h"
#include "billing/exportrechte.h"
#include "billing/lexwareexport.h"
#include "billing/ui/exportdateiedit.h"
#include "foundation/messages/msgdlg.h"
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

#include <memory>

namespace {

// The box is created without a parent; adding it to a group box's layout gives it its owner.
QCheckBox *LexwareBox(const char *name, const QString &text)
{
    auto *b = new QCheckBox(text);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

TdlgLexwareKomplett::TdlgLexwareKomplett(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("dlgLexwareKomplett"));
    setWindowTitle(QStringLiteral("Lexware-Export"));
    auto *layout = new QVBoxLayout(this);

    // Sets edVon and edBis, so it has to run before the dates are filled in below.
    layout->addWidget(CreateZeitraumBox(edVon, edBis));

    auto *buch = new QGroupBox(QStringLiteral("Rechnungs- und Zahlungsdaten exportieren"));
    auto *bl = new QVBoxLayout(buch);
    cbBuchAktiv = LexwareBox("cbBuchAktiv", QStringLiteral("Buchungsstapel exportieren"));
    cbBuchRechnungen = LexwareBox("cbBuchRechnungen", QStringLiteral("Rechnungen exportieren"));
    cbBuchZahlungen = LexwareBox("cbBuchZahlungen", QStringLiteral("Zahlungen exportieren"));
    cbBuchHeaders
        = LexwareBox("cbBuchHeaders", QStringLiteral("Feldnamen als erste Zeile ausgeben"));
    lbBuchExportfile = new QLabel(QStringLiteral("Name der Exportdatei:"));
    edBuchExportfile
        = new TExportDateiEdit(TExportDateiEdit::Datei, QStringLiteral("edBuchExportfile"));
    for (QWidget *w :
         std::initializer_list<QWidget *> {cbBuchAktiv, cbBuchRechnungen, cbBuchZahlungen,
                                           cbBuchHeaders, lbBuchExportfile, edBuchExportfile})
        bl->addWidget(w);
    layout->addWidget(buch);

    auto *pers = new QGroupBox(QStringLiteral("Personenkonten exportieren"));
    auto *pl = new QVBoxLayout(pers);
    cbPersAktiv = LexwareBox("cbPersAktiv", QStringLiteral("Personenkonten exportieren"));
    // Both radio buttons end up in the same group box, so Qt makes them exclusive: checking one
    // clears the other, and Export needs to read only rbPersAll.
    rbPersImStapel = new QRadioButton(
        QStringLiteral("nur Konten exportieren, die in diesem Stapel angesprochen werden"));
    rbPersImStapel->setObjectName(QStringLiteral("rbPersImStapel"));
    rbPersAll = new QRadioButton(
        QStringLiteral("alle Konten exportieren (nur wenn das Feld \"Konto\" gepflegt ist)"));
    rbPersAll->setObjectName(QStringLiteral("rbPersAll"));
    cbPersHeaders
        = LexwareBox("cbPersHeaders", QStringLiteral("Feldnamen als erste Zeile ausgeben"));
    lbPersExportfile = new QLabel(QStringLiteral("Name der Exportdatei:"));
    edPersExportfile
        = new TExportDateiEdit(TExportDateiEdit::Datei, QStringLiteral("edPersExportfile"));
    for (QWidget *w :
         std::initializer_list<QWidget *> {cbPersAktiv, rbPersImStapel, rbPersAll, cbPersHeaders,
                                           lbPersExportfile, edPersExportfile})
        pl->addWidget(w);
    layout->addWidget(pers);

    // The result of Export is dropped here; the user learns the outcome from its messages.
    const TOkCancelRow buttons = CreateOkCancelRow(
        this, [this] { Export(); },
        {QStringLiteral("Export"), QStringLiteral("pbExport"), QStringLiteral("Schließen"),
         QStringLiteral("pbCancel")});
    pbExport = buttons.OK;
    layout->addLayout(buttons.Row);
    // Connected only once pbExport exists, because loading the settings below can already fire
    // toggled, and UpdateControls uses that button.
    connect(cbBuchAktiv, &QCheckBox::toggled, this, &TdlgLexwareKomplett::UpdateControls);
    connect(cbPersAktiv, &QCheckBox::toggled, this, &TdlgLexwareKomplett::UpdateControls);

    // The period is worked out from today's date each time the dialog is built, not taken from the
    // loaded parameters.
    const QDate heute = QDate::currentDate();
    edVon->SetDate(VormonatErster(heute));
    edBis->SetDate(VormonatLetzter(heute));
    TLexwareParam p;
    p.Load();
    cbBuchAktiv->setChecked(p.BuchAktiv);
    cbBuchRechnungen->setChecked(p.BuchRechnungen);
    cbBuchZahlungen->setChecked(p.BuchZahlungen);
    cbBuchHeaders->setChecked(p.BuchHeaders);
    edBuchExportfile->SetName(p.BuchDatei);
    cbPersAktiv->setChecked(p.PersAktiv);
    (p.PersAlle ? rbPersAll : rbPersImStapel)->setChecked(true);
    cbPersHeaders->setChecked(p.PersHeaders);
    edPersExportfile->SetName(p.PersDatei);
    // Needed even with the connections above: toggled fires only on a change, so if both parts are
    // stored as off, no signal arrives and the controls would stay enabled.
    UpdateControls();
    setMinimumSize(sizeHint());
    AttachFormStorage(this, QStringLiteral("dlgLexwareKomplett\\"));
}

// Disabled controls keep their values, so Export still reads and saves them. Example: with the
// booking batch off and personal accounts on, the five booking controls are greyed out, the
// personal ones are usable and Export stays enabled; with both off it is disabled.
void TdlgLexwareKomplett::UpdateControls()
{
    const bool buch = cbBuchAktiv->isChecked(), pers = cbPersAktiv->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *> {
             cbBuchRechnungen, cbBuchZahlungen, cbBuchHeaders, lbBuchExportfile, edBuchExportfile})
        w->setEnabled(buch);
    for (QWidget *w : std::initializer_list<QWidget *> {rbPersImStapel, rbPersAll, cbPersHeaders,
                                                        lbPersExportfile, edPersExportfile})
        w->setEnabled(pers);
    pbExport->setEnabled(buch || pers);
}

// Returns true only when every chosen file was committed. The checks run from cheap to lasting:
// permission, inputs, overwrite questions, opening, writing, commit. Each failure leaves the
// dialog's inputs as they are for another try.
bool TdlgLexwareKomplett::Export()
{
    if (!PruefeExportRecht(RightLexwareKomplett))
        return false;
    TLexwareParam p;
    p.Von = edVon->Moment();
    p.Bis = edBis->Moment();
    p.BuchAktiv = cbBuchAktiv->isChecked();
    p.BuchRechnungen = cbBuchRechnungen->isChecked();
    p.BuchZahlungen = cbBuchZahlungen->isChecked();
    p.BuchHeaders = cbBuchHeaders->isChecked();
    p.BuchDatei = edBuchExportfile->Name();
    p.PersAktiv = cbPersAktiv->isChecked();
    p.PersAlle = rbPersAll->isChecked();
    p.PersHeaders = cbPersHeaders->isChecked();
    p.PersDatei = edPersExportfile->Name();
    // Has no control in the dialog; it comes from the global export variants.
    p.Logis5014 = ExportVarianten.LexwareLogis5014;

    if (TExportFehler f = TLexwareExport::PruefeEingaben(p); !f.Ok()) {
        ShowMsgDlg(f.Text, mtError, mbOK, 0);
        edBis->selectAll();
        edBis->setFocus();
        return false;
    }
    // True when writing may go ahead. An empty name or a file that does not exist passes without a
    // question; for an existing file only Yes counts, so No and Cancel both stop the export.
    auto ueberschreiben = [](const QString &file, const QString &text) {
        return file.isEmpty() || !QFileInfo::exists(file)
            || ShowMsgDlg(text, mtConfirmation, mbYes | mbNo | mbCancel, 0) == mrYes;
    };
    if (p.BuchAktiv
        && !ueberschreiben(p.BuchDatei,
                           QStringLiteral("Die Datei für den Buchungsstapel existiert "
                                          "bereits. Überschreiben?"))) {
        edBuchExportfile->Markieren();
        return false;
    }
    if (p.PersAktiv
        && !ueberschreiben(p.PersDatei,
                           QStringLiteral("Die Datei für die Personenkonten existiert "
                                          "bereits. Überschreiben?"))) {
        edPersExportfile->Markieren();
        return false;
    }
    // A pointer stays null when its part is not chosen, and the exporter receives that null. Both
    // files are opened before anything is written, so a bad second name is noticed early.
    std::unique_ptr<TExportDatei> buch, pers;
    if (p.BuchAktiv) {
        buch = std::make_unique<TExportDatei>(p.BuchDatei, TExportEncoding::Ansi);
        if (!buch->Open()) {
            ShowMsgDlg(QStringLiteral("Bitte einen gültigen Dateinamen angeben!"), mtError, mbOK,
                       0);
            edBuchExportfile->Markieren();
            return false;
        }
    }
    if (p.PersAktiv) {
        pers = std::make_unique<TExportDatei>(p.PersDatei, TExportEncoding::Ansi);
        if (!pers->Open()) {
            // The booking file is already open at this point and must be given up too, or half of
            // the export would remain pending.
            if (buch)
                buch->Cancel();
            ShowMsgDlg(QStringLiteral("Bitte einen gültigen Dateinamen angeben!"), mtError, mbOK,
                       0);
            edPersExportfile->Markieren();
            return false;
        }
    }
    // Saved only after the files could be opened, so a name that fails to open is not stored. The
    // settings stay saved even if the export itself then fails.
    p.Save();
    // Declared outside the try block because the result is examined after it. The wait cursor
    // object lives only inside the block and is destroyed before any message is shown.
    TExportFehler f;
    try {
        const TWaitCursor wait;
        TLexwareExport exp;
        f = exp.Schreibe(p, buch.get(), pers.get());
    } catch (const std::exception &e) {
        if (buch)
            buch->Cancel();
        if (pers)
            pers->Cancel();
        ShowMsgDlg(QStringLiteral("Fehler beim Export der Belegdaten !"), mtError, mbOK, 0,
                   QString(), QString::fromUtf8(e.what()));
        return false;
    }
    // The exporter can also report failure by its return value; this gets the same clean-up as an
    // exception, but shows the exporter's own text.
    if (!f.Ok()) {
        if (buch)
            buch->Cancel();
        if (pers)
            pers->Cancel();
        ShowMsgDlg(f.Text, mtError, mbOK, 0);
        return false;
    }
    // Booking file first, then personal accounts; a null entry is skipped. The first failed commit
    // ends the loop, and the success message is not shown.
    for (TExportDatei *d : {buch.get(), pers.get()}) {
        if (d && !d->Commit()) {
            ShowMsgDlg(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                           .arg(QDir::toNativeSeparators(d->FileName()), d->ErrorString()),
                       mtError, mbOK, 0);
            return false;
        }
    }
    ShowMsgDlg(QStringLiteral("Buchungsdaten erfolgreich exportiert."), mtInformation, mbOK, 0);
    return true;
}

void ExecLexwareKomplett(QWidget *owner)
{
    ShowModalForm<TdlgLexwareKomplett>(owner, poOwnerFormCenter);
}

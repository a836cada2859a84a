/*
 * Lets the user choose printer, days and margins for a printed room plan, and prints that plan.
 * Setup fills the dialog from the caller's days and the stored margins; Drucken checks the input,
 * stores printer and margins in the user settings and accepts, and then ExecPlandruckDlg hands the
 * result to its caller. PrintBelegungsplan gets no printer from the dialog: it reads the name back
 * from the same settings group, so that group is the link between the two. Both paths count rows
 * with a TPlanDruck on the sheet from PlanDruckBlatt and refuse margins that give less than one
 * row.
 */
#include "roomplan/ui/dlgplandruck.h"

#include "booking/prices/preisvarianten.h"
#include "foundation/db/dberror.h"
#include "foundation/lookups/mandant.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/settings/configstatus.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/forms/formroutines.h"
#include "printing/ui/reportprint.h"
#include "roomplan/bpconf.h"
#include "roomplan/bpdata.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The range starts at 0, so a margin read from these boxes is not negative. They accept tenths,
// although margins are kept as whole millimetres; Drucken does the rounding.
QDoubleSpinBox *MarginBox(const char *name)
{
    auto *e = new QDoubleSpinBox;
    e->setObjectName(QString::fromLatin1(name));
    e->setDecimals(1);
    e->setRange(0, 1000);
    e->setSuffix(QStringLiteral(" mm"));
    return e;
}

// The stored margins over the defaults; a value that is no whole number keeps its default.
TBPDruckProp StoredMargins(QString &printer)
{
    // The defaults have to be in place before the settings are read, because read leaves its
    // target alone when it finds no number.
    TBPDruckProp m = TBPDruckProp::Standard();
    auto s = OpenUserSettings();
    s->beginGroup(TDlgPlandruck::RegKey);
    printer = s->value(QStringLiteral("Printer")).toString();
    const auto read = [&](const char *key, int &value) {
        bool ok = false;
        // A missing key yields an empty string, which toInt refuses just like "12.5", so both
        // cases end with the default.
        const int v = s->value(QString::fromLatin1(key)).toString().trimmed().toInt(&ok);
        if (ok)
            value = v;
    };
    read("Links", m.links);
    read("Rechts", m.rechts);
    read("Oben", m.oben);
    read("Unten", m.unten);
    return m;
}

// The printer the user chose for the plan, or the system's default one.
void UsePlanPrinter(QPrinter &printer)
{
    // Only the name is wanted here; the margins that StoredMargins returns are dropped. A stored
    // printer that is no longer installed is passed over, and printer keeps the one it was built
    // with.
    QString name;
    StoredMargins(name);
    if (!name.isEmpty() && QPrinterInfo::availablePrinterNames().contains(name))
        printer.setPrinterName(name);
}

} // namespace

// Builds the groups and the button row and connects them. Dates, margins and the printer name stay
// unset until Setup runs.
TDlgPlandruck::TDlgPlandruck(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("DlgPlandruck"));
    setWindowTitle(QStringLiteral("Belegungsplan drucken"));

    auto *gbDrucker = new QGroupBox(QStringLiteral(" Druckeinstellungen "));
    edDrucker = new QLineEdit;
    edDrucker->setObjectName(QStringLiteral("edDrucker"));
    edDrucker->setReadOnly(true);
    edDrucker->setMinimumWidth(220);
    auto *btnSetup = new QPushButton(QStringLiteral("Einstellungen..."));
    btnSetup->setObjectName(QStringLiteral("btnEinstellungen"));
    // Push buttons in a QDialog are auto-default and take over Enter once they have the focus.
    // Turning that off leaves Enter with "Drucken".
    btnSetup->setAutoDefault(false);
    auto *druckerRow = new QGridLayout(gbDrucker);
    druckerRow->addWidget(new QLabel(QStringLiteral("Drucker")), 0, 0);
    druckerRow->addWidget(edDrucker, 0, 1);
    druckerRow->addWidget(btnSetup, 0, 2);

    auto *gbDatum = new QGroupBox(QStringLiteral(" Datumsbereich "));
    devon = new TDDDateEdit;
    devon->setObjectName(QStringLiteral("devon"));
    debis = new TDDDateEdit;
    debis->setObjectName(QStringLiteral("debis"));
    // The layout makes the four radio buttons children of gbDatum, and as siblings they exclude
    // each other without a button group.
    rb7 = new QRadioButton(QStringLiteral("7 Tage anzeigen"));
    rb7->setObjectName(QStringLiteral("rb7"));
    rb14 = new QRadioButton(QStringLiteral("14 Tage anzeigen"));
    rb14->setObjectName(QStringLiteral("rb14"));
    rb31 = new QRadioButton(QStringLiteral("31 Tage anzeigen"));
    rb31->setObjectName(QStringLiteral("rb31"));
    rbFrei = new QRadioButton(QStringLiteral("freie Wahl des Anzeigebereiches"));
    rbFrei->setObjectName(QStringLiteral("rbFrei"));
    rb7->setChecked(true);
    auto *datum = new QGridLayout(gbDatum);
    auto *lblVon = new QLabel(QStringLiteral("von :"));
    lblVon->setBuddy(devon);
    auto *lblBis = new QLabel(QStringLiteral("bis :"));
    lblBis->setBuddy(debis);
    datum->addWidget(lblVon, 0, 0);
    datum->addWidget(devon, 0, 1);
    datum->addWidget(rb7, 0, 2);
    datum->addWidget(lblBis, 1, 0);
    datum->addWidget(debis, 1, 1);
    datum->addWidget(rb14, 1, 2);
    datum->addWidget(rb31, 2, 2);
    datum->addWidget(rbFrei, 3, 2);

    auto *gbRaender = new QGroupBox(QStringLiteral(" Ränder in mm "));
    seOben = MarginBox("seOben");
    seUnten = MarginBox("seUnten");
    seLinks = MarginBox("seLinks");
    seRechts = MarginBox("seRechts");
    auto *btnStandard = new QPushButton(QStringLiteral("Standard"));
    btnStandard->setObjectName(QStringLiteral("btnStandard"));
    btnStandard->setAutoDefault(false);
    auto *raender = new QGridLayout(gbRaender);
    raender->addWidget(new QLabel(QStringLiteral("oben :")), 0, 0);
    raender->addWidget(seOben, 0, 1);
    raender->addWidget(new QLabel(QStringLiteral("unten :")), 0, 2);
    raender->addWidget(seUnten, 0, 3);
    raender->addWidget(new QLabel(QStringLiteral("links :")), 1, 0);
    raender->addWidget(seLinks, 1, 1);
    raender->addWidget(new QLabel(QStringLiteral("rechts :")), 1, 2);
    raender->addWidget(seRechts, 1, 3);
    raender->addWidget(btnStandard, 0, 4);

    auto *btnDrucken = new QPushButton(QStringLiteral("Drucken"));
    btnDrucken->setObjectName(QStringLiteral("btnDrucken"));
    btnDrucken->setDefault(true);
    auto *btnAbbrechen = new QPushButton(QStringLiteral("Abbrechen"));
    btnAbbrechen->setObjectName(QStringLiteral("btnAbbrechen"));
    btnAbbrechen->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnDrucken);
    buttons->addWidget(btnAbbrechen);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(gbDrucker);
    layout->addWidget(gbDatum);
    layout->addWidget(gbRaender);
    layout->addLayout(buttons);
    // Ties the dialog to the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // clicked is sent for the user's click but not for setChecked, so choosing the button in Setup
    // does not run RangeClicked and overwrite the end date just shown.
    for (QRadioButton *rb : {rb7, rb14, rb31, rbFrei})
        connect(rb, &QRadioButton::clicked, this, &TDlgPlandruck::RangeClicked);
    connect(devon, &TDDDateEdit::DateEdited, this, &TDlgPlandruck::VonChanged);
    connect(btnStandard, &QPushButton::clicked, this, &TDlgPlandruck::Standard);
    connect(btnSetup, &QPushButton::clicked, this, &TDlgPlandruck::PrinterSetup);
    connect(btnDrucken, &QPushButton::clicked, this, &TDlgPlandruck::Drucken);
    connect(btnAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

// Works through the days first, then margins, printer and radio button. The button is chosen from
// the length of the period, so the days must be final by then.
void TDlgPlandruck::Setup(const TBPDruckProp &prop)
{
    p = prop;
    p.von = p.von.dateOnly();
    p.bis = p.bis.dateOnly();
    // Has to come before the fields are filled, so that they and the choice of the button see the
    // same corrected period.
    p.MindestensSiebenTage();
    devon->SetMoment(p.von);
    debis->SetMoment(p.bis);
    // The caller's margins are not used: the defaults, then what the user stored.
    QString printer;
    const TBPDruckProp m = StoredMargins(printer);
    p.oben = m.oben;
    p.unten = m.unten;
    p.links = m.links;
    p.rechts = m.rechts;
    ShowMargins(p);
    const QStringList installed = QPrinterInfo::availablePrinterNames();
    // The system's default printer stands in only for an empty name. A stored name that is not
    // installed stays in the field.
    if (!installed.contains(printer) && printer.trimmed().isEmpty())
        printer = QPrinterInfo::defaultPrinterName();
    edDrucker->setText(printer);
    // The days shown: 7, 14 or 31 days are a difference of 6, 13 or 30.
    const qint64 diff = qint64(p.bis.days()) - qint64(p.von.days());
    // From the 1st to the 14th the difference is 13, which checks rb14; from the 1st to the 10th
    // it is 9, which matches no fixed length and checks rbFrei.
    QRadioButton *rb = diff == 6 ? rb7 : diff == 13 ? rb14 : diff == 30 ? rb31 : rbFrei;
    rb->setChecked(true);
    // With a fixed length the end date is computed from devon, so it can be typed only under
    // rbFrei.
    debis->setEnabled(rb == rbFrei);
    devon->setFocus();
}

QString TDlgPlandruck::PrinterName() const
{
    return edDrucker->text();
}

// Changes the fields alone; p takes their values only in Drucken.
void TDlgPlandruck::ShowMargins(const TBPDruckProp &m)
{
    seOben->setValue(m.oben);
    seUnten->setValue(m.unten);
    seLinks->setValue(m.links);
    seRechts->setValue(m.rechts);
}

// Recomputes the end date from the start date and the chosen length. Under rbFrei, or with an
// empty or invalid start date, the end date stays as it is and only its enabled state changes.
void TDlgPlandruck::RangeClicked()
{
    debis->setEnabled(rbFrei->isChecked());
    if (rbFrei->isChecked() || !devon->IsValidInput() || devon->IsEmpty())
        return;
    // Both ends count as days shown, so one less than the length is added: seven days from the 1st
    // end on the 7th.
    const int days = rb7->isChecked() ? 6 : rb14->isChecked() ? 13 : 30;
    debis->SetMoment(devon->Moment().dateOnly().addDays(days));
}

// A new start date moves the end date while a fixed length is chosen: with 14 days, a start on the
// 3rd gives an end on the 16th.
void TDlgPlandruck::VonChanged()
{
    RangeClicked();
}

// Puts the defaults into the fields only. The stored margins change when "Drucken" is pressed, so
// cancelling still keeps them.
void TDlgPlandruck::Standard()
{
    ShowMargins(TBPDruckProp::Standard());
}

// The QPrinter is local to this call, and its name is the one thing carried back into the dialog.
void TDlgPlandruck::PrinterSetup()
{
    QPrinter printer(QPrinter::HighResolution);
    // Opens the print dialog on the printer named in the field if it is installed, otherwise on
    // the one QPrinter picks by itself.
    if (QPrinterInfo::availablePrinterNames().contains(edDrucker->text()))
        printer.setPrinterName(edDrucker->text());
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    dialog.setWindowTitle(QStringLiteral("Druckereinrichtung"));
    if (dialog.exec() == QDialog::Accepted)
        edDrucker->setText(printer.printerName());
}

// Checks the dates, then the margins, and stores and closes only after both pass. A refusal shows
// a message, puts the focus into a field and leaves the dialog open.
void TDlgPlandruck::Drucken()
{
    for (TDDDateEdit *e : {devon, debis})
        if (e->IsEmpty() || !e->IsValidInput()) {
            ShowMsgDlg(QStringLiteral("Bitte geben Sie ein gültiges Datum ein."), mtInformation,
                       mbOK);
            e->setFocus();
            return;
        }
    // Works on a copy, so a refusal further down leaves p, and with it Prop(), unchanged.
    TBPDruckProp n = p;
    n.von = devon->Moment().dateOnly();
    n.bis = debis->Moment().dateOnly();
    // Applies the same lower limit as Setup, because the end date may have been typed freely since
    // then.
    n.MindestensSiebenTage();
    // lround rounds halves away from zero: 7.5 mm becomes 8 and 7.4 mm becomes 7.
    n.oben = int(std::lround(seOben->value()));
    n.unten = int(std::lround(seUnten->value()));
    n.links = int(std::lround(seLinks->value()));
    n.rechts = int(std::lround(seRechts->value()));
    // Margins that leave no room for a row are refused here, while they can still be changed.
    QPrinter printer(QPrinter::HighResolution);
    // Chooses the printer the way UsePlanPrinter does, so the rows are counted on the sheet of the
    // printer that will be used. The head and the print options can stay empty for this count.
    if (QPrinterInfo::availablePrinterNames().contains(edDrucker->text()))
        printer.setPrinterName(edDrucker->text());
    if (TPlanDruck(n, PlanDruckBlatt(printer), {}, {}).RowsPerPage() < 1) {
        ShowMsgDlg(TPlanDruck::NoRowText(), mtInformation, mbOK);
        seOben->setFocus();
        return;
    }
    p = n;
    auto s = OpenUserSettings();
    // The group and keys are the ones StoredMargins reads, and the margins go in as whole numbers
    // because it passes over anything else.
    s->beginGroup(RegKey);
    s->setValue(QStringLiteral("Printer"), edDrucker->text());
    s->setValue(QStringLiteral("Links"), p.links);
    s->setValue(QStringLiteral("Rechts"), p.rechts);
    s->setValue(QStringLiteral("Oben"), p.oben);
    s->setValue(QStringLiteral("Unten"), p.unten);
    accept();
}

bool ExecPlandruckDlg(QWidget *owner, TBPDruckProp &p)
{
    TDlgPlandruck dlg(owner);
    dlg.Setup(p);
    if (ExecModalForm(&dlg, owner, poOwnerFormCenter) != QDialog::Accepted)
        return false;
    p = dlg.Prop();
    return true;
}

// The paper size comes from the full page rectangle. The printable area is kept as a rectangle, so
// it carries its offset from the paper's edge as well as its size.
TPlanDruckBlatt PlanDruckBlatt(const QPrinter &printer)
{
    TPlanDruckBlatt b;
    const QPageLayout layout = printer.pageLayout();
    const QRectF full = layout.fullRect(QPageLayout::Millimeter);
    b.Papier = full.size();
    b.Druckbereich = printer.pageRect(QPrinter::Millimeter);
    // A printer that reports no positive resolution counts as 300 dpi, so Dpi is above zero in any
    // case.
    b.Dpi = printer.resolution() > 0 ? printer.resolution() : 300;
    return b;
}

void PrintBelegungsplan(const TBPDruckProp &p, QWidget *owner)
{
    // The print options are copied from the display options on each call, so the sheet follows the
    // screen. This has to happen before art is filled from them below.
    BPConf.Print.ShowKurzBez = BPConf.Display.ShowKurzBez;
    BPConf.Print.ShowKategorie = BPConf.Display.ShowKategorie;
    BPConf.Print.KundeFirst = BPConf.Display.KundeFirst;
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        return;
    QPrinter printer(QPrinter::HighResolution);
    UsePlanPrinter(printer);
    printer.setDocName(QStringLiteral("Belegungsplan"));
    TPlanDruckKopf kopf;
    kopf.Firma = MandantVorgaben->NAME1;
    kopf.Ort = MandantVorgaben->ORT;
    // AppConfig may be null; the product name is then left empty.
    kopf.Produkt = AppConfig ? AppConfig->ProductFullName() : QString();
    kopf.Jetzt = QDateTime::currentDateTime();
    TPlanDruckArt art;
    art.ShowKurzBez = BPConf.Print.ShowKurzBez;
    art.ShowKategorie = BPConf.Print.ShowKategorie;
    art.KundeFirst = BPConf.Print.KundeFirst;
    art.NoHalfDay = PreisVarianten.tuvq;
    art.AnredeFarben = PreisVarianten.rqm;
    const TPlanDruck druck(p, PlanDruckBlatt(printer), kopf, art);
    // Repeats the check made in Drucken, because this function takes any p and gets its printer
    // from the settings.
    if (druck.RowsPerPage() < 1) {
        ShowMsgDlg(TPlanDruck::NoRowText(), mtInformation, mbOK);
        return;
    }
    // Override cursors stack, so this call needs its restoreOverrideCursor below; a return in
    // between would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TPageList pages;
    QString error;
    try {
        TBPData data;
        if (!data.ReadRes(druck.Frame(), true, false)) {
            error = data.LastError();
        } else {
            // Without a progress hook the callback answers true; otherwise it passes on the hook's
            // own answer.
            pages = druck.Pages(data, [](int percentage) {
                return !ReportEngineHooks::Progress || ReportEngineHooks::Progress(percentage);
            });
            // Once Pages has returned, the hook gets -1, a value outside the percentages.
            if (ReportEngineHooks::Progress)
                ReportEngineHooks::Progress(-1);
        }
    } catch (const std::exception &e) {
        error = QStringLiteral("Der Belegungsplan konnte nicht gelesen werden: %1")
                    .arg(ExceptionText(e));
    }
    // Runs only if reading went without an error and gave pages. PrintPagesTo receives error as
    // well, so a failure there reaches the same message below.
    if (error.isEmpty() && !pages.isEmpty())
        PrintPagesTo(printer, pages, 0, 0, error);
    // Comes before the message, which would otherwise appear under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty())
        ShowMsgDlg(error, mtError, mbOK);
    Q_UNUSED(owner);
}

/*
 * Edits the settings of the telephone charge billing as one TTelConfig. The constructor only
 * builds the controls; the first showEvent loads the service list and the stored settings into
 * them, and OkClick gathers a fresh TTelConfig from all of them and saves it. Since the whole
 * structure is written, settings without a visible control travel through hidden ones. The
 * extension assignment is edited in a separate table dialog with a record access of its own.
 */
#include "masterdata/ui/dlgtelconfig.h"

#include "db/tables/LEISTUNG.h"
#include "db/tables/TELZUORD.h"
#include "foundation/db/dberror.h"
#include "foundation/db/query.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/dictionary/dlgddtableedit.h"
#include "foundation/ui/forms/formroutines.h"
#include "masterdata/telconfig.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The box is made without a parent. The caller must put it into a layout or give it one, which
// then settles its ownership.
QCheckBox *Box(const char *name, const QString &caption)
{
    auto *box = new QCheckBox(caption);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

} // namespace

TdlgTelConfig::TdlgTelConfig(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("dlgTelConfig"));
    setWindowTitle(QStringLiteral("Einstellungen der Telefon-Gebührenabrechnung"));

    auto *general = new QGroupBox(QStringLiteral("Allgemeines"));
    auto *form = new QFormLayout(general);
    cbAn = Box("cbAn", QStringLiteral("Gebührenabrechnung eingeschaltet"));
    form->addRow(cbAn);
    cbLeistung = new TDDLookupComboBox;
    cbLeistung->setObjectName(QStringLiteral("cbLeistung"));
    form->addRow(QStringLiteral("Leistung für die Gebührensätze"), cbLeistung);
    cbZeitZeigen = Box("cbZeitZeigen", QStringLiteral("Angabe der Verbindungszeiten"));
    cbNrZeigen = Box("cbNrZeigen", QStringLiteral("Angabe der gewählten Rufnummern"));
    form->addRow(cbZeitZeigen);
    form->addRow(cbNrZeigen);
    edStellenKzg = new QSpinBox;
    edStellenKzg->setObjectName(QStringLiteral("edStellenKzg"));
    edStellenKzg->setRange(0, 10);
    auto *digits = new QHBoxLayout;
    digits->addWidget(new QLabel(QStringLiteral("Rufnummern kürzen um")));
    digits->addWidget(edStellenKzg);
    digits->addWidget(new QLabel(QStringLiteral("Stellen")));
    digits->addStretch();
    form->addRow(digits);
    // Not offered; kept as stored.
    edSockelBetr = new QDoubleSpinBox(this);
    edSockelBetr->setObjectName(QStringLiteral("edSockelBetr"));
    // The default range of a QDoubleSpinBox ends at 99.99 and starts at 0. A stored amount outside
    // it, such as -5 or 250, would be clamped on loading and written back changed by OK.
    edSockelBetr->setRange(-1e9, 1e9);
    edSockelBetr->hide();
    cbSockelAlsEinh = Box("cbSockelAlsEinh", QStringLiteral("Sockelbetrag gilt als erste Einheit"));
    // This box is in no layout, so the dialog has to be made its parent explicitly; otherwise
    // nobody would delete it.
    cbSockelAlsEinh->setParent(this);
    cbSockelAlsEinh->hide();
    cbSockelAnrech = Box("cbSockelAnrech", QStringLiteral("Sockelbetrag auf Gebühren anrechnen"));
    cbSockelAnrech->setParent(this);
    cbSockelAnrech->hide();

    btnTelZuord = new QPushButton(QStringLiteral("&Nebenstellenzuordnung"));
    btnTelZuord->setObjectName(QStringLiteral("btnTelZuord"));
    btnTelZuord->setAutoDefault(false);
    connect(btnTelZuord, &QPushButton::clicked, this, &TdlgTelConfig::TelZuordClick);
    const TOkCancelRow buttons = CreateOkCancelRow(this, [this] { OkClick(); });
    btnOK = buttons.OK;
    btnCancel = buttons.Cancel;
    buttons.Row->insertWidget(0, btnTelZuord);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(general);
    layout->addStretch();
    layout->addLayout(buttons.Row);
    adjustSize();
    setMinimumSize(sizeHint());
    AttachFormStorage(this, QStringLiteral("dlgTelConfig\\"));
}

void TdlgTelConfig::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can get further show events, for instance after being hidden. Loading again would
    // throw away what the user has entered so far.
    if (m_shown)
        return;
    // Set before loading, so a failed load is not tried a second time while the dialog is on its
    // way out.
    m_shown = true;
    try {
        namespace L = tbl::LEISTUNG;
        const std::unique_ptr<TQuery> services = DDBasic->NewQuery(
            QStringLiteral("select %1, %2 from %3 order by %2").arg(L::LST_NR, L::LST_BEZ, L::TABLE));
        services->Open();
        // The rows go in before the key is set below, so that the key can be matched to a service.
        cbLeistung->SetLookupRows(*services, L::LST_BEZ, L::LST_NR);
        const TTelConfig c = TTelConfig::Load();
        cbAn->setChecked(c.An);
        // A service number of 0 means none and becomes a null key; 12 becomes the text key "12".
        // OkClick reverses this, as a null key converts to 0.
        cbLeistung->SetKeyValue(c.LstNr ? QVariant(QString::number(c.LstNr)) : QVariant());
        cbZeitZeigen->setChecked(c.ZeitZeigen);
        cbNrZeigen->setChecked(c.NrZeigen);
        edStellenKzg->setValue(c.StellenKzg);
        edSockelBetr->setValue(c.SockelBetr);
        cbSockelAlsEinh->setChecked(c.SockelAlsEinh);
        cbSockelAnrech->setChecked(c.SockelAnrech);
    } catch (const std::exception &e) {
        // Storing over settings that could not be shown would overwrite them.
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
        // The zero timer defers the reject until control is back in the event loop, so the dialog
        // is not closed in the middle of its own show event.
        QTimer::singleShot(0, this, &QDialog::reject);
    }
}

void TdlgTelConfig::TelZuordClick()
{
    TTelZuordAccess access;
    ExecTableEditDlg(this, QStringLiteral("Nebenstellenzuordnung"), {tbl::TELZUORD::TZ_NEBENST},
                     access, false, QString());
}

void TdlgTelConfig::OkClick()
{
    TTelConfig c;
    c.An = cbAn->isChecked();
    c.LstNr = cbLeistung->KeyValue().toInt();
    c.ZeitZeigen = cbZeitZeigen->isChecked();
    c.NrZeigen = cbNrZeigen->isChecked();
    c.StellenKzg = edStellenKzg->value();
    c.SockelBetr = edSockelBetr->value();
    c.SockelAlsEinh = cbSockelAlsEinh->isChecked();
    c.SockelAnrech = cbSockelAnrech->isChecked();
    // Save reports failure for more than one reason. Only billing switched on without a service,
    // such as An set and LstNr 0, can be tied to a control here, so only then is the focus moved.
    if (!c.Save()) {
        if (c.An && c.LstNr <= 0)
            cbLeistung->setFocus();
        return; // the reason has been shown; the dialog stays with what was entered
    }
    accept();
}

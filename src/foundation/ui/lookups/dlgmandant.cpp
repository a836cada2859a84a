#include "foundation/ui/lookups/dlgmandant.h"

#include "db/tables/LAENDER.h"
#include "db/tables/MANDANT.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/lookups/mandant.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/money/mwst.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "foundation/ui/forms/formroutines.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

namespace MD = tbl::MANDANT;

const QString kEnteredElsewhere = QStringLiteral(
    "Unter einer anderen Anmeldung wurden soeben die Hoteldaten eingegeben; die hier "
    "eingegebenen Daten wurden nicht gespeichert. Das Programm arbeitet mit den dort "
    "eingegebenen Hoteldaten. Sie können sie unter \"Optionen\" → \"Hotel-Daten\" ändern.");

const QString kCountries = QStringLiteral("select %1 from %2 order by %1")
                               .arg(tbl::LAENDER::Bezeichnung, tbl::LAENDER::TABLE);

std::function<void()> &MandantChangedHandler()
{
    static std::function<void()> handler;
    return handler;
}

QGroupBox *Group(const QString &title, QFormLayout *&form)
{
    auto *group = new QGroupBox(title);
    form = new QFormLayout(group);
    return group;
}

// Two fields in one row of a form ("Straße / Nr.", "PLZ / Ort").
QWidget *Pair(QWidget *first, QWidget *second, int firstStretch, int secondStretch)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(first, firstStretch);
    layout->addWidget(second, secondStretch);
    return row;
}

// The groups of one page share one label column, so that their fields stand in one line.
QWidget *AlignLabelColumn(QWidget *page)
{
    QList<QWidget *> labels;
    int width = 0;
    for (const QFormLayout *form : page->findChildren<QFormLayout *>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            if (QLayoutItem *item = form->itemAt(row, QFormLayout::LabelRole);
                item && item->widget()) {
                labels << item->widget();
                width = qMax(width, item->widget()->sizeHint().width());
            }
        }
    }
    for (QWidget *label : labels)
        label->setMinimumWidth(width);
    return page;
}

} // namespace

std::function<void()> SetMandantChangedHandler(std::function<void()> handler)
{
    std::function<void()> old = std::move(MandantChangedHandler());
    MandantChangedHandler() = std::move(handler);
    return old;
}

void NotifyMandantChanged()
{
    if (const std::function<void()> &changed = MandantChangedHandler())
        changed();
}

TdlgMandant::TdlgMandant(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("dlgMandant"));
    setWindowTitle(QStringLiteral("Hoteldaten"));
    // The pages add their fields to the binding for the first show.
    m_mand = std::make_unique<TDDAccess>(QStringLiteral("MANDANT"), QStringList {MD::M_NR});
    m_binding = new TFieldBinding(*m_mand, this);

    m_pages = new QTabWidget;
    m_pages->setObjectName(QStringLiteral("pcMandant"));
    m_pages->addTab(AlignLabelColumn(CreateGeneralPage()), QStringLiteral(" Allgemein "));
    m_pages->addTab(AlignLabelColumn(CreateContactPage()), QStringLiteral(" Kommunikation "));
    m_pages->addTab(AlignLabelColumn(CreateBankPage()), QStringLiteral(" Bankverbindung "));

    const TOkCancelRow buttons = CreateOkCancelRow(this, [this] { OkClick(); });
    m_btnOK = buttons.OK;
    m_btnCancel = buttons.Cancel;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(m_pages);
    layout->addLayout(buttons.Row);

    adjustSize();
    layout->activate();
    FitClientToControl(this, m_btnCancel, 12, 12);
    // Never narrower than its fields need, whoever opens it; the user may make it larger.
    setMinimumSize(size());
    AttachFormStorage(this, QStringLiteral("dlgMandant\\"));
    m_pages->setCurrentIndex(0);
}

TdlgMandant::~TdlgMandant() = default;

QWidget *TdlgMandant::Bind(QWidget *control, const QString &column)
{
    // Bound once the dialog shows: preparing a field may read the database.
    return m_binding->AddLater(control, column);
}

QWidget *TdlgMandant::Field(const QString &column)
{
    return Bind(new QLineEdit, column);
}

QWidget *TdlgMandant::CreateGeneralPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);

    QFormLayout *address = nullptr;
    layout->addWidget(Group(QStringLiteral(" Anschrift "), address));
    address->addRow(QStringLiteral("Adresszeile 1"), Field(MD::M_NAME1));
    address->addRow(QStringLiteral("Adresszeile 2"), Field(MD::M_NAME2));
    address->addRow(QStringLiteral("Adresszeile 3"), Field(MD::M_NAME3));
    QWidget *street = Field(MD::M_STRASSE);
    address->addRow(QStringLiteral("Straße / Nr."), Pair(street, Field(MD::M_HAUSNR), 4, 1));
    QWidget *zip = Field(MD::M_PLZ);
    address->addRow(QStringLiteral("PLZ / Ort"), Pair(zip, Field(MD::M_ORT), 1, 3));
    address->addRow(QStringLiteral("Land"), Bind(new TDDLookupComboBox, MD::M_LAND));

    QFormLayout *organisation = nullptr;
    layout->addWidget(Group(QStringLiteral(" Organisation "), organisation));
    organisation->addRow(QStringLiteral("EU-Steuer-ID"), Field(MD::M_EUSTEUERID));
    organisation->addRow(QStringLiteral("Steuer-Nr."), Field(MD::M_STEUERID));
    organisation->addRow(QStringLiteral("Register"), Field(MD::M_REGISTER));
    organisation->addRow(QStringLiteral("Ges.führung"), Field(MD::M_GFUEHRUNG));
    organisation->addRow(QStringLiteral("Betriebsnr."), Field(MD::M_BETRIEBSNR));
    layout->addStretch();
    return page;
}

QWidget *TdlgMandant::CreateContactPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    QFormLayout *contact = nullptr;
    layout->addWidget(Group(QStringLiteral(" Kontaktinformationen "), contact));
    contact->addRow(QStringLiteral("Telefon"), Field(MD::M_TEL1));
    contact->addRow(QStringLiteral("Telefon 2"), Field(MD::M_TEL2));
    contact->addRow(QStringLiteral("Fax"), Field(MD::M_FAX1));
    contact->addRow(QStringLiteral("Fax 2"), Field(MD::M_FAX2));
    contact->addRow(QStringLiteral("e-mail"), Field(MD::M_EMAIL));
    contact->addRow(QStringLiteral("Internet"), Field(MD::M_WWW));
    layout->addStretch();
    return page;
}

QWidget *TdlgMandant::CreateBankPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    for (int bank = 1; bank <= 3; ++bank) {
        const QString prefix = QStringLiteral("M_BANK%1_").arg(bank);
        QFormLayout *form = nullptr;
        layout->addWidget(Group(QStringLiteral(" Bankverbindung %1 ").arg(bank), form));
        form->addRow(QStringLiteral("Bankname"), Field(prefix + QStringLiteral("NAME")));
        form->addRow(QStringLiteral("BLZ"), Field(prefix + QStringLiteral("BLZ")));
        form->addRow(QStringLiteral("Konto-Nr."), Field(prefix + QStringLiteral("KTONR")));
        form->addRow(QStringLiteral("IBAN"), Field(prefix + QStringLiteral("IBAN")));
        form->addRow(QStringLiteral("BIC / SWIFT"), Field(prefix + QStringLiteral("BIC")));
    }
    layout->addStretch();
    return page;
}

void TdlgMandant::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_prepared)
        return; // shown again: what was entered stays
    m_prepared = true;
    // Saving over a row that could not be shown would blank it, so the dialog closes instead.
    if (!PrepareFields()) {
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    // Ready for typing: the first field of the first page.
    m_pages->setCurrentIndex(0);
    m_binding->Focus(MD::M_NAME1);
}

bool TdlgMandant::PrepareFields()
{
    try {
        if (Mwst)
            Mwst->SetBelegdatum(TDateTime::Now());
        m_binding->AddPending();
        // The country list is offered by name, whatever order the dictionary's lookup has.
        if (auto *country = findChild<TDDLookupComboBox *>(MD::M_LAND)) {
            const std::unique_ptr<TQuery> countries = DDBasic->NewQuery(kCountries);
            countries->Open();
            country->SetLookupRows(*countries, tbl::LAENDER::Bezeichnung,
                                   tbl::LAENDER::Bezeichnung);
        }
        m_mandnew = !m_mand->Load({1});
        if (m_mandnew) {
            m_mand->InitData();
            m_mand->FieldValues.SetValue(MD::M_NR, 1);
        }
        m_binding->Show();
        return true;
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
        return false;
    }
}

void TdlgMandant::OkClick()
{
    try {
        m_binding->Take();
    } catch (const ESilentAbort &) {
        return; // the missing field has been named and has the focus
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
        return;
    }
    // Only the columns shown here: the settings dialog on another workstation keeps its own.
    QStringList columns;
    for (const auto &field : m_binding->Fields())
        columns << field.second;
    // The record layer has shown why a write failed; the input stays for another try. Hotel
    // data another login stored meanwhile (two first starts at once) are taken as they stand.
    bool storedElsewhere = false;
    if (!(m_mandnew ? InsertMandant(*m_mand, &storedElsewhere) : m_mand->UpdateColumns(columns))) {
        if (!storedElsewhere)
            return;
        ShowMsgDlg(kEnteredElsewhere, mtInformation, mbOK, 0);
    }
    m_mandnew = false;
    accept();
    try {
        LoadMandant(m_mand.get());
    } catch (const ESilentAbort &) {
        // named already; the defaults stay as they were
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
    }
    NotifyMandantChanged();
}

void TdlgMandant::reject()
{
    if (m_binding->IsDirty()) {
        // Yes stores as OK does, which ends the dialog with OK; a refused input keeps it open.
        const TPendingClose close = AskToStorePendingChange([this] {
            OkClick();
            return result() == QDialog::Accepted;
        });
        if (close != TPendingClose::Dropped)
            return;
    }
    QDialog::reject();
}

bool ExecMandantDlg(QWidget *owner)
{
    auto *dialog = new TdlgMandant(owner);
    const TFormReleaser release(dialog);
    if (ExecModalForm(dialog, owner, poScreenCenter) != mrOk)
        return false;
    try {
        return LoadMandant(dialog->mand());
    } catch (const ESilentAbort &) {
        return false;
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
        return false;
    }
}

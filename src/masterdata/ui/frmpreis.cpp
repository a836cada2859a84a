/*
 * Runs the modal editor for a single price. EditPreis checks the user's right, gives the dialog a
 * copy of the price and takes the copy back when the dialog was accepted. The first show chooses
 * new, edit or view mode; in new mode a kind and then a key must be picked before the value panels
 * open. PriceToControls fills the controls from FPreis, and ControlsToPrice checks the input and
 * writes it back on OK, while changes of rhythm or rules reach FPreis at once. The flag modified
 * decides whether OK counts as a change, and FFilling keeps it from being set while the controls
 * are filled.
 */
#include "masterdata/ui/frmpreis.h"

#include "booking/prices/preisstamm.h"

#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/mandant.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/money/mwst.h"
#include "foundation/core/decimaltext.h"
#include "foundation/ui/forms/formroutines.h"
#include "foundation/users/useradmin.h"
#include "masterdata/ui/dlgpreise.h"
#include "masterdata/ui/preisgrids.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The kinds offered for a new price, in the order shown. Each value travels as item data and is
// cast back in cbTypChange, so the order can change without touching other code.
const TPreisKenner TypKenner[] = {pkObjektTyp, pkObjekt, pkLeistungstyp, pkLeistung, pkArrangement, pkRoomRate};

// Tells a real key from "no record yet". Invalid, null and empty values and the text "0" count as
// no key, so QVariant(0) gives false and QVariant(12) gives true.
bool HasKey(const QVariant &key)
{
    return key.isValid() && !key.isNull() && !key.toString().isEmpty() && key.toString() != QLatin1String("0");
}

QString RhythmusFrage()
{
    return QStringLiteral(
        "Die verwendeten Preisregeln des Preises sind abhänigig vom Buchungsintervall.\r\n"
        "Wenn Sie den Buchungsintervall ändern müssen die Preisregeln neu erstellt werden.\r\n"
        "Sollen die Preisregeln jetzt gelöscht werden ?");
}

} // namespace

TFrmPreis::TFrmPreis(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmPreis"));
    setWindowTitle(QStringLiteral("Preis von Preisliste \"Standard\""));

    pnNew = new QGroupBox(this);
    cbTyp = new QComboBox(pnNew);
    cbTyp->setObjectName(QStringLiteral("cbTyp"));
    for (TPreisKenner k : TypKenner)
        cbTyp->addItem(TPreisStamm::GetStammdatenNameFromKenner(k), int(k));
    // Adding the first item to an empty combo box selects it. Going back to -1 leaves no kind
    // chosen, the state that sbRegelnClick and btnOkClick test for.
    cbTyp->setCurrentIndex(-1);
    leChoise = new QComboBox(pnNew);
    leChoise->setObjectName(QStringLiteral("leChoise"));
    auto *newLayout = new QFormLayout(pnNew);
    newLayout->addRow(QStringLiteral("Typ"), cbTyp);
    newLayout->addRow(QStringLiteral("Wert"), leChoise);

    edBez = new QLineEdit(this);
    edBez->setObjectName(QStringLiteral("edBez"));
    edBez->setReadOnly(true);

    pnWerte = new QGroupBox(this);
    cbRhythmus = new QComboBox(pnWerte);
    cbRhythmus->setObjectName(QStringLiteral("cbRhythmus"));
    ceVGPreis = new QLineEdit(pnWerte);
    ceVGPreis->setObjectName(QStringLiteral("ceVGPreis"));
    ceVGPreis->setAlignment(Qt::AlignRight);
    cbSteuer = new QComboBox(pnWerte);
    cbSteuer->setObjectName(QStringLiteral("cbSteuer"));
    cbNetto = new QCheckBox(QStringLiteral("Netto Preis"), pnWerte);
    cbNetto->setObjectName(QStringLiteral("cbNetto"));
    sbRegeln = new QToolButton(pnWerte);
    sbRegeln->setObjectName(QStringLiteral("sbRegeln"));
    sbRegeln->setText(QStringLiteral("..."));
    sbRegeln->setToolTip(QStringLiteral("Preisgestaltungsassistenten aufrufen"));
    auto *werteLayout = new QFormLayout(pnWerte);
    werteLayout->addRow(QStringLiteral("Buchungsintervall"), cbRhythmus);
    werteLayout->addRow(QStringLiteral("Vorgabepreis"), ceVGPreis);
    werteLayout->addRow(QStringLiteral("Steuersatz in %"), cbSteuer);
    werteLayout->addRow(QString(), cbNetto);
    werteLayout->addRow(QStringLiteral("Preisregeln"), sbRegeln);

    pnAbrechnung = new QGroupBox(this);
    // Radio buttons exclude each other within one parent. The two pairs therefore need separate
    // group boxes; in a shared one, choosing "Pauschal" would clear the billing choice.
    auto *abr = new QGroupBox(QStringLiteral("Abrechnung erfolgt jeweils zu"), pnAbrechnung);
    rbIntervallbeginn = new QRadioButton(QStringLiteral("Intervallbeginn"), abr);
    rbIntervallende = new QRadioButton(QStringLiteral("Intervallende"), abr);
    auto *abrLayout = new QVBoxLayout(abr);
    abrLayout->addWidget(rbIntervallbeginn);
    abrLayout->addWidget(rbIntervallende);
    auto *calc = new QGroupBox(QStringLiteral("Vorgabe Preis gilt"), pnAbrechnung);
    rbProPerson = new QRadioButton(QStringLiteral("Pro Person"), calc);
    rbPauschal = new QRadioButton(QStringLiteral("Pauschal"), calc);
    auto *calcLayout = new QVBoxLayout(calc);
    calcLayout->addWidget(rbProPerson);
    calcLayout->addWidget(rbPauschal);
    auto *abrechnungLayout = new QHBoxLayout(pnAbrechnung);
    abrechnungLayout->addWidget(abr);
    abrechnungLayout->addWidget(calc);

    pnVorgaben = new QGroupBox(this);
    edKategorie = new QLineEdit(pnVorgaben);
    edKategorie->setObjectName(QStringLiteral("edKategorie"));
    edKategorie->setReadOnly(true);
    auto *vorgabenLayout = new QFormLayout(pnVorgaben);
    vorgabenLayout->addRow(QStringLiteral("Kategorie"), edKategorie);

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pnNew);
    auto *bezRow = new QFormLayout;
    bezRow->addRow(QStringLiteral("Bezeichung"), edBez);
    layout->addLayout(bezRow);
    layout->addWidget(pnWerte);
    layout->addWidget(pnAbrechnung);
    layout->addWidget(pnVorgaben);
    layout->addLayout(buttons);

    // For combo boxes activated is emitted when the user chooses, not on setCurrentIndex, so
    // filling the lists from code does not run these handlers again.
    connect(cbTyp, &QComboBox::activated, this, &TFrmPreis::cbTypChange);
    connect(leChoise, &QComboBox::activated, this, &TFrmPreis::leChoiseCloseUp);
    connect(cbRhythmus, &QComboBox::activated, this, &TFrmPreis::cbRhythmusChange);
    connect(sbRegeln, &QToolButton::clicked, this, &TFrmPreis::sbRegelnClick);
    connect(btnOk, &QPushButton::clicked, this, &TFrmPreis::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // textEdited likewise ignores setText, but toggled below also fires when code changes a check
    // box or radio button. That is why Preismodified looks at FFilling.
    connect(ceVGPreis, &QLineEdit::textEdited, this, &TFrmPreis::Preismodified);
    connect(cbNetto, &QCheckBox::toggled, this, &TFrmPreis::Preismodified);
    connect(cbSteuer, &QComboBox::activated, this, &TFrmPreis::Preismodified);
    for (QRadioButton *rb : {rbIntervallbeginn, rbIntervallende, rbProPerson, rbPauschal})
        connect(rb, &QRadioButton::toggled, this, &TFrmPreis::Preismodified);

    resize(420, 480);
    SetFormStorage(this, QStringLiteral("FrmPreis"));
}

// Stores the price and the mode without touching a control, so it must run before the dialog is
// first shown. A new price needs Edit as well as New, because btnOkClick rejects when FEdit is
// false.
void TFrmPreis::Init(const TPreis &PT, bool New, bool Edit)
{
    FPreis = PT;
    FNew = New;
    FEdit = Edit;
    // The list name is kept apart from FPreis because cbTypChange resets that price and needs the
    // name again afterwards.
    FPlName = PT.PriceListName;
}

// Sets the mode on the first show. A later show event, for instance after hiding the window, must
// not refill the controls over the user's input.
void TFrmPreis::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (FShown)
        return;
    FShown = true;
    if (FNew) {
        SetNewMode();
        // A new price counts as changed from the start, so OK accepts it even when the user leaves
        // every default as it is.
        modified = true;
    } else {
        modified = false;
        if (FEdit)
            SetEditMode();
        else
            SetViewMode();
    }
    setWindowTitle(QStringLiteral("Preis aus Preisliste \"%1\"").arg(FPlName));
}

void TFrmPreis::SetChoosersOpen(bool open)
{
    cbTyp->setEnabled(open);
    leChoise->setEnabled(open);
}

void TFrmPreis::SetValuesOpen(bool open)
{
    for (QWidget *w : {static_cast<QWidget *>(pnWerte), static_cast<QWidget *>(pnAbrechnung),
                       static_cast<QWidget *>(pnVorgaben)})
        w->setEnabled(open);
}

// The state before a usable key is picked: the choosers are open and the values closed. OK stays
// enabled, but without a key it acts like Abbrechen.
void TFrmPreis::SetNewMode()
{
    SetChoosersOpen(true);
    SetValuesOpen(false);
    UpdatePanels();
}

// Fills the controls and opens the values, but locks kind and key, which identify a stored price.
// leChoiseCloseUp uses this too and opens the choosers again afterwards.
void TFrmPreis::SetEditMode()
{
    PriceToControls();
    SetChoosersOpen(false);
    SetValuesOpen(true);
    UpdatePanels();
}

void TFrmPreis::SetViewMode()
{
    PriceToControls();
    SetChoosersOpen(false);
    SetValuesOpen(false);
    btnOk->setEnabled(false);
    UpdatePanels();
}

// Shows the panels that apply to the kind. pkObjekt gets both billing and category, pkObjektTyp
// and pkArrangement billing alone, pkLeistung category alone, and pkRoomRate neither.
void TFrmPreis::UpdatePanels()
{
    const TPreisKenner k = FPreis.Kenner;
    pnAbrechnung->setVisible(k == pkObjektTyp || k == pkObjekt || k == pkArrangement);
    pnVorgaben->setVisible(k == pkObjekt || k == pkLeistung);
}

// Copies FPreis into the controls. Kind and rhythm must already be in FPreis, since both lists and
// the default tax code depend on them.
void TFrmPreis::PriceToControls()
{
    // The setChecked calls below emit toggled. Without this flag, opening a price and pressing OK
    // at once would pass for a change.
    FFilling = true;
    // A price never set up starts from the company's defaults; nothing is written here.
    if (FPreis.Rhythmus == -1) {
        const TPreisKenner k = FPreis.Kenner;
        FPreis.Rhythmus = TPreisStamm::GetVorgabeRythmus(k);
        const bool logis = k == pkObjektTyp || k == pkObjekt || k == pkRoomRate;
        FPreis.SteuerKZ = logis ? MandantVorgaben->VGSTKZLOGIS : MandantVorgaben->VGSTKZSERVICE;
        FPreis.Netto = MandantVorgaben->VGNETTO;
    }
    cbTyp->setCurrentIndex(cbTyp->findText(TPreisStamm::GetStammdatenNameFromKenner(FPreis.Kenner)));

    Mwst->SetBelegdatum(TDateTime::Now());
    QStringList codes;
    TMwst::KennzListe(codes);
    cbSteuer->clear();
    // Items are added in code order, so the position in the list is the tax code itself.
    // ControlsToPrice relies on this when it reads currentIndex back.
    for (int kz = 0; kz < codes.size(); ++kz)
        cbSteuer->addItem(QStringLiteral("%1 : %2%").arg(codes.at(kz), DecimalText(Mwst->Satz(kz))));
    cbSteuer->setCurrentIndex(FPreis.SteuerKZ);

    FillRhythmusList();
    // For a new price with a key, the list already shows the user's choice and is left alone.
    // Otherwise the price's key must be visible: if the list lacks it, one item replaces the list,
    // reading "#NEU#" when there is no key.
    if (!FNew || !HasKey(FPreis.KeyValue)) {
        if (leChoise->findData(FPreis.KeyValue) < 0) {
            leChoise->clear();
            leChoise->addItem(HasKey(FPreis.KeyValue) ? FPreis.KeyValue.toString() : QStringLiteral("#NEU#"),
                              FPreis.KeyValue);
        }
        leChoise->setCurrentIndex(std::max(0, leChoise->findData(FPreis.KeyValue)));
    }
    edKategorie->setText(FPreis.LuKatBez);
    ceVGPreis->setText(PreisBetragText(FPreis.VGPreis));
    cbNetto->setChecked(FPreis.Netto);
    (FPreis.Endperiode ? rbIntervallende : rbIntervallbeginn)->setChecked(true);
    (FPreis.Pauschal ? rbPauschal : rbProPerson)->setChecked(true);
    if (HasKey(FPreis.KeyValue))
        edBez->setText(PreisStamm().GetStammdatenBezeichung(FPreis.Kenner, FPreis.KeyValue));
    FFilling = false;
}

// Rebuilds the rhythm list for the current kind. RList stays a member in the same order as the
// combo box items, so that a rhythm number can be turned into a position again when a change is
// declined.
void TFrmPreis::FillRhythmusList()
{
    RList.clear();
    PreisStamm().GetRhythmusList(FPreis.Kenner, RList);
    cbRhythmus->clear();
    for (const TRhythmus &r : std::as_const(RList))
        cbRhythmus->addItem(r.Bez, r.Nr);
    cbRhythmus->setCurrentIndex(TPreisStamm::RhythmusNrToIndex(RList, FPreis.Rhythmus));
}

// Offers the records of the chosen kind as keys. A kind without a table leaves the list empty.
void TFrmPreis::LoadChoiceList()
{
    leChoise->clear();
    const TDDAccessValues v = PreisStamm().GetDDAccessValues(FPreis.Kenner);
    if (v.tblName.isEmpty())
        return;
    const QSqlDatabase cn = DDBasic->Connection();
    // When key and name are the same column, the text shows it once. Otherwise key 12 with the
    // name "Suite" appears as "12; Suite".
    const bool withBez = v.KeyFieldName.compare(v.BezFieldName, Qt::CaseInsensitive) != 0;
    TQuery q(cn, QStringLiteral("select %1, %2 from %3 order by %1")
                     .arg(QuoteIdent(cn, v.KeyFieldName), QuoteIdent(cn, v.BezFieldName),
                          QuoteIdent(cn, v.tblName)));
    q.Open();
    for (; !q.Eof(); q.Next()) {
        const QVariant key = q.Field(0);
        const QString text = withBez ? key.toString() + QStringLiteral("; ") + q.Field(1).toString()
                                     : key.toString();
        leChoise->addItem(text, key);
    }
    // Nothing is preselected, so the key is one the user picked and has passed the checks in
    // leChoiseCloseUp.
    leChoise->setCurrentIndex(-1);
}

// Looks up the category of the current key, so FPreis.KeyValue must be set first. A kind without a
// category or a null category key clears the field.
void TFrmPreis::ShowKategorie()
{
    const TPreisKenner katKenner = TPreisStamm::GetKategorieKenner(FPreis.Kenner);
    const QVariant katKey = PreisStamm().GetKategorieKeyValue(FPreis.Kenner, FPreis.KeyValue);
    FPreis.LuKatBez = katKenner == pkNone || katKey.isNull()
        ? QString()
        : PreisStamm().GetStammdatenBezeichung(katKenner, katKey);
    edKategorie->setText(FPreis.LuKatBez);
}

// Starts the new price over when the kind changes. List name and kind are set after Init so that
// its reset cannot undo them, and the old key is dropped because it belongs to another kind.
void TFrmPreis::cbTypChange()
{
    if (!FNew)
        return;
    FPreis.Init();
    FPreis.PriceListName = FPlName;
    FPreis.Kenner = TPreisKenner(cbTyp->currentData().toInt());
    FPreis.KeyValue = QVariant();
    edBez->clear();
    edKategorie->clear();
    LoadChoiceList();
    SetNewMode();
}

void TFrmPreis::leChoiseCloseUp(int index)
{
    if (!FNew || index < 0)
        return;
    const QVariant key = leChoise->itemData(index);
    // A refused key is taken out of FPreis and the value panels close again. Kind and list stay,
    // so the user can pick another key straight away.
    auto refuse = [this](const QString &text) {
        ShowMsgDlg(text, mtInformation, mbOK);
        FPreis.KeyValue = QVariant();
        leChoise->setCurrentIndex(-1);
        edBez->clear();
        SetNewMode();
    };
    if (FPreis.Kenner == pkArrangement && !PreisStamm().IsPauschalArrangement(key)) {
        refuse(QStringLiteral("Preise können nur für Pauschal-Arrangements festgelegt werden!"));
        return;
    }
    // Loads into a throwaway object, because a hit means the list already has a price for this key
    // and FPreis must not take over its values.
    TPreis scratch;
    if (scratch.LoadPreis(FPlName, FPreis.Kenner, key)) {
        refuse(QStringLiteral("Preis ist in aktueller Preisliste schon vorhanden!"));
        return;
    }
    // The key goes in first because SetEditMode and ShowKategorie read it. ShowKategorie has to
    // follow SetEditMode, which fills the category field from the text FPreis held before.
    FPreis.KeyValue = key;
    SetEditMode();
    SetChoosersOpen(true);
    ShowKategorie();
    edBez->setText(PreisStamm().GetStammdatenBezeichung(FPreis.Kenner, key));
}

// Takes over a new rhythm, asking first if rules depend on it. FPreis.Rhythmus keeps the old
// number until the answer is known, so a "No" can put the combo box back.
void TFrmPreis::cbRhythmusChange()
{
    const int nr = cbRhythmus->currentData().isValid() ? cbRhythmus->currentData().toInt() : -1;
    if (nr == FPreis.Rhythmus)
        return;
    const TPreisKenner k = FPreis.Kenner;
    // Rules block the change for these three kinds when the first rule carries a time unit. Other
    // rules are kept without a question.
    const bool durationRules = (k == pkObjektTyp || k == pkObjekt || k == pkArrangement)
        && !FPreis.PreisRegeln.isEmpty() && !FPreis.PreisRegeln.first().Zeiteinheit.isEmpty();
    if (durationRules) {
        if (ShowMsgDlg(RhythmusFrage(), mtConfirmation, mbYes | mbNo) != mrYes) {
            cbRhythmus->setCurrentIndex(TPreisStamm::RhythmusNrToIndex(RList, FPreis.Rhythmus));
            return;
        }
        FPreis.PreisRegeln.InitRegeln();
    }
    // The wizard counts stay durations in the unit of the rhythm now shown.
    FPreis.Rhythmus = nr;
    modified = true;
}

// Opens the rule editor that fits the price. The rhythm and the flat-rate choice are copied from
// the controls beforehand, because the assistant is given FPreis and not the controls.
void TFrmPreis::sbRegelnClick()
{
    const TPreisKenner k = FPreis.Kenner;
    if (k == pkNone || cbTyp->currentIndex() < 0)
        return;
    const TPreisStatus criteria = PreisStamm().GetDDAccessValues(k, FPreis.KeyValue).PreisKriterien;
    QString caption = HasKey(FPreis.KeyValue) ? FPreis.KeyValue.toString() : QStringLiteral("#NEU#");
    if (!FPreis.LuBez.isEmpty())
        caption += QStringLiteral(", ") + FPreis.LuBez;
    FPreis.Rhythmus = cbRhythmus->currentData().isValid() ? cbRhythmus->currentData().toInt() : -1;
    FPreis.Pauschal = rbPauschal->isChecked();
    // Prices of these two kinds that carry a VKTPreisRegel are edited through that object, and the
    // general assistant is skipped.
    if ((k == pkObjektTyp || k == pkObjekt) && FPreis.VKTPreisRegel) {
        if (FPreis.VKTPreisRegel->EditRegel())
            modified = true;
        return;
    }
    // The assistant fills a separate set, so cancelling it leaves the rules of FPreis as they
    // were.
    TPreisRegeln rules;
    if (RunPreisAssistent(this, caption, FPreis, criteria, true, rules)) {
        FPreis.PreisRegeln = rules;
        modified = true;
    }
}

void TFrmPreis::Preismodified()
{
    if (!FFilling)
        modified = true;
}

// Checks the input and then copies it into FPreis. Both checks come before the first assignment,
// so a refused input leaves the price unchanged and the dialog open. An empty amount is accepted
// as 0.
bool TFrmPreis::ControlsToPrice()
{
    double amount = 0;
    const QString text = ceVGPreis->text().trimmed();
    if (!text.isEmpty() && !ParseDecimalText(text, amount)) {
        ShowMsgDlg(QStringLiteral("\"%1\" ist kein gültiger Betrag.").arg(ceVGPreis->text()), mtError, mbOK);
        ceVGPreis->setFocus();
        return false;
    }
    const int rhythmus = cbRhythmus->currentData().isValid() ? cbRhythmus->currentData().toInt() : -1;
    // A price without rhythm cannot be saved; refuse it here rather than hand it back.
    if (rhythmus < 0) {
        ShowMsgDlg(QStringLiteral("Bitte wählen Sie einen Buchungsintervall aus."), mtError, mbOK);
        cbRhythmus->setFocus();
        return false;
    }
    if (FNew)
        FPreis.SetKeyValues(FPlName, FPreis.Kenner, FPreis.KeyValue);
    FPreis.Vorgaben = false;
    FPreis.VGPreis = amount;
    FPreis.Rhythmus = rhythmus;
    FPreis.Netto = cbNetto->isChecked();
    // The position is the tax code, as filled in PriceToControls. With nothing selected the index
    // is -1, which is stored as code 0.
    FPreis.SteuerKZ = std::max(0, cbSteuer->currentIndex());
    FPreis.Endperiode = rbIntervallende->isChecked();
    FPreis.Pauschal = rbPauschal->isChecked();
    FPreis.LuBez = PreisStamm().GetStammdatenBezeichung(FPreis.Kenner, FPreis.KeyValue);
    // The category kind and key must be set before the text, which is looked up from both.
    FPreis.LuKatKenner = TPreisStamm::GetKategorieKenner(FPreis.Kenner);
    FPreis.LuKatKeyValue = PreisStamm().GetKategorieKeyValue(FPreis.Kenner, FPreis.KeyValue);
    FPreis.LuKatBez = FPreis.LuKatKenner == pkNone || FPreis.LuKatKeyValue.isNull()
        ? QString()
        : PreisStamm().GetStammdatenBezeichung(FPreis.LuKatKenner, FPreis.LuKatKeyValue);
    // This marks the price itself as changed for whoever receives it; the dialog's own modified
    // flag is a different one.
    FPreis.modified = true;
    return true;
}

void TFrmPreis::btnOkClick()
{
    // OK without a change, in view mode, or for a new price without kind or key ends like
    // Abbrechen. EditPreis then returns false and the caller's price keeps its values.
    if (!FEdit || !modified || cbTyp->currentIndex() < 0 || (FNew && !HasKey(FPreis.KeyValue))) {
        reject();
        return;
    }
    if (ControlsToPrice())
        accept();
}

// Without a user administration or a logged-in user the answer is false, so the pointers are
// tested before the right is asked for.
bool MayEditPrices()
{
    return UserAdmin && UserAdmin->CurrentUser && UserAdmin->CurrentUser->HasRight(PreislistenRecht);
}

bool EditPreis(QWidget *owner, TPreis &Preis, bool New, bool Edit)
{
    // Every window that sets a price opens this editor: the right of the price lists holds
    // here, whichever window it is.
    if ((New || Edit) && !MayEditPrices()) {
        ShowMsgDlg(QStringLiteral("Sie haben keine Berechtigung, Preise festzulegen."),
                   mtInformation, mbOK, 0);
        return false;
    }
    TFrmPreis frm(owner);
    frm.Init(Preis, New, Edit);
    if (ExecModalForm(&frm, owner, poOwnerFormCenter) != QDialog::Accepted)
        return false;
    Preis = frm.Preis();
    return true;
}

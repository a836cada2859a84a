/*
 * Edits a room reservation in a modal form that works on its own TReserv object, tmpres. The
 * constructor builds and connects the controls, sets defaults, loads or initialises tmpres and
 * lets ShowRes display it. OK runs accept, Uebernehmen and FillRes: the checked input goes into
 * tmpres, and tmpres goes to the booking. Three flags hold back handlers: InLoad while code fills
 * the controls, InChange while arrival, departure and nights adjust one another, and NoChange
 * while a room brings its category. New code that sets these controls has to raise the fitting
 * flag first.
 */
#include "frontdesk/ui/dlgresedit.h"

#include "booking/buchung.h"
#include "booking/prices/preis.h"
#include "foundation/lookups/arrliste.h"
#include "foundation/lookups/mandant.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/money/currencycalc.h"
#include "foundation/money/money.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/core/decimaltext.h"
#include "foundation/ui/forms/formroutines.h"
#include "frontdesk/frontdeskvarianten.h"
#include "frontdesk/konditionaccess.h"
#include "frontdesk/resedit.h"
#include "frontdesk/reslistzeile.h"
#include "frontdesk/ui/dlgeditresdet.h"
#include "roomplan/bpconf.h"

#include "db/tables/KONDITION.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Sits at index 0 of the category box. The code tests the index, not this text, to see that no
// category is chosen, so the entry has to stay first.
const QString kAlle = QStringLiteral("Alle");

// QSpinBox pulls a value outside the range to the nearer bound, so the nights cannot become 0 and
// the person counts cannot become negative.
QSpinBox *Spin(const QString &name, int min, int max)
{
    auto *s = new QSpinBox;
    s->setObjectName(name);
    s->setRange(min, max);
    return s;
}

QCheckBox *Check(const char *name, const QString &text)
{
    auto *c = new QCheckBox(text);
    c->setObjectName(QLatin1String(name));
    return c;
}

// The explicit setVisible(false) keeps the star hidden when the dialog is shown, until ShowRes
// finds values that differ between the details.
QLabel *Star(int i)
{
    auto *l = new QLabel(QStringLiteral("*"));
    l->setObjectName(QStringLiteral("lblStar%1").arg(i));
    l->setToolTip(QStringLiteral("Angabe unterscheidet sich über Zeitraum\r\n(siehe Preisdetails)"));
    l->setVisible(false);
    return l;
}

} // namespace

// Res, Buch and Kond are kept as plain pointers and are not deleted here, so they have to outlive
// their use in the dialog. Buch is read without a test and must not be null; Kond may be null. The
// handlers are connected before the controls get their first values, which is why the loading
// steps at the end depend on InLoad.
TdlgResEdit::TdlgResEdit(QWidget *owner, TBuchung *buch, TReserv *res, TResMode mode,
                         int wunschZimmer, TKonditionAccess *kond)
    : QDialog(owner), Res(res), Buch(buch), resMode(mode), daKond(kond),
      WunschZimmer(wunschZimmer), tmpres(std::make_unique<TReserv>()),
      ArrangListe(std::make_unique<TArrListe>())
{
    setObjectName(QStringLiteral("dlgResEdit"));
    setWindowTitle(mode == rmNew ? QStringLiteral("Neue Zimmerreservierung")
                                 : QStringLiteral("Zimmerreservierung bearbeiten"));
    auto *g = new QGridLayout;
    seAnzahl = Spin(QStringLiteral("seAnzahl"), 1, 999);
    cbKategorie = new QComboBox;
    cbKategorie->setObjectName(QStringLiteral("cbKategorie"));
    cbZiWunsch = new QComboBox;
    cbZiWunsch->setObjectName(QStringLiteral("cbZiWunsch"));
    cbZiWunsch->setEditable(true);
    cbZiWunsch->setInsertPolicy(QComboBox::NoInsert);
    cbZiWunsch->installEventFilter(this);
    cbZiWunsch->lineEdit()->installEventFilter(this);
    deVon = new TDDDateEdit;
    deVon->setObjectName(QStringLiteral("deVon"));
    deBis = new TDDDateEdit;
    deBis->setObjectName(QStringLiteral("deBis"));
    seDauer = Spin(QStringLiteral("seDauer"), 1, 9999);
    cbStatus = new QComboBox;
    cbStatus->setObjectName(QStringLiteral("cbStatus"));
    cbStatus->addItems({QStringLiteral("Fest"), QStringLiteral("Option")});
    deOptBis = new TDDDateEdit;
    deOptBis->setObjectName(QStringLiteral("deOptBis"));
    const char *persNames[3] = {"seErw", "seAK1", "seAK2"};
    const char *taxNames[3] = {"seTaxErw", "seTaxAK1", "seTaxAK2"};
    for (int i = 0; i < 3; ++i) {
        sePers[i] = Spin(QLatin1String(persNames[i]), 0, 999);
        seTax[i] = Spin(QLatin1String(taxNames[i]), 0, 999);
        // The coupling runs one way: raising the adults from 1 to 2 sets the taxed adults to 2,
        // but the taxed count can then be lowered alone.
        connect(sePers[i], &QSpinBox::valueChanged, this, [this, i](int v) {
            if (!InLoad)
                seTax[i]->setValue(v);
        });
    }
    for (int i = 0; i < 9; ++i)
        lblStar[i] = Star(i);
    lblStarHint = new QLabel(QStringLiteral("*) Angabe unterscheidet sich über Zeitraum (siehe "
                                            "Preisdetails)"));
    lblStarHint->setObjectName(QStringLiteral("lblStarHint"));
    cbArrangement = new QComboBox;
    cbArrangement->setObjectName(QStringLiteral("cbArrangement"));
    cbPreisliste = new QComboBox;
    cbPreisliste->setObjectName(QStringLiteral("cbPreisliste"));
    cbManuell = Check("cbManuell", QStringLiteral("Manueller Preis"));
    edPreis = new QLineEdit;
    edPreis->setObjectName(QStringLiteral("edPreis"));
    edPreis->setAlignment(Qt::AlignRight);
    cbRoomRate = new QComboBox;
    cbRoomRate->setObjectName(QStringLiteral("cbRoomRate"));
    cbVerpflegung = Check("cbVerpflegung", QStringLiteral("Übernachtung inkl. Frühstück"));
    cbNoShow = Check("cbNoShow", FrontdeskVarianten.ResMarken
                                     ? QStringLiteral("No Show")
                                     : QStringLiteral("No Show = nicht angereist"));
    cbAngebot = Check("cbAngebot", QStringLiteral("Angebot"));
    cbIndi1 = Check("cbIndi1", QStringLiteral("Schrothkur"));
    cbIndi2 = Check("cbIndi2", QStringLiteral("Arrangement"));
    cbIndi1->setVisible(FrontdeskVarianten.ResMarken);
    cbIndi2->setVisible(FrontdeskVarianten.ResMarken);
    lblPreisAusListe = new QLabel;
    lblPreisAusListe->setObjectName(QStringLiteral("lblPreisAusListe"));
    btnPreisDetails = new QPushButton(QStringLiteral("Preisdetails ..."));
    btnPreisDetails->setObjectName(QStringLiteral("btnPreisDetails"));
    // Push buttons in a QDialog are auto-default, so Enter would press this one while it has the
    // focus. Switching that off leaves Enter to btnOK.
    btnPreisDetails->setAutoDefault(false);
    btnOK = new QPushButton(QStringLiteral("OK"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnAbbrechen = new QPushButton(QStringLiteral("Abbrechen"));
    btnAbbrechen->setObjectName(QStringLiteral("btnAbbrechen"));
    btnAbbrechen->setAutoDefault(false);

    int row = 0;
    // Captures row by reference, so each call uses up one grid row. The columns are 0 for the
    // caption, 1 for the field and 2 for the star; the person rows add the taxed count in 3 and
    // its star in 4.
    auto add = [&](const QString &caption, QWidget *w, QLabel *star = nullptr) {
        g->addWidget(new QLabel(caption), row, 0);
        g->addWidget(w, row, 1);
        if (star)
            g->addWidget(star, row, 2);
        ++row;
    };
    add(QStringLiteral("Anzahl"), seAnzahl);
    add(QStringLiteral("Kategorie"), cbKategorie);
    add(QStringLiteral("Zi-Wunsch"), cbZiWunsch);
    add(QStringLiteral("Von"), deVon);
    add(QStringLiteral("Bis"), deBis);
    add(QStringLiteral("Dauer"), seDauer);
    add(QStringLiteral("Status"), cbStatus);
    add(QStringLiteral("Option bis"), deOptBis);
    const QString persCaptions[3] = {QStringLiteral("Anzahl Erwachsene"),
                                     QStringLiteral("Anzahl Kinder 1"),
                                     QStringLiteral("Anzahl Kinder 2")};
    // Without a KURTAXE above 0 the taxed counts are merely hidden, not disabled, so they go on
    // following the person counts and FillRes still stores them.
    const bool kurtaxe = MandantVorgaben->KURTAXE > 0;
    for (int i = 0; i < 3; ++i) {
        g->addWidget(new QLabel(persCaptions[i]), row, 0);
        g->addWidget(sePers[i], row, 1);
        g->addWidget(lblStar[i], row, 2);
        g->addWidget(seTax[i], row, 3);
        g->addWidget(lblStar[3 + i], row, 4);
        seTax[i]->setVisible(kurtaxe);
        ++row;
    }
    add(QStringLiteral("Arrangement"), cbArrangement, lblStar[6]);
    add(QStringLiteral("Preisliste verwenden"), cbPreisliste, lblStar[7]);
    g->addWidget(cbManuell, row, 0);
    g->addWidget(edPreis, row, 1);
    g->addWidget(lblStar[8], row, 2);
    ++row;
    add(QStringLiteral("Room Rate"), cbRoomRate);
    g->addWidget(lblPreisAusListe, row++, 0, 1, 3);
    g->addWidget(btnPreisDetails, row++, 0, 1, 2);
    auto *marks = new QHBoxLayout;
    for (QCheckBox *c : {cbVerpflegung, cbNoShow, cbAngebot, cbIndi1, cbIndi2})
        marks->addWidget(c);
    g->addLayout(marks, row++, 0, 1, 5);
    g->addWidget(lblStarHint, row++, 0, 1, 5);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnAbbrechen);
    // The controls were created without a parent. Adding the grid and the button row to a layout
    // installed on the dialog makes them its children, and Qt deletes them with it.
    auto *top = new QVBoxLayout(this);
    top->addLayout(g);
    top->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TdlgResEdit::accept);
    connect(btnAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnPreisDetails, &QPushButton::clicked, this, &TdlgResEdit::PreisDetails);
    // Choosing index 1, the option, proposes an option date before ApplyTyp enables the field.
    // While loading both steps are skipped, since ShowRes calls ApplyTyp itself and shows the
    // stored date.
    connect(cbStatus, &QComboBox::currentIndexChanged, this, [this] {
        if (InLoad)
            return;
        if (cbStatus->currentIndex() == 1)
            deOptBis->SetMoment(OptionDatumVorschlag(
                MandantVorgaben->VGOPTIONTYP, MandantVorgaben->VGOPTIONSTAGE, Buch->Datum,
                deVon->Moment(), TDateTime::Today()));
        ApplyTyp();
    });
    connect(cbKategorie, &QComboBox::currentIndexChanged, this, [this] {
        if (!InLoad)
            KategorieChanged();
    });
    connect(cbZiWunsch, &QComboBox::activated, this, [this](int i) {
        // A room chosen from the list brings its category.
        QString typ;
        if (ZimmerKategorie(cbZiWunsch->itemText(i).toInt(), typ)) {
            // setCurrentIndex() signals only a real change. If the category changes,
            // KategorieChanged runs through the signal and lowers NoChange; if it was right
            // already, NoChange is still up and the call is made directly. Either way it runs once
            // and does not clear the room.
            NoChange = true;
            const QString room = cbZiWunsch->itemText(i);
            cbKategorie->setCurrentIndex(std::max(0, cbKategorie->findText(typ)));
            if (NoChange)
                KategorieChanged();
            cbZiWunsch->setEditText(room);
        }
    });
    connect(deVon, &TDDDateEdit::DateEdited, this, &TdlgResEdit::VonVerlassen);
    connect(deBis, &TDDDateEdit::DateEdited, this, &TdlgResEdit::BisVerlassen);
    connect(seDauer, &QSpinBox::valueChanged, this, &TdlgResEdit::DauerChanged);
    connect(deOptBis, &TDDDateEdit::DateEdited, this, &TdlgResEdit::OptBisPruefen);
    connect(cbPreisliste, &QComboBox::currentIndexChanged, this, [this] {
        if (!InLoad)
            FillRoomRates();
    });
    // activated comes from a choice by the user, not from setCurrentIndex(), so the reset to entry
    // 0 in the cbManuell handler does not lead back here. Picking a rate unticks the manual price,
    // which in turn empties edPreis.
    connect(cbRoomRate, &QComboBox::activated, this, [this](int i) {
        if (i > 0)
            cbManuell->setChecked(false);
    });
    // Enabling the field also happens during loading, and ShowRes corrects it afterwards.
    // Resetting the rate or clearing the price is left to user changes, because it would wipe
    // values being loaded.
    connect(cbManuell, &QCheckBox::toggled, this, [this](bool on) {
        edPreis->setEnabled(on);
        if (InLoad)
            return;
        if (on)
            cbRoomRate->setCurrentIndex(0);
        else
            edPreis->clear();
    });
    for (QCheckBox *c : {cbNoShow, cbAngebot, cbIndi1, cbIndi2})
        connect(c, &QCheckBox::toggled, this, [this, c](bool on) {
            if (on)
                MarkChecked(c);
        });

    // The order matters: the category and price list boxes must be filled before ShowRes looks up
    // the entries of tmpres in them.
    InitResControls();
    if (resMode == rmEdit && Res)
        tmpres->CopyResFrom(*Res);
    else
        InitNewRes();
    ShowRes(false);
    // ShowRes selects the price list under InLoad, so the handler of cbPreisliste did not fetch
    // the rates; this call does.
    FillRoomRates();
    SetFormStorage(this, QStringLiteral("dlgResEdit\\"));
}

// Defined here and not in the header, because the unique_ptr members need the complete types
// TReserv and TArrListe to delete their objects.
TdlgResEdit::~TdlgResEdit() = default;

// Brings the controls to a plain state of one night from today and one adult. InLoad covers the
// whole run, as the change handlers are already connected.
void TdlgResEdit::InitResControls()
{
    InLoad = true;
    seAnzahl->setValue(1);
    seAnzahl->setEnabled(resMode == rmNew);
    cbKategorie->clear();
    cbKategorie->addItem(kAlle);
    cbKategorie->addItems(ZimmerKategorien());
    const TDateTime today = TDateTime::Today();
    deVon->SetMoment(today);
    deBis->SetMoment(today.addDays(1));
    seDauer->setValue(1);
    sePers[0]->setValue(1);
    seTax[0]->setValue(1);
    cbVerpflegung->setChecked(true);
    deOptBis->SetMoment(TDateTime());
    deOptBis->setEnabled(false);
    edPreis->clear();
    edPreis->setEnabled(false);
    cbStatus->setCurrentIndex(0);
    QStringList lists;
    TPreisListe().FillPreisListen(lists);
    cbPreisliste->clear();
    cbPreisliste->addItems(lists);
    // findText() returns -1 for a missing entry, and max() turns that into 0. Without a list named
    // STANDARD the first one is taken; the same pattern serves the other boxes.
    cbPreisliste->setCurrentIndex(std::max(0, cbPreisliste->findText(QStringLiteral("STANDARD"))));
    InLoad = false;
}

// Later steps override earlier ones: first one night from today, then the dates, type, option date
// and breakfast mark of the booking's last reservation. The price list from the condition and the
// wished room are not overwritten by it. Init() has to leave a first detail, because its pointer
// is used without a test.
void TdlgResEdit::InitNewRes()
{
    tmpres->Init();
    tmpres->von = TDateTime::Today();
    tmpres->bis = tmpres->von.addDays(1);
    tmpres->Details.First()->von = tmpres->von;
    if (daKond) {
        const QString pl = daKond->FieldValues.GetValue(tbl::KONDITION::KOND_PREISLISTE).toString();
        if (!pl.isEmpty())
            tmpres->Details.First()->PreisTyp = pl;
    }
    if (WunschZimmer > 0)
        tmpres->WunschObj = WunschZimmer;
    if (!Buch->ReservList.empty()) {
        const TReserv &last = *Buch->ReservList.back();
        tmpres->von = last.von;
        tmpres->bis = last.bis;
        tmpres->Typ = last.Typ;
        tmpres->Optbis = last.Optbis;
        tmpres->Verpflegung = last.Verpflegung;
        // Keeps the start of the first detail equal to the arrival: if the last reservation runs
        // from the 10th to the 14th, both begin on the 10th.
        tmpres->Details.First()->von = last.von;
    }
}

void TdlgResEdit::ShowStars()
{
    bool any = false;
    // Asks isHidden() and not isVisible(), because the constructor gets here before the dialog is
    // shown, when isVisible() would be false even for a star that has been switched on.
    for (QLabel *l : lblStar)
        any = any || !l->isHidden();
    lblStarHint->setVisible(any);
}

// Displays tmpres in the controls. With detailsOnly the category, room, dates and type keep what
// is on the screen, while persons, arrangement, prices and marks are read again.
void TdlgResEdit::ShowRes(bool detailsOnly)
{
    InLoad = true;
    const TReserv &r = *tmpres;
    if (!detailsOnly) {
        seAnzahl->setValue(1);
        cbKategorie->setCurrentIndex(std::max(0, cbKategorie->findText(r.ObjTyp)));
        // VonVerlassen and BisVerlassen test InChange but not InLoad, so it needs its own guard
        // while nights, departure and arrival are set one after the other.
        InChange = true;
        // A stay outside the range is shown at the nearest bound, so 0 nights would appear as 1.
        seDauer->setValue(std::clamp(ResNaechte(r.von, r.bis), 1, 9999));
        deBis->SetMoment(r.bis);
        deVon->SetMoment(r.von);
        InChange = false;
        cbStatus->setCurrentIndex(r.Typ == rtOption ? 1 : 0);
        ApplyTyp();
        cbStatus->setEnabled(r.Status == resNone);
        deOptBis->SetMoment(r.Optbis);
        // Called directly because the category handler does nothing under InLoad. It fills the
        // arrangement box, in which the arrangement of the first detail is looked up further down.
        KategorieChanged();
        cbZiWunsch->setEditText(r.WunschObj != 0 ? QString::number(r.WunschObj) : QString());
    }
    const TResDetailList &d = r.Details;
    // The first detail supplies the displayed values. Without a detail the form shows one adult,
    // no children and no price.
    const TResDetail *first = d.Count() > 0 ? d.Items(0) : nullptr;
    const int pers[3] = {first ? first->AnzErw : 1, first ? first->AnzAK1 : 0,
                         first ? first->AnzAK2 : 0};
    const int tax[3] = {first ? first->TaxAnzErw : 1, first ? first->TaxAnzAK1 : 0,
                        first ? first->TaxAnzAK2 : 0};
    const bool kurtaxe = MandantVorgaben->KURTAXE > 0;
    for (int i = 0; i < 3; ++i) {
        sePers[i]->setValue(pers[i]);
        seTax[i]->setValue(tax[i]);
        const bool differs = d.DifferPersAnz(i);
        const bool taxDiffers = d.DifferTaxPersAnz(i);
        // Where the details hold different counts, one field cannot stand for them. It is
        // disabled, and FillRes skips disabled fields, so the separate values survive OK.
        // Arrangement, price list and manual price follow the same rule.
        sePers[i]->setEnabled(!differs);
        seTax[i]->setEnabled(!taxDiffers);
        lblStar[i]->setVisible(differs);
        lblStar[3 + i]->setVisible(kurtaxe && taxDiffers);
    }
    cbArrangement->setCurrentIndex(
        first && first->Arrang != 0
            ? std::max(0, cbArrangement->findText(ArrangListe->GetArrBezByNr(first->Arrang)))
            : 0);
    cbArrangement->setEnabled(!d.DifferArrang());
    lblStar[6]->setVisible(d.DifferArrang());
    if (first)
        cbPreisliste->setCurrentIndex(std::max(0, cbPreisliste->findText(first->PreisTyp)));
    cbPreisliste->setEnabled(!d.DifferPreisListe());
    lblStar[7]->setVisible(d.DifferPreisListe());
    const double price = first ? first->Preis : 0;
    const bool samePrice = !d.DifferPreis();
    // A price of 0 counts as no price of its own: 0 unticks the box and leaves the field empty,
    // while 85 ticks it and shows the amount.
    cbManuell->setChecked(price != 0);
    cbManuell->setEnabled(samePrice);
    edPreis->setText(price != 0 ? DecimalText(price, 2) : QString());
    // Has to follow cbManuell->setChecked(), whose handler may just have enabled the field even
    // though the prices differ.
    edPreis->setEnabled(price != 0 && samePrice);
    lblStar[8]->setVisible(!samePrice);
    ShowStars();
    cbNoShow->setChecked(r.Status == resNoShow);
    cbNoShow->setEnabled(r.Status == resNone || r.Status == resNoShow);
    cbAngebot->setChecked(r.Status == resOffer);
    // ANDed with the state left by ApplyTyp, so a firm reservation does not get its offer mark
    // enabled again here.
    cbAngebot->setEnabled(cbAngebot->isEnabled()
                          && (r.Status == resNone || r.Status == resOffer));
    cbIndi1->setChecked(r.Flag == rfIndi1);
    cbIndi2->setChecked(r.Flag == rfIndi2);
    cbVerpflegung->setChecked(r.Verpflegung);
    double einzel = 0, gesamt = 0;
    // IsSimplePreis() comes near the end of the chain because it fills einzel, which the last test
    // and the label read. The label appears just for an edited reservation with one common price
    // of 0, thus without an own price.
    const bool fromList = resMode == rmEdit && samePrice && price == 0 && r.Nr != 0
        && r.IsSimplePreis(Buch->Nr, einzel, gesamt) && einzel != 0;
    lblPreisAusListe->setVisible(fromList);
    if (fromList)
        lblPreisAusListe->setText(
            QStringLiteral("Preis aus Preisliste %1 %2")
                .arg(MoneyText(einzel), CurrencyCalc ? CurrencyCalc->FirstCurr() : QString()));
    InLoad = false;
}

// Shows one of two marks: no-show for a firm reservation, offer for an option. The hidden box
// keeps its tick, so its visibility has to be considered separately from its value.
void TdlgResEdit::ApplyTyp()
{
    const bool option = cbStatus->currentIndex() == 1;
    deOptBis->setEnabled(option);
    cbNoShow->setVisible(!option);
    cbNoShow->setEnabled(!option);
    cbAngebot->setVisible(option);
    cbAngebot->setEnabled(option);
}

// Makes the four marks exclude one another by unticking the other three. The breakfast box is not
// part of the group.
void TdlgResEdit::MarkChecked(QCheckBox *box)
{
    for (QCheckBox *c : {cbNoShow, cbAngebot, cbIndi1, cbIndi2})
        if (c != box) {
            const QSignalBlocker block(c);
            c->setChecked(false);
        }
    // Asked when the user ticks no-show, not while loading. On yes, a stay of 5 nights from the
    // 10th becomes 1 night, and DauerChanged moves the departure to the 11th.
    if (box == cbNoShow && !InLoad && seDauer->value() > 1
        && ShowMsgDlg(QStringLiteral("Reservierungsdauer auf einen Tag setzen ?"), mtConfirmation,
                      mbYes | mbNo)
            == mrYes)
        seDauer->setValue(1);
}

// Reloads the arrangements for the category; index 0 passes an empty category. Unless a room
// choice or loading caused the change, it then clears the wished room and lets PersonenRegel
// propose the adults.
void TdlgResEdit::KategorieChanged()
{
    const QString typ = cbKategorie->currentIndex() > 0 ? cbKategorie->currentText() : QString();
    ArrangListe->Load(true, typ);
    QStringList names;
    ArrangListe->FillListe(names);
    // Has to be read before clear(), which empties the current text.
    const QString keep = cbArrangement->currentText();
    cbArrangement->clear();
    cbArrangement->addItem(QString());
    cbArrangement->addItems(names);
    int standard = 0;
    // The box begins with a blank entry, so name 0 is at index 1, hence i + 1. With several
    // standard arrangements the last one wins; with none the blank entry stays selected.
    for (int i = 0; i < names.size(); ++i)
        if (const TArrInfo *a = ArrangListe->InfoByBez(names[i]); a && a->StandardArrangement)
            standard = i + 1;
    // Loading tries to keep the arrangement shown, whereas a change by the user moves to the
    // standard of the new category.
    cbArrangement->setCurrentIndex(InLoad ? std::max(0, cbArrangement->findText(keep))
                                          : standard);
    // NoChange is read first and then lowered, so it covers a single call and cannot hold back the
    // next change of category.
    const bool keepRoom = NoChange || InLoad;
    NoChange = false;
    if (keepRoom)
        return;
    cbZiWunsch->setEditText(QString());
    PersonenRegel();
}

// Runs after a new room or category. With the switch off, it changes neither the category nor the
// adults.
void TdlgResEdit::PersonenRegel()
{
    if (!PlanSwitches.ResSetMaxPersAnzahl)
        return;
    const int room = cbZiWunsch->currentText().trimmed().toInt();
    QString typ = cbKategorie->currentIndex() > 0 ? cbKategorie->currentText() : QString();
    if (room > 0 && ZimmerKategorie(room, typ)) {
        // The room's category; the wished room stays.
        const int index = cbKategorie->findText(typ);
        // The handler of cbKategorie would clear the wished room, so NoChange is raised around the
        // change. It is lowered again afterwards in case the handler did not do so.
        if (index >= 0 && index != cbKategorie->currentIndex()) {
            NoChange = true;
            cbKategorie->setCurrentIndex(index);
            NoChange = false;
        }
    }
    const int beds = BettenVorschlag(room > 0 ? room : 0, typ);
    // The proposal applies to new reservations; an edited one keeps its adults. Proposing 2 also
    // sets the taxed adults to 2 through the handler of sePers.
    if (resMode == rmNew && beds > 0)
        sePers[0]->setValue(beds);
}

// Rebuilds the room list for the current category and dates. The typed text is saved first and put
// back last, since clear() and addItems() replace it, and the combo's signals are blocked
// meanwhile.
void TdlgResEdit::FillWunschZimmer()
{
    const QString keep = cbZiWunsch->currentText();
    const QString typ = cbKategorie->currentIndex() > 0 ? cbKategorie->currentText() : QString();
    const QStringList rooms
        = WunschZimmerListe(*Buch, resMode == rmEdit ? Res : nullptr, typ, deVon->Moment(),
                            deBis->Moment());
    const QSignalBlocker block(cbZiWunsch);
    cbZiWunsch->clear();
    cbZiWunsch->addItems(rooms);
    cbZiWunsch->setEditText(keep);
}

// An empty field is valid and means no wish. Otherwise the text must be a whole number above 0
// with a known category, so \"12a\" and \"0\" are refused. The text is then selected and the field
// focused for a new entry.
bool TdlgResEdit::WunschZimmerVerlassen()
{
    const QString text = cbZiWunsch->currentText().trimmed();
    if (text.isEmpty())
        return true;
    bool ok = false;
    const int nr = text.toInt(&ok);
    QString typ;
    if (!ok || nr <= 0 || !ZimmerKategorie(nr, typ)) {
        ShowMsgDlg(QStringLiteral("Bitte eine gültige Zimmernummer eingeben."), mtError, mbOK);
        cbZiWunsch->lineEdit()->selectAll();
        cbZiWunsch->setFocus();
        return false;
    }
    return true;
}

bool TdlgResEdit::eventFilter(QObject *watched, QEvent *event)
{
    // Both the combo box and its inner line edit are watched, as the filter is installed on both.
    if (watched == cbZiWunsch || watched == cbZiWunsch->lineEdit()) {
        // Entering the field remembers the room and refreshes the list for the dates now set.
        // While m_checkingRoom is up this is skipped, so a return to the field after the message
        // does not replace ZiVorher with the refused text. An open popup does not count as
        // leaving.
        if (event->type() == QEvent::FocusIn && !m_checkingRoom) {
            ZiVorher = cbZiWunsch->currentText().trimmed().toInt();
            FillWunschZimmer();
        } else if (event->type() == QEvent::FocusOut && !cbZiWunsch->view()->isVisible()
                   && !m_checkingRoom) {
            // Its own message takes the focus: that is no second leaving.
            m_checkingRoom = true;
            const bool valid = WunschZimmerVerlassen();
            m_checkingRoom = false;
            const int room = cbZiWunsch->currentText().trimmed().toInt();
            // The persons rule runs for a valid room that differs from the one on entry, so merely
            // passing through the field does not overwrite adults set by hand.
            if (valid && room != ZiVorher) {
                ZiVorher = room;
                PersonenRegel();
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// A new arrival moves the stay and keeps its length: with 3 nights, changing the 10th to the 12th
// puts the departure on the 15th. A zero arrival changes nothing.
void TdlgResEdit::VonVerlassen()
{
    if (InChange || deVon->Moment().isZero())
        return;
    InChange = true;
    deBis->SetMoment(deVon->Moment().addDays(seDauer->value()));
    InChange = false;
}

// A valid departure sets the nights, a bad one is put back. With arrival on the 10th and 3 nights,
// entering the 15th gives 5 nights, while the 9th brings the message and returns to the 13th.
void TdlgResEdit::BisVerlassen()
{
    if (InChange)
        return;
    const int nights = ResNaechte(deVon->Moment(), deBis->Moment());
    // Raised before the message and the new values, so the date and nights handlers return at once
    // if they are triggered meanwhile.
    InChange = true;
    if (deBis->Moment().isZero() || nights < 1 || nights > 9999) {
        ShowMsgDlg(QStringLiteral("Die Abreise muss 1 bis 9999 Nächte nach der Anreise liegen."),
                   mtError, mbOK);
        deBis->SetMoment(deVon->Moment().addDays(seDauer->value()));
    } else {
        seDauer->setValue(nights);
    }
    InChange = false;
}

// The arrival stays fixed and the departure gives way: 5 nights from the 10th end on the 15th.
void TdlgResEdit::DauerChanged()
{
    if (InChange || InLoad)
        return;
    InChange = true;
    deBis->SetMoment(deVon->Moment().addDays(seDauer->value()));
    InChange = false;
}

// A firm reservation, a zero option date, or one up to and including the arrival day passes. With
// arrival on the 10th, an option to the 11th is set back to the 10th and false is returned, so
// FillRes stops and the user can look at the new date before pressing OK again. Times of day are
// ignored.
bool TdlgResEdit::OptBisPruefen()
{
    if (cbStatus->currentIndex() != 1 || deOptBis->Moment().isZero()
        || deOptBis->Moment().dateOnly() <= deVon->Moment().dateOnly())
        return true;
    QApplication::beep();
    ShowMsgDlg(QStringLiteral("Das Optionsdatum darf nicht nach der Anreise liegen."),
               mtInformation, mbOK);
    deOptBis->SetMoment(deVon->Moment().dateOnly());
    deOptBis->setFocus();
    return false;
}

// Entry 0 is blank, so m_rates[i] belongs to box entry i + 1. List and box have to be refilled
// together, because FillRes finds the price by that position.
void TdlgResEdit::FillRoomRates()
{
    m_rates = RoomRates(cbPreisliste->currentText(),
                        CurrencyCalc ? CurrencyCalc->FirstCurr() : QString());
    cbRoomRate->clear();
    cbRoomRate->addItem(QString());
    for (const TRoomRate &r : m_rates)
        cbRoomRate->addItem(r.Text);
    cbRoomRate->setEnabled(!m_rates.isEmpty());
}

// Checks the room, the price, the dates and the option date in turn, stopping at the first
// failure. The details are written last, once the checks have passed.
bool TdlgResEdit::FillRes(bool detailsOnly)
{
    const QString room = cbZiWunsch->currentText().trimmed();
    if (cbKategorie->currentIndex() <= 0 && room.isEmpty()) {
        ShowMsgDlg(QStringLiteral("Bitte zuerst eine Zimmerkategorie oder ein Zimmer wählen."),
                   mtInformation, mbOK);
        return false;
    }
    if (!WunschZimmerVerlassen())
        return false;
    double price = 0;
    const bool manual = cbManuell->isEnabled() && cbManuell->isChecked();
    // An empty price field passes and leaves price at 0, which means no own price; unreadable or
    // negative text is refused.
    if (manual && !edPreis->text().trimmed().isEmpty()
        && (!ParseDecimalText(edPreis->text().trimmed(), price) || price < 0)) {
        ShowMsgDlg(QStringLiteral("Bitte einen gültigen Preis eingeben."), mtError, mbOK);
        edPreis->selectAll();
        edPreis->setFocus();
        return false;
    }
    TReserv &r = *tmpres;
    if (!detailsOnly) {
        const TDateTime von = deVon->Moment(), bis = deBis->Moment();
        const int nights = ResNaechte(von, bis);
        if (!deVon->IsValidInput() || von.isZero() || nights < 1 || nights > 9999) {
            ShowMsgDlg(QStringLiteral("Die Abreise muss 1 bis 9999 Nächte nach der Anreise "
                                      "liegen."),
                       mtError, mbOK);
            return false;
        }
        if (!OptBisPruefen())
            return false;
        QString typ = cbKategorie->currentIndex() > 0 ? cbKategorie->currentText() : QString();
        const int wunsch = room.isEmpty() ? 0 : room.toInt();
        // With a room but no category chosen, the room supplies its category.
        // WunschZimmerVerlassen has already found one for this number by the same lookup.
        if (typ.isEmpty())
            ZimmerKategorie(wunsch, typ);
        r.ObjTyp = typ;
        r.WunschObj = wunsch;
        // The new dates are passed as arguments while r still holds the old ones; they are stored
        // once the check agrees.
        if (!Buch->CheckResDet(&r, von, bis, false))
            return false;
        r.von = von;
        r.bis = bis;
        const bool option = cbStatus->currentIndex() == 1;
        r.Typ = option ? rtOption : rtFest;
        r.Optbis = option ? deOptBis->Moment() : TDateTime();
        // The offer mark, hidden for a firm reservation, is not kept: a confirmed option is
        // no offer.
        if (r.Status == resNone || r.Status == resNoShow || r.Status == resOffer)
            r.Status = cbNoShow->isChecked()           ? resNoShow
                : option && cbAngebot->isChecked() ? resOffer
                                                   : resNone;
        r.Flag = cbIndi1->isChecked() ? rfIndi1 : cbIndi2->isChecked() ? rfIndi2 : rfNone;
        r.Verpflegung = cbVerpflegung->isChecked();
    }
    // Undoes the offset of the blank entry: box index 1 gives rate 0, and the blank entry gives
    // -1, which the range test below skips.
    const int rate = cbRoomRate->currentIndex() - 1;
    for (int i = 0; i < r.Details.Count(); ++i) {
        TResDetail &d = *r.Details.Items(i);
        int *pers[3] = {&d.AnzErw, &d.AnzAK1, &d.AnzAK2};
        int *tax[3] = {&d.TaxAnzErw, &d.TaxAnzAK1, &d.TaxAnzAK2};
        for (int k = 0; k < 3; ++k) {
            if (sePers[k]->isEnabled())
                *pers[k] = sePers[k]->value();
            if (seTax[k]->isEnabled())
                *tax[k] = seTax[k]->value();
        }
        if (cbPreisliste->isEnabled())
            d.PreisTyp = cbPreisliste->currentText();
        if (cbManuell->isEnabled())
            d.Preis = manual ? price : 0;
        // Comes after the manual price, which is 0 when cbManuell is unticked, so that a chosen
        // rate replaces that 0.
        if (rate >= 0 && rate < m_rates.size())
            d.Preis = m_rates[rate].Preis;
        // Derived from the final price, so a room rate of 85 marks the detail as manual just like
        // a typed 85, and a price of 0 does not.
        d.Manuell = d.Preis != 0;
        if (cbArrangement->isEnabled())
            d.Arrang = cbArrangement->currentIndex() > 0
                ? ArrangListe->GetArrNrByBez(cbArrangement->currentText())
                : 0;
    }
    return true;
}

// The input goes into tmpres first, so the detail dialog works on what is on the screen; bad input
// keeps it from opening. Its result is not tested, and the controls are refreshed from tmpres in
// either case.
void TdlgResEdit::PreisDetails()
{
    if (!FillRes(false))
        return;
    ExecEditResDet(this, tmpres.get());
    ShowRes(true);
}

// An edit passes the existing reservation and tmpres to the booking. A new entry passes tmpres and
// the number wanted, and Res is replaced when a reservation comes back; on null it stays as it
// was.
bool TdlgResEdit::Uebernehmen()
{
    if (!FillRes(false))
        return false;
    if (resMode == rmEdit) {
        return ReservierungAendern(*Buch, Res, *tmpres);
    }
    TReserv *last = ReservierungenAnlegen(*Buch, *tmpres, seAnzahl->value());
    if (!last)
        return false;
    Res = last;
    return true;
}

// Closes the dialog just when the booking has taken the data, so a failed check leaves the form
// open with the input in place.
void TdlgResEdit::accept()
{
    if (Uebernehmen())
        QDialog::accept();
}

bool ExecResEdit(QWidget *owner, TBuchung *Buch, TReserv *&Res, TResMode mode, int WunschZimmer,
                 TKonditionAccess *Kond)
{
    auto *dlg = new TdlgResEdit(owner, Buch, Res, mode, WunschZimmer, Kond);
    // Declared before the modal call, so its destructor runs on either return and after dlg->Res
    // has been read. On cancel the caller's Res is left untouched.
    const TFormReleaser release(dlg);
    if (ExecModalForm(dlg, owner, poOwnerFormCenter) != mrOk)
        return false;
    Res = dlg->Res;
    return true;
}

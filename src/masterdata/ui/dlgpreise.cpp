/*
 * Builds the pages of the price wizard, steps through them and decides whether the edited rules
 * are handed back. RunPreisAssistent calls Init, and the first show event then picks the matrix,
 * the start page or an early end. Going forward, CheckPage passes the page's input to FKriterien,
 * and MatrixEnter fills FRegeln by generating, copying or sorting. FRegeln is shared by both price
 * grids, the flat switches and the final check. Every way of closing ends in done(), which alone
 * sets the dialog's result.
 */
#include "masterdata/ui/dlgpreise.h"

#include "booking/prices/preisstamm.h"

#include "foundation/messages/msgdlg.h"
#include "foundation/ui/forms/formroutines.h"
#include "masterdata/saisonaccess.h"
#include "masterdata/ui/preisgrids.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Push buttons in a dialog are auto-default in Qt, so the focused one would answer the Enter key.
// Turning that off leaves Enter to the one button that is made the default explicitly, NextBtn.
QPushButton *Button(const QString &caption, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QLineEdit *CountEdit(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setPlaceholderText(QStringLiteral("1;2;17;49"));
    return e;
}

// Returns the ticked entries in list order. Their visible text serves as the value, so what
// FillCheckList displays is exactly what CheckZeitraum receives.
QStringList CheckedItems(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            out << list->item(i)->text();
    return out;
}

// Replaces the old entries, ticks included, so the list starts with nothing chosen.
void FillCheckList(QListWidget *list, const QStringList &items)
{
    list->clear();
    for (const QString &text : items) {
        // Passing the list to the constructor appends the item and gives the list ownership of it.
        auto *item = new QListWidgetItem(text, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // An item shows a check box only once it has a check state, so the unticked state has to
        // be set explicitly.
        item->setCheckState(Qt::Unchecked);
    }
}

// Yields the wording for a price that is not flat. Kinds outside the two groups get an empty text,
// and the flat switches then have no caption in that state.
QString BerechnetText(TPreisKenner kenner)
{
    switch (kenner) {
    case pkObjektTyp:
    case pkObjekt:
    case pkArrangement:
        return QStringLiteral("pro Person");
    case pkLeistungstyp:
    case pkLeistung:
        return QStringLiteral("pro Einheit");
    default:
        return {};
    }
}

// A key "DZ" with the name "Doppelzimmer" gives "DZ, Doppelzimmer"; without a name only "DZ" is
// shown, with no trailing comma.
QString PriceEntryText(const TPreisInfo &info)
{
    const QString key = info.KeyValue.toString();
    return info.LUBez.isEmpty() ? key : key + QStringLiteral(", ") + info.LUBez;
}

} // namespace

TdlgPreise::TdlgPreise(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("dlgPreise"));
    // The order of the addWidget calls below is a contract: Seite() casts the stack index to
    // TPreisAssistentSeite and ShowPage does the reverse. Start is index 0, copy 1, criteria 2,
    // period 3, persons 4, duration 5, quantity 6 and matrix 7, so a page that is inserted or
    // moved needs the same change in the enum.
    Pages = new QStackedWidget(this);

    // Start
    auto *start = new QGroupBox(QStringLiteral("Was möchten Sie tun ?"));
    rbGenerieren = new QRadioButton(QStringLiteral("Neue Preisregeln generieren"), start);
    rbGenerieren->setObjectName(QStringLiteral("rbGenerieren"));
    rbKopieren = new QRadioButton(
        QStringLiteral("Andere Preisregeln übernehmen und Preise verändern"), start);
    rbKopieren->setObjectName(QStringLiteral("rbKopieren"));
    rbGenerieren->setChecked(true);
    auto *startLayout = new QVBoxLayout(start);
    startLayout->addWidget(rbGenerieren);
    startLayout->addWidget(rbKopieren);
    startLayout->addStretch();
    Pages->addWidget(start);

    // Copy
    auto *copy = new QWidget;
    lblAvailableRules = new QLabel(copy);
    cbPreisliste = new QComboBox(copy);
    cbPreisliste->setObjectName(QStringLiteral("cbPreisliste"));
    lbStamm = new QListWidget(copy);
    lbStamm->setObjectName(QStringLiteral("lbStamm"));
    btnShowRules = Button(QStringLiteral("Regeln &anzeigen"), QStringLiteral("btnShowRules"), copy);
    btnTakeFrom = Button(QStringLiteral("Regeln über&nehmen"), QStringLiteral("btnTakeFrom"), copy);
    auto *copyLayout = new QGridLayout(copy);
    copyLayout->addWidget(new QLabel(QStringLiteral("Preisliste"), copy), 0, 0);
    copyLayout->addWidget(cbPreisliste, 0, 1);
    copyLayout->addWidget(lblAvailableRules, 1, 0, 1, 2);
    copyLayout->addWidget(lbStamm, 2, 0, 1, 2);
    auto *copyButtons = new QHBoxLayout;
    copyButtons->addWidget(btnShowRules);
    copyButtons->addWidget(btnTakeFrom);
    copyButtons->addStretch();
    copyLayout->addLayout(copyButtons, 3, 0, 1, 2);
    Pages->addWidget(copy);

    // Kriterien
    auto *criteria = new QGroupBox(QStringLiteral("Wovon soll der Preis abhängen ?"));
    cbSaison = new QCheckBox(QStringLiteral("Saisonzeiten/ Veranstaltungen"), criteria);
    cbPersonen = new QCheckBox(QStringLiteral("Personenanzahl (Erw, Kinder...)"), criteria);
    cbDauer = new QCheckBox(QStringLiteral("Dauer des Aufenthalts (degressiver Preis)"), criteria);
    cbMenge = new QCheckBox(QStringLiteral("Bezugsmenge"), criteria);
    auto *criteriaLayout = new QVBoxLayout(criteria);
    for (auto [box, name] : {std::pair {cbSaison, "cbSaison"}, std::pair {cbPersonen, "cbPersonen"},
                             std::pair {cbDauer, "cbDauer"}, std::pair {cbMenge, "cbMenge"}}) {
        box->setObjectName(QString::fromLatin1(name));
        criteriaLayout->addWidget(box);
    }
    criteriaLayout->addStretch();
    Pages->addWidget(criteria);

    // Zeitraum
    auto *period = new QWidget;
    clbSaison = new QListWidget(period);
    clbSaison->setObjectName(QStringLiteral("clbSaison"));
    clbVeranst = new QListWidget(period);
    clbVeranst->setObjectName(QStringLiteral("clbVeranst"));
    auto *periodLayout = new QGridLayout(period);
    periodLayout->addWidget(new QLabel(QStringLiteral("Saisons"), period), 0, 0);
    periodLayout->addWidget(new QLabel(QStringLiteral("Veranstaltungen"), period), 0, 1);
    periodLayout->addWidget(clbSaison, 1, 0);
    periodLayout->addWidget(clbVeranst, 1, 1);
    auto *hint = new QLabel(QStringLiteral("Hinweise: \r\n1) Für nicht angegebene Saisons wird der "
                                           "Vorgabepreis zu Grunde gelegt !\r\n2) "
                                           "Veranstaltungspreise überschreiben Saisonpreise"),
                            period);
    hint->setWordWrap(true);
    periodLayout->addWidget(hint, 2, 0, 1, 2);
    Pages->addWidget(period);

    // Personen
    auto *persons = new QWidget;
    auto *personsLayout = new QVBoxLayout(persons);
    // The edits are passed as references to the member pointers, so the lambda sets the members
    // themselves. The prefix becomes part of the object name: "edGP" gives edGPErw, edGPKind1 and
    // edGPKind2.
    auto countGroup = [&](const QString &title, QLineEdit *&erw, QLineEdit *&k1, QLineEdit *&k2,
                          const QString &prefix) {
        auto *g = new QGroupBox(title, persons);
        auto *l = new QGridLayout(g);
        erw = CountEdit(prefix + QStringLiteral("Erw"), g);
        k1 = CountEdit(prefix + QStringLiteral("Kind1"), g);
        k2 = CountEdit(prefix + QStringLiteral("Kind2"), g);
        l->addWidget(new QLabel(QStringLiteral("Erwachsene"), g), 0, 0);
        l->addWidget(erw, 0, 1);
        l->addWidget(new QLabel(QStringLiteral("Kinder I"), g), 1, 0);
        l->addWidget(k1, 1, 1);
        l->addWidget(new QLabel(QStringLiteral("Kinder II"), g), 2, 0);
        l->addWidget(k2, 2, 1);
        personsLayout->addWidget(g);
    };
    countGroup(QStringLiteral("Angaben zu Grundpreisen"), edGPErw, edGPKind1, edGPKind2, QStringLiteral("edGP"));
    countGroup(QStringLiteral("Angaben zu Aufpreisen"), edAPErw, edAPKind1, edAPKind2, QStringLiteral("edAP"));
    personsLayout->addStretch();
    Pages->addWidget(persons);

    // Dauer
    auto *duration = new QWidget;
    auto *durationLayout = new QHBoxLayout(duration);
    // Works like countGroup, with the prefix placed inside the name: "GP" gives dgGPDauer,
    // btnGPDauerAdd and btnGPDauerDel.
    auto durationGroup = [&](const QString &title, QTableWidget *&grid, QPushButton *&add,
                             QPushButton *&del, const QString &prefix) {
        auto *g = new QGroupBox(title, duration);
        auto *l = new QVBoxLayout(g);
        grid = new QTableWidget(g);
        grid->setObjectName(QStringLiteral("dg%1Dauer").arg(prefix));
        add = Button(QStringLiteral("Hinzufügen"), QStringLiteral("btn%1DauerAdd").arg(prefix), g);
        del = Button(QStringLiteral("Entfernen"), QStringLiteral("btn%1DauerDel").arg(prefix), g);
        l->addWidget(grid);
        auto *b = new QHBoxLayout;
        b->addWidget(add);
        b->addWidget(del);
        l->addLayout(b);
        durationLayout->addWidget(g);
    };
    durationGroup(QStringLiteral("Grundpreise"), dgGPDauer, btnGPDauerAdd, btnGPDauerDel, QStringLiteral("GP"));
    durationGroup(QStringLiteral("Aufpreise"), dgAPDauer, btnAPDauerAdd, btnAPDauerDel, QStringLiteral("AP"));
    Pages->addWidget(duration);

    // Menge
    auto *quantity = new QWidget;
    edMenge = CountEdit(QStringLiteral("edMenge"), quantity);
    edMenge->setPlaceholderText(QStringLiteral("1;10;50"));
    auto *quantityLayout = new QGridLayout(quantity);
    quantityLayout->addWidget(new QLabel(QStringLiteral("Mengenangaben"), quantity), 0, 0);
    quantityLayout->addWidget(edMenge, 0, 1);
    quantityLayout->setRowStretch(1, 1);
    Pages->addWidget(quantity);

    // Matrix
    auto *matrix = new QWidget;
    dgGrundPreise = new QTableWidget(matrix);
    dgGrundPreise->setObjectName(QStringLiteral("dgGrundPreise"));
    dgAufpreise = new QTableWidget(matrix);
    dgAufpreise->setObjectName(QStringLiteral("dgAufpreise"));
    btnGrundPauschal = Button(QString(), QStringLiteral("btnGrundPauschal"), matrix);
    btnAufPauschal = Button(QString(), QStringLiteral("btnAufPauschal"), matrix);
    auto *matrixLayout = new QGridLayout(matrix);
    matrixLayout->addWidget(new QLabel(QStringLiteral("Grundpreise"), matrix), 0, 0);
    matrixLayout->addWidget(btnGrundPauschal, 0, 1);
    matrixLayout->addWidget(dgGrundPreise, 1, 0, 1, 2);
    matrixLayout->addWidget(new QLabel(QStringLiteral("Aufpreise"), matrix), 2, 0);
    matrixLayout->addWidget(btnAufPauschal, 2, 1);
    matrixLayout->addWidget(dgAufpreise, 3, 0, 1, 2);
    matrixLayout->setRowStretch(1, 2);
    matrixLayout->setRowStretch(3, 1);
    Pages->addWidget(matrix);

    BackBtn = Button(QStringLiteral("< &Zurück"), QStringLiteral("BackBtn"), this);
    NextBtn = Button(QStringLiteral("&Weiter >"), QStringLiteral("NextBtn"), this);
    NextBtn->setDefault(true);
    CloseBtn = Button(QStringLiteral("Schließen"), QStringLiteral("CloseBtn"), this);
    DeleteBtn = Button(QStringLiteral("&Regeln Löschen"), QStringLiteral("DeleteBtn"), this);
    // Stays hidden until ShowPage or MatrixEnter reveals it on the matrix page of an editable run.
    DeleteBtn->hide();
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(DeleteBtn);
    buttons->addStretch();
    buttons->addWidget(BackBtn);
    buttons->addWidget(NextBtn);
    buttons->addWidget(CloseBtn);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Pages, 1);
    layout->addLayout(buttons);

    // These two are provisional, because the rhythm is not known yet. Init replaces them, which is
    // why the add and remove buttons are connected there and not here.
    FdgGPDauer = new TAufenthaltsDauerGrid(dgGPDauer, FKriterien.DauerGP, FRythmus);
    FdgAPDauer = new TAufenthaltsDauerGrid(dgAPDauer, FKriterien.DauerAP, FRythmus);
    // The callback reports changes made in the grid to the dialog; without it, done() would treat
    // a run with nothing but typed amounts as unchanged.
    FGrundPreisGrid = new TPreisGrid(dgGrundPreise, false, [this] { SetChanged(); });
    FAufpreisGrid = new TPreisGrid(dgAufpreise, true, [this] { SetChanged(); });

    connect(NextBtn, &QPushButton::clicked, this, &TdlgPreise::NextBtnClick);
    connect(BackBtn, &QPushButton::clicked, this, &TdlgPreise::BackBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(DeleteBtn, &QPushButton::clicked, this, &TdlgPreise::DeleteBtnClick);
    connect(cbPreisliste, &QComboBox::currentIndexChanged, this, &TdlgPreise::cbPreislisteChange);
    connect(btnShowRules, &QPushButton::clicked, this, &TdlgPreise::btnShowRulesClick);
    connect(btnTakeFrom, &QPushButton::clicked, this, &TdlgPreise::btnTakeFromClick);
    connect(btnGrundPauschal, &QPushButton::clicked, this,
            [this] { SetRulesPauschal(btnGrundPauschal, false); });
    connect(btnAufPauschal, &QPushButton::clicked, this,
            [this] { SetRulesPauschal(btnAufPauschal, true); });
    connect(lbStamm, &QListWidget::itemDoubleClicked, this, &TdlgPreise::btnShowRulesClick);

    resize(560, 440);
    SetFormStorage(this, QStringLiteral("dlgPreise"));
}

TdlgPreise::~TdlgPreise() = default;

// Takes over the price's data and resets the state of the run. It has to be called before the
// dialog is first shown, because showEvent builds the wizard from these values and does so only
// once.
void TdlgPreise::Init(const QString &Caption, TPreisKenner Kenner, int Rythmus,
                      const TPreisRegeln &Regeln, TPreisStatus Pages_, bool Edit, bool Pauschal)
{
    FPauschal = Pauschal;
    FKriterien = TPreisKriterien();
    CopyFrom = false;
    FChanged = false;
    FPLName = StandardPreisliste;
    // This is a copy, so nothing done in the dialog reaches the caller's rules directly.
    FRegeln = Regeln;
    FKenner = Kenner;
    FRythmus = Rythmus;
    cnBerechnet = BerechnetText(Kenner);
    FCaption = Caption;
    FPages = Pages_;
    FEdit = Edit;
    // The duration grids offer the unit of the price's rhythm.
    delete FdgGPDauer;
    delete FdgAPDauer;
    FdgGPDauer = new TAufenthaltsDauerGrid(dgGPDauer, FKriterien.DauerGP, FRythmus);
    FdgAPDauer = new TAufenthaltsDauerGrid(dgAPDauer, FKriterien.DauerAP, FRythmus);
    // Deleting the former grid objects also removed their connections, so calling Init again does
    // not make one click add or remove twice.
    connect(btnGPDauerAdd, &QPushButton::clicked, FdgGPDauer, &TAufenthaltsDauerGrid::Add);
    connect(btnGPDauerDel, &QPushButton::clicked, FdgGPDauer, &TAufenthaltsDauerGrid::Delete);
    connect(btnAPDauerAdd, &QPushButton::clicked, FdgAPDauer, &TAufenthaltsDauerGrid::Add);
    connect(btnAPDauerDel, &QPushButton::clicked, FdgAPDauer, &TAufenthaltsDauerGrid::Delete);
}

TPreisAssistentSeite TdlgPreise::Seite() const
{
    return TPreisAssistentSeite(Pages->currentIndex());
}

// Chooses the entry point: existing rules open the matrix, an editable price without rules opens
// the start page, and a view-only run without rules reports that and closes.
void TdlgPreise::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog that is hidden and shown again gets another show event; starting over would throw
    // away the user's input.
    if (FShown)
        return;
    FShown = true;
    InitWizard();
    if (!FRegeln.isEmpty()) {
        // Tells MatrixEnter to keep the loaded rules and just sort them; with true it would
        // replace them by generated ones.
        FOverride = false;
        ShowMatrixPage();
    } else if (FEdit) {
        FGrundPreisGrid->Init(&FRegeln, cnBerechnet, FEdit);
        FAufpreisGrid->Init(&FRegeln, cnBerechnet, FEdit);
        ShowStartPage();
    } else {
        ShowMsgDlg(PreisAssistentText::KeineRegeln(), mtInformation, mbOK);
        // The dialog is still in the middle of being shown, so the closing is queued and runs when
        // control returns to the event loop.
        QTimer::singleShot(0, this, &QDialog::reject);
    }
    for (QPushButton *b : {btnGrundPauschal, btnAufPauschal}) {
        b->setText(cnBerechnet);
        // State 0 means that the next click sets the rules to per person or unit, state 1 that it
        // sets them to flat. SetRulesPauschal reads and flips it.
        b->setProperty("flatState", 0);
    }
}

// Puts the input controls into their starting state and loads the choices. FPages, FCaption,
// FKenner and FEdit must already be set by Init.
void TdlgPreise::InitWizard()
{
    lbStamm->clear();
    for (QCheckBox *box : {cbSaison, cbPersonen, cbDauer, cbMenge}) {
        box->setEnabled(true);
        box->setChecked(false);
    }
    for (QLineEdit *e : {edGPErw, edGPKind1, edGPKind2, edAPErw, edAPKind1, edAPKind2, edMenge})
        e->clear();
    FillCheckList(clbSaison, TSaisonAccess::GetSaisonKuerzelList());
    FillCheckList(clbVeranst, TKalenderAccess::GetKalenderList());
    FdgGPDauer->Refresh();
    FdgAPDauer->Refresh();
    // Only the criteria that the price's kind knows are offered, all of them ticked.
    for (auto [box, flag] : {std::pair {cbSaison, stSaison}, std::pair {cbPersonen, stPersonen},
                             std::pair {cbDauer, stDauer}, std::pair {cbMenge, stMenge}}) {
        // A criterion that is not offered ends up both unticked and disabled, so the user cannot
        // bring it into GetPreisStatus.
        box->setChecked(FPages.testFlag(flag));
        box->setEnabled(FPages.testFlag(flag));
    }
    const QString caption = FCaption.isEmpty() ? QStringLiteral("#NEU#") : FCaption;
    setWindowTitle((FEdit ? QStringLiteral("Preisgestaltung für ") : QStringLiteral("Preisregeln von "))
                   + TPreisStamm::GetStammdatenNameFromKenner(FKenner) + QLatin1Char(' ')
                   + QLatin1Char('"') + caption + QLatin1Char('"'));
}

// The check boxes are the only source of the status, which in turn decides the page sequence and
// what is generated.
TPreisStatus TdlgPreise::GetPreisStatus() const
{
    TPreisStatus s;
    s.setFlag(stSaison, cbSaison->isChecked());
    s.setFlag(stPersonen, cbPersonen->isChecked());
    s.setFlag(stDauer, cbDauer->isChecked());
    s.setFlag(stMenge, cbMenge->isChecked());
    return s;
}

// Switches the page and recomputes the navigation buttons. It does not load page content except
// for the duration page; CopyEnter and MatrixEnter do that for theirs and have to run afterwards.
void TdlgPreise::ShowPage(TPreisAssistentSeite Seite)
{
    Pages->setCurrentIndex(Seite);
    // Resets the caption, which MatrixEnter changes to "Fertigstellen".
    NextBtn->setText(QStringLiteral("&Weiter >"));
    const TPreisStatus status = GetPreisStatus();
    BackBtn->setEnabled(BackPreisSeite(Seite, status) != psNone);
    // Asks the radio button rather than CopyFrom, because CopyFrom is not updated until the user
    // leaves the start page.
    NextBtn->setEnabled(NextPreisSeite(Seite, status, rbKopieren->isChecked()) != psNone);
    DeleteBtn->setVisible(Seite == psMatrix && FEdit);
    if (Seite == psDauer) {
        // Surcharge durations only make sense with surcharge persons.
        const bool ap = FKriterien.HasAufpreisPersonen();
        if (!ap)
            FKriterien.DauerAP.clear();
        dgAPDauer->setEnabled(ap);
        btnAPDauerAdd->setEnabled(ap);
        btnAPDauerDel->setEnabled(ap);
        FdgAPDauer->Refresh();
        // Set once more after Refresh, so that the table ends in the intended state whatever the
        // refresh did to it.
        dgAPDauer->setEnabled(ap);
    }
}

void TdlgPreise::ShowStartPage()
{
    // From the start page on, rules are built anew, so existing ones are no longer kept when the
    // matrix is reached.
    FOverride = true;
    ShowPage(psStart);
}

void TdlgPreise::ShowMatrixPage()
{
    // The order matters: ShowPage sets the buttons by the general rules, and MatrixEnter then
    // overrides them for the last page.
    ShowPage(psMatrix);
    MatrixEnter();
}

// Fills FRegeln from one of three sources, in this order of precedence: the price chosen for
// copying, the criteria of this run, or the rules already there. Then it binds both grids to the
// result.
void TdlgPreise::MatrixEnter()
{
    if (CopyFrom) {
        // Cleared before loading, so if the source price cannot be loaded the matrix is empty and
        // does not show the earlier rules.
        FRegeln.clear();
        TPreis source;
        if (source.LoadPreis(FPLName, FKenner, CopyFromKeyValue)) {
            for (const TPreisRegel &r : std::as_const(source.PreisRegeln))
                FRegeln.append(r.CopyRegel());
        } else {
            ShowMsgDlg(PreisAssistentText::NichtUebernommen(), mtError, mbOK);
        }
    } else if (FOverride) {
        // When Generate returns no value, an empty rule set is used and the matrix still opens.
        FRegeln = FKriterien.Generate(FKenner, GetPreisStatus()).value_or(TPreisRegeln());
        // A flat price stays flat in its seasons: two guests pay its amount once.
        for (TPreisRegel &r : FRegeln)
            r.Pauschal = FPauschal;
    } else {
        FRegeln.SortRules();
    }
    // Both grids get a pointer to the same member, one for base prices and one for surcharges.
    // They are initialised again because the list's contents have just been replaced or reordered.
    FGrundPreisGrid->Init(&FRegeln, cnBerechnet, FEdit);
    FAufpreisGrid->Init(&FRegeln, cnBerechnet, FEdit);
    // Needs the grid's Init above, since the row count comes from the rules; without surcharge
    // rows there is nothing to switch.
    btnAufPauschal->setVisible(FAufpreisGrid->RowCount() > 0);
    btnGrundPauschal->setEnabled(FEdit);
    btnAufPauschal->setEnabled(FEdit);
    DeleteBtn->setVisible(FEdit);
    BackBtn->setEnabled(false);
    // The last page stores the rules, and says so.
    NextBtn->setText(QStringLiteral("Fertigstellen"));
    NextBtn->setEnabled(FEdit);
}

// Returns the message to display, or an empty string if the page may be left. These calls are also
// where the contents of the controls are handed to FKriterien, from which MatrixEnter generates,
// so skipping them would lose the input.
QString TdlgPreise::CheckPage()
{
    switch (Seite()) {
    case psKriterien:
        return FKriterien.CheckKriterien(GetPreisStatus());
    case psZeitraum:
        return FKriterien.CheckZeitraum(CheckedItems(clbSaison), CheckedItems(clbVeranst));
    case psPersonen:
        return FKriterien.CheckPersonen({edGPErw->text(), edGPKind1->text(), edGPKind2->text(),
                                         edAPErw->text(), edAPKind1->text(), edAPKind2->text()});
    case psDauer:
        return FKriterien.CheckDauer();
    case psMenge:
        return FKriterien.CheckMenge(edMenge->text());
    // The start, copy and matrix pages have no criteria to check.
    default:
        return {};
    }
}

void TdlgPreise::NextBtnClick()
{
    if (Seite() == psMatrix) {
        // "Fertigstellen": closes as "Schließen" does, which stores complete rules.
        accept();
        return;
    }
    // A count still in a cell editor is taken when the editor loses the focus.
    NextBtn->setFocus();
    // Has to follow the focus change, otherwise a count still being typed would be missing from
    // the check.
    const QString message = CheckPage();
    if (!message.isEmpty()) {
        ShowMsgDlg(message, mtInformation, mbOK);
        return;
    }
    if (Seite() == psStart)
        CopyFrom = rbKopieren->isChecked();
    // Worked out anew instead of relying on ShowPage, because the user may have changed check
    // boxes while the page was open.
    const TPreisAssistentSeite next = NextPreisSeite(Seite(), GetPreisStatus(), CopyFrom);
    if (next == psNone)
        return;
    // The matrix has its own entry routine, which also fills the rules, so a plain ShowPage would
    // not be enough.
    if (next == psMatrix) {
        ShowMatrixPage();
        return;
    }
    ShowPage(next);
    if (next == psCopy)
        CopyEnter();
}

void TdlgPreise::BackBtnClick()
{
    const TPreisAssistentSeite back = BackPreisSeite(Seite(), GetPreisStatus());
    if (back == psNone)
        return;
    // Stepping back already counts as a change, even if no value is altered afterwards.
    SetChanged();
    ShowPage(back);
}

void TdlgPreise::CopyEnter()
{
    {
        // Clearing, filling and selecting would each be able to trigger cbPreislisteChange and
        // load details; blocked, the details are loaded once by the direct call at the end.
        const QSignalBlocker block(cbPreisliste);
        cbPreisliste->clear();
        cbPreisliste->addItems(FCopyListe.GetPreisListen());
        // findText gives -1 if the standard list is absent; the maximum turns that into 0, the
        // first entry.
        cbPreisliste->setCurrentIndex(std::max(0, cbPreisliste->findText(StandardPreisliste)));
    }
    lblAvailableRules->setText(QStringLiteral("Preis aus \"%1\"")
                                   .arg(TPreisStamm::GetStammdatenNameFromKenner(FKenner)));
    cbPreislisteChange();
}

// Keeps lbStamm and FCopyListe in step: row n of the widget shows entry n of the list.
// btnShowRulesClick and btnTakeFromClick index by row, so sorting or filtering only the widget
// would pick the wrong price.
void TdlgPreise::cbPreislisteChange()
{
    lbStamm->clear();
    FCopyListe.Init();
    FCopyListe.LoadPreisListeDetails(cbPreisliste->currentText(), FKenner, true);
    for (const TPreisInfo &info : std::as_const(FCopyListe))
        lbStamm->addItem(PriceEntryText(info));
    if (lbStamm->count() > 0)
        lbStamm->setCurrentRow(0);
}

void TdlgPreise::btnShowRulesClick()
{
    const int row = lbStamm->currentRow();
    // The current row is -1 when nothing is selected, for example when the price list has no
    // entries.
    if (row < 0 || row >= FCopyListe.size())
        return;
    const TPreisInfo info = FCopyListe.at(row);
    TPreis price;
    if (!price.LoadPreis(cbPreisliste->currentText(), FKenner, info.KeyValue))
        return;
    TPreisRegeln ignored;
    // Opens a second wizard on top of this one with Edit false and no criteria. Such a run is
    // never accepted, so the result variable is just there to satisfy the signature.
    RunPreisAssistent(this, PriceEntryText(info), price, {}, false, ignored);
}

void TdlgPreise::btnTakeFromClick()
{
    const int row = lbStamm->currentRow();
    if (row < 0 || row >= FCopyListe.size())
        return;
    const TPreisInfo info = FCopyListe.at(row);
    const QString question = QStringLiteral("Sollen die Preisregeln von ")
        + TPreisStamm::GetStammdatenNameFromKenner(FKenner) + QStringLiteral(" \"")
        + PriceEntryText(info) + QStringLiteral("\" übernommen werden ?");
    if (ShowMsgDlg(question, mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    // Only the list name and key are remembered here; the rules themselves are loaded by
    // MatrixEnter, which ShowMatrixPage calls below.
    FPLName = cbPreisliste->currentText();
    CopyFromKeyValue = info.KeyValue;
    CopyFrom = true;
    FOverride = true;
    SetChanged();
    ShowMatrixPage();
}

void TdlgPreise::DeleteBtnClick()
{
    if (ShowMsgDlg(PreisAssistentText::RegelnLoeschen(), mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    ResetData();
    // The rules must be emptied first, so that the grids are rebound to the cleared list before
    // the start page appears.
    FGrundPreisGrid->Init(&FRegeln, cnBerechnet, FEdit);
    FAufpreisGrid->Init(&FRegeln, cnBerechnet, FEdit);
    ShowStartPage();
    SetChanged();
}

void TdlgPreise::ResetData()
{
    // Assigning to the member keeps its address, and with it the DauerGP and DauerAP objects that
    // were handed to the duration grids; the refreshes below then bring the tables up to date.
    FKriterien = TPreisKriterien();
    CopyFrom = false;
    FRegeln.clear();
    FdgGPDauer->Refresh();
    FdgAPDauer->Refresh();
}

// Example: in state 0 a click sets Pauschal to false on the side's rules, stores 1 and shows
// "Pauschal"; the next click sets it to true, stores 0 and shows cnBerechnet again. The caption
// thus names what the next click will apply, not what is in force.
void TdlgPreise::SetRulesPauschal(QPushButton *btn, bool Aufpreise)
{
    // Each click switches the whole side: first to per person or unit, then to flat.
    const bool flat = btn->property("flatState").toInt() == 1;
    for (TPreisRegel &r : FRegeln)
        if (r.addieren == Aufpreise)
            r.Pauschal = flat;
    // Kept on the button itself, so base prices and surcharges toggle independently.
    btn->setProperty("flatState", flat ? 0 : 1);
    btn->setText(flat ? cnBerechnet : QStringLiteral("Pauschal"));
    (Aufpreise ? FAufpreisGrid : FGrundPreisGrid)->Refresh();
    SetChanged();
}

// A view-only run or valid rules may close without a question. Otherwise Yes discards the rules
// and lets the dialog close, while any other answer keeps it open with everything intact.
bool TdlgPreise::CanClose()
{
    if (!FEdit || TPriceRulesGenerator::Validate(FRegeln))
        return true;
    if (ShowMsgDlg(PreisAssistentText::Unvollstaendig(), mtConfirmation, mbYes | mbNo) != mrYes)
        return false;
    ResetData();
    // With the rules discarded, nothing may be reported as changed, so that the caller keeps its
    // own.
    FChanged = false;
    return true;
}

void TdlgPreise::closeEvent(QCloseEvent *event)
{
    // The window's close box ends the run like "Schließen".
    event->ignore();
    // done() hides the dialog itself once CanClose agrees. As the event was ignored, the window
    // stays open when the user declines.
    reject();
}

// Both accept() and reject() arrive here, and the requested code is ignored: the result depends on
// the mode, the completeness of the rules and FChanged. "Schließen" therefore stores complete
// changes too.
void TdlgPreise::done(int r)
{
    if (FClosing)
        return;
    // An amount still in a cell editor is taken when the editor loses the focus.
    CloseBtn->setFocus();
    Q_UNUSED(r);
    // Evaluated after the focus change, so the last amount counts, and before CanClose, which may
    // empty FRegeln and so alter what Validate would see.
    const bool complete = TPriceRulesGenerator::Validate(FRegeln);
    if (!CanClose())
        return;
    // Closing can send events that lead back into done(); the flag makes such a nested call return
    // at once instead of asking or closing twice.
    FClosing = true;
    QDialog::done(FEdit && complete && FChanged ? QDialog::Accepted : QDialog::Rejected);
    FClosing = false;
}

// Result is written only when true is returned; after a cancelled, unchanged or discarded run the
// caller's variable keeps its value.
bool RunPreisAssistent(QWidget *owner, const QString &Caption, const TPreis &Preis,
                       TPreisStatus Pages, bool Edit, TPreisRegeln &Result)
{
    TdlgPreise dlg(owner);
    dlg.Init(Caption, Preis.Kenner, Preis.Rhythmus, Preis.PreisRegeln, Pages, Edit, Preis.Pauschal);
    const int result = ExecModalForm(&dlg, owner, poScreenCenter);
    if (result != QDialog::Accepted || !dlg.Changed())
        return false;
    Result = dlg.PreisRegeln();
    return true;
}

/*
 * Builds the settings dialog in code and moves the plan's display settings between the shared
 * BPConf and the controls. FillControls copies BPConf.Display into the controls, the swatches and
 * three buffers, where edits stay until Store writes them back and saves. The period and scale
 * pages show one buffer entry at a time through a pair of read and write methods, and m_filling
 * keeps values set by the program from being taken for the user's input. Reset works differently:
 * it erases stored settings at once, reloads BPConf and fills the whole dialog again.
 */
#include "roomplan/ui/dlgbplanconfig.h"

#include "foundation/db/dberror.h"
#include "foundation/messages/globalrefresh.h"
#include "foundation/messages/msgdlg.h"
#include "roomplan/plannavigation.h"
#include "roomplan/ui/plancolors.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

// One colour of the " Farben " page: a rounded rectangle with its caption. A swatch of a bar or
// strip shows fill, frame and text colour; an area swatch shows its colour as the plan's fill
// pattern. A click chooses it.
class TColorSwatch : public QWidget
{
public:
    TColorSwatch(const QString &name, const QString &caption) : Caption(caption)
    {
        setObjectName(name);
        setFixedSize(110, 26);
        setCursor(Qt::PointingHandCursor);
    }

    QString Caption;
    TBPConfColorSet Colors; // a bar or strip swatch: its own three colours
    // Object and Area are pointers to members: they name a field, not a place in memory, so the
    // same swatch can read from BPConf.Display or the buffer and write back later. The constructor
    // of the dialog sets one of the two, and a set Area decides both the painting and where a
    // picked colour goes.
    TBPConfColorSet TBPConfObjects::*Object = nullptr;
    TBPConfColorSet TBPConfColorSets::*Area = nullptr; // an area swatch: its colour in the buffer
    // Handed to PlanPatternBrush for an area swatch; object swatches keep -1 and never use it.
    int Pattern = -1;
    // A copy of the buffer's BColor that RepaintAreaSwatches renews; a change made here alone
    // would not be stored.
    int AreaColor = 0;
    // Marks the swatch just clicked. ApplyColor takes the mark away although the swatch stays the
    // active one.
    bool Bold = false;
    bool AllButtons = false; // text and frame can be chosen too
    // A plain callback, because the class has no Q_OBJECT and so can declare no signal of its own.
    std::function<void(TColorSwatch *)> Clicked;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the one-pixel frame on pixel centres; on whole coordinates
        // antialiasing would smear it over two rows. The 110 x 26 widget thus gets a rectangle
        // from 0.5, 0.5 with the size 109 x 25.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (Area) {
            p.setPen(QColor(128, 128, 128));
            p.setBrush(PlanPatternBrush(Pattern, PlanColor(AreaColor)));
        } else {
            p.setPen(PlanColor(Colors.RColor));
            p.setBrush(PlanColor(Colors.BColor));
        }
        p.drawRoundedRect(r, 6, 6);
        QFont f = font();
        f.setBold(Bold);
        p.setFont(f);
        p.setPen(Area ? QColor(Qt::black) : PlanColor(Colors.TColor));
        p.drawText(rect(), Qt::AlignCenter, Caption);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // The callback is tested first, since calling an empty std::function throws.
        if (event->button() == Qt::LeftButton && Clicked)
            Clicked(this);
    }
};

const QString TDlgBPlanConfig::ColorDialogKey
    = QStringLiteral("Settings/dlgBPlanConfig/ColorDialog");

namespace {

const char *const PageNames[] = {" Beschriftungen ", " Farben ", " Zeiträume ", " Skalierung ",
                                 " Filter "};
// Runs parallel to PageNames and to the order of the addTab calls. Reset turns the index of the
// tab in front into a page with it, so a tab that moves must move here too, or the wrong page's
// settings are erased.
const TBPConfPage PageOf[] = {TBPConfPage::Beschriftungen, TBPConfPage::Farben,
                              TBPConfPage::Zeitraeume, TBPConfPage::Skalierung,
                              TBPConfPage::Filter};

// The captions hold umlauts and go through UTF-8; object names are plain ASCII and may use
// fromLatin1.
QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// Setting the layout makes the box the parent of the widgets already added to it, which is why the
// controls can be created without one.
QGroupBox *Group(const char *title, QLayout *layout)
{
    auto *g = new QGroupBox(S(title));
    g->setLayout(layout);
    return g;
}

// The range is set before the caller connects anything, so a value that setRange moves up to the
// minimum triggers no write.
QSpinBox *Spin(const char *name, int lo, int hi, int step)
{
    auto *s = new QSpinBox;
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(lo, hi);
    s->setSingleStep(step);
    return s;
}

} // namespace

TDlgBPlanConfig::TDlgBPlanConfig(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("DlgBPlanConfig"));
    setWindowTitle(S("Einstellungen des Belegungsplans"));
    m_pages = new QTabWidget;
    m_pages->setObjectName(QStringLiteral("pcSettings"));

    // " Beschriftungen "
    cbKurzBez = new QCheckBox(S("Kurzbezeichnung anzeigen"));
    cbKurzBez->setObjectName(QStringLiteral("cbKurzBez"));
    cbKategorie = new QCheckBox(S("Kategorie anzeigen"));
    cbKategorie->setObjectName(QStringLiteral("cbKategorie"));
    rbKundeGast = new QRadioButton(S("Kunde / Gast anzeigen"));
    rbKundeGast->setObjectName(QStringLiteral("rbKundeGast"));
    rbGastKunde = new QRadioButton(S("Gast / Kunde anzeigen"));
    rbGastKunde->setObjectName(QStringLiteral("rbGastKunde"));
    cbMausMarker = new QCheckBox(S("Mausmarkierungen anzeigen"));
    cbMausMarker->setObjectName(QStringLiteral("cbMausMarker"));
    {
        auto *zimmer = new QVBoxLayout;
        zimmer->addWidget(cbKurzBez);
        zimmer->addWidget(cbKategorie);
        auto *balken = new QVBoxLayout;
        balken->addWidget(rbKundeGast);
        balken->addWidget(rbGastKunde);
        auto *maus = new QVBoxLayout;
        maus->addWidget(cbMausMarker);
        auto *page = new QWidget;
        auto *l = new QVBoxLayout(page);
        l->addWidget(Group(" Zimmerleiste ", zimmer));
        l->addWidget(Group(" Reservierungsbalken ", balken));
        l->addWidget(Group(" Mausmarkierung ", maus));
        l->addStretch();
        m_pages->addTab(page, S(PageNames[0]));
    }

    // " Farben "
    {
        // Copied into each swatch and called long after this block has ended, so it captures only
        // the dialog itself. The two factories below capture locals by reference, which holds
        // because they are called only inside the block.
        const auto choose = [this](TColorSwatch *s) { ChooseSwatch(s); };
        const auto objectSwatch = [&](const char *name, const char *caption,
                                      TBPConfColorSet TBPConfObjects::*field, bool all) {
            auto *s = new TColorSwatch(QString::fromLatin1(name), S(caption));
            s->Object = field;
            s->AllButtons = all;
            s->Clicked = choose;
            m_objectSwatches << s;
            return s;
        };
        const auto areaSwatch = [&](const char *name, const char *caption,
                                    TBPConfColorSet TBPConfColorSets::*field, int pattern) {
            auto *s = new TColorSwatch(QString::fromLatin1(name), S(caption));
            s->Area = field;
            s->Pattern = pattern;
            s->Clicked = choose;
            m_areaSwatches << s;
            return s;
        };
        auto *skala = new QVBoxLayout;
        // With true, all three colour buttons work for the swatch. The reservation swatches below
        // pass false: only their background can be picked, while their text and frame colours are
        // still shown and go back unchanged with Store.
        skala->addWidget(objectSwatch("shpSaison", "Saison", &TBPConfObjects::Saison, true));
        skala->addWidget(
            objectSwatch("shpVeranstaltung", "Veranstaltung", &TBPConfObjects::Veranstaltung, true));
        skala->addStretch();
        auto *res = new QGridLayout;
        res->addWidget(objectSwatch("shpReserviert", "reserviert", &TBPConfObjects::reserviert, false), 0, 0);
        res->addWidget(objectSwatch("shpOption", "Option", &TBPConfObjects::Option, false), 0, 1);
        res->addWidget(objectSwatch("shpCheckedIn", "Checked-In", &TBPConfObjects::CheckedIn, false), 1, 0);
        res->addWidget(objectSwatch("shpCheckedOut", "Checked-Out", &TBPConfObjects::CheckedOut, false), 1, 1);
        res->addWidget(objectSwatch("shpNoShow", "nicht angereist", &TBPConfObjects::NoShow, false), 2, 0);
        res->addWidget(objectSwatch("shpUeberbuchung", "Überbuchung", &TBPConfObjects::Ueberbuchung, false), 2, 1);
        auto *allg = new QGridLayout;
        allg->addWidget(areaSwatch("shpHeute", "Heute", &TBPConfColorSets::Heute, 0), 0, 0);
        // Saturday and Sunday share the field Wochenende and differ only in the pattern, so a
        // colour picked for one changes both.
        allg->addWidget(areaSwatch("shpSamstag", "Samstag", &TBPConfColorSets::Wochenende, 1), 0, 1);
        allg->addWidget(areaSwatch("shpSonntag", "Sonntag", &TBPConfColorSets::Wochenende, 0), 1, 0);
        allg->addWidget(areaSwatch("shpFeiertage", "Feiertage", &TBPConfColorSets::Feiertage, 1), 1, 1);
        allg->addWidget(areaSwatch("shpObjektschatten", "Objektschatten", &TBPConfColorSets::ObjektSchattierungen, 0), 2, 0);
        allg->addWidget(areaSwatch("shpMausmarkierung", "Mausmarkierung", &TBPConfColorSets::MausMarkierung, 0), 2, 1);

        btnText = new QPushButton(S("Text"));
        btnText->setObjectName(QStringLiteral("btnText"));
        btnRahmen = new QPushButton(S("Rahmen"));
        btnRahmen->setObjectName(QStringLiteral("btnRahmen"));
        btnHintergrund = new QPushButton(S("Hintergrund"));
        btnHintergrund->setObjectName(QStringLiteral("btnHintergrund"));
        // Push buttons in a dialog are auto-default, and Enter would press the focused one.
        // Switching that off here and for the lower buttons leaves Enter to OK.
        for (QPushButton *b : {btnText, btnRahmen, btnHintergrund})
            b->setAutoDefault(false);
        connect(btnText, &QPushButton::clicked, this, [this] { PickColor(TColorPart::Text); });
        connect(btnRahmen, &QPushButton::clicked, this, [this] { PickColor(TColorPart::Rahmen); });
        connect(btnHintergrund, &QPushButton::clicked, this,
                [this] { PickColor(TColorPart::Hintergrund); });
        auto *farbgebung = new QHBoxLayout;
        farbgebung->addWidget(btnText);
        farbgebung->addWidget(btnRahmen);
        farbgebung->addWidget(btnHintergrund);

        auto *note = new QLabel(S("Ändern Sie hier die Farbvorgaben des Belegungsplanes. Einige "
                                  "dieser Farben können durch abweichende Farbvorgaben in den "
                                  "Stammdaten (Saison, ...) überschrieben werden!  "));
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("color: navy"));
        auto *page = new QWidget;
        auto *l = new QGridLayout(page);
        l->addWidget(note, 0, 0, 1, 2);
        l->addWidget(Group(" Skala ", skala), 1, 0);
        l->addWidget(Group(" Reservierung ", res), 1, 1);
        l->addWidget(Group(" Allgemein ", allg), 2, 1);
        l->addWidget(Group(" Farbgebung ", farbgebung), 2, 0, Qt::AlignTop);
        m_pages->addTab(page, S(PageNames[1]));
    }

    // " Zeiträume "
    lbZeitraum = new QListWidget;
    lbZeitraum->setObjectName(QStringLiteral("lbZeitraum"));
    seTageZurueck = Spin("seTageZurueck", 0, 365, 1);
    seMonateZurueck = Spin("seMonateZurueck", 0, 120, 1);
    // The slots take no arguments; they read the current row and the boxes themselves, so the same
    // ones can serve different signals.
    connect(lbZeitraum, &QListWidget::currentRowChanged, this, &TDlgBPlanConfig::ReadTimeSet);
    connect(seTageZurueck, &QSpinBox::valueChanged, this, &TDlgBPlanConfig::WriteTimeSet);
    connect(seMonateZurueck, &QSpinBox::valueChanged, this, &TDlgBPlanConfig::WriteTimeSet);
    {
        auto *g = new QGridLayout;
        g->addWidget(new QLabel(S("Darstellungszeitraum")), 0, 0, 1, 2);
        g->addWidget(lbZeitraum, 1, 0, 1, 2);
        g->addWidget(new QLabel(S("Zurückliegende Tage")), 2, 0);
        g->addWidget(seTageZurueck, 2, 1);
        g->addWidget(new QLabel(S("Zurückliegende Mon.")), 3, 0);
        g->addWidget(seMonateZurueck, 3, 1);
        auto *page = new QWidget;
        auto *l = new QVBoxLayout(page);
        l->addWidget(Group(" Aktuelles Datum ", g));
        l->addStretch();
        m_pages->addTab(page, S(PageNames[2]));
    }

    // " Skalierung "
    m_scaleGroup = new QButtonGroup(this);
    seZeilenhoehe = Spin("seZeilenhoehe", BPConfRange::MinRowHeight, BPConfRange::MaxRowHeight, 2);
    seSchriftgroesse = Spin("seSchriftgroesse", BPConfRange::MinFontSize, BPConfRange::MaxFontSize, 2);
    {
        auto *bereich = new QVBoxLayout;
        const char *names[] = {"rbZeitskala", "rbSaison", "rbVeranstaltung", "rbBuchung",
                               "rbUeberbuchung"};
        const char *captions[] = {"Zeitskala", "Saison", "Veranstaltung", "Buchung",
                                  "Überbuchung"};
        // The button ids 0 to 4 are what CurrentScaleSet switches on, so the order of names and
        // captions has to match its cases.
        for (int i = 0; i < 5; ++i) {
            auto *rb = new QRadioButton(S(captions[i]));
            rb->setObjectName(QString::fromLatin1(names[i]));
            m_scaleGroup->addButton(rb, i);
            bereich->addWidget(rb);
        }
        // Checked before the connect below, so nothing is read from the buffer before FillControls
        // has filled it.
        m_scaleGroup->button(0)->setChecked(true);
        // A change of selection emits twice, once for the button that loses the check and once for
        // the one that gains it; only the second counts.
        connect(m_scaleGroup, &QButtonGroup::idToggled, this, [this](int, bool checked) {
            if (checked)
                ReadScaleSet();
        });
        // The flag tells WriteScaleSet which of the two boxes the user changed, since the other
        // one may have to follow.
        connect(seZeilenhoehe, &QSpinBox::valueChanged, this, [this] { WriteScaleSet(false); });
        connect(seSchriftgroesse, &QSpinBox::valueChanged, this, [this] { WriteScaleSet(true); });
        auto *details = new QGridLayout;
        details->addWidget(new QLabel(S("Zeilenhöhe (Pixel)")), 0, 0);
        details->addWidget(seZeilenhoehe, 0, 1);
        details->addWidget(new QLabel(S("Schriftgröße (Pixel)")), 1, 0);
        details->addWidget(seSchriftgroesse, 1, 1);
        auto *page = new QWidget;
        auto *l = new QHBoxLayout(page);
        l->addWidget(Group(" Darstellungsbereich ", bereich));
        l->addWidget(Group(" Details ", details), 0, Qt::AlignTop);
        m_pages->addTab(page, S(PageNames[3]));
    }

    // " Filter "
    cbAlleZimmer = new QCheckBox(S("Alle Zimmer anzeigen"));
    cbAlleZimmer->setObjectName(QStringLiteral("cbAlleZimmer"));
    cbNurKategorie = new QComboBox;
    cbNurKategorie->setObjectName(QStringLiteral("cbNurKategorie"));
    lbSortierung = new QListWidget;
    lbSortierung->setObjectName(QStringLiteral("lbSortierung"));
    // The row number itself is stored as SortOrder, from 0 for "Nummer" to 8 for
    // "Kategorie+Status". An entry added anywhere but at the end would give settings already saved
    // another meaning.
    for (const char *order : {"Nummer", "Individuell", "Status", "Haus", "Aufgang", "Etage",
                              "Gruppe", "Kategorie+Nummer", "Kategorie+Status"})
        lbSortierung->addItem(S(order));
    connect(cbAlleZimmer, &QCheckBox::toggled, this, &TDlgBPlanConfig::EnableKategorie);
    {
        auto *g = new QGridLayout;
        g->addWidget(cbAlleZimmer, 0, 0, 1, 2);
        g->addWidget(new QLabel(S("Nur diese Kategorie")), 1, 0);
        g->addWidget(cbNurKategorie, 1, 1);
        g->addWidget(new QLabel(S("Sortierreihenfolge")), 2, 0, 1, 2);
        g->addWidget(lbSortierung, 3, 0, 1, 2);
        auto *page = new QWidget;
        auto *l = new QVBoxLayout(page);
        l->addWidget(Group(" Filtervorgaben ", g));
        m_pages->addTab(page, S(PageNames[4]));
    }

    auto *ok = new QPushButton(S("OK"));
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(S("Abbrechen"));
    cancel->setObjectName(QStringLiteral("btnAbbrechen"));
    cancel->setAutoDefault(false);
    auto *reset = new QPushButton(S("Zurücksetzen"));
    reset->setObjectName(QStringLiteral("btnZuruecksetzen"));
    reset->setAutoDefault(false);
    // Store has to come first: accept ends in done, which tells the plan windows to apply BPConf,
    // and they would otherwise still find the old values.
    connect(ok, &QPushButton::clicked, this, [this] {
        Store();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(reset, &QPushButton::clicked, this, &TDlgBPlanConfig::Reset);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(reset);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(m_pages);
    layout->addLayout(buttons);

    // The categories are read once; a failing read leaves the field empty, "all rooms" stays.
    try {
        // The blank entry stands for no category and has to stay at index 0, where FillControls
        // falls back to it. It is added before the read, so it is there even if that throws.
        cbNurKategorie->addItem(QString());
        cbNurKategorie->addItems(PlanKategorien());
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
    }
    // Shows up to ten rows without scrolling: a blank entry and four categories give 5, thirty
    // entries give 10.
    cbNurKategorie->setMaxVisibleItems(std::min(10, std::max(1, cbNurKategorie->count())));

    // Comes after the categories were read, because FillControls looks up the stored category in
    // the combo box.
    LoadBPlanConfig(BPConf);
    FillControls();
    m_pages->setCurrentIndex(0);
}

TDlgBPlanConfig::~TDlgBPlanConfig() = default;

// Both accept and reject end here, as does Escape, so this one override covers OK and "Abbrechen"
// alike. The message goes out after Store has run.
void TDlgBPlanConfig::done(int result)
{
    // Every plan window applies the settings anew, also after "Abbrechen": a reset on a page
    // has changed them already.
    if (GlobalRefresher)
        GlobalRefresher->SendRefreshMsg(this, WM_PLAN_CHANGED, 0, 0);
    QDialog::done(result);
}

// Runs at construction and again after a reset, so it must cope with controls that already hold
// values. m_filling is lowered in between because ReadScaleSet and ReadTimeSet return at once
// while it is set.
void TDlgBPlanConfig::FillControls()
{
    m_filling = true;
    const TBPConfSet &d = BPConf.Display;
    cbKurzBez->setChecked(d.ShowKurzBez);
    cbKategorie->setChecked(d.ShowKategorie);
    (d.KundeFirst ? rbKundeGast : rbGastKunde)->setChecked(true);
    cbMausMarker->setChecked(d.MausMarker);

    // Full copies: edits to the buffers leave BPConf alone, and "Abbrechen" has nothing to undo.
    ColorSetBuffer = d.ColorSets;
    ScaleSetBuffer = d.ScaleSets;
    TimeSetBuffer = d.TimeSets;
    for (TColorSwatch *s : std::as_const(m_objectSwatches)) {
        s->Colors = d.Objects.*(s->Object);
        s->Bold = false;
    }
    for (TColorSwatch *s : std::as_const(m_areaSwatches))
        s->Bold = false;
    // No swatch is active after a fill, so the colour buttons stay disabled until one is clicked.
    m_active = nullptr;
    for (QPushButton *b : {btnText, btnRahmen, btnHintergrund})
        b->setEnabled(false);
    RepaintAreaSwatches();
    for (TColorSwatch *s : std::as_const(m_objectSwatches))
        s->update();

    // If another button was checked, this emits idToggled, which the flag makes harmless; if the
    // first one already was, nothing is emitted at all. The explicit ReadScaleSet below serves
    // both cases.
    m_scaleGroup->button(0)->setChecked(true);
    m_filling = false;
    ReadScaleSet();

    m_filling = true;
    lbZeitraum->clear();
    // The order of the names has to match the rows in CurrentTimeSet, 0 for Days31 to 3 for Hours.
    lbZeitraum->addItems({TimeSetBuffer.Days31.Name, TimeSetBuffer.Days14.Name,
                          TimeSetBuffer.Days07.Name, TimeSetBuffer.Hours.Name});
    m_filling = false;
    // Selecting the row emits only if it changes, so ReadTimeSet is called as well. Running twice
    // gives the same values.
    lbZeitraum->setCurrentRow(0);
    ReadTimeSet();

    m_filling = true;
    cbAlleZimmer->setChecked(d.FilterSet.ShowAll);
    // MatchFixedString compares the whole text without regard to case. A stored category that is
    // no longer listed gives -1 and selects the blank entry; an OK after that saves "all rooms"
    // and an empty category.
    const int kat = cbNurKategorie->findText(d.FilterSet.ObjTyp, Qt::MatchFixedString);
    cbNurKategorie->setCurrentIndex(d.FilterSet.ObjTyp.isEmpty() || kat < 0 ? 0 : kat);
    lbSortierung->setCurrentRow(d.FilterSet.SortOrder);
    m_filling = false;
    EnableKategorie();
}

// Area swatches keep no colour of their own to edit, so this has to follow any change to
// ColorSetBuffer for them to show it.
void TDlgBPlanConfig::RepaintAreaSwatches()
{
    for (TColorSwatch *s : std::as_const(m_areaSwatches)) {
        s->AreaColor = (ColorSetBuffer.*(s->Area)).BColor;
        s->update();
    }
}

// The old swatch loses its mark before the new one gets it; the other way round, a second click on
// the same swatch would leave it unmarked.
void TDlgBPlanConfig::ChooseSwatch(TColorSwatch *swatch)
{
    if (m_active) {
        m_active->Bold = false;
        m_active->update();
    }
    m_active = swatch;
    swatch->Bold = true;
    swatch->update();
    btnText->setEnabled(swatch->AllButtons);
    btnRahmen->setEnabled(swatch->AllButtons);
    btnHintergrund->setEnabled(true);
}

// Runs the colour picker for the active swatch. It restores the custom colours beforehand, saves
// them afterwards and leaves the chosen colour to ApplyColor.
void TDlgBPlanConfig::PickColor(TColorPart part)
{
    if (!m_active)
        return;
    const int preset = m_active->Area ? m_active->AreaColor
        : part == TColorPart::Rahmen  ? m_active->Colors.RColor
                                      : m_active->Colors.BColor;
    QColorDialog dlg(PlanColor(preset), this);
    dlg.setObjectName(QStringLiteral("ColorDialog"));
    dlg.setOption(QColorDialog::DontUseNativeDialog);
    const QStringList stored = LoadCustomColors(ColorDialogKey);
    // The custom colours belong to QColorDialog as a whole, not to this instance. With nothing
    // stored they are left as they are; otherwise slots beyond the stored list turn white, so
    // three stored colours fill slots 0 to 2 and clear the rest.
    if (!stored.isEmpty()) {
        for (int i = 0; i < QColorDialog::customCount(); ++i)
            QColorDialog::setCustomColor(i, i < stored.size() ? QColor(stored[i]) : QColor(Qt::white));
    }
    // The answer is only remembered here, since the custom colours are saved even when the picker
    // is cancelled.
    const bool confirmed = dlg.exec() == QDialog::Accepted;
    // The picker's custom colours are kept when the user defined any.
    QStringList custom;
    bool any = false;
    for (int i = 0; i < QColorDialog::customCount(); ++i) {
        const QColor c = QColorDialog::customColor(i);
        // White counts as an unused slot, so a list of nothing but white is not stored.
        any = any || c != QColor(Qt::white);
        custom << c.name();
    }
    if (any)
        SaveCustomColors(ColorDialogKey, custom);
    if (confirmed)
        ApplyColor(part, dlg.selectedColor());
}

// Changes only the swatch or the buffer, never BPConf. It does nothing without an active swatch or
// with an invalid colour, which is what a QColorDialog holds when nothing was selected.
void TDlgBPlanConfig::ApplyColor(TColorPart part, const QColor &color)
{
    if (!m_active || !color.isValid())
        return;
    // The settings keep colours as integers, the form that PlanColor turns back into a QColor for
    // painting.
    const int stored = StoredPlanColor(color);
    if (m_active->Area) {
        // An area has a background colour only. Its other two buttons are disabled, but a direct
        // caller may still pass those parts, and they are ignored.
        if (part == TColorPart::Hintergrund) {
            (ColorSetBuffer.*(m_active->Area)).BColor = stored;
            // All area swatches are refreshed, not just the active one, because a new colour for
            // Samstag has to appear on Sonntag too.
            RepaintAreaSwatches();
        }
    } else if (part == TColorPart::Text) {
        m_active->Colors.TColor = stored;
    } else if (part == TColorPart::Rahmen) {
        m_active->Colors.RColor = stored;
    } else {
        m_active->Colors.BColor = stored;
    }
    // Only the mark goes: m_active and the enabled buttons remain, so a further pick applies to
    // the same swatch without another click.
    m_active->Bold = false;
    m_active->update();
}

// Returns a pointer into TimeSetBuffer, so writing through it edits the buffer directly. It is
// null when no row is current, as with an empty list, and both callers check for that.
TBPConfTimeSet *TDlgBPlanConfig::CurrentTimeSet()
{
    switch (lbZeitraum->currentRow()) {
    case 0:
        return &TimeSetBuffer.Days31;
    case 1:
        return &TimeSetBuffer.Days14;
    case 2:
        return &TimeSetBuffer.Days07;
    case 3:
        return &TimeSetBuffer.Hours;
    default:
        return nullptr;
    }
}

void TDlgBPlanConfig::ReadTimeSet()
{
    const TBPConfTimeSet *set = CurrentTimeSet();
    if (m_filling || !set)
        return;
    // Setting the boxes emits valueChanged, which leads to WriteTimeSet. Without the flag, a
    // switch from Days31 to Days07 would write the months still shown for the first into the
    // second before they are replaced.
    m_filling = true;
    // Days before the day the plan is positioned on lie inside the period.
    seTageZurueck->setRange(0, std::max(0, set->ShowDays - 1));
    // With ShowDays at 7 the box runs from 0 to 6, so a stored 9 appears as 6. The buffer keeps
    // the 9 until the user edits one of the two boxes.
    seTageZurueck->setValue(set->ShowDaysBefore);
    seMonateZurueck->setValue(set->ShowMonthsBefore);
    m_filling = false;
}

// Takes over both boxes whichever one changed, so a value that the range has clamped is stored
// along with an edit of the other.
void TDlgBPlanConfig::WriteTimeSet()
{
    TBPConfTimeSet *set = CurrentTimeSet();
    if (m_filling || !set)
        return;
    set->ShowDaysBefore = seTageZurueck->value();
    set->ShowMonthsBefore = seMonateZurueck->value();
}

// Works like CurrentTimeSet, with the ids given to the radio buttons in the constructor; checkedId
// is -1 when none is checked, which gives null.
TBPConfScaleSet *TDlgBPlanConfig::CurrentScaleSet()
{
    switch (m_scaleGroup->checkedId()) {
    case 0:
        return &ScaleSetBuffer.Zeitskala;
    case 1:
        return &ScaleSetBuffer.Saisonskala;
    case 2:
        return &ScaleSetBuffer.Veranstaltungskala;
    case 3:
        return &ScaleSetBuffer.Buchung;
    case 4:
        return &ScaleSetBuffer.Ueberbuchung;
    default:
        return nullptr;
    }
}

void TDlgBPlanConfig::ReadScaleSet()
{
    const TBPConfScaleSet *set = CurrentScaleSet();
    if (m_filling || !set)
        return;
    // Keeps the two assignments from coming back through WriteScaleSet, which would store the
    // first new value together with an adjustment of the second.
    m_filling = true;
    seZeilenhoehe->setValue(set->RowHeight);
    seSchriftgroesse->setValue(set->FontSize);
    m_filling = false;
}

// Row height and font size depend on each other: WithFontSize and WithRowHeight each take one new
// value and return a whole set, in which the other value may have moved as well. That is why both
// boxes are set again afterwards.
void TDlgBPlanConfig::WriteScaleSet(bool fontChanged)
{
    TBPConfScaleSet *set = CurrentScaleSet();
    if (m_filling || !set)
        return;
    *set = fontChanged ? WithFontSize(*set, seSchriftgroesse->value())
                       : WithRowHeight(*set, seZeilenhoehe->value());
    // Without the flag, a box that follows here would call this method again as if the user had
    // changed it, and the two values could push each other on.
    m_filling = true;
    seZeilenhoehe->setValue(set->RowHeight);
    seSchriftgroesse->setValue(set->FontSize);
    m_filling = false;
}

// A disabled combo box keeps its choice, and Store saves it along with ShowAll, so the category is
// there again when the tick is removed later.
void TDlgBPlanConfig::EnableKategorie()
{
    cbNurKategorie->setEnabled(!cbAlleZimmer->isChecked());
}

// Takes effect at once, without waiting for OK, and "Abbrechen" does not bring the old values
// back. Edits on the other pages that were not yet stored are lost as well, because the whole
// dialog is filled anew.
void TDlgBPlanConfig::Reset()
{
    // currentIndex can be -1 for a tab widget without pages; the clamp keeps the index within the
    // five entries.
    const TBPConfPage page = PageOf[std::clamp(m_pages->currentIndex(), 0, 4)];
    if (EraseBPlanConfigPage(page))
        ShowMsgDlg(S("Die Einstellungen wurden erfolgreich zurückgesetzt."), mtInformation, mbOK, 0);
    else
        ShowMsgDlg(S("Einstellungen konnten nicht fehlerfrei zurückgesetzt werden!"), mtError,
                   mbCancel, 0);
    const int shown = m_pages->currentIndex();
    // Reloads after a failure too, so that the controls show what is really stored even if only
    // part of it was erased.
    LoadBPlanConfig(BPConf);
    FillControls();
    m_pages->setCurrentIndex(shown);
}

// Collects the pages into BPConf.Display and then saves all of BPConf. The buffers are taken over
// whole, since each edit has already reached them through the write methods or ApplyColor.
void TDlgBPlanConfig::Store()
{
    TBPConfSet &d = BPConf.Display;
    d.ShowKurzBez = cbKurzBez->isChecked();
    d.ShowKategorie = cbKategorie->isChecked();
    d.KundeFirst = rbKundeGast->isChecked();
    d.MausMarker = cbMausMarker->isChecked();
    // Object swatches carry their own edited colours, unlike the area swatches, whose colours lie
    // in ColorSetBuffer.
    for (const TColorSwatch *s : std::as_const(m_objectSwatches))
        d.Objects.*(s->Object) = s->Colors;
    d.ColorSets = ColorSetBuffer;
    d.ScaleSets = ScaleSetBuffer;
    d.TimeSets = TimeSetBuffer;
    // A blank category leaves nothing to filter by, so it counts as "all rooms" even with the box
    // unticked.
    d.FilterSet.ShowAll = cbAlleZimmer->isChecked() || cbNurKategorie->currentText().isEmpty();
    d.FilterSet.ObjTyp = cbNurKategorie->currentText();
    // With no row selected currentRow is -1, which is saved as 0, "Nummer".
    d.FilterSet.SortOrder = std::max(0, lbSortierung->currentRow());
    SaveBPlanConfig(BPConf);
}

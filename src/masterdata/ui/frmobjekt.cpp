/*
 * Edits one room or object on several tabs, leaving the shared steps such as search, delete and
 * price editing to TStammFormFrame. Plain columns travel through m_binding, while cleaning status,
 * shading colour, the laundry switch and the document text are carried by hand in DataToControls
 * and ControlsToData, so another control of that kind needs a line in both. Changes to these
 * controls reach the form state through Edited, which is muted while a record is being shown. The
 * first showEvent must complete the bindings before any record can be displayed.
 */
#include "masterdata/ui/frmobjekt.h"

#include "booking/accounts/leistkontostkz.h"
#include "db/tables/OBJEKT.h"
#include "db/tables/OBJTYP.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/settings/configstatus.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "foundation/ui/controls/recordform.h"
#include "foundation/ui/forms/formroutines.h"
#include "foundation/ui/lookups/eiggrid.h"
#include "masterdata/objaccess.h"
#include "masterdata/ui/keyedit.h"
#include "masterdata/ui/stammform.h"
#include "masterdata/ui/waeschewechselrow.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace O = tbl::OBJEKT;

namespace {

// The stored colour form: red in the lowest byte, then green, then blue.
QColor FromObjColor(int c)
{
    // QColor's own integer form has red in the highest colour byte, so the value is taken apart by
    // hand: 0x0080FF gives red 255, green 128, blue 0, an orange.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Exact reverse of FromObjColor: red 255, green 128, blue 0 become 255 + 128 * 256 = 33023, which
// is 0x0080FF. Transparency is not kept.
int ToObjColor(const QColor &c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

const QString kColorKey = QStringLiteral("Settings/dlgObjekt/ColorDialog/");

} // namespace

// The order matters: the pages are built before the frame that receives them, and the frame before
// the info page it creates. m_obj exists ahead of them all, since the binding and the properties
// grid work on it.
TfrmObjekt::TfrmObjekt(QWidget *owner) : QDialog(owner), m_obj(std::make_unique<TObjAccess>(true))
{
    setObjectName(QStringLiteral("frmObjekt"));
    setWindowTitle(QStringLiteral("Zimmer / Objekte"));
    m_binding = new TFieldBinding(*m_obj, this);

    m_pages = new QTabWidget;
    m_pages->setObjectName(QStringLiteral("pcObjekt"));
    m_pages->addTab(CreateGeneralPage(), QStringLiteral("Allgemein"));
    m_pages->addTab(CreateExtendedPage(), QStringLiteral("Erweitert"));
    m_pages->addTab(CreateTextPage(), QStringLiteral("Belegtext"));
    m_pages->addTab(CreatePropertiesPage(), QStringLiteral("Eigenschaften"));
    // The room's number is typed on the first page: the frame shows none of its own.
    m_frame = new TStammFormFrame(this, m_pages, m_binding, false, false);
    m_pages->addTab(m_frame->CreateInfoPage(
                        {O::OBJ_ErstellVon, O::OBJ_ErstellDat, O::OBJ_AenderVon, O::OBJ_AenderDat}),
                    QStringLiteral("Info"));
    m_frame->ConnectSteps([this] { Neu(); }, [this] { return Speichern(); }, [this] { Loeschen(); },
                          [this] { Suchen(); });
    // Gives the frame what it needs to handle this kind of record: the access object, the key
    // column, how to load by key and how to refresh the controls afterwards.
    m_frame->SetRecordSteps(
        *m_obj, QStringLiteral("Objekten / Zimmern"), O::OBJ_NR,
        [this](const QVariant &key) { return m_obj->LoadObjekt(key.toInt()); },
        [this] { DataToControls(); }, O::OBJ_TYP);
    // The laundry row is not governed by the binding alone, so it is told separately whether there
    // is a record.
    connect(m_frame->State, &TRecordFormState::StateChanged, this,
            [this](TDataWndState state) { m_laundry->SetRecord(state != DWS_INIT); });
    // No layout is set in this constructor; the one used here was installed by the frame, so this
    // has to follow its creation.
    layout()->activate();
    setMinimumSize(sizeHint());
    AttachFormStorage(this, QStringLiteral("frmObjekt\\"));
}

TfrmObjekt::~TfrmObjekt() = default;

TRecordFormState &TfrmObjekt::State()
{
    return *m_frame->State;
}

QWidget *TfrmObjekt::CreateGeneralPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    form->addRow(QStringLiteral("Nummer"), m_binding->AddLater(new QLineEdit, O::OBJ_NR));
    form->addRow(QStringLiteral("Kategorie"),
                 m_binding->AddLater(new TDDLookupComboBox, O::OBJ_TYP));
    form->addRow(QStringLiteral("Konto"), m_binding->AddLater(new QLineEdit, O::OBJ_KONTO));
    form->addRow(QStringLiteral("Bezeichnung"), m_binding->AddLater(new QLineEdit, O::OBJ_BEZ));
    form->addRow(QStringLiteral("Kurz-Bez."), m_binding->AddLater(new QLineEdit, O::OBJ_KURZBEZ));
    cbStatus = new QComboBox;
    cbStatus->setObjectName(QStringLiteral("cbStatus"));
    QStringList states;
    // The position in this list is the stored OBJ_STATUS value, since the index is read and
    // written directly. Reordering the entries would change the meaning of stored rooms.
    TDMCommon::GetReinigungsStatusList(states);
    cbStatus->addItems(states);
    // activated is emitted for a choice by the user but not for setCurrentIndex, so showing a
    // record does not count as an edit.
    connect(cbStatus, &QComboBox::activated, this, &TfrmObjekt::Edited);
    form->addRow(QStringLiteral("Rein.-Status"), cbStatus);
    form->addRow(QStringLiteral("Bettenanzahl"), m_binding->AddLater(new QSpinBox, O::OBJ_BETTEN));
    form->addRow(QStringLiteral("Zusatzbetten"),
                 m_binding->AddLater(new QSpinBox, O::OBJ_BETTENZUS));
    auto *remark = new QPlainTextEdit;
    remark->setMaximumHeight(70);
    form->addRow(QStringLiteral("Bemerkung"), m_binding->AddLater(remark, O::OBJ_BEMERKUNG));
    form->addRow(QString(),
                 m_binding->AddLater(new QCheckBox(QStringLiteral("deaktiviert")), O::OBJ_INAKTIV));
    bnPreis = new QPushButton(QStringLiteral("Preis festlegen"));
    bnPreis->setObjectName(QStringLiteral("bnPreis"));
    bnPreis->setAutoDefault(false);
    connect(bnPreis, &QPushButton::clicked, this, &TfrmObjekt::PreisFestlegen);
    form->addRow(QString(), bnPreis);
    return page;
}

QWidget *TfrmObjekt::CreateExtendedPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    form->addRow(QStringLiteral("Haus"), m_binding->AddLater(new QSpinBox, O::OBJ_HAUS));
    form->addRow(QStringLiteral("Gruppe"), m_binding->AddLater(new QSpinBox, O::OBJ_GRUPPE));
    form->addRow(QStringLiteral("Sortierung"),
                 m_binding->AddLater(new QSpinBox, O::OBJ_SORTIERUNG));
    form->addRow(QStringLiteral("Etage"), m_binding->AddLater(new QSpinBox, O::OBJ_ETAGE));
    form->addRow(QStringLiteral("Aufgang"), m_binding->AddLater(new QSpinBox, O::OBJ_AUFGANG));
    auto check = [&](const QString &text, const QString &column) {
        form->addRow(QString(), m_binding->AddLater(new QCheckBox(text), column));
    };
    check(QStringLiteral("in Beherbergungsstatistik berücksichtigen"), O::OBJ_BEHERBERGUNG);
    check(QStringLiteral("in Auslastungstatistik berücksichtigen"), O::OBJ_AUSLASTUNG);
    check(QStringLiteral("Orts/Kurtaxe berechnen"), O::OBJ_KURTAXE);
    check(QStringLiteral("Nichtraucher-Zimmer"), O::OBJ_NICHTRAUCHER);
    check(QStringLiteral("Onvara-Onlinebuchung freigeben"), O::OBJ_ONVARA);
    check(QStringLiteral("Hotel Spider freigeben"), O::OBJ_HOTELSPIDER);

    m_laundry = new TWaeschewechselRow(form, this);
    // Only the number of days is bound. Whether the change of laundry is switched on at all is
    // settled in ControlsToData.
    m_binding->AddLater(m_laundry->Days(), O::OBJ_WWECHSEL);
    connect(m_laundry, &TWaeschewechselRow::Edited, this, &TfrmObjekt::Edited);

    cbSchattiert = new QCheckBox(QStringLiteral("Zimmer/Objekt schattieren"));
    cbSchattiert->setObjectName(QStringLiteral("cbSchattiert"));
    // clicked rather than toggled: toggled would also fire from setChecked in DataToControls, and
    // ShadingClicked would then replace the room's own colour with the standard one.
    connect(cbSchattiert, &QCheckBox::clicked, this, &TfrmObjekt::ShadingClicked);
    btnColor = new QToolButton;
    btnColor->setObjectName(QStringLiteral("btnColor"));
    btnColor->setToolTip(QStringLiteral("Farbe wählen"));
    btnColor->setIconSize(QSize(48, 16));
    connect(btnColor, &QToolButton::clicked, this, &TfrmObjekt::ChooseColor);
    auto *shading = new QHBoxLayout;
    shading->addWidget(cbSchattiert);
    shading->addWidget(btnColor);
    shading->addStretch();
    form->addRow(QString(), shading);
    return page;
}

QWidget *TfrmObjekt::CreateTextPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Belegtext (standard)")));
    memBelegtext = new QPlainTextEdit;
    memBelegtext->setObjectName(QStringLiteral("memBelegtext"));
    connect(memBelegtext, &QPlainTextEdit::textChanged, this, &TfrmObjekt::Edited);
    layout->addWidget(memBelegtext, 1);
    return page;
}

QWidget *TfrmObjekt::CreatePropertiesPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Eigenschaften")));
    auto *grid = new QTableView;
    grid->setObjectName(QStringLiteral("dgEig"));
    // The model is set up on the record's own property list, which is why ControlsToData has no
    // step for this grid.
    m_eigModel = dgEigInit(grid, m_obj->ObjEigList);
    connect(m_eigModel, &QAbstractItemModel::dataChanged, this, &TfrmObjekt::Edited);
    layout->addWidget(grid, 1);
    return page;
}

void TfrmObjekt::Prepare()
{
    // Completes the queued bindings first, because the category control is fetched from the
    // binding below.
    m_binding->AddPending();
    namespace T = tbl::OBJTYP;
    QList<QPair<QString, QString>> rows;
    auto q = DDBasic->NewQuery(
        QStringLiteral("select %1 from %2 order by %1").arg(T::OBJT_KUERZEL, T::TABLE));
    // The short code serves as both key and shown text of a category.
    for (q->Open(); !q->Eof(); q->Next())
        rows.append({q->Field(0).toString(), q->Field(0).toString()});
    qobject_cast<TDDLookupComboBox *>(m_binding->Control(O::OBJ_TYP))->SetLookupRows(rows);
}

void TfrmObjekt::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_prepared)
        return;
    m_prepared = true;
    // Idle comes before DataToControls, which reads the state for the number field and the laundry
    // row.
    m_frame->FirstShow([this] {
        Prepare();
        m_obj->InitData();
        State().Idle();
        DataToControls();
    });
}

// Needed above all for memBelegtext: its textChanged also fires when DataToControls sets the text,
// and merely showing a room would mark it as changed.
void TfrmObjekt::Edited()
{
    if (!m_showing)
        State().Edited();
}

void TfrmObjekt::DataToControls()
{
    // Raised before the first control is filled and lowered after the last, so that Edited ignores
    // the signals in between.
    m_showing = true;
    const bool inserting = State().State() == DWS_INSERT;
    m_binding->Show();
    auto *nr = qobject_cast<QLineEdit *>(m_binding->Control(O::OBJ_NR));
    ShowKeyEditable(nr, inserting);
    // No room number yet: 0 would only be typed over.
    if (m_obj->FieldValues.GetValue(O::OBJ_NR).toInt() == 0)
        nr->clear();
    const int status = m_obj->FieldValues.GetValue(O::OBJ_STATUS).toInt();
    // A status outside the list falls back to the first entry: with four entries 0 to 3 are taken
    // as they are, while -1 and 4 show entry 0.
    cbStatus->setCurrentIndex(status >= 0 && status < cbStatus->count() ? status : 0);
    m_color = m_obj->FieldValues.GetValue(O::OBJ_BGCOLOR).toInt();
    cbSchattiert->setChecked(IsObjSchattiert(m_color));
    btnColor->setVisible(cbSchattiert->isChecked());
    PaintColor();
    // Follows m_binding->Show(), which has already put the number of days into the row's bound
    // field.
    m_laundry->Shown(State().State() != DWS_INIT);
    m_frame->ShowInfo(*m_obj);
    memBelegtext->setPlainText(m_obj->ObjText.Text);
    m_eigModel->Reload();
    // Remembers the tax code the record is shown with. Speichern compares against it and refreshes
    // the controls only afterwards, so the next save starts from the code just stored.
    OldSteuerKZ = m_obj->Preis->SteuerKZ;
    m_showing = false;
}

void TfrmObjekt::ControlsToData()
{
    // Must run first, because a bound value may be overridden further down.
    m_binding->Take();
    // A combo box without a selection has index -1, which is stored as 0.
    m_obj->FieldValues.SetValue(O::OBJ_STATUS, std::max(0, cbStatus->currentIndex()));
    m_obj->FieldValues.SetValue(O::OBJ_BGCOLOR,
                                cbSchattiert->isChecked() ? m_color : ObjKeineSchattierung);
    // Take has just written the days from the spin box; with the row switched off they are
    // replaced by 0.
    if (!m_laundry->Checked())
        m_obj->FieldValues.SetValue(O::OBJ_WWECHSEL, 0);
    m_obj->ObjText.Text = memBelegtext->toPlainText();
}

// Switching the shading on starts from the standard colour each time, so a colour chosen earlier
// does not return after switching it off and on again.
void TfrmObjekt::ShadingClicked(bool checked)
{
    m_color = checked ? ObjStandardSchattierung : 0xFFFFFF;
    btnColor->setVisible(checked);
    PaintColor();
    Edited();
}

// Expects the stored form with red in the lowest byte, not a QRgb value. It counts as an edit, so
// DataToControls sets m_color directly instead.
void TfrmObjekt::SetShadingColor(int color)
{
    m_color = color;
    PaintColor();
    Edited();
}

void TfrmObjekt::ChooseColor()
{
    // The custom colours of the dialog are kept for the user.
    auto settings = OpenUserSettings();
    // Qt keeps the custom colours for the whole application, not per dialog, so they are set
    // before it opens. Places without a stored value keep what Qt has there.
    for (int i = 0; i < QColorDialog::customCount(); ++i) {
        const QVariant c = settings->value(kColorKey + QStringLiteral("Color%1").arg(i));
        if (c.isValid())
            QColorDialog::setCustomColor(i, FromObjColor(c.toInt()));
    }
    const QColor chosen
        = QColorDialog::getColor(FromObjColor(m_color), this, QStringLiteral("Farbe wählen"));
    // Written back even after Cancel, so custom colours mixed before cancelling are not lost.
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        settings->setValue(kColorKey + QStringLiteral("Color%1").arg(i),
                           ToObjColor(QColorDialog::customColor(i)));
    // Cancel returns an invalid colour; the room then keeps its shading and is not marked as
    // edited.
    if (chosen.isValid())
        SetShadingColor(ToObjColor(chosen));
}

void TfrmObjekt::PaintColor()
{
    // The room plan shades a room with a hatch in its colour.
    QPixmap pixmap(btnColor->iconSize());
    // A new pixmap has undefined content, and the hatch pattern paints only its lines, so the
    // white ground has to be laid first. Without shading it is all that is shown.
    pixmap.fill(Qt::white);
    if (IsObjSchattiert(m_color)) {
        QPainter p(&pixmap);
        p.fillRect(pixmap.rect(), QBrush(FromObjColor(m_color), Qt::BDiagPattern));
        p.setPen(Qt::gray);
        // A one-pixel outline reaches one pixel beyond the rectangle's width and height: for the
        // 48 x 16 icon, 47 x 15 keeps the right and bottom edges inside.
        p.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    }
    btnColor->setIcon(QIcon(pixmap));
}

// Returns true only after the record was written. Every refusal leaves before Saved(), so the
// state and the typed input stay for another try.
bool TfrmObjekt::Speichern()
{
    if (State().State() == DWS_INIT)
        return false;
    const bool inserting = State().State() == DWS_INSERT;
    if (inserting) {
        auto *nr = qobject_cast<QLineEdit *>(m_binding->Control(O::OBJ_NR));
        // The number is checked as typed text, before anything is taken into the record. An
        // existing room skips this, as its number is not open for editing.
        if (const QString error = TObjAccess::NewObjNrError(nr->text()); !error.isEmpty()) {
            ShowMsgDlg(error, mtWarning, mbOK, 0);
            m_binding->Focus(O::OBJ_NR);
            return false;
        }
    }
    if (!TStammFormFrame::TakeControls([this] { ControlsToData(); }))
        return false;
    if (!(inserting ? m_obj->Insert() : m_obj->Update()))
        return false;
    // The room is stored: only now are its open positions offered the new tax code.
    if (!inserting && m_obj->Preis->SteuerKZ != OldSteuerKZ)
        (void)UpdatePreisSteuerKz(*m_obj->Preis, OldSteuerKZ, TDateTime::Today());
    // The state changes first, because DataToControls uses it to decide whether the room number
    // may still be typed.
    State().Saved();
    DataToControls();
    return true;
}

void TfrmObjekt::Neu()
{
    if (!m_frame->MayLeave())
        return;
    m_obj->InitData();
    // Proposes a sort position for the new room. It has to follow InitData, which would reset it,
    // and precede DataToControls, which shows it.
    m_obj->FieldValues.SetValue(O::OBJ_SORTIERUNG, m_obj->NextSortPosition());
    State().NewRecord();
    DataToControls();
    m_pages->setCurrentIndex(0);
    m_binding->Focus(O::OBJ_NR);
}

// The frame loads through the function given to SetRecordSteps, which turns the key back into an
// int for LoadObjekt.
bool TfrmObjekt::LoadRoom(int ObjNr)
{
    return m_frame->LoadRecord(ObjNr);
}

void TfrmObjekt::Suchen()
{
    m_frame->SearchRecord();
}

void TfrmObjekt::Loeschen()
{
    m_frame->DeleteRecord();
}

void TfrmObjekt::PreisFestlegen()
{
    m_frame->EditPrice();
}

// Also reached by Escape and the window's close button; if the user stays with pending changes,
// the base class is not called and the dialog remains open.
void TfrmObjekt::reject()
{
    if (!m_frame->MayLeave())
        return;
    QDialog::reject();
}

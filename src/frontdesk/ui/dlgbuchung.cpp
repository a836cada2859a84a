/*
 * Edits one booking with its customer, rooms, guests, deposit and notes. The first show event runs
 * Prepare, which adopts or loads the TBuchung, fills the controls and takes a snapshot for the
 * later question about unsaved changes. Head fields stay in the controls until FillBuchung copies
 * them, while rooms and guests are changed in the booking itself and their lists rebuilt from it.
 * WriteBuchung stores everything, for OK, for closing and for the buttons that print or bill. A
 * deposit already taken waits in m_anzahlung for that write. List rows refer to the booking by
 * index or raw pointer, so they must be refilled after its lists change.
 */
#include "frontdesk/ui/dlgbuchung.h"

#include "billing/ui/billingentries.h"
#include "booking/accounts/leistkonten.h"
#include "booking/accounts/positionsabweisung.h"
#include "booking/buchung.h"
#include "booking/buchungcontext.h"
#include "foundation/core/decimaltext.h"
#include "foundation/db/schema.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/mandant.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/money/money.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/recordform.h"
#include "foundation/ui/forms/formroutines.h"
#include "frontdesk/anzahlung.h"
#include "frontdesk/anzahlungsrechnung.h"
#include "frontdesk/buchungsinfo.h"
#include "frontdesk/buchungsstand.h"
#include "frontdesk/frontdeskvarianten.h"
#include "frontdesk/gastbaum.h"
#include "frontdesk/kndaccess.h"
#include "frontdesk/kndsuche.h"
#include "frontdesk/konditionaccess.h"
#include "frontdesk/reslistzeile.h"
#include "frontdesk/ui/dlgkndsuche.h"
#include "frontdesk/ui/dlgobjzuord.h"
#include "frontdesk/ui/dlgresedit.h"
#include "frontdesk/ui/frmkunde.h"
#include "roomplan/bpconf.h"
#include "roomplan/ui/plancolors.h"

#include "db/tables/BUCHHERKUNFT.h"
#include "db/tables/BUCHTYP.h"
#include "db/tables/KND.h"
#include "db/tables/KONDITION.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUuid>
#include <QVBoxLayout>

namespace K = tbl::KND;

namespace {

// Tells the kind of a tree node. It has to be read before kPtrRole, whose untyped pointer is a
// TGast for a guest node and otherwise the node's TReserv, which may be null.
constexpr int kArtRole = Qt::UserRole + 1;
constexpr int kPtrRole = Qt::UserRole + 2;

// One set of custom colours serves both the booking's and the reservation's colour.
const QString kColorKey = QStringLiteral("Settings/dlgBuchung/ColorDialog");

// Auto-default is off because Enter in a dialog would otherwise press such a button, while Enter
// in the name field has to start the customer search.
QPushButton *Button(const char *name, const QString &text)
{
    auto *b = new QPushButton(text);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

// A maxLength of 0 leaves the line edit's own limit in place.
QLineEdit *Edit(const char *name, int maxLength = 0, bool readOnly = false)
{
    auto *e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    e->setReadOnly(readOnly);
    // What is only shown does not look like a field to type into.
    if (readOnly)
        SetReadOnlyLook(e, true);
    return e;
}

// A plain text that takes no more than its limit.
QPlainTextEdit *Memo(const char *name, int maxLength)
{
    auto *m = new QPlainTextEdit;
    // The name is copied into the object name, so callers may pass text that lives just for the
    // call, as BuildInfoPage does.
    m->setObjectName(QLatin1String(name));
    // Tab moves on to the next control instead of putting a tab character into the text.
    m->setTabChangesFocus(true);
    // QPlainTextEdit has no length limit of its own, so the text is cut after the change: 300
    // characters pasted into a memo of 255 leave the first 255. Setting the cut text fires the
    // signal again; that nested call ends at the size check.
    QObject::connect(m, &QPlainTextEdit::textChanged, m, [m, maxLength] {
        const QString t = m->toPlainText();
        if (t.size() <= maxLength)
            return;
        m->setPlainText(t.left(maxLength));
        // Setting the text puts the cursor at the start, so it is moved to the end where typing
        // can go on.
        QTextCursor c = m->textCursor();
        c.movePosition(QTextCursor::End);
        m->setTextCursor(c);
    });
    return m;
}

void SetLookup(TDDLookupComboBox *cb, const QString &table, const QString &bez,
               const QString &guid)
{
    // The blank first row carries the null GUID, the value LookupKey also gives for an empty
    // choice.
    QList<QPair<QString, QString>> rows {{QString(), QString(kNullGuid)}};
    auto q = DDBasic->NewQuery(
        QStringLiteral("select %1, %2 from %3 order by %1").arg(bez, guid, table));
    // Keys are put in capitals because ShowBuchung looks them up in capitals; a GUID stored in
    // small letters would otherwise not be found.
    for (q->Open(); !q->Eof(); q->Next())
        rows.append({q->AsString(bez), q->AsString(guid).toUpper()});
    cb->SetLookupRows(rows);
}

// The hint of a text in the lines WrapHintText cuts, shown as they are (markup in the text
// stays text); none for an empty text.
QString HintHtml(const QString &text)
{
    if (text.isEmpty())
        return {};
    // Split on exactly the two characters "\n\r", in this order. Each line is escaped before the
    // <br> tags are added, so those tags remain the markup while a "<b>" in the text is shown
    // literally.
    QStringList lines = WrapHintText(text).split(QStringLiteral("\n\r"));
    for (QString &line : lines)
        line = line.toHtmlEscaped();
    return QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(lines.join(u"<br>"));
}

// Maps an empty choice to the null GUID, so that KopfWerte and FillBuchung see one and the same
// value for "nothing chosen".
QString LookupKey(const TDDLookupComboBox *cb)
{
    const QString key = cb->KeyValue().toString();
    return key.isEmpty() ? QString(kNullGuid) : key.toUpper();
}

} // namespace

// The page "Buchungsinfo": the booking's name, origin and category above its two memos, the six
// group fields (when shown) to the right. Beyond its smallest size the memos share the extra
// height in halves, the fields in sixths, and memos and fields halve the extra width.
class TBuchungsInfoSeite : public QWidget
{
public:
    // Takes over widgets created elsewhere and makes them its children. There is no layout:
    // Anordnen places them on each resize and expects two memos and six group fields.
    TBuchungsInfoSeite(QWidget *kopf, const QList<QLabel *> &memoLabels,
                       const QList<QPlainTextEdit *> &memos, const QList<QLabel *> &feldLabels,
                       const QList<QPlainTextEdit *> &felder, bool felderSichtbar)
        : m_kopf(kopf), m_memoLabels(memoLabels), m_memos(memos), m_feldLabels(feldLabels),
          m_felder(felder), m_felderSichtbar(felderSichtbar)
    {
        setObjectName(QStringLiteral("tsBuchungsinfo"));
        kopf->setParent(this);
        for (QLabel *l : m_memoLabels)
            l->setParent(this);
        for (QWidget *m : m_memos)
            m->setParent(this);
        for (int i = 0; i < m_felder.size(); ++i) {
            m_feldLabels[i]->setParent(this);
            m_felder[i]->setParent(this);
            // Hidden group fields still exist and keep their texts, because ShowBuchung and
            // FillBuchung go through all six whether they are shown or not.
            m_feldLabels[i]->setVisible(felderSichtbar);
            m_felder[i]->setVisible(felderSichtbar);
        }
    }

    // Anordnen hands out what the page has beyond this size, so both have to come from Grundmasse.
    QSize minimumSizeHint() const override
    {
        const Masse m = Grundmasse();
        return {m.Breite, m.Hoehe};
    }
    QSize sizeHint() const override { return minimumSizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        Anordnen();
    }

private:
    static constexpr int kRand = 6;
    static constexpr int kAbstand = 6;

    // The page at its smallest.
    struct Masse
    {
        int Kopf = 0; // height of the rows above the memos
        int Links = 0; // width of the memos
        int Label = 0; // height of a caption
        int Memo = 0; // height of a memo
        int Beschriftung = 0; // width of the group fields' captions
        int Feld = 0; // width of a group field
        // Whole page, margins included.
        int Breite = 0, Hoehe = 0;
    };

    // Computed anew on each call, so it follows the font. With a line spacing of 16 a memo is 2 *
    // 16 + 14 = 46 high; with a head of 140 and captions of 16 the left column is 140 + 2 * (6 +
    // 16 + 46) = 276, and the page 276 + 12 = 288.
    Masse Grundmasse() const
    {
        Masse m;
        m.Kopf = m_kopf->sizeHint().height();
        m.Links = std::max(m_kopf->minimumSizeHint().width(), 240);
        m.Label = m_memoLabels[0]->sizeHint().height();
        m.Memo = 2 * fontMetrics().lineSpacing() + 14;
        const int links = m.Kopf + 2 * (kAbstand + m.Label + m.Memo);
        m.Breite = 2 * kRand + m.Links;
        m.Hoehe = 2 * kRand + links;
        if (m_felderSichtbar) {
            for (const QLabel *l : m_feldLabels)
                m.Beschriftung = std::max(m.Beschriftung, l->sizeHint().width());
            m.Feld = 150;
            // Three gaps: two between the memos and the captions, one between a caption and its
            // field. Anordnen uses the same gaps for x and for the field's offset.
            m.Breite += 3 * kAbstand + m.Beschriftung + m.Feld;
        }
        return m;
    }

    void Anordnen()
    {
        const Masse m = Grundmasse();
        // The surplus over the smallest size goes in, and the shares for memos and fields come
        // out.
        const TInfoSeiteTeilung t
            = InfoSeiteTeilung(width() - m.Breite, height() - m.Hoehe, m_felderSichtbar);
        const int links = m.Links + t.MemoBreite;
        m_kopf->setGeometry(kRand, kRand, links, m.Kopf);
        int y = kRand + m.Kopf;
        for (int i = 0; i < 2; ++i) {
            y += kAbstand;
            m_memoLabels[i]->setGeometry(kRand, y, links, m.Label);
            y += m.Label;
            // The same height is added to y below; if the two differed, the second memo would
            // overlap the first or leave a hole.
            m_memos[i]->setGeometry(kRand, y, links, m.Memo + t.Memo[i]);
            y += m.Memo + t.Memo[i];
        }
        if (!m_felderSichtbar)
            return;
        // The fields together are as high as the left column at its smallest.
        int grund[6];
        // What six fields can share once both margins and the five gaps between them are taken
        // off.
        const int frei = m.Hoehe - 2 * kRand - 5 * kAbstand;
        // The remainder goes to the first fields, one pixel each: 248 gives 248 / 6 = 41 and a
        // rest of 2, so the heights are 42, 42, 41, 41, 41, 41 and add up to 248 again.
        for (int i = 0; i < 6; ++i)
            grund[i] = frei / 6 + (i < frei % 6 ? 1 : 0);
        const int x = kRand + links + 2 * kAbstand;
        y = kRand;
        for (int i = 0; i < 6; ++i) {
            const int h = grund[i] + t.Feld[i];
            m_feldLabels[i]->setGeometry(x, y, m.Beschriftung, m.Label);
            m_felder[i]->setGeometry(x + m.Beschriftung + kAbstand, y, m.Feld + t.FeldBreite, h);
            y += h + kAbstand;
        }
    }

    QWidget *m_kopf;
    QList<QLabel *> m_memoLabels;
    QList<QPlainTextEdit *> m_memos;
    QList<QLabel *> m_feldLabels;
    QList<QPlainTextEdit *> m_felder;
    bool m_felderSichtbar;
};

// The guest tree: a guest node dragged onto a node goes through the dialog, which rebuilds
// the tree from the booking; the tree never moves nodes itself.
class TGastTree : public QTreeWidget
{
public:
    explicit TGastTree(TdlgBuchung *dlg) : m_dlg(dlg)
    {
        setObjectName(QStringLiteral("tvGaeste"));
        setHeaderHidden(true);
        setDragEnabled(true);
        setAcceptDrops(true);
        setDropIndicatorShown(true);
        // Limits drag and drop to moves within this tree.
        setDragDropMode(QAbstractItemView::InternalMove);
        // A name is edited by clicking a selected node or by the edit key. Double-click is left
        // out because it opens the guest's address through GastEdit.
        setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    }

protected:
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        // The current item counts as the dragged one, here and in dropEvent, so both judge the
        // same pair.
        QTreeWidgetItem *target = itemAt(event->position().toPoint());
        if (Accepts(currentItem(), target))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dropEvent(QDropEvent *event) override
    {
        QTreeWidgetItem *dragged = currentItem();
        QTreeWidgetItem *target = itemAt(event->position().toPoint());
        // After a finished move Qt's item view removes the dragged rows itself. Reporting
        // IgnoreAction prevents that, so the dragged item still exists when GastDrop runs.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        // The dialog is the context object of the timer, so the call is dropped if the dialog is
        // destroyed first.
        if (Accepts(dragged, target))
            // After the drag has ended: the drop rebuilds the tree.
            QTimer::singleShot(0, m_dlg, [dlg = m_dlg, dragged, target] {
                dlg->GastDrop(dragged, target);
            });
    }

private:
    // Guests can be dragged, nothing else. They can land on the group of unassigned guests, on a
    // reservation or on a free slot, but not on another guest.
    static bool Accepts(QTreeWidgetItem *dragged, QTreeWidgetItem *target)
    {
        if (!dragged || !target || dragged->data(0, kArtRole).toInt() != TGastKnoten::akGast)
            return false;
        const int art = target->data(0, kArtRole).toInt();
        return art == TGastKnoten::akUnzugeordnet || art == TGastKnoten::akReservierung
            || art == TGastKnoten::akPlatz;
    }

    TdlgBuchung *m_dlg;
};

// The position in this list is the image number that the reservation rows and the guest nodes
// carry, so new images belong at the end.
const QList<QIcon> &TdlgBuchung::Images()
{
    // Reserved, guest, unassigned guests, free slot, checked in, checked out, guest checked
    // in, guest checked out, moved from, moved to, moved from and to, no-show, offered, option.
    static const QList<QIcon> icons = [] {
        // Checked in and checked out have the same colour for rooms (4, 5) and guests (6, 7); the
        // shape drawn below tells them apart.
        const QColor colors[14] = {
            QColor(0, 128, 0),    QColor(0, 0, 160),   QColor(128, 128, 0), QColor(192, 192, 192),
            QColor(200, 0, 0),    QColor(96, 96, 96),  QColor(200, 0, 0),   QColor(96, 96, 96),
            QColor(255, 160, 0),  QColor(0, 160, 255), QColor(160, 0, 160), QColor(0, 0, 0),
            QColor(255, 215, 0),  QColor(0, 200, 200)};
        QList<QIcon> list;
        // The pictures are painted on the first call and then shared. A static at file level would
        // not do, since a QPixmap needs the running application.
        for (int i = 0; i < 14; ++i) {
            QPixmap pm(14, 14);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(colors[i].darker());
            p.setBrush(colors[i]);
            // Circles for guests and free slots, triangles for the three kinds of move, squares
            // for the rest.
            if (i == 1 || i == 3 || i == 6 || i == 7)
                p.drawEllipse(2, 2, 10, 10);
            else if (i >= 8 && i <= 10)
                p.drawPolygon(QPolygon({QPoint(1, 2), QPoint(12, 7), QPoint(1, 12)}));
            else
                p.drawRect(2, 2, 10, 10);
            list << QIcon(pm);
        }
        return list;
    }();
    return icons;
}

// Builds the controls and fills what does not depend on a booking. The booking is not touched
// here, because the caller sets Buch, BuchMode, BuchNr and SelResNr after construction; Prepare
// deals with them.
TdlgBuchung::TdlgBuchung(QWidget *owner)
    : QDialog(owner), daknd(std::make_unique<TKndAccess>(true)),
      daGast(std::make_unique<TKndAccess>(true)), daKond(std::make_unique<TKonditionAccess>())
{
    setObjectName(QStringLiteral("dlgBuchung"));
    setWindowTitle(QStringLiteral("Buchung"));
    // The customer search and the customer dialog are called through these two members, so a
    // caller can put other functions in their place.
    KndSuche = [](QWidget *o, int typ, TDDAccess &da, bool adhoc, TLastSearchInputs *lsi) {
        return ExecKndSuche(o, typ, QStringLiteral("Kunden"), da, adhoc, lsi,
                            QStringLiteral("Knd_Nr"));
    };
    KundeDlg = &::ExecKundeDlg;

    auto *top = new QVBoxLayout(this);
    auto *header = new QWidget;
    BuildHeader(header);
    top->addWidget(header);
    top->addWidget(BuildKundePanel());
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("pcBuchung"));
    m_tabs->addTab(BuildResPage(), QStringLiteral("Reservierte Zimmer"));
    m_tabs->addTab(BuildGastPage(), QStringLiteral("Anreisende Gäste"));
    m_tabs->addTab(BuildInfoPage(), QStringLiteral("Buchungsinfo"));
    m_tabs->addTab(BuildResInfoPage(), QStringLiteral("Reservierungsinfo"));
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int page) {
        // Until Prepare has run, Buch may still be null and there is nothing to list.
        if (!m_prepared)
            return;
        // The tree is built anew on entering its page, since rooms may have been added, changed or
        // cancelled on the first page meanwhile.
        if (page == 1) {
            FillGastTree();
        } else if (page == 0) {
            // The reservation of the node chosen in the tree.
            QTreeWidgetItem *item = tvGaeste->currentItem();
            // Climbs from a guest or a slot to its top node. If that is the group of unassigned
            // guests, the room list keeps its selection.
            while (item && item->parent())
                item = item->parent();
            if (item && item->data(0, kArtRole).toInt() == TGastKnoten::akReservierung)
                FillResListe(static_cast<TReserv *>(item->data(0, kPtrRole).value<void *>()));
        }
    });
    top->addWidget(m_tabs, 1);

    btnOK = Button("btnOK", QStringLiteral("OK"));
    btnAbbrechen = Button("btnAbbrechen", QStringLiteral("Abbrechen"));
    btnAnzBerechnen = Button("btnAnzBerechnen", QStringLiteral("Anz. berechn."));
    btnAngebot = Button("btnAngebot", QStringLiteral("Angebot"));
    btnAnzBerechnen->setVisible(FrontdeskVarianten.AnzahlungBerechnen);
    btnDrucken = Button("btnDrucken", QStringLiteral("&Drucken"));
    btnLogis = Button("btnLogis", QStringLiteral("L&ogis/Leist."));
    btnRechnung = Button("btnRechnung", QStringLiteral("&Rechnung"));
    // FillResListe shows this button as soon as the booking holds an offered reservation.
    btnAngebot->setVisible(false);
    btnAngebot->setEnabled(false);
    connect(btnOK, &QPushButton::clicked, this, &TdlgBuchung::accept);
    // reject is virtual, so the connection through QDialog still ends in TdlgBuchung::reject with
    // its question about unsaved changes.
    connect(btnAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnAnzBerechnen, &QPushButton::clicked, this, &TdlgBuchung::AnzBerechnen);
    connect(btnAngebot, &QPushButton::clicked, this, &TdlgBuchung::AngebotClick);
    connect(btnDrucken, &QPushButton::clicked, this, &TdlgBuchung::DruckenClick);
    connect(btnLogis, &QPushButton::clicked, this, &TdlgBuchung::LogisClick);
    connect(btnRechnung, &QPushButton::clicked, this, &TdlgBuchung::RechnungClick);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnOK);
    buttons->addWidget(btnAbbrechen);
    buttons->addWidget(btnDrucken);
    buttons->addWidget(btnLogis);
    buttons->addStretch();
    buttons->addWidget(btnAnzBerechnen);
    buttons->addWidget(btnAngebot);
    buttons->addWidget(btnRechnung);
    top->addLayout(buttons);

    const TBPConfColorSet &reserviert = BPConf.Display.Objects.reserviert;
    // Starting colours for a booking or reservation whose Color is 0, which means it has none of
    // its own.
    m_buchColor = m_resColor = reserviert.BColor;
    for (QLabel *sw : {swBuchung, swRes})
        SetSwatch(sw, reserviert.BColor);
    for (QLabel *l : {lblColor, lblResColor})
        l->setStyleSheet(QStringLiteral("color: %1;").arg(PlanColor(reserviert.TColor).name()));
    SetLookup(cbHerkunft, tbl::BUCHHERKUNFT::TABLE, tbl::BUCHHERKUNFT::BH_BEZ,
              tbl::BUCHHERKUNFT::BH_GUID);
    SetLookup(cbKategorie, tbl::BUCHTYP::TABLE, tbl::BUCHTYP::BT_BEZ, tbl::BUCHTYP::BT_GUID);
    resize(760, 600);
    setMinimumSize(640, 520);
    SetFormStorage(this, QStringLiteral("dlgBuchung\\"));
}

TdlgBuchung::~TdlgBuchung() = default;

void TdlgBuchung::BuildHeader(QWidget *parent)
{
    auto *l = new QHBoxLayout(parent);
    l->setContentsMargins(0, 0, 0, 0);
    auto label = [&](const char *name) {
        auto *lb = new QLabel;
        lb->setObjectName(QLatin1String(name));
        return lb;
    };
    lblStatus = label("lblStatus");
    lblDatum = label("lblDatum");
    lblBuchNr = label("lblBuchNr");
    lblResNr = label("lblResNr");
    lblPortal = label("lblPortal");
    lblPortalID = label("lblPortalID");
    l->addWidget(new QLabel(QStringLiteral("Status: ")));
    l->addWidget(lblStatus);
    l->addSpacing(12);
    l->addWidget(new QLabel(QStringLiteral("Datum: ")));
    l->addWidget(lblDatum);
    l->addSpacing(12);
    l->addWidget(new QLabel(QStringLiteral("Buchung: ")));
    l->addWidget(lblBuchNr);
    l->addSpacing(12);
    l->addWidget(new QLabel(QStringLiteral("Reservierung: ")));
    l->addWidget(lblResNr);
    l->addStretch();
    l->addWidget(lblPortal);
    l->addWidget(lblPortalID);
}

QWidget *TdlgBuchung::BuildKundePanel()
{
    auto *panel = new QWidget;
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);

    auto *kunde = new QGroupBox(QStringLiteral("Kunde / Master"));
    auto *g = new QGridLayout(kunde);
    // The limit comes from the data dictionary; 50 stands in when the field has no description
    // there.
    const TDDFieldDesc *name1 = DDBasic->GetFieldDesc(K::TABLE, K::KND_NAME1);
    edName1 = Edit("edName1", name1 ? name1->MaxLength : 50);
    edName2 = Edit("edName2", 0, true);
    edPlz = Edit("edPlz", 0, true);
    // A postcode stays readable in the smallest window.
    edPlz->setMinimumWidth(edPlz->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    edOrt = Edit("edOrt", 0, true);
    edLand = Edit("edLand", 0, true);
    lblName1 = new QLabel(QStringLiteral("Name"));
    lblName2 = new QLabel(QStringLiteral("Vorname"));
    lblKndNr = new QLabel;
    lblKndNr->setObjectName(QStringLiteral("lblKndNr"));
    btnKndNeu = Button("btnKndNeu", QStringLiteral("Neu"));
    btnKndEdit = Button("btnKndEdit", QStringLiteral("Edit"));
    btnKndSuchen = Button("btnKndSuchen", QStringLiteral("Suchen"));
    connect(btnKndNeu, &QPushButton::clicked, this, &TdlgBuchung::KundeNeu);
    connect(btnKndEdit, &QPushButton::clicked, this, &TdlgBuchung::KundeEdit);
    connect(btnKndSuchen, &QPushButton::clicked, this, &TdlgBuchung::KundeSuchen);
    connect(edName1, &QLineEdit::returnPressed, this, &TdlgBuchung::KundeSuchen);
    g->addWidget(lblName1, 0, 0);
    g->addWidget(edName1, 0, 1, 1, 3);
    g->addWidget(lblName2, 1, 0);
    g->addWidget(edName2, 1, 1, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("PLZ / Ort")), 2, 0);
    g->addWidget(edPlz, 2, 1);
    g->addWidget(edOrt, 2, 2, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Land")), 3, 0);
    g->addWidget(edLand, 3, 1, 1, 3);
    g->addWidget(lblKndNr, 4, 0, 1, 2);
    auto *kb = new QHBoxLayout;
    kb->addWidget(btnKndNeu);
    kb->addWidget(btnKndEdit);
    kb->addWidget(btnKndSuchen);
    g->addLayout(kb, 4, 2, 1, 2);

    auto *info = new QGroupBox(QStringLiteral("Buchungsinfo"));
    auto *f = new QGridLayout(info);
    edBText = Edit("edBText", 50);
    edAnzahlung = Edit("edAnzahlung");
    edAnzahlung->setAlignment(Qt::AlignRight);
    deAnzFaellig = new TDDDateEdit;
    deAnzFaellig->setObjectName(QStringLiteral("deAnzFaellig"));
    edAnzBezahlt = Edit("edAnzBezahlt", 0, true);
    edAnzBezahlt->setEnabled(false);
    // Room for the payment's date and time.
    edAnzBezahlt->setMinimumWidth(
        edAnzBezahlt->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00")) + 12);
    btnBezahlt = Button("btnBezahlt", QStringLiteral("Bezahlt"));
    // Offered only where the cash desk is there to take the money.
    btnBezahlt->setVisible(false);
    connect(btnBezahlt, &QPushButton::clicked, this, &TdlgBuchung::BezahltClick);
    // Fires on Enter and when the field loses the focus, so the amount is checked before the user
    // gets to another control.
    connect(edAnzahlung, &QLineEdit::editingFinished, this, &TdlgBuchung::AnzahlungVerlassen);
    f->addWidget(new QLabel(QStringLiteral("Buch-Text")), 0, 0);
    f->addWidget(edBText, 0, 1, 1, 2);
    f->addWidget(new QLabel(QStringLiteral("Anzahlungsbetr.")), 1, 0);
    f->addWidget(edAnzahlung, 1, 1);
    f->addWidget(new QLabel(QStringLiteral("Spätest. fällig am")), 2, 0);
    f->addWidget(deAnzFaellig, 2, 1);
    f->addWidget(new QLabel(QStringLiteral("Anz. bezahlt am")), 3, 0);
    f->addWidget(edAnzBezahlt, 3, 1);
    f->addWidget(btnBezahlt, 3, 2);
    f->setRowStretch(4, 1);

    row->addWidget(kunde, 3);
    row->addWidget(info, 2);
    return panel;
}

QWidget *TdlgBuchung::BuildResPage()
{
    auto *page = new QWidget;
    auto *l = new QVBoxLayout(page);
    lvRes = new QTreeWidget;
    lvRes->setObjectName(QStringLiteral("lvRes"));
    lvRes->setRootIsDecorated(false);
    lvRes->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvRes->setSelectionMode(QAbstractItemView::SingleSelection);
    lvRes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvRes->setHeaderLabels({QStringLiteral("Kategorie"), QStringLiteral("Zimmer"),
                            QStringLiteral("Von"), QStringLiteral("Bis"), QStringLiteral("Dauer"),
                            QStringLiteral("Pers."), QStringLiteral("Status"),
                            QStringLiteral("Einzelpr."), QStringLiteral("Gesamtpr.")});
    // One width for each of the nine column headers above; the loop counts to nine as well.
    const int widths[] = {90, 70, 80, 80, 45, 60, 55, 80, 80};
    for (int c = 0; c < 9; ++c)
        lvRes->setColumnWidth(c, widths[c]);
    connect(lvRes, &QTreeWidget::itemSelectionChanged, this, &TdlgBuchung::ResSelected);
    // A double-click follows the state of the button, so it does nothing while changing is not
    // allowed.
    connect(lvRes, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (btnResAendern->isEnabled())
            ResAendern();
    });
    l->addWidget(lvRes, 1);
    auto *b = new QHBoxLayout;
    btnResNeu = Button("btnResNeu", QStringLiteral("Zimmer &reservieren"));
    btnResAendern = Button("btnResAendern", QStringLiteral("Reserv. &ändern"));
    btnResStorno = Button("btnResStorno", QStringLiteral("Reserv. s&tornieren"));
    btnZuordnung = Button("btnZuordnung", QStringLiteral("&Zimmerzuordnung"));
    connect(btnResNeu, &QPushButton::clicked, this, &TdlgBuchung::ResNeu);
    connect(btnResAendern, &QPushButton::clicked, this, &TdlgBuchung::ResAendern);
    connect(btnResStorno, &QPushButton::clicked, this, &TdlgBuchung::ResStornieren);
    connect(btnZuordnung, &QPushButton::clicked, this, &TdlgBuchung::ZimmerZuordnung);
    for (QPushButton *btn : {btnResNeu, btnResAendern, btnResStorno, btnZuordnung})
        b->addWidget(btn);
    b->addStretch();
    l->addLayout(b);
    return page;
}

QWidget *TdlgBuchung::BuildGastPage()
{
    auto *page = new QWidget;
    auto *l = new QHBoxLayout(page);
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Gästeliste / Zuordnung zu Zimmern")));
    tvGaeste = new TGastTree(this);
    connect(tvGaeste, &QTreeWidget::currentItemChanged, this, [this] { EnableGastButtons(); });
    connect(tvGaeste, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (GastOf(item))
            GastEdit();
    });
    // itemChanged is also sent when code sets a text, an icon or a role. FillGastTree therefore
    // blocks the tree's signals; otherwise building the tree would start guest searches.
    connect(tvGaeste, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *item) { GastNameEingegeben(item, item->text(0)); });
    left->addWidget(tvGaeste, 1);
    l->addLayout(left, 1);
    auto *b = new QVBoxLayout;
    btnGastNeu = Button("btnGastNeu", QStringLiteral("Neuen &Gast hinzufügen"));
    btnGastSuchen = Button("btnGastSuchen", QStringLiteral("In Stammdaten &suchen"));
    btnMitarbeiter = Button("btnMitarbeiter", QStringLiteral("&Mitarbeiter suchen"));
    btnGastEdit = Button("btnGastEdit", QStringLiteral("Gast &editieren"));
    btnGastLoeschen = Button("btnGastLoeschen", QStringLiteral("Gast aus Liste &löschen"));
    btnGastVonBis = Button("btnGastVonBis", QStringLiteral("An- und Abreise &festlegen"));
    btnGastSteuer = Button("btnGastSteuer", QStringLiteral(" Tax pflichtig "));
    btnKundeAlsGast = Button("btnKundeAlsGast", QStringLiteral("&Kunde als Gast eintragen"));
    connect(btnGastNeu, &QPushButton::clicked, this, &TdlgBuchung::GastNeu);
    connect(btnGastSuchen, &QPushButton::clicked, this, [this] { GastSuchen(false); });
    connect(btnMitarbeiter, &QPushButton::clicked, this, [this] { GastSuchen(true); });
    connect(btnGastEdit, &QPushButton::clicked, this, &TdlgBuchung::GastEdit);
    connect(btnGastLoeschen, &QPushButton::clicked, this, &TdlgBuchung::GastLoeschen);
    connect(btnGastVonBis, &QPushButton::clicked, this, &TdlgBuchung::GastVonBis);
    connect(btnGastSteuer, &QPushButton::clicked, this, &TdlgBuchung::GastSteuer);
    connect(btnKundeAlsGast, &QPushButton::clicked, this, &TdlgBuchung::KundeAlsGast);
    for (QPushButton *btn : {btnGastNeu, btnGastSuchen, btnMitarbeiter, btnGastEdit,
                             btnGastLoeschen, btnGastVonBis, btnGastSteuer, btnKundeAlsGast})
        b->addWidget(btn);
    b->addStretch();
    l->addLayout(b);
    return page;
}

QWidget *TdlgBuchung::BuildInfoPage()
{
    edBezeichnung = Edit("edBezeichnung", 50);
    cbHerkunft = new TDDLookupComboBox;
    cbHerkunft->setObjectName(QStringLiteral("cbHerkunft"));
    cbKategorie = new TDDLookupComboBox;
    cbKategorie->setObjectName(QStringLiteral("cbKategorie"));
    lblColor = new QLabel(QStringLiteral("Color "));
    lblColor->setObjectName(QStringLiteral("lblColor"));
    swBuchung = new QLabel;
    swBuchung->setObjectName(QStringLiteral("swBuchung"));
    swBuchung->setFixedSize(40, 18);
    // A QLabel has no click signal, so eventFilter watches for the mouse release.
    lblColor->installEventFilter(this);
    edBuchCode = Edit("edBuchCode", 50);
    lblBuchCode = new QLabel(QStringLiteral("Buchungscode"));
    meHinweis = Memo("meHinweis", 1024);
    meBemerkung = Memo("meBemerkung", 1024);
    cbTaxBefreit = new QCheckBox(QStringLiteral("Tax befreit"));
    cbTaxBefreit->setObjectName(QStringLiteral("cbTaxBefreit"));
    auto *kopf = new QWidget;
    auto *g = new QGridLayout(kopf);
    g->setContentsMargins(0, 0, 0, 0);
    g->addWidget(new QLabel(QStringLiteral("Buchungs-/Gruppenname")), 0, 0);
    g->addWidget(edBezeichnung, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Buchungsherkunft")), 1, 0);
    g->addWidget(cbHerkunft, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Buchungskategorie")), 2, 0);
    g->addWidget(cbKategorie, 2, 1);
    auto *colorRow = new QHBoxLayout;
    colorRow->addWidget(lblColor);
    colorRow->addWidget(swBuchung);
    colorRow->addStretch();
    colorRow->addWidget(cbTaxBefreit);
    g->addLayout(colorRow, 3, 0, 1, 2);
    g->addWidget(lblBuchCode, 4, 0);
    g->addWidget(edBuchCode, 4, 1);
    // Code and caption are hidden where the variant does without them, but the value is still read
    // from and written to the booking.
    lblBuchCode->setVisible(FrontdeskVarianten.Buchungscode);
    edBuchCode->setVisible(FrontdeskVarianten.Buchungscode);
    const QStringList captions = {QStringLiteral("Gruppeninfo"), QStringLiteral("Verpflegung"),
                                  QStringLiteral("Freizeit"), QStringLiteral("An- und Abreise"),
                                  QStringLiteral("Tagungsinfo"), QStringLiteral("Sonstiges")};
    for (int i = 0; i < 6; ++i) {
        // The fields are named meIndividual1 to meIndividual6, and their order is the order of
        // Buch->Individual.
        auto *m = Memo(QStringLiteral("meIndividual%1").arg(i + 1).toLatin1().constData(), 255);
        // The fields are small: the hint shows the whole text.
        m->setToolTipDuration(10000);
        connect(m, &QPlainTextEdit::textChanged, m,
                [m] { m->setToolTip(HintHtml(m->toPlainText())); });
        lblIndividual << new QLabel(captions[i]);
        meIndividual << m;
    }
    // Labels and fields are passed in matching order, as the page pairs them by index.
    return new TBuchungsInfoSeite(kopf, {new QLabel(QStringLiteral("Hinweistext")),
                                         new QLabel(QStringLiteral("Interne Bemerkung"))},
                                  {meHinweis, meBemerkung}, lblIndividual, meIndividual,
                                  FrontdeskVarianten.BuchungIndividual);
}

QWidget *TdlgBuchung::BuildResInfoPage()
{
    auto *page = new QWidget;
    auto *g = new QGridLayout(page);
    lblResInfoNr = new QLabel;
    lblResInfoNr->setObjectName(QStringLiteral("lblResInfoNr"));
    lblResZeile = new QLabel;
    lblResZeile->setObjectName(QStringLiteral("lblResZeile"));
    lblResColor = new QLabel(QStringLiteral("Color "));
    lblResColor->setObjectName(QStringLiteral("lblResColor"));
    lblResColor->installEventFilter(this);
    swRes = new QLabel;
    swRes->setObjectName(QStringLiteral("swRes"));
    swRes->setFixedSize(40, 18);
    meResBemerkung = Memo("meResBemerkung", 1024);
    meResHinweis = Memo("meResHinweis", 255);
    g->addWidget(new QLabel(QStringLiteral("Res-Nr.")), 0, 0);
    g->addWidget(lblResInfoNr, 0, 1);
    g->addWidget(lblResZeile, 0, 2);
    auto *colorRow = new QHBoxLayout;
    colorRow->addWidget(lblResColor);
    colorRow->addWidget(swRes);
    colorRow->addStretch();
    g->addLayout(colorRow, 1, 0, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Bemerkung")), 2, 0, 1, 3);
    g->addWidget(meResBemerkung, 3, 0, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Hinweis")), 4, 0, 1, 3);
    g->addWidget(meResHinweis, 5, 0, 1, 3);
    // Leaving a memo writes it into the selected reservation.
    for (QPlainTextEdit *m : {meResBemerkung, meResHinweis})
        m->installEventFilter(this);
    return page;
}

bool TdlgBuchung::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && (watched == lblColor
                                                        || watched == lblResColor)) {
        // One handler serves both labels; the argument says whether the booking's or the
        // reservation's colour is meant.
        ChooseColor(watched == lblColor);
        return true;
    }
    // The event is passed on below, because the memo needs its own focus handling as well.
    if (event->type() == QEvent::FocusOut
        && (watched == meResBemerkung || watched == meResHinweis))
        ResInfoToRes();
    return QDialog::eventFilter(watched, event);
}

void TdlgBuchung::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Preparing happens once. Showing the dialog again must not load the booking anew over what
    // the user has entered.
    if (m_prepared)
        return;
    m_prepared = true;
    if (!Prepare()) {
        // Closed once it is showing, so that the caller's modal run ends at once.
        QTimer::singleShot(0, this, [this] { done(QDialog::Rejected); });
    }
}

// The order matters: first the booking, then its customer, then the controls, and last the
// snapshots for Geaendert. A false result makes showEvent close the dialog as rejected.
bool TdlgBuchung::Prepare()
{
    // Without a booking handed in, the dialog creates and owns one. Buch is a plain pointer in
    // both cases, so a booking handed in stays the caller's and must outlive the dialog.
    if (!Buch) {
        m_ownBuch = std::make_unique<TBuchung>();
        Buch = m_ownBuch.get();
    }
    // A booking handed in for a new booking is shown as it is.
    if (BuchMode == bmNew && m_ownBuch)
        Buch->InitBuchung();
    if (BuchMode == bmEdit) {
        // A booking handed in that already has this number is not loaded again, so changes made to
        // it in memory are kept. With BuchNr 0 the booking is taken as it is, too.
        if (BuchNr != 0 && BuchNr != Buch->Nr && !Buch->LoadBuchung(BuchNr))
            return false;
        if (Buch->KndNr != 0) {
            const int nr = Buch->KndNr;
            // ShowKunde takes the customer number from daknd, so the dialog does not open when the
            // booking's customer cannot be loaded.
            if (!daknd->LoadKunde(nr)) {
                ShowMsgDlg(QStringLiteral("Kunde Nr. %1konnte nicht geladen werden.").arg(nr),
                           mtError, mbOK);
                return false;
            }
            LoadKondition();
        }
    }
    ShowBuchung();
    // Either way of taking a payment is enough: one set on this dialog or the one billing has
    // registered. KassenWege later prefers the dialog's own.
    btnBezahlt->setVisible(bool(Kasse.ExecZahlung) || bool(BillingEntry::ExecZahlung));
    btnDrucken->setEnabled(bool(FrontdeskEntry::PrintBuchung));
    btnLogis->setEnabled(bool(BillingEntry::ExecLeistKonten));
    btnRechnung->setEnabled(bool(BillingEntry::ExecRechKonten));
    m_tabs->setCurrentIndex(0);
    lblStatus->setText(BuchMode == bmNew ? QStringLiteral("Neu") : QStringLiteral("Edit"));
    lblDatum->setText(Buch->Datum.date().toString(QStringLiteral("dd.MM.yy")));
    ClearKunde();
    ShowKunde();
    const TReserv *select = nullptr;
    // A negative row means nothing was found to select; FillResListe then falls back to the last
    // reservation.
    const int row = ResZeileZuWaehlen(Buch->ReservList, SelResNr);
    if (row >= 0)
        select = Buch->ReservList[row].get();
    FillResListe(select);
    FillGastTree();
    // Both snapshots are taken after the controls are filled, because filling already writes to
    // the booking (ShowKunde sets KndNr). Taken earlier, they would report a change that nobody
    // made.
    m_stand = BuchungsStand(*Buch);
    m_kopf = KopfWerte();
    return true;
}

// Amount, due date and both buttons are switched together, so that a paid deposit can neither be
// altered nor be taken a second time.
void TdlgBuchung::SetDepositEnabled(bool enabled)
{
    edAnzahlung->setEnabled(enabled);
    deAnzFaellig->setEnabled(enabled);
    btnBezahlt->setEnabled(enabled);
    btnAnzBerechnen->setEnabled(enabled);
}

void TdlgBuchung::ShowBuchung()
{
    lblBuchNr->setText(Buch->Nr != 0 ? QString::number(Buch->Nr) : QStringLiteral("Neu"));
    lblPortal->setText(Buch->Portal);
    lblPortal->setVisible(!Buch->Portal.isEmpty());
    lblPortalID->setText(Buch->PortalID);
    lblPortalID->setVisible(!Buch->PortalID.isEmpty());
    edBText->setText(Buch->BText);
    edAnzahlung->setText(MoneyText(Buch->Anzahlung));
    deAnzFaellig->SetMoment(Buch->AnzFaelligam);
    edAnzBezahlt->setText(DatumText(Buch->AnzBezahltam));
    // Locked once a paid date is stored, and also while a payment taken in this dialog still waits
    // to be written.
    SetDepositEnabled(Buch->AnzBezahltam.isZero() && !AnzahlungVerbuchen);
    edBezeichnung->setText(Buch->Bezeichnung);
    meHinweis->setPlainText(Buch->Hinweis);
    meBemerkung->setPlainText(Buch->Bemerkung);
    // In capitals, as SetLookup stored the keys.
    cbHerkunft->SetKeyValue(Buch->Herkunft.toUpper());
    cbKategorie->SetKeyValue(Buch->Kategorie.toUpper());
    // 0 means no colour of its own; the colour set in the constructor then stays.
    if (Buch->Color != 0) {
        m_buchColor = Buch->Color;
        SetSwatch(swBuchung, Buch->Color);
    }
    edBuchCode->setText(Buch->BuchCode);
    for (int i = 0; i < 6; ++i)
        meIndividual[i]->setPlainText(Buch->Individual[i]);
    // The exemption exists just where a bed tax is set up. BeSteuer 0 means exempt, so the box
    // shows the reverse of the stored value.
    const bool bedTax = MandantVorgaben->BETTENSTEUER > 0;
    cbTaxBefreit->setVisible(bedTax);
    cbTaxBefreit->setChecked(bedTax && Buch->BeSteuer == 0);
}

void TdlgBuchung::FillBuchung()
{
    Buch->BText = edBText->text();
    double amount = 0;
    // Dots are taken as thousands separators and removed, so "1.234,50" goes to the parser as
    // "1234,50". A text that cannot be parsed leaves the booking's amount as it was.
    if (ParseDecimalText(edAnzahlung->text().remove(u'.'), amount))
        Buch->Anzahlung = amount;
    Buch->AnzFaelligam = deAnzFaellig->Moment();
    Buch->Bezeichnung = edBezeichnung->text();
    Buch->Hinweis = meHinweis->toPlainText();
    Buch->Bemerkung = meBemerkung->toPlainText();
    Buch->Herkunft = LookupKey(cbHerkunft);
    Buch->Kategorie = LookupKey(cbKategorie);
    // Stored even when the booking had colour 0: it then gets the default colour the dialog
    // started with.
    Buch->Color = m_buchColor;
    Buch->BuchCode = edBuchCode->text();
    for (int i = 0; i < 6; ++i)
        Buch->Individual[i] = meIndividual[i]->toPlainText();
    // Whatever the booking held before, it is saved from here as a normal one with contingent
    // number 0.
    Buch->Typ = btNormal;
    Buch->KontingentNr = 0;
    // Without a bed tax the box is hidden and unchecked, so its state says nothing and the stored
    // value is left alone.
    if (MandantVorgaben->BETTENSTEUER > 0)
        Buch->BeSteuer = cbTaxBefreit->isChecked() ? 0 : 1;
}

// Takes the raw contents of the head controls, so unsaved input can be found without writing it to
// the booking. A control that FillBuchung reads must be listed here too, or a change in it would
// be dropped on closing without a question.
QStringList TdlgBuchung::KopfWerte() const
{
    QStringList werte {edBText->text(),
                       edAnzahlung->text(),
                       deAnzFaellig->Moment().toSqlText(),
                       edBezeichnung->text(),
                       meHinweis->toPlainText(),
                       meBemerkung->toPlainText(),
                       LookupKey(cbHerkunft),
                       LookupKey(cbKategorie),
                       QString::number(m_buchColor),
                       edBuchCode->text(),
                       QString::number(cbTaxBefreit->isChecked())};
    for (const QPlainTextEdit *m : meIndividual)
        werte << m->toPlainText();
    return werte;
}

bool TdlgBuchung::Geaendert()
{
    if (!m_prepared || !Buch)
        return false;
    // The focus may still be in a memo of the reservation, whose text has not reached the booking
    // yet.
    ResInfoToRes();
    // A payment that waits to be written counts as a change by itself, because the money has
    // already been taken. Otherwise the head controls and the booking are compared with their
    // snapshots.
    return AnzahlungVerbuchen || KopfWerte() != m_kopf || BuchungsStand(*Buch) != m_stand;
}

void TdlgBuchung::ClearKunde()
{
    for (QLineEdit *e : {edName1, edName2, edPlz, edOrt, edLand})
        e->clear();
}

void TdlgBuchung::ShowKunde()
{
    auto &v = daknd->FieldValues;
    const int nr = v.GetValue(K::KND_NR).toInt();
    // The address record leads and the booking follows: the number in daknd becomes the booking's
    // customer. daknd must therefore hold the right customer before this is called; without one
    // the number is 0.
    Buch->KndNr = nr;
    lblKndNr->setText(nr != 0 ? QStringLiteral("Kd-Nr. %1").arg(nr)
                              : QStringLiteral("nicht gewählt"));
    edName1->setText(v.GetValue(K::KND_NAME1).toString());
    edName2->setText(v.GetValue(K::KND_NAME2).toString());
    edPlz->setText(v.GetValue(K::KND_PLZ).toString());
    edOrt->setText(v.GetValue(K::KND_ORT).toString());
    edLand->setText(v.GetValue(K::KND_LAND).toString());
    // A customer type other than 0 is treated as a firm, with two name lines in place of surname
    // and first name.
    const bool firm = v.GetValue(K::KND_TYP).toInt() != 0;
    lblName1->setText(firm ? QStringLiteral("Name 1") : QStringLiteral("Name"));
    lblName2->setText(firm ? QStringLiteral("Name 2") : QStringLiteral("Vorname"));
    // The staff search looks for persons whose firm is this customer, so it needs a firm that has
    // a number.
    btnMitarbeiter->setEnabled(firm && nr != 0);
    // Kept as the preferred room that ResNeu proposes for a new reservation.
    tmpWunschObj = v.GetValue(K::KND_WUNSCHOBJ).toInt();
    btnKndEdit->setEnabled(Buch->KndNr != 0);
    EnableGastButtons();
}

// useKond tells whether daKond holds this customer's terms. It becomes false when none are named
// or they cannot be loaded, and the reservation dialog then gets a null pointer instead.
void TdlgBuchung::LoadKondition()
{
    const QString name = daknd->FieldValues.GetValue(K::KND_KONDITION).toString();
    useKond = !name.isEmpty() && daKond->Load({name});
}

// Just a notice, nothing is changed. It has to run before AddKundeAsGast, which may enter the
// customer as a guest and so would trigger the notice itself.
void TdlgBuchung::CheckKundeAlsGast()
{
    if (Buch->GetFirstGast(daknd->KndNr()))
        ShowMsgDlg(QStringLiteral("\"%1\" ist auch als Gast eingtragen. Bitte überprüfen.")
                       .arg(daknd->FieldValues.GetValue(K::KND_NAME1).toString()),
                   mtInformation, mbOK);
}

void TdlgBuchung::AddKundeAsGast()
{
    // The tree is refilled if its page is showing; otherwise switching to that page does it.
    if (KundeAlsErsterGast(*Buch, GastAdresseAus(*daknd)) && m_tabs->currentIndex() == 1)
        FillGastTree();
}

void TdlgBuchung::KundeSuchen()
{
    LastSearchInput.clear();
    const QString name = edName1->text().trimmed();
    // The typed name is handed over in capitals as a preset for the match code.
    AddLastSearchInput(*daknd, LastSearchInput, K::KND_MATCHCODE, UnicodeUpper(name));
    // With a name typed, the search is asked to start at once; with an empty field it opens
    // without that.
    const QVariant key = KndSuche(this, KndTypAlle, *daknd, !name.isEmpty(), &LastSearchInput);
    // A null key or 0 means that nobody was chosen.
    if (key.isNull() || key.toInt() == 0) {
        if (ShowMsgDlg(QStringLiteral("Möchten Sie einen neuen Kunden anlegen ?"), mtConfirmation,
                       mbYes | mbNo)
            == mrYes)
            KundeNeu();
        return;
    }
    if (!daknd->LoadKunde(key.toInt()))
        return;
    // The checks run in this order for a reason: the notice about an existing guest first, then
    // the terms and the display, and entering the customer as guest last.
    CheckKundeAlsGast();
    Buch->KndNr = daknd->KndNr();
    LoadKondition();
    ShowKunde();
    AddKundeAsGast();
    // The warning does not hold anything up; the customer is already taken over at this point.
    if (daknd->FieldValues.GetValue(K::KND_BLACKLIST).toInt() != 0)
        ShowMsgDlg(QStringLiteral("\"%1\" befindet sich auf der schwarzen Liste!")
                       .arg(daknd->FieldValues.GetValue(K::KND_NAME1).toString()),
                   mtWarning, mbOK);
}

QVariantMap TdlgBuchung::NeuerKundeWerte() const
{
    // "Name, Vorname" as the search term takes it.
    QString name = edName1->text();
    QString vorname;
    // "Muster, Eva" becomes the name "Muster" and the first name "Eva". Without a comma the whole
    // text is the name.
    if (const qsizetype komma = name.indexOf(u','); komma >= 0) {
        vorname = name.mid(komma + 1).trimmed();
        name = name.left(komma).trimmed();
    }
    QVariantMap werte {{QString(K::KND_NAME1), name}};
    // The other fields show the chosen customer's data; without one they hold what was typed.
    if (Buch && Buch->KndNr == 0) {
        if (!edName2->text().trimmed().isEmpty())
            vorname = edName2->text().trimmed();
        werte.insert(QString(K::KND_PLZ), edPlz->text().trimmed());
        werte.insert(QString(K::KND_ORT), edOrt->text().trimmed());
    }
    // Inserted last, once the first name is settled: the part after the comma, or the field's own
    // text if that is filled.
    werte.insert(QString(K::KND_NAME2), vorname);
    return werte;
}

void TdlgBuchung::KundeNeu()
{
    // The customer dialog works on daknd, so after a confirmed entry daknd holds the new customer
    // and the steps below read from it.
    if (!KundeDlg(this, kdNeu, 0, daknd.get(), NeuerKundeWerte()))
        return;
    CheckKundeAlsGast();
    LoadKondition();
    ShowKunde();
    AddKundeAsGast();
    btnKndEdit->setEnabled(true);
}

void TdlgBuchung::KundeEdit()
{
    if (Buch->KndNr == 0 || !KundeDlg(this, kdedit, Buch->KndNr, daknd.get(), {}))
        return;
    ShowKunde();
    // Guests of the booking that are this same customer get the changed address as well; the tree
    // is rebuilt when there was something to update.
    if (GastKundeAktualisieren(*Buch, GastAdresseAus(*daknd)))
        FillGastTree();
    LoadKondition();
}

void TdlgBuchung::EnableResButtons()
{
    const bool selected = SelectedRes() != nullptr;
    btnResNeu->setEnabled(true);
    btnResAendern->setEnabled(selected);
    btnResStorno->setEnabled(selected);
    btnZuordnung->setEnabled(!Buch->ReservList.empty());
}

// Row i of the list is ReservList[i], which holds as long as the list is refilled after each
// change of the reservations. The bounds check covers the moment when the booking has fewer
// reservations than the list has rows.
TReserv *TdlgBuchung::SelectedRes() const
{
    const QList<QTreeWidgetItem *> sel = lvRes->selectedItems();
    if (sel.isEmpty())
        return nullptr;
    const int row = lvRes->indexOfTopLevelItem(sel.first());
    return row >= 0 && row < int(Buch->ReservList.size()) ? Buch->ReservList[row].get() : nullptr;
}

void TdlgBuchung::FillResListe(const TReserv *select)
{
    // Clearing and selecting would call ResSelected several times on a half-filled list. With
    // signals blocked it runs once, at the end.
    const QSignalBlocker block(lvRes);
    lvRes->clear();
    const QList<TResListZeile> rows = ResListZeilen(Buch->ReservList, Buch->Nr, Buch);
    bool offer = false;
    QTreeWidgetItem *chosen = nullptr;
    for (int i = 0; i < rows.size(); ++i) {
        const TResListZeile &z = rows[i];
        auto *item = new QTreeWidgetItem(lvRes, {z.Kategorie, z.Zimmer, z.Von, z.Bis, z.Dauer,
                                                 z.Pers, z.Status, z.Einzelpreis,
                                                 z.Gesamtpreis});
        item->setIcon(0, Images().at(z.Image));
        // A negative number means there is no second picture.
        if (z.StateImage >= 0)
            item->setIcon(1, Images().at(z.StateImage));
        // Duration, persons, status and both prices are right-aligned.
        for (int c = 4; c < 9; ++c)
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        const TReserv *r = Buch->ReservList[i].get();
        offer = offer || r->Status == resOffer;
        // select is compared as an address and not read, so a pointer to a reservation that no
        // longer exists does no harm here; it just is not found.
        if (r == select)
            chosen = item;
    }
    // Without a match the last row is chosen, so a filled list has a selection.
    if (!chosen && lvRes->topLevelItemCount() > 0)
        chosen = lvRes->topLevelItem(lvRes->topLevelItemCount() - 1);
    if (chosen) {
        chosen->setSelected(true);
        lvRes->setCurrentItem(chosen);
        lvRes->scrollToItem(chosen);
    }
    btnAngebot->setVisible(offer);
    btnAngebot->setEnabled(offer);
    ResSelected();
}

void TdlgBuchung::ResSelected()
{
    EnableResButtons();
    const TReserv *r = SelectedRes();
    // -1 stands for no selection and 0 for a reservation not stored yet. ExecBuchungDlg returns
    // this number to its caller.
    SelResNr = r ? r->Nr : -1;
    lblResNr->setText(!r ? QString() : r->Nr != 0 ? QString::number(r->Nr) : QStringLiteral("Neu"));
    lblResInfoNr->setText(lblResNr->text());
    // With signals blocked the length limit set up in Memo does not run, so a stored text is shown
    // as it is.
    const QSignalBlocker b1(meResBemerkung), b2(meResHinweis);
    // The memos are overwritten without being saved here. That relies on the focus having left
    // them first, which stores the text through eventFilter.
    meResBemerkung->setPlainText(r ? r->Bemerkung : QString());
    meResHinweis->setPlainText(r ? r->Hinweis : QString());
    meResBemerkung->setEnabled(r != nullptr);
    meResHinweis->setEnabled(r != nullptr);
    lblResZeile->setText(!r ? QString()
                            : QStringLiteral("%1 / Res-Nr. %2")
                                  .arg(r->ObjNr)
                                  .arg(r->Nr != 0 ? QString::number(r->Nr)
                                                  : QStringLiteral("Neu")));
    if (r && r->Color != 0) {
        m_resColor = r->Color;
        SetSwatch(swRes, r->Color);
    }
}

// Called when a memo loses the focus, before the comparison in Geaendert and before writing.
// Without a selected reservation it does nothing.
void TdlgBuchung::ResInfoToRes()
{
    if (TReserv *r = SelectedRes()) {
        r->Bemerkung = meResBemerkung->toPlainText();
        r->Hinweis = meResHinweis->toPlainText();
    }
}

void TdlgBuchung::ResNeu()
{
    // Starts as null; the dialog sets it to the new reservation, which is then selected in the
    // list. If the user cancels, the list stays untouched.
    TReserv *res = nullptr;
    if (!ExecResEdit(this, Buch, res, rmNew, tmpWunschObj, useKond ? daKond.get() : nullptr))
        return;
    FillResListe(res);
}

void TdlgBuchung::ResAendern()
{
    TReserv *res = SelectedRes();
    if (!res)
        return;
    // The result is not looked at: the list is refilled either way and so matches the booking.
    ExecResEdit(this, Buch, res, rmEdit, 0, useKond ? daKond.get() : nullptr);
    FillResListe(res);
}

void TdlgBuchung::ResStornieren()
{
    TReserv *res = SelectedRes();
    // The list is refilled when the booking has really removed the reservation. res is not used
    // after that, and the null argument makes the last row the selected one.
    if (res && !Buch->ReservList.empty()
        && ShowMsgDlg(QStringLiteral("Reservierung wirklich stornieren ?"), mtConfirmation,
                      mbYes | mbNo)
            == mrYes
        && Buch->DeleteRes(res))
        FillResListe(nullptr);
    EnableResButtons();
}

void TdlgBuchung::ZimmerZuordnung()
{
    // Held across the room assignment so the same row can be selected again; FillResListe just
    // compares the pointer.
    const TReserv *keep = SelectedRes();
    Buch->ValidateRes(true);
    ExecObjZuord(this, Buch);
    FillResListe(keep);
}

// --- guests -------------------------------------------------------------------------------

void TdlgBuchung::FillGastTree(const TGast *select)
{
    // Without a guest to select, the tree selects the node of the reservation chosen in the room
    // list, which links the two pages.
    const TReserv *selectedRes = SelectedRes();
    // Setting texts and flags sends itemChanged, which GastNameEingegeben would take for a typed
    // name. Blocking also stops currentItemChanged, hence the explicit EnableGastButtons at the
    // end.
    const QSignalBlocker block(tvGaeste);
    tvGaeste->clear();
    QTreeWidgetItem *chosen = nullptr;
    // A lambda cannot name itself, so it is passed in as its own first argument to go down through
    // the child nodes.
    auto fill = [&](auto &self, QTreeWidgetItem *item, const TGastKnoten &n) -> void {
        item->setText(0, n.Text);
        item->setIcon(0, Images().at(n.Image));
        item->setData(0, kArtRole, int(n.Art));
        // The guest wins where a node has one, otherwise it is the reservation. Both are stored as
        // void pointers, so readers must check the kind before they cast.
        item->setData(0, kPtrRole,
                      QVariant::fromValue<void *>(n.Gast ? static_cast<void *>(n.Gast)
                                                         : static_cast<void *>(n.Res)));
        // Nodes can be dropped on by default; guests can also be dragged and renamed. A free slot
        // can be edited too, because typing a name there starts the search for a guest to fill it.
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
        if (n.Art == TGastKnoten::akGast)
            flags |= Qt::ItemIsDragEnabled | Qt::ItemIsEditable;
        if (n.Art == TGastKnoten::akPlatz)
            flags |= Qt::ItemIsEditable;
        item->setFlags(flags);
        if (n.Art == TGastKnoten::akUnzugeordnet || n.Art == TGastKnoten::akReservierung)
            item->setForeground(0, QColor(Qt::darkBlue));
        else if (n.Art == TGastKnoten::akPlatz)
            item->setForeground(0, QColor(Qt::gray));
        // A guest asked for is matched by address. Otherwise the first node of the reservation
        // selected in the room list is taken.
        if ((select && n.Gast == select)
            || (!select && !chosen && n.Art == TGastKnoten::akReservierung && n.Res == selectedRes))
            chosen = item;
        for (const TGastKnoten &k : n.Kinder)
            self(self, new QTreeWidgetItem(item), k);
    };
    for (const TGastKnoten &n : ::GastBaum(*Buch))
        fill(fill, new QTreeWidgetItem(tvGaeste), n);
    tvGaeste->expandAll();
    if (chosen) {
        tvGaeste->setCurrentItem(chosen);
        tvGaeste->scrollToItem(chosen);
    }
    EnableGastButtons();
}

TGast *TdlgBuchung::GastOf(QTreeWidgetItem *item) const
{
    // The check of the kind guards the cast: on the other nodes the pointer is not a guest.
    if (!item || item->data(0, kArtRole).toInt() != TGastKnoten::akGast)
        return nullptr;
    return static_cast<TGast *>(item->data(0, kPtrRole).value<void *>());
}

TGast *TdlgBuchung::SelectedGast() const
{
    return GastOf(tvGaeste->currentItem());
}

// The reservation a new guest should go to: the selected reservation itself, or the one above a
// selected guest or slot. Null means the guest joins the booking without a room.
TReserv *TdlgBuchung::TargetRes() const
{
    QTreeWidgetItem *item = tvGaeste->currentItem();
    if (!item)
        return nullptr;
    const int art = item->data(0, kArtRole).toInt();
    if (art == TGastKnoten::akReservierung)
        return static_cast<TReserv *>(item->data(0, kPtrRole).value<void *>());
    QTreeWidgetItem *parent = item->parent();
    if (parent && parent->data(0, kArtRole).toInt() == TGastKnoten::akReservierung)
        return static_cast<TReserv *>(parent->data(0, kPtrRole).value<void *>());
    return nullptr;
}

void TdlgBuchung::EnableGastButtons()
{
    if (!Buch)
        return;
    const bool bedTax = MandantVorgaben->BETTENSTEUER > 0;
    btnGastSteuer->setVisible(bedTax);
    const TGast *g = SelectedGast();
    btnGastEdit->setEnabled(g != nullptr);
    // A guest who has already been checked in, or has any other status than gsNone, cannot be
    // taken off the list.
    btnGastLoeschen->setEnabled(g && g->Status == gsNone);
    // Dates can be set for a guest with a room who has not yet checked out or moved out.
    btnGastVonBis->setEnabled(g && g->Res && g->Status != gsCheckedOut
                              && g->Status != gsMovedOut);
    btnGastSteuer->setEnabled(g != nullptr);
    // The caption names what a click will do, not the present state.
    if (g)
        btnGastSteuer->setText(g->BeSteuer > 0 ? QStringLiteral("Tax deaktivieren")
                                               : QStringLiteral("Tax aktivieren"));
    else
        btnGastSteuer->setText(bedTax ? QStringLiteral("Tax deaktivieren")
                                      : QStringLiteral("Tax aktivieren"));
    // Type 0 is a person; a firm cannot stay as a guest.
    btnKundeAlsGast->setEnabled(Buch->KndNr != 0
                                && daknd->FieldValues.GetValue(K::KND_TYP).toInt() == 0);
}

// Common last step of the guest actions: rebuilds the tree from the booking, selects the guest
// (or, for null, the node of the selected room) and returns the focus to the tree.
void TdlgBuchung::GastPlaced(TGast *g)
{
    FillGastTree(g);
    tvGaeste->setFocus();
}

void TdlgBuchung::GastNeu()
{
    QTreeWidgetItem *item = tvGaeste->currentItem();
    // With a guest selected, that guest's name is proposed for the new one, for instance for a
    // relative.
    const bool named = item && item->data(0, kArtRole).toInt() == TGastKnoten::akGast;
    GastNeuMit(named ? item->text(0) : QString(), TargetRes());
}

void TdlgBuchung::GastNeuMit(const QString &name, TReserv *target)
{
    if (!KundeDlg(this, kdNeu, 0, daGast.get(),
                  {{QString(K::KND_NAME1), name}, {QString(K::KND_TYP), 0}}))
        return;
    // The customer dialog has filled daGast; the booking gets the address taken from it, not a
    // link to the record.
    GastPlaced(GastAufnehmen(*Buch, GastAdresseAus(*daGast), target, false));
}

void TdlgBuchung::GastSuchen(bool Mitarbeiter)
{
    TLastSearchInputs presets;
    bool adhoc = false;
    QTreeWidgetItem *item = tvGaeste->currentItem();
    QString name;
    if (Mitarbeiter) {
        // Presets the search with the customer's number as firm, so that the people who belong to
        // it are listed.
        AddLastSearchInput(*daGast, presets, K::KND_FIRMA, daknd->KndNr());
        adhoc = true;
    } else if (item && item->data(0, kArtRole).toInt() == TGastKnoten::akGast) {
        // The name of the selected guest serves as the search term and, if nobody is found, as the
        // proposal for a new address.
        name = item->text(0);
        AddLastSearchInput(*daGast, presets, K::KND_MATCHCODE, UnicodeUpper(name));
        adhoc = true;
    }
    GastSuche(presets, adhoc, TargetRes(), name);
}

// Shared by the buttons and by a name typed into the tree. A chosen address becomes a guest of
// target; without a choice a new address is offered under the proposed name.
void TdlgBuchung::GastSuche(TLastSearchInputs &presets, bool adhoc, TReserv *target,
                            const QString &proposedName)
{
    const QVariant key = KndSuche(this, 0, *daGast, adhoc, &presets);
    if (key.isNull() || key.toInt() == 0) {
        if (ShowMsgDlg(QStringLiteral("Möchten Sie einen neuen Gast anlegen ?"), mtConfirmation,
                       mbYes | mbNo)
            == mrYes)
            GastNeuMit(proposedName, target);
        else
            FillGastTree(SelectedGast());
        tvGaeste->setFocus();
        return;
    }
    // The tree is still rebuilt after a failed load, so it shows the booking's names and not a
    // typed text.
    if (!daGast->LoadKunde(key.toInt())) {
        FillGastTree(SelectedGast());
        return;
    }
    const TGastAdresse a = GastAdresseAus(*daGast);
    // A warning only; the guest is entered all the same.
    if (a.Blacklist)
        ShowMsgDlg(QStringLiteral("\"%1\" befindet sich auf der Schwarzen Liste !").arg(a.Name1),
                   mtWarning, mbOK);
    GastPlaced(GastAufnehmen(*Buch, a, target, true));
}

void TdlgBuchung::GastNameEingegeben(QTreeWidgetItem *item, const QString &text)
{
    if (!item)
        return;
    // Names are entered on guests and free slots; changes to other nodes are ignored.
    const int art = item->data(0, kArtRole).toInt();
    if (art != TGastKnoten::akGast && art != TGastKnoten::akPlatz)
        return;
    // The typed name is what is searched for; a stay keeps the name of its address.
    TReserv *target = nullptr;
    // Found now, because the rebuild below deletes the item and its parent, while the reservation
    // itself stays.
    if (QTreeWidgetItem *parent = item->parent();
        parent && parent->data(0, kArtRole).toInt() == TGastKnoten::akReservierung)
        target = static_cast<TReserv *>(parent->data(0, kPtrRole).value<void *>());
    const QString name = text.trimmed();
    TLastSearchInputs presets;
    if (!name.isEmpty())
        AddLastSearchInput(*daGast, presets, K::KND_MATCHCODE, UnicodeUpper(name));
    // The edit has ended: the tree shows the booking again before anything else happens.
    QTimer::singleShot(0, this, [this, presets, target, name]() mutable {
        FillGastTree(SelectedGast());
        // An empty name opens the search without presets and without starting it.
        GastSuche(presets, !name.isEmpty(), target, name);
    });
}

void TdlgBuchung::GastEdit()
{
    TGast *g = SelectedGast();
    // A guest with number 0 has no address record that could be edited.
    if (!g || g->KndNr == 0 || !KundeDlg(this, kdedit, g->KndNr, daGast.get(), {}))
        return;
    const TGastAdresse a = GastAdresseAus(*daGast);
    // The stay keeps its own copy of the address. The edited fields are copied over, as the tree
    // and the booking would otherwise go on with the old ones.
    g->KndTyp = a.KndTyp;
    g->Name1 = a.Name1;
    g->Name2 = a.Name2;
    g->Strasse = a.Strasse;
    g->HausNr = a.HausNr;
    g->Plz = a.Plz;
    g->Ort = a.Ort;
    g->Land = a.Land;
    GastPlaced(g);
}

void TdlgBuchung::GastLoeschen()
{
    TGast *g = SelectedGast();
    if (!g || !GastEntfernbar(*Buch, *g))
        return;
    // g must not be used after this call, so the tree is rebuilt without a guest to select.
    Buch->DeleteGast(Buch->IndexOfGast(g));
    GastPlaced(nullptr);
}

void TdlgBuchung::GastVonBis()
{
    TGast *g = SelectedGast();
    if (!g || !g->Res)
        return;
    // The dialog for arrival and departure is registered in the booking context; when none is set,
    // the button has no effect.
    const auto &dialog = BuchungContext().SetGastvonbis;
    if (dialog && dialog(Buch, g->Res, g))
        GastPlaced(g);
}

void TdlgBuchung::GastSteuer()
{
    TGast *g = SelectedGast();
    if (!g || !g->Res)
        return;
    // Switches between 0 and 1; any other value becomes 0.
    g->BeSteuer = g->BeSteuer == 0 ? 1 : 0;
    GastPlaced(g);
}

void TdlgBuchung::KundeAlsGast()
{
    if (Buch->KndNr == 0)
        return;
    GastPlaced(GastAufnehmen(*Buch, GastAdresseAus(*daknd), TargetRes(), true));
}

// Called by the tree once the drag has ended. Returns whether the booking accepted the move.
bool TdlgBuchung::GastDrop(QTreeWidgetItem *dragged, QTreeWidgetItem *target)
{
    TGast *g = GastOf(dragged);
    if (!g || !target)
        return false;
    // Stays null for the group of unassigned guests, which takes the guest out of the room.
    TReserv *ziel = nullptr;
    const int art = target->data(0, kArtRole).toInt();
    if (art == TGastKnoten::akReservierung)
        ziel = static_cast<TReserv *>(target->data(0, kPtrRole).value<void *>());
    else if (art == TGastKnoten::akPlatz)
        ziel = static_cast<TReserv *>(
            target->parent()->data(0, kPtrRole).value<void *>());
    else if (art != TGastKnoten::akUnzugeordnet)
        return false;
    const bool moved = GastVerschieben(*Buch, g, ziel);
    // Tree and booking agree whatever the booking decided.
    GastPlaced(g);
    return moved;
}

// --- deposit --------------------------------------------------------------------------------

void TdlgBuchung::AnzahlungVerlassen()
{
    // Checks and reformats the amount when the field is left, then proposes a due date.
    double amount = 0;
    const QString text = edAnzahlung->text().trimmed();
    if (text.isEmpty()) {
        edAnzahlung->setText(MoneyText(0));
        return;
    }
    // Zero and AnzahlungMax themselves are allowed. On refusal the field goes back to the amount
    // in the booking, not to the last one typed, since FillBuchung has not copied that yet.
    if (!ParseDecimalText(QString(text).remove(u'.'), amount) || amount < 0
        || amount > AnzahlungMax) {
        ShowMsgDlg(QStringLiteral("Bitte einen Anzahlungsbetrag zwischen 0,00 und %1 eingeben.")
                       .arg(MoneyText(AnzahlungMax)),
                   mtError, mbOK);
        edAnzahlung->setText(MoneyText(Buch->Anzahlung));
        edAnzahlung->setFocus();
        return;
    }
    edAnzahlung->setText(MoneyText(amount));
    // Without a deposit there is nothing to fall due, so the date stays as it is.
    if (amount <= 0)
        return;
    // Proposed from the reservations, the booking date, today and the hotel's settings. It
    // replaces a date already entered, and the focus moves there so that the user can correct it.
    deAnzFaellig->SetMoment(AnzFaelligVorschlag(Buch->ReservList, Buch->Datum,
                                                TDateTime::Today(),
                                                MandantVorgaben->VGANZAHLUNGTAGE,
                                                MandantVorgaben->VGANZAHLUNGTYP));
    deAnzFaellig->setFocus();
}

void TdlgBuchung::AnzBerechnen()
{
    // The proposal is based on the balance of the service accounts; as long as they are not loaded
    // there is nothing to calculate.
    if (!Buch->Konten)
        return;
    double amount = 0;
    ParseDecimalText(edAnzahlung->text().remove(u'.'), amount);
    // An amount of zero is replaced without asking.
    if (amount != 0
        && ShowMsgDlg(QStringLiteral("Anzahlungsbetrag überschreiben ?"), mtConfirmation,
                      mbYes | mbNo)
            != mrYes)
        return;
    const TAnzahlungVorschlag v
        = AnzahlungVorschlag(Buch->Konten->GetGesamtSaldo(true, false), TDateTime::Today());
    edAnzahlung->setText(MoneyText(v.Betrag));
    deAnzFaellig->SetMoment(v.Faellig);
}

// Puts together the three steps of the cash desk: what was set on this dialog comes first, gaps
// are filled with the entries of billing. An entry that is missing there counts as a "no" when
// called.
TKassenWege TdlgBuchung::KassenWege()
{
    TKassenWege wege = Kasse;
    if (!wege.IsKasseOffen)
        wege.IsKasseOffen = [](TDateTime &offenSeit) {
            return BillingEntry::IsKasseOffen && BillingEntry::IsKasseOffen(offenSeit);
        };
    if (!wege.AskKasseOeffnen)
        wege.AskKasseOeffnen = [] {
            return BillingEntry::AskKasseOeffnen && BillingEntry::AskKasseOeffnen();
        };
    // The dialog is captured because the payment window needs it as its parent.
    if (!wege.ExecZahlung)
        wege.ExecZahlung = [this](TZahlungsPos &zahlung) {
            return BillingEntry::ExecZahlung
                && BillingEntry::ExecZahlung(this, Z_ANZAHLUNG, zahlung);
        };
    return wege;
}

void TdlgBuchung::BezahltClick()
{
    // One payment at a time: neither a stored one nor one that waits for the write may be followed
    // by another.
    if (AnzahlungVerbuchen || !Buch->AnzBezahltam.isZero())
        return;
    double amount = 0;
    // Stricter than AnzahlungVerlassen: here the amount has to be above zero, as there would be
    // nothing to pay otherwise.
    if (!ParseDecimalText(edAnzahlung->text().trimmed().remove(u'.'), amount) || amount <= 0
        || amount > AnzahlungMax) {
        ShowMsgDlg(QStringLiteral("Bitte geben Sie zuerst einen Anzahlungsbetrag über 0,00 ein."),
                   mtError, mbOK);
        edAnzahlung->setFocus();
        return;
    }
    TZahlungsPos zahlung;
    zahlung.Init();
    zahlung.Typ = Z_ANZAHLUNG;
    zahlung.BuchNr = Buch->Nr; // a new booking gets its number with the write
    zahlung.RNr = -1;
    zahlung.Betrag = amount;
    // When the payment is not completed, nothing has been changed yet and the dialog goes on as
    // before.
    if (!KassiereAnzahlung(KassenWege(), zahlung))
        return;
    // The payment is kept here and not stored on its own; WriteBuchung saves it along with the
    // booking.
    m_anzahlung.Init();
    m_anzahlung.RechNr = -1;
    m_anzahlung.Liste.push_back(zahlung);
    AnzahlungVerbuchen = true;
    // The date is shown in the German form whatever locale the workstation uses, for example
    // "05.03.2024 14:30".
    const QLocale german(QLocale::German, QLocale::Germany);
    edAnzBezahlt->setText(german.toString(zahlung.Zeitpunkt.date(), QStringLiteral("dd.MM.yyyy"))
                          + u' '
                          + german.toString(zahlung.Zeitpunkt.time(), QStringLiteral("HH:mm")));
    // From here on the amount must stay what was taken at the desk.
    SetDepositEnabled(false);
    if (!FrontdeskVarianten.AnzahlungsRechnung
        || ShowMsgDlg(QStringLiteral("Wollen Sie jetzt eine Anzahlungsrechnung erstellen?"),
                      mtConfirmation, mbYes | mbNo)
            != mrYes)
        return;
    AnzahlungsRechnung(amount);
}

void TdlgBuchung::AnzahlungsRechnung(double betrag)
{
    // If the write fails the dialog stays open, and the payment is either kept for the next try or
    // withdrawn, as WriteBuchung decides.
    if (!WriteBuchung())
        return;
    if (BillingEntry::ExecRechKonten) {
        // Read after the write, because a new booking has its number just from then on.
        const int nr = Buch->Nr;
        StelleAnzahlungInRechnung(nr, betrag, [this](int buchNr) {
            BillingEntry::ExecRechKonten(this, buchNr, true);
        });
    }
    done(QDialog::Accepted);
}

bool TdlgBuchung::FrageUndSchreibe(const QString &frage, int buttons)
{
    // No and Cancel have the same effect here: nothing is written and the dialog stays open.
    if (ShowMsgDlg(frage, mtConfirmation, buttons) != mrYes)
        return false;
    return WriteBuchung();
}

void TdlgBuchung::DruckenClick()
{
    if (!FrageUndSchreibe(QStringLiteral("Die Buchung muss vor dem Drucken gespeichert werden. "
                                         "Möchten Sie speichern ?"),
                          mbYes | mbNo | mbCancel))
        return;
    // WriteBuchung has set BuchNr, so this works for a new booking, too. The dialog closes
    // afterwards, since the booking is stored.
    if (FrontdeskEntry::PrintBuchung)
        FrontdeskEntry::PrintBuchung(BuchNr, false);
    done(QDialog::Accepted);
}

void TdlgBuchung::AngebotClick()
{
    if (!FrageUndSchreibe(QStringLiteral("Die Buchung muß vor dem Drucken gespeichert werden. "
                                         "Möchten Sie speichern ?"),
                          mbYes | mbNo | mbCancel))
        return;
    // The same entry as for printing the booking, with true for the offer.
    if (FrontdeskEntry::PrintBuchung)
        FrontdeskEntry::PrintBuchung(BuchNr, true);
    done(QDialog::Accepted);
}

void TdlgBuchung::RechnungClick()
{
    if (!FrageUndSchreibe(QStringLiteral("Die Buchung muss vor der Rechnungslegung gespeichert "
                                         "werden. Möchten Sie speichern ?"),
                          mbYes | mbNo))
        return;
    if (BillingEntry::ExecRechKonten)
        BillingEntry::ExecRechKonten(this, BuchNr, false);
    done(QDialog::Accepted);
}

void TdlgBuchung::LogisClick()
{
    if (!BillingEntry::ExecLeistKonten)
        return;
    // The accounts are loaded the first time they are needed. For a booking not stored yet they
    // start empty.
    if (!Buch->Konten) {
        Buch->Konten = std::make_unique<TLeistKonten>();
        // After a failed load the empty accounts are thrown away again: they would otherwise pass
        // for the booking's real ones, and the next click can try once more.
        if (BuchMode == bmEdit && Buch->Nr != 0 && !Buch->Konten->LoadKonten(Buch->Nr)) {
            Buch->Konten.reset();
            return;
        }
    }
    // The changes stay in memory and are written with the booking.
    BillingEntry::ExecLeistKonten(this, *Buch, -1, -1, false, false, SelectedRes());
}

// --- colours --------------------------------------------------------------------------------

void TdlgBuchung::SetSwatch(QLabel *swatch, int color)
{
    // The frame keeps the reserved colour set's border colour, whatever the chosen fill.
    const TBPConfColorSet &reserviert = BPConf.Display.Objects.reserviert;
    swatch->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2;")
                              .arg(PlanColor(color).name(), PlanColor(reserviert.RColor).name()));
}

void TdlgBuchung::ChooseColor(bool buchung)
{
    QColorDialog dlg(PlanColor(buchung ? m_buchColor : m_resColor), this);
    // Qt keeps the custom colours globally, not per dialog. They are loaded before the dialog runs
    // and saved after OK; the loop stops at the number of places Qt has.
    const QStringList custom = LoadCustomColors(kColorKey);
    for (int i = 0; i < custom.size() && i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, QColor(custom[i]));
    if (dlg.exec() != QDialog::Accepted)
        return;
    QStringList keep;
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        keep << QColorDialog::customColor(i).name();
    SaveCustomColors(kColorKey, keep);
    // Converts the chosen colour back to the number the booking and the plan store.
    const int color = StoredPlanColor(dlg.selectedColor());
    // The two colours are kept differently: the booking's waits in m_buchColor for FillBuchung,
    // the reservation's goes straight into the selected reservation.
    if (buchung) {
        m_buchColor = color;
        SetSwatch(swBuchung, color);
        return;
    }
    m_resColor = color;
    SetSwatch(swRes, color);
    if (TReserv *r = SelectedRes())
        r->Color = color;
}

// --- writing --------------------------------------------------------------------------------

bool TdlgBuchung::WriteBuchung()
{
    // Checked before anything is copied, so a refusal leaves the booking's head fields as they
    // were.
    if (Buch->KndNr == 0) {
        ShowMsgDlg(QStringLiteral("Bitte zuerst einen Master bzw. Kunden wählen."), mtInformation,
                   mbOK);
        return false;
    }
    // Memos and head controls have to reach the booking before either kind of save below.
    ResInfoToRes();
    FillBuchung();
    // The dialog still shows what was typed; it holds the positions as it read them.
    const TPositionsAbweisung worte(
        QStringLiteral("Die Buchung wurde nicht gespeichert, keine Ihrer Eingaben in diesem "
                       "Dialog."),
        QStringLiteral("Bitte schließen Sie den Dialog mit \"Abbrechen\" (die Frage nach dem "
                       "Speichern mit \"Nein\") und öffnen Sie die Buchung erneut."),
        QStringLiteral("Bitte schließen Sie den Dialog mit \"Abbrechen\" (die Frage nach dem "
                       "Speichern mit \"Nein\"), öffnen Sie die Buchung erneut und geben Sie "
                       "Ihre Änderungen noch einmal ein."),
        QStringLiteral("Bitte schließen Sie den Dialog mit \"Abbrechen\" (die Frage nach dem "
                       "Speichern mit \"Nein\") und legen Sie die Buchung bei Bedarf neu an."));
    if (AnzahlungVerbuchen) {
        // The payment and the paid date are stored together or not at all; a failed write
        // keeps both for the next try.
        Buch->AnzBezahltam = m_anzahlung.Liste.front().Zeitpunkt;
        // Created before the save and asked after it, to tell a final refusal from a failure that
        // can be tried again.
        TZahlungAbgewiesen abgewiesen;
        if (!SaveBuchungMitZahlungen(*Buch, m_anzahlung)) {
            // Refused for good (the booking deleted meanwhile, the desk not set up): the
            // refusal said to hand the money back, so no retry may store it.
            if (abgewiesen.Abgewiesen()) {
                // Undoes what BezahltClick set up: the payment, the paid date and the lock on the
                // deposit fields, so that a new payment can be taken.
                m_anzahlung.Init();
                AnzahlungVerbuchen = false;
                Buch->AnzBezahltam = TDateTime();
                edAnzBezahlt->setText(DatumText(Buch->AnzBezahltam));
                SetDepositEnabled(true);
            }
            return false;
        }
    } else if (!Buch->SaveBuchung()) {
        return false;
    }
    // A new booking has its number from here on. AnzahlungVerbuchen stays set after a successful
    // write, so callers have to close the dialog, as those here do; a second write would hand the
    // same payment over again.
    BuchNr = Buch->Nr;
    // Read again, because a new reservation had number 0 when it was selected.
    const TReserv *r = SelectedRes();
    SelResNr = r ? r->Nr : -1;
    return true;
}

// A failed write keeps the dialog open with the input still in it.
void TdlgBuchung::accept()
{
    if (WriteBuchung())
        QDialog::accept();
}

void TdlgBuchung::reject()
{
    if (Geaendert()) {
        // Stored closes as accepted, Stay returns to the dialog, and Dropped goes on to the
        // rejection below.
        switch (AskToStorePendingChange([this] { return WriteBuchung(); },
                                        TRecordFormState::SaveQuestion())) {
        case TPendingClose::Stored:
            // The base class's version, since the booking has just been written; the dialog's own
            // accept would write it a second time.
            QDialog::accept();
            return;
        case TPendingClose::Stay:
            return;
        case TPendingClose::Dropped:
            break;
        }
    }
    QDialog::reject();
}

QTreeWidget *TdlgBuchung::ResListe() const
{
    return lvRes;
}

QTreeWidget *TdlgBuchung::GastBaum() const
{
    return tvGaeste;
}

// Runs the dialog modally. BuchNr and ResNr are input and output: on success they return the
// stored booking's number and that of the selected reservation (-1 for none); after a cancel they
// keep their values.
bool ExecBuchungDlg(QWidget *owner, TBuchMode Mode, int &BuchNr, int &ResNr, TBuchung *Buchung)
{
    auto *dlg = new TdlgBuchung(owner);
    // Releases the dialog on both ways out, so its results must be read before the function
    // returns.
    const TFormReleaser release(dlg);
    // These four must be set before the dialog is shown, because its first show event prepares it
    // from them.
    dlg->BuchMode = Mode;
    dlg->BuchNr = BuchNr;
    dlg->SelResNr = ResNr;
    dlg->Buch = Buchung;
    if (ExecModalForm(dlg, owner, poOwnerFormCenter) != mrOk)
        return false;
    BuchNr = dlg->BuchNr;
    ResNr = dlg->SelResNr;
    return true;
}

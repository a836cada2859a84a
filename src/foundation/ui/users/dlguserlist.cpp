/*
 * Shows the users as a list with details and lets one be picked. TUserListDlgBase keeps one line
 * per user in the order of Users, and SelectedUser turns the selected row back into a user by that
 * index, so the list has to be refilled when users are added or removed. RefreshLines writes name,
 * lock mark and colour into item roles, from which TUserLineDelegate paints. A selection change
 * runs the virtual UpdateDetails, which TUserVerwListDlg extends to switch its button. Users has
 * to be set before showing, as showEvent fills the list.
 */
#include "foundation/ui/users/dlguserlist.h"

#include "foundation/ui/forms/formroutines.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>

namespace {

constexpr int kLineHeight = 18;

// Lines drawn as the user lists want them: the lock before a locked user, the login name 20
// pixels in and 2 below the top, ADMIN in red.
class TUserLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->fillRect(option.rect,
                          selected ? option.palette.highlight() : option.palette.base());
        if (index.data(UserLockedRole).toBool())
            painter->drawPixmap(option.rect.topLeft(), UserVerwPicture(0));
        const QVariant foreground = index.data(Qt::ForegroundRole);
        QColor color
            = selected ? option.palette.highlightedText().color() : option.palette.text().color();
        // A brush on the item wins even over the highlight's text colour, so ADMIN stays red when
        // selected. Other lines carry an empty variant, which does not convert, and keep the
        // palette's colour.
        if (foreground.canConvert<QBrush>() && foreground.value<QBrush>().style() != Qt::NoBrush)
            color = foreground.value<QBrush>().color();
        painter->setPen(color);
        painter->setFont(option.font);
        // The lock is 16 pixels wide; starting the text at 20 leaves 4 between them, and unlocked
        // lines keep the same indent.
        painter->drawText(option.rect.adjusted(20, 2, 0, 0),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return QSize(option.rect.width(), kLineHeight);
    }
};

QLabel *Label(QWidget *parent, const QString &caption, const QRect &rect, const char *name = "")
{
    auto *label = new QLabel(caption, parent);
    if (*name)
        label->setObjectName(QLatin1String(name));
    label->setGeometry(rect);
    return label;
}

// A detail as it fits its label's box, ending in "…" when cut; the whole text is then the
// label's tool tip. The texts are the users' own: shown as typed, never as markup.
void ShowFitted(QLabel *label, const QString &text)
{
    const QFontMetrics metrics(label->font());
    const QRect box = label->contentsRect();
    const int flags = Qt::AlignLeft | Qt::AlignTop
        | (label->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine);
    const auto fits = [&](const QString &t) {
        // Width is tested for wrapped text too, as a single word longer than the box is not broken
        // at a space.
        const QRect needed = metrics.boundingRect(box, flags, t);
        return needed.width() <= box.width() && needed.height() <= box.height();
    };
    QString shown = text;
    if (!fits(text)) {
        int lo = 0;
        int hi = int(text.size());
        // Halves the range for the longest prefix that fits together with its "…". For 10
        // characters of which 6 fit, mid runs 5, 8, 6, 7 and lo ends at 6. The + 1 rounds up: with
        // lo 6 and hi 7, mid would otherwise stay 6 and the loop would not end. If no prefix fits,
        // the "…" stands alone.
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            if (fits(text.left(mid).trimmed() + u'\u2026'))
                lo = mid;
            else
                hi = mid - 1;
        }
        shown = text.left(lo).trimmed() + u'\u2026';
    }
    label->setTextFormat(Qt::PlainText);
    label->setText(shown);
    label->setToolTip(shown == text ? QString() : text);
}

} // namespace

QPixmap UserVerwPicture(int index)
{
    const bool open = index == 2;
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 2));
    p.setBrush(Qt::NoBrush);
    QPainterPath shackle;
    const qreal lift = open ? 3 : 0;
    // Closed, both legs run down to 8, behind the body, which is drawn last from 7.5. Open, the
    // lift of 3 starts the left leg at 8 - 4 = 4, which leaves a gap above the body, while the
    // right leg still reaches it.
    shackle.moveTo(4.5, 8 - (open ? lift + 1 : 0));
    shackle.lineTo(4.5, 5 - lift);
    // Starts at 180 degrees, the left end where the line stopped, and sweeps -180, clockwise over
    // the top to x = 11.5.
    shackle.arcTo(QRectF(4.5, 1.5 - lift, 7, 7), 180, -180);
    shackle.lineTo(11.5, 8);
    p.drawPath(shackle);
    p.setPen(QPen(QColor(120, 90, 0), 1));
    p.setBrush(QColor(230, 180, 40));
    p.drawRect(QRectF(2.5, 7.5, 11, 7.5));
    return picture;
}

// ---- TUserListDlgBase

TUserListDlgBase::TUserListDlgBase(QWidget *parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    lblList = Label(this, QStringLiteral("Liste der Benutzer"), QRect(8, 8, 160, 16));
    lbUsers = new QListWidget(this);
    lbUsers->setObjectName(QStringLiteral("lbUsers"));
    lbUsers->setGeometry(8, 26, 160, 230);
    lbUsers->setSelectionMode(QAbstractItemView::SingleSelection);
    lbUsers->setUniformItemSizes(true);
    // The view does not take ownership of a delegate; the list as its parent frees it.
    lbUsers->setItemDelegate(new TUserLineDelegate(lbUsers));
    lblList->setBuddy(lbUsers);

    gbDetails = new QGroupBox(this);
    gbDetails->setObjectName(QStringLiteral("gbDetails"));
    gbDetails->setGeometry(176, 20, 250, 122);
    Label(gbDetails, QStringLiteral("Name"), QRect(8, 18, 70, 16));
    Label(gbDetails, QStringLiteral("Vorname"), QRect(8, 40, 70, 16));
    Label(gbDetails, QStringLiteral("Bemerkung"), QRect(8, 62, 70, 16));
    lblName = Label(gbDetails, QString(), QRect(82, 18, 160, 16), "lblName");
    lblVorname = Label(gbDetails, QString(), QRect(82, 40, 160, 16), "lblVorname");
    lblBemerkung = Label(gbDetails, QString(), QRect(82, 62, 160, 52), "lblBemerkung");
    lblBemerkung->setWordWrap(true);
    lblBemerkung->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    connect(lbUsers, &QListWidget::itemSelectionChanged, this, [this] { UpdateDetails(); });
    connect(lbUsers, &QListWidget::itemDoubleClicked, this, [this] { LineDoubleClicked(); });
}

TUser *TUserListDlgBase::SelectedUser() const
{
    if (!Users)
        return nullptr;
    // Qt can have a current row without a selected one, so the selection is asked.
    const QList<QListWidgetItem *> selected = lbUsers->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    const int row = lbUsers->row(selected.first());
    return row >= 0 && row < Users->Count() ? Users->At(row) : nullptr;
}

void TUserListDlgBase::FillList()
{
    {
        // Without the block, clearing could run UpdateDetails on a half-built list; the call below
        // does it once lines and users match again.
        const QSignalBlocker block(lbUsers);
        lbUsers->clear();
        for (int i = 0; Users && i < Users->Count(); ++i)
            lbUsers->addItem(new QListWidgetItem);
        lbUsers->clearSelection();
    }
    RefreshLines();
    UpdateDetails();
    lbUsers->setFocus();
}

void TUserListDlgBase::RefreshLines()
{
    // Lines and users may differ in number; the shorter of the two ends the loop. Lines are not
    // added here, which is left to FillList.
    for (int row = 0; Users && row < lbUsers->count() && row < Users->Count(); ++row) {
        const TUser &user = *Users->At(row);
        QListWidgetItem *item = lbUsers->item(row);
        item->setText(user.UserID);
        item->setData(UserIDRole, user.UserID);
        item->setData(UserLockedRole, user.Locked);
        item->setData(Qt::ForegroundRole, user.IsAdmin() ? QVariant(QBrush(Qt::red)) : QVariant());
    }
    lbUsers->viewport()->update();
}

void TUserListDlgBase::UpdateDetails()
{
    const TUser *user = SelectedUser();
    ShowFitted(lblName, user ? user->Name : QString());
    ShowFitted(lblVorname, user ? user->Vorname : QString());
    ShowFitted(lblBemerkung, user ? user->Bemerkung : QString());
}

void TUserListDlgBase::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FillList();
}

// ---- TUserVerwListDlg

TUserVerwListDlg::TUserVerwListDlg(QWidget *parent) : TUserListDlgBase(parent)
{
    setObjectName(QStringLiteral("TUserVerwListDlg"));
    setWindowTitle(QStringLiteral("Benutzer auswählen"));
    btnOk = CreateButton(this, "btnOk", QStringLiteral("Übernehmen"), QRect(176, 231, 120, 25));
    btnCancel
        = CreateButton(this, "btnCancel", QStringLiteral("Abbrechen"), QRect(306, 231, 120, 25));
    FitClientToControl(this, btnCancel, 8, 8);
    setFixedSize(size());
    connect(btnOk, &QPushButton::clicked, this, &TUserVerwListDlg::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The base constructor cannot do this, as btnOk does not exist yet at that point. Users is
    // still null here, so the button starts disabled.
    UpdateDetails();
}

void TUserVerwListDlg::UpdateDetails()
{
    TUserListDlgBase::UpdateDetails();
    btnOk->setEnabled(SelectedUser());
}

void TUserVerwListDlg::LineDoubleClicked()
{
    if (btnOk->isEnabled())
        btnOkClick();
}

void TUserVerwListDlg::btnOkClick()
{
    SelUser = SelectedUser();
    if (SelUser)
        accept();
}

TUser *ExecUserSelectDlg(QWidget *owner, TUsers &users)
{
    auto *dlg = new TUserVerwListDlg(owner);
    const TFormReleaser release(dlg);
    dlg->Users = &users;
    if (ExecModalForm(dlg, owner, poScreenCenter) != QDialog::Accepted)
        return nullptr;
    // SelUser came from users.At() and not from the dialog, so releasing dlg leaves the user
    // alone.
    return dlg->SelUser;
}

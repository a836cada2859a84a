/*
 * Runs a lookup editor described by a TEditStateDef: a grid of rows above a group of detail fields
 * that opens for input while a row is being inserted or changed. Buttons, double click and Enter
 * act on the data set, and its After signals come back to SetEditState, which keeps the flags, the
 * status label and the details group in step. A post passes through BeforePost, which checks the
 * fields, takes them into the record and stamps the audit columns. The flags m_isNew and
 * m_isChanged last until the data set reports the end of editing, since the stamping and the close
 * button depend on them.
 */
#include "foundation/ui/controls/editstatedialog.h"

#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/currentrowbinding.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "foundation/ui/controls/qsdbgrid.h"
#include "foundation/ui/controls/qsdbnavigator.h"
#include "foundation/ui/controls/rowformdialog.h"
#include "foundation/ui/forms/formroutines.h"
#include "foundation/users/useradmin.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kMinimumGridRows = 4;
} // namespace

// A null control or one of another kind gives an empty text. BeforePost reads the required fields
// through this function, so a column in Required has to be bound to one of these three kinds, or
// its post is refused.
QString ControlText(QWidget *control)
{
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return edit->text();
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return combo->currentText();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(control))
        return memo->toPlainText();
    return QString();
}

TEditStateDialog::TEditStateDialog(QWidget *owner, const TEditStateDef &def)
    : QDialog(owner), m_def(def)
{
    setObjectName(def.Name);
    setWindowTitle(def.Caption);
    m_data = def.Record ? new TDDDataSet(def.Record(), this)
                        : new TDDDataSet(def.Table, def.Keys, this);
    if (!def.Select.isEmpty())
        m_data->SetSQL(def.Select);
    if (!def.Grid.isEmpty())
        m_data->SetGridColumns(def.Grid);
    // The binding refers to the data set's record, and BuildControls needs both objects, so this
    // order of creation has to stay.
    m_binding = new TFieldBinding(m_data->Record(), this);
    BuildControls();

    m_data->AddBeforePost([this] { return BeforePost(); });
    // The new record's values go into the controls before the details open, so they count as the
    // unchanged state and not as input of the user.
    connect(m_data, &TDDDataSet::AfterInsert, this, [this] {
        m_binding->Show();
        SetEditState(esNew);
    });
    connect(m_data, &TDDDataSet::AfterEdit, this, [this] { SetEditState(esChanged); });
    connect(m_data, &TDDDataSet::AfterCancel, this, [this] { SetEditState(esIdle); });
    connect(m_data, &TDDDataSet::AfterDelete, this, [this] { SetEditState(esIdle); });
    connect(m_data, &TDDDataSet::AfterPost, this, [this] { SetEditState(esIdle); });
    FollowCurrentRow(this, m_data, m_binding);

    FixMinimumSize();
    resize(sizeHint().expandedTo(QSize(460, 420)));
    AttachFormStorage(this, def.Name + u'\\');
}

void TEditStateDialog::FixMinimumSize()
{
    // A few rows of the grid stay in sight.
    const int frame = 2 * m_grid->frameWidth();
    // With a header of 25, rows of 24 and a frame of 1 pixel on each side this gives 25 + 4 * 24 +
    // 2 = 123.
    m_grid->setMinimumHeight(m_grid->horizontalHeader()->sizeHint().height()
                             + kMinimumGridRows * m_grid->verticalHeader()->defaultSectionSize()
                             + frame);
    // The explanation wraps, which the layout's minimum does not count: at the narrowest
    // width it needs the most lines, and the fields below keep their height.
    layout()->activate();
    const QMargins margins = layout()->contentsMargins();
    // The label gets the width between the margins: a smallest window width of 400 leaves 400 - 8
    // - 8 = 384 for its text.
    const int narrowest = minimumSizeHint().width() - margins.left() - margins.right();
    m_explanation->setMinimumHeight(m_explanation->heightForWidth(narrowest));
    // The label's new minimum height enters minimumSizeHint once the layout is worked out again.
    layout()->activate();
    setMinimumSize(minimumSizeHint());
}

TEditStateDialog::~TEditStateDialog() = default;

void TEditStateDialog::BuildControls()
{
    m_explanation = new QLabel(m_def.Explanation, this);
    m_explanation->setObjectName(QStringLiteral("lblExplanation"));
    m_explanation->setWordWrap(true);

    m_grid = new TQSDBGrid(this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->setModel(m_data->Model());
    SetupQSDBGrid(m_grid, qsOptAll);
    // The rows keep the order of their listing, which the data set moves through.
    m_grid->setSortingEnabled(false);
    m_grid->horizontalHeader()->setSortIndicatorShown(false);
    LinkGridToDataSet(m_grid, m_data);
    // This just asks the data set to edit; the details open when its AfterEdit signal arrives.
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] { m_data->Edit(); });

    TDataButtonRow buttonRow = CreateDataButtonRow(this, m_data, QStringLiteral("btnVerwerfen"),
                                                   QStringLiteral("Verwerfen"));
    m_navigator = buttonRow.Navigator;
    m_dataButtons = buttonRow.Buttons;
    auto *buttons = buttonRow.Row;

    m_details = new QGroupBox(QStringLiteral(" Details "), this);
    m_details->setObjectName(QStringLiteral("gbDetails"));
    m_detailsLayout = new QFormLayout(m_details);
    // The order of Details is the order of the rows on screen and also the order in which Take
    // later reads and checks the fields.
    for (const auto &[column, make] : m_def.Details) {
        QWidget *control = make ? make() : new QLineEdit;
        control->setParent(m_details);
        m_binding->AddRow(m_detailsLayout, control, column);
    }

    // The label belongs to no layout, because it lies over the group's frame. PlaceStatus
    // positions it by hand, after each change of its text and each resize of the dialog.
    m_lblStatus = new QLabel(this);
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
    m_lblStatus->setAutoFillBackground(true);
    m_lblStatus->hide();

    m_pbClose = new QPushButton(QStringLiteral("Schließen"), this);
    m_pbClose->setObjectName(QStringLiteral("pbClose"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // this one.
    m_pbClose->setAutoDefault(false);
    connect(m_pbClose, &QPushButton::clicked, this, &TEditStateDialog::CloseClick);
    auto *closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(m_pbClose);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_explanation);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    layout->addWidget(m_details);
    layout->addLayout(closeRow);
}

void TEditStateDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_opened)
        return;
    // Show events come again whenever the dialog is shown anew. The flag is set before the
    // opening, so a failed opening is not repeated by a later show.
    m_opened = true;
    if (!OpenDataSetOnShow(this, *m_data))
        return;
    SetEditState(esIdle);
    m_grid->setFocus();
}

void TEditStateDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    PlaceStatus();
}

QString TEditStateDialog::FirstField() const
{
    return m_def.Details.isEmpty() ? QString() : m_def.Details.first().first;
}

// The two editing states set their own flag and leave the other as it is. The default branch,
// taken for esIdle and for any unknown number, is the one that clears both.
void TEditStateDialog::SetEditState(int state)
{
    switch (state) {
    case esNew:
        m_isNew = true;
        ShowEditStatus(QStringLiteral("Neu"));
        EnableDetails();
        break;
    case esChanged:
        m_isChanged = true;
        ShowEditStatus(QStringLiteral("Geändert"));
        EnableDetails();
        break;
    default:
        m_isNew = false;
        m_isChanged = false;
        ShowEditStatus(QString());
        DisableDetails();
        break;
    }
}

void TEditStateDialog::ShowEditStatus(const QString &text)
{
    m_status = text.trimmed();
    if (m_status.isEmpty()) {
        m_lblStatus->hide();
        return;
    }
    m_lblStatus->setText(QStringLiteral(" Status: ") + m_status + u' ');
    // The label needs its final width before PlaceStatus, which counts back from the group's right
    // end.
    m_lblStatus->adjustSize();
    PlaceStatus();
    m_lblStatus->show();
    m_lblStatus->raise();
}

void TEditStateDialog::PlaceStatus()
{
    if (!m_lblStatus || m_status.isEmpty())
        return;
    // On the group's upper frame, 10 pixels from its right end.
    const QRect group = m_details->geometry();
    // A group at 8 with width 444 and a label 90 wide give 8 + 444 - 90 - 10 = 352.
    m_lblStatus->move(group.left() + group.width() - m_lblStatus->width() - 10, group.top());
}

void TEditStateDialog::EnableDetails()
{
    // Enabling comes first, as a disabled control cannot take the focus.
    m_details->setEnabled(true);
    SetDetailColor(QApplication::palette().color(QPalette::Base));
    const QString first = FirstField();
    if (!first.isEmpty())
        m_binding->Focus(first);
}

void TEditStateDialog::DisableDetails()
{
    m_details->setEnabled(false);
    SetDetailColor(QApplication::palette().color(QPalette::Button));
}

void TEditStateDialog::SetDetailColor(const QColor &color)
{
    m_binding->SetColor(color);
}

// The order matters: the required texts are checked in the controls, then Take fills the record,
// so CheckBeforePost can judge the new values there. The stamps come last, so a refused post
// leaves the audit columns untouched.
bool TEditStateDialog::BeforePost()
{
    for (const auto &[column, message] : m_def.Required) {
        if (!ControlText(m_binding->Control(column)).trimmed().isEmpty())
            continue;
        ShowMsgDlg(message, mtError, mbOK, 0);
        m_binding->Focus(column);
        return false;
    }
    m_binding->Take(); // throws ESilentAbort after its message
    if (!CheckBeforePost())
        return false;
    StampAudit();
    return true;
}

void TEditStateDialog::StampAudit()
{
    if (!m_def.Audit)
        return;
    // Without a user administration or a current user an empty name is stamped.
    const QString user
        = UserAdmin && UserAdmin->CurrentUser ? UserAdmin->CurrentUser->UserID : QString();
    // The moment is read once, so a new row carries exactly the same time as created and as
    // changed.
    const QVariant now = QVariant::fromValue(TDateTime::Now());
    TDDFieldValues &values = m_data->Record().FieldValues;
    values.SetValue(m_def.Audit->AenderVon, user);
    values.SetValue(m_def.Audit->AenderDat, now);
    // Still true during the post, because the flag is cleared by AfterPost. A new row gets four
    // stamps, a changed one two.
    if (m_isNew) {
        values.SetValue(m_def.Audit->ErstellVon, user);
        values.SetValue(m_def.Audit->ErstellDat, now);
    }
}

// QDialog sends Escape and the title bar's close through here. With no row in editing the question
// is skipped. CloseClick ends with accept instead, so its own question is not followed by a second
// one.
void TEditStateDialog::reject()
{
    if (m_data->Editing()
        && AskToStorePendingChange([this] { return m_data->Post(); }) == TPendingClose::Stay)
        return;
    m_data->Cancel(); // the answer was No
    QDialog::reject();
}

void TEditStateDialog::keyPressEvent(QKeyEvent *event)
{
    // The details' fields leave Enter to the dialog; it stores the row.
    if (IsEnterKey(event) && m_data->Editing() && m_details->isAncestorOf(focusWidget())) {
        (void)m_data->Post(); // a refused row stays in editing with its message shown
        return;
    }
    QDialog::keyPressEvent(event);
}

// After Yes and a successful post, AfterPost has cleared both flags, so the next click closes
// without a question. After No the row is dropped and the dialog closes at once.
void TEditStateDialog::CloseClick()
{
    if (!m_isNew && !m_isChanged) {
        accept();
        return;
    }
    if (ShowMsgDlg(QStringLiteral("Änderungen speichern ?"), mtConfirmation, mbYes | mbNo, 0)
        == mrYes) {
        m_data->Post(); // the dialog stays open; a refused check leaves the row in editing
        return;
    }
    m_data->Cancel();
    accept();
}

/*
 * Edits the portal's settings row through a data set, a field binding and a grid, and starts a
 * transfer by hand. Typed values reach the record through the binding, and BeforePost checks them
 * before they are stored. UpdateClick stores a pending edit, runs the transfer through the run
 * panel, fills the memo with the exchange and reports how it ended. Closing during a run only
 * cancels it and sets m_closeAfterRun; UpdateClick closes the dialog when it is done.
 */
#include "interfaces/ui/dlgonvaraconfig.h"

#include "db/tables/ONVARA.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dberror.h"
#include "foundation/db/dm.h"
#include "foundation/dictionary/dddataset.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/currentrowbinding.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "foundation/ui/controls/qsdbgrid.h"
#include "foundation/ui/controls/qsdbnavigator.h"
#include "foundation/ui/controls/rowformdialog.h"
#include "foundation/ui/forms/formroutines.h"
#include "interfaces/onvara.h"
#include "interfaces/ui/onvararunpanel.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace {

namespace OV = tbl::ONVARA;

const QString kOvHostMissing = QStringLiteral("Bitte tragen Sie den Onvara-Host ein.");
const QString kOvRunNothingTaken = QStringLiteral("Onvara-Abgleich: nichts übernommen");

// A form row takes one field widget, so control and note share a box, without margins to stay in
// line with the other fields. Adding the control to the row makes the box its parent in place of
// the group box.
QWidget *OvWithNote(QWidget *control, const QString &note, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(control);
    row->addWidget(new QLabel(note, box));
    row->addStretch();
    return box;
}

} // namespace

TDlgOnvaraConfig::TDlgOnvaraConfig(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("DlgOnvaraConfig"));
    setWindowTitle(QStringLiteral("Onvara Konfiguration"));
    m_data = new TDDDataSet(OV::TABLE, {OV::OV_Nr}, this);
    m_data->SetSQL(QStringLiteral("select * from %1 order by %2").arg(OV::TABLE, OV::OV_Nr));
    // Any number but 0 shows as "Ja"; an empty value converts to 0 and shows as "Nein".
    const auto flag = [](const QVariant &v) -> QVariant {
        return v.toInt() != 0 ? QStringLiteral("Ja") : QStringLiteral("Nein");
    };
    m_data->SetGridColumns(
        {{OV::OV_Host, QStringLiteral("Server"), {}},
         {OV::OV_Path, QStringLiteral("Pfad"), {}},
         {OV::OV_Interval, QStringLiteral("Intervall"), {}, Qt::AlignRight | Qt::AlignVCenter},
         {OV::OV_Active, QStringLiteral("Autostart"), flag}});
    m_binding = new TFieldBinding(m_data->Record(), this);

    auto *settings = new QGroupBox(QStringLiteral(" Einstellungen "), this);
    auto *form = new QFormLayout(settings);
    // Binds a control to its column and places it in the form in one step, so the order of the
    // calls below is the order of the rows on screen.
    const auto add = [&](QWidget *control, const QString &column, const QString &caption) {
        m_binding->Add(control, column);
        form->addRow(caption, control);
    };
    edUser = new QLineEdit(settings);
    edPwd = new QLineEdit(settings);
    edPwd->setEchoMode(QLineEdit::Password);
    edInterval = new QLineEdit(settings);
    edHost = new QLineEdit(settings);
    edPath = new QLineEdit(settings);
    edUser->setObjectName(QStringLiteral("edUser"));
    edPwd->setObjectName(QStringLiteral("edPwd"));
    edInterval->setObjectName(QStringLiteral("edInterval"));
    edHost->setObjectName(QStringLiteral("edHost"));
    edPath->setObjectName(QStringLiteral("edPath"));
    add(edUser, OV::OV_User, QStringLiteral("Benutzer"));
    add(edPwd, OV::OV_Pwd, QStringLiteral("Passwort"));
    add(edInterval, OV::OV_Interval, QStringLiteral("Abgleichinterval (Min)"));
    add(edHost, OV::OV_Host, QStringLiteral("Onvarahost/IP"));
    add(edPath, OV::OV_Path, QStringLiteral("Lokales Verzeichnis "));
    cbActive = new QCheckBox(QStringLiteral("Onvara aktivieren"), settings);
    cbActive->setObjectName(QStringLiteral("cbActive"));
    m_binding->Add(cbActive, OV::OV_Active);
    form->addRow(QString(), OvWithNote(cbActive, QStringLiteral("(Autostart)"), settings));
    // https with the certificate checked; off only for a portal in the hotel's own network.
    cbSSL = new QCheckBox(QStringLiteral("SSL Modus"), settings);
    cbSSL->setObjectName(QStringLiteral("cbSSL"));
    m_binding->Add(cbSSL, OV::OV_SSL);
    form->addRow(QString(), OvWithNote(cbSSL, QStringLiteral("(Gesicherte Verbindung)"), settings));

    m_grid = new TQSDBGrid(this);
    m_grid->setObjectName(QStringLiteral("QSDBGrid1"));
    m_grid->setModel(m_data->Model());
    SetupQSDBGrid(m_grid, qsOptAll);
    // The rows stay in the order of the query, by OV_Nr.
    m_grid->setSortingEnabled(false);
    m_grid->setMinimumHeight(110);
    LinkGridToDataSet(m_grid, m_data);

    auto *dataRow = CreateDataButtonRow(this, m_data, QStringLiteral("btnAbbrechen"),
                                        QStringLiteral("Abbrechen"))
                        .Row;

    memXML = new QPlainTextEdit(this);
    memXML->setObjectName(QStringLiteral("memXML"));
    memXML->setReadOnly(true);
    // Otherwise the document would keep an undo step for the inserted text, which can be large.
    memXML->setUndoRedoEnabled(false);
    memXML->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // 215 of the 225 pixels the dialog grows by; the other 10 leave room for the layout's spacing.
    memXML->setFixedHeight(MemoHeight - 10);
    memXML->hide();
    lbExceptionDisplay = new QLabel(this);
    lbExceptionDisplay->setObjectName(QStringLiteral("lbExceptionDisplay"));
    lbExceptionDisplay->setWordWrap(true);

    auto *btnUpdate = new QPushButton(QStringLiteral("Update"), this);
    btnUpdate->setObjectName(QStringLiteral("Update"));
    auto *btnReset = new QPushButton(QStringLiteral("Reset"), this);
    btnReset->setObjectName(QStringLiteral("btnReset"));
    auto *pbClose = new QPushButton(QStringLiteral("Schließen"), this);
    pbClose->setObjectName(QStringLiteral("pbClose"));
    // Enter in an input field must not press one of these buttons, or it could start a transfer or
    // a reset.
    for (QPushButton *b : {btnUpdate, btnReset, pbClose})
        b->setAutoDefault(false);
    m_run = new TOnvaraRunPanel(this);
    // The close button has to stay usable during a run, where its click reaches reject() and
    // cancels.
    m_run->LetClose(pbClose);
    auto *closeRow = new QHBoxLayout;
    closeRow->addWidget(btnUpdate);
    closeRow->addWidget(btnReset);
    closeRow->addWidget(lbExceptionDisplay, 1);
    closeRow->addWidget(m_run);
    closeRow->addWidget(pbClose);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(settings);
    layout->addWidget(m_grid, 1);
    layout->addLayout(dataRow);
    layout->addLayout(closeRow);
    layout->addWidget(memXML);

    connect(btnUpdate, &QPushButton::clicked, this, &TDlgOnvaraConfig::UpdateClick);
    connect(btnReset, &QPushButton::clicked, this, &TDlgOnvaraConfig::btnResetClick);
    connect(pbClose, &QPushButton::clicked, this, &TDlgOnvaraConfig::reject);
    BindSettingsPanel(this, m_data, m_binding, settings);
    // Hooked into the data set rather than a button, so the Post in UpdateClick is checked as
    // well.
    m_data->AddBeforePost([this] { return BeforePost(); });

    AttachFormStorage(this, objectName() + u'\\');
}

void TDlgOnvaraConfig::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_opened)
        return;
    // A show event comes again whenever the dialog is shown anew. The flag is set before opening,
    // so a failed opening is not repeated and the row is not loaded over a later edit.
    m_opened = true;
    if (!OpenDataSetOnShow(this, *m_data))
        return;
    // The user field is a direct child of the group box, so its parent is the whole settings
    // panel. The check boxes would not do here, as OvWithNote gave them a box of their own.
    ShowSettingsPanel(*m_data, *m_binding, m_binding->Control(OV::OV_User)->parentWidget());
}

// Returning false refuses the storing; the cursor is then put into the field that has to be
// corrected.
bool TDlgOnvaraConfig::BeforePost()
{
    m_binding->Take(); // a refused field has its message and the focus
    TDDFieldValues &values = m_data->Record().FieldValues;
    // Blanks alone count as no host.
    if (values.GetValue(OV::OV_Host).toString().trimmed().isEmpty()) {
        ShowMsgDlg(kOvHostMissing, mtWarning, mbOK);
        edHost->setFocus();
        return false;
    }
    // An empty value reads as 0 and is refused like 0 or -5; 1 is the smallest interval that
    // passes.
    if (values.GetValue(OV::OV_Interval).toInt() < 1) {
        ShowMsgDlg(QStringLiteral("Das Abgleichintervall muss mindestens 1 Minute betragen."),
                   mtWarning, mbOK);
        edInterval->setFocus();
        return false;
    }
    return true;
}

void TDlgOnvaraConfig::reject()
{
    // The run is still on the stack of UpdateClick and uses this dialog's widgets, so the dialog
    // can't close yet; the flag passes the wish on.
    if (m_run->Running()) {
        m_run->Cancel();
        m_closeAfterRun = true;
        return;
    }
    // The dialog stays open when the edited row is not settled.
    if (SettleEditedRow(*m_data))
        QDialog::reject();
}

void TDlgOnvaraConfig::UpdateClick()
{
    // The run reads the stored row: what is typed is stored first.
    if (m_data->Editing() && !m_data->Post())
        return;
    lbExceptionDisplay->clear();
    // The memo shows this run's exchange or none, never the last one's.
    memXML->clear();
    // Enter and space reach the one button that works during the run.
    const QPointer<QWidget> focus = focusWidget();
    // The earlier focus is kept in a QPointer, which turns null if that widget is destroyed while
    // the run handles events.
    m_run->CancelButton()->setFocus();
    try {
        QString countError;
        const QString pwd = ReadOnvaraConfig(DM->cnMain()).Pwd; // the one the run sends
        // ShowExchange is called inside the panel's function, so filling the memo still counts as
        // part of the run: input stays blocked and the progress object is still valid.
        const TOnvaraSync::TResult r = m_run->Shown([&](TOnvaraProgress *progress) {
            TOnvaraSync::TResult done = RunOnvaraTransfer(30, &countError, progress);
            ShowExchange(done, pwd, progress);
            return done;
        });
        // Set before the test of Accepted, so that the text about an answer not matching the
        // account replaces a count error when both occur.
        lbExceptionDisplay->setText(countError);
        // How the run ended stays said until the next one.
        m_run->ShowEnded(r.Accepted ? m_run->LastText() : kOvRunNothingTaken);
        if (!r.Accepted)
            lbExceptionDisplay->setText(
                QStringLiteral("Die Antwort des Portals passt nicht zu diesem Konto; es wurde "
                               "nichts übernommen."));
    } catch (const ESilentAbort &) {
        // A cancelled run is what the user asked for, so it is told in the label and not in a
        // message box as a failure is.
        m_run->ShowEnded(QStringLiteral("Onvara-Abgleich: abgebrochen, nichts übernommen"));
        lbExceptionDisplay->setText(
            QStringLiteral("Der Abgleich wurde abgebrochen; es wurde nichts übernommen."));
    } catch (const std::exception &e) {
        m_run->ShowEnded(QStringLiteral("Onvara-Abgleich: fehlgeschlagen, nichts übernommen"));
        ShowMsgDlg(QStringLiteral("Der Abgleich mit dem Onvara-Portal ist fehlgeschlagen: ")
                       + ExceptionText(e),
                   mtError, mbOK, 0, QString(), ExceptionDetails(e));
    }
    if (focus)
        focus->setFocus();
    // The flag is cleared first because reject() may leave the dialog open over an unsettled row;
    // left set, it would close the dialog after the next run. With the run over, reject() now
    // takes its normal path.
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        reject();
    }
}

void TDlgOnvaraConfig::ShowExchange(const TOnvaraSync::TResult &r, const QString &pwd,
                                    TOnvaraProgress *progress)
{
    // Masking and cutting a large answer, and laying its megabyte out, would hold the window:
    // the text is made on a worker and goes into the memo a piece per turn of the loop.
    QString text;
    // The function writes into a local by reference, and the text is used right after the call, so
    // the call must not return before the worker has finished.
    OnvaraOffWindowThread(progress, [&] { text = OnvaraShownExchange(r.Request, r.Answer, pwd); });
    memXML->clear();
    // A cursor on the document can insert although the memo is read-only for the user.
    QTextCursor end(memXML->document());
    qsizetype at = 0;
    const auto insertPiece = [&] {
        // Whole lines, so that a line break of two characters stays one.
        qsizetype next = text.size();
        // A piece runs to the first line end at or after 32768 characters. With 100000 characters,
        // at = 0 and a line end at 32800, next becomes 32801 and the following piece starts there.
        // If no further line end is found, next stays at the text's end and all the rest goes in
        // at once.
        if (at + MemoPiece < text.size()) {
            const qsizetype lineEnd = text.indexOf(u'\n', at + MemoPiece);
            if (lineEnd >= 0)
                next = lineEnd + 1;
        }
        end.movePosition(QTextCursor::End);
        end.insertText(text.mid(at, next - at));
        at = next;
    };
    // The first piece goes in directly, so a short or empty text needs neither timer nor loop.
    insertPiece();
    if (at >= text.size())
        return;
    QEventLoop loop;
    QTimer piece;
    // The captured locals stay alive because this method does not return before the loop has quit,
    // which happens once the last piece is in.
    connect(&piece, &QTimer::timeout, &loop, [&] {
        insertPiece();
        if (at >= text.size())
            loop.quit();
    });
    // An interval of 0 fires once per turn of the loop, so painting and the cancel button get
    // their turn between two pieces.
    piece.start(0);
    // The run's panel lets no input through but its own.
    loop.exec();
}

void TDlgOnvaraConfig::btnResetClick()
{
    // If the reset reports false, the label keeps what it said.
    if (ResetOnvaraStatus())
        lbExceptionDisplay->setText(
            QStringLiteral("Alle Daten werden mit den nächsten Abgleichen erneut gesendet."));
}

void TDlgOnvaraConfig::keyPressEvent(QKeyEvent *event)
{
    // The modifiers must be Ctrl alone; with Shift added the key goes to the base class, which
    // also handles Escape.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ControlModifier) {
        // The memo takes the added height; the rest of the dialog keeps its size.
        const bool show = memXML->isHidden();
        // Worked out before the memo changes, since showing it can already alter the height. A
        // dialog 600 high goes to 825 and, on hiding, back to 600.
        const int target = height() + (show ? MemoHeight : -MemoHeight);
        // A minimum height left in place could keep the dialog from shrinking again.
        setMinimumHeight(0);
        memXML->setVisible(show);
        resize(width(), target);
        return;
    }
    QDialog::keyPressEvent(event);
}

/*
 * Edits the FTP settings stored in the HOTELPARTNER table, one record at a time, and can start an
 * upload with them by hand. The constructor ties one dataset to both the input fields, through a
 * field binding, and the grid, and registers the check that runs before a post. Data is loaded
 * only at the first show. Typed values pass from the fields into the dataset's record, where they
 * are checked before they are stored. Closing and the manual upload both deal with a pending edit
 * first.
 */
#include "interfaces/ui/dlghotelpartnerconfig.h"

#include "db/tables/HOTELPARTNER.h"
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
#include "interfaces/hotelpartner.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
namespace HPC = tbl::HOTELPARTNER;
} // namespace

// Returns a reference to a function-local static, so a caller can assign the path and every later
// manual upload in this process uses it.
QString &TDlgHotelPartnerConfig::ComCheckCaFile()
{
    static QString file;
    return file;
}

TDlgHotelPartnerConfig::TDlgHotelPartnerConfig(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("DlgHotelPartnerConfig"));
    setWindowTitle(QStringLiteral("HotelPartner Konfiguration"));
    m_data = new TDDDataSet(HPC::TABLE, {HPC::HP_Nr}, this);
    m_data->SetSQL(QStringLiteral("select * from %1 order by %2").arg(HPC::TABLE, HPC::HP_Nr));
    // No password column: the password is stored for the login, never shown.
    m_data->SetGridColumns({{HPC::HP_Host, QStringLiteral("FTP Host"), {}},
                            {HPC::HP_Path, QStringLiteral("FTP Verzeichnis"), {}},
                            {HPC::HP_User, QStringLiteral("FTP User"), {}}});
    m_binding = new TFieldBinding(m_data->Record(), this);

    auto *settings = new QGroupBox(QStringLiteral("Einstellungen"), this);
    settings->setObjectName(QStringLiteral("gbSettings"));
    auto *form = new QFormLayout(settings);
    cbActive = new QCheckBox(QStringLiteral("Aktiv"), settings);
    cbActive->setObjectName(QStringLiteral("cbActive"));
    cbActive->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_binding->Add(cbActive, HPC::HP_Active);
    form->addRow(QString(), cbActive);
    // Each call appends a form row, so the order of the calls below is the order on screen.
    const auto edit = [&](const char *name, const QString &column, const QString &caption) {
        auto *e = new QLineEdit(settings);
        e->setObjectName(QLatin1String(name));
        m_binding->Add(e, column);
        form->addRow(caption, e);
        return e;
    };
    edHost = edit("edHost", HPC::HP_Host, QStringLiteral("FTP Host:"));
    edUser = edit("edUser", HPC::HP_User, QStringLiteral("FTP User:"));
    edPwd = edit("edPwd", HPC::HP_Pwd, QStringLiteral("FTP Passwort:"));
    edPwd->setEchoMode(QLineEdit::Password);
    edPath = edit("edPath", HPC::HP_Path, QStringLiteral("FTP Verzeichnis:"));
    edInterval = edit("edInterval", HPC::HP_Interval, QStringLiteral("Uploadintervall:"));
    cbSSL = new QCheckBox(QStringLiteral("Verschlüsselt (FTPS, Zertifikat wird geprüft)"), settings);
    cbSSL->setObjectName(QStringLiteral("cbSSL"));
    cbSSL->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_binding->Add(cbSSL, HPC::HP_SSL);
    form->addRow(QString(), cbSSL);

    m_grid = new TQSDBGrid(this);
    m_grid->setObjectName(QStringLiteral("QSDBGrid1"));
    m_grid->setModel(m_data->Model());
    SetupQSDBGrid(m_grid, qsOptAll);
    // Rows stay in the order of the select, by HP_Nr.
    m_grid->setSortingEnabled(false);
    m_grid->setMinimumHeight(110);
    LinkGridToDataSet(m_grid, m_data);

    auto *dataRow = CreateDataButtonRow(this, m_data, QStringLiteral("btnAbbrechen"),
                                        QStringLiteral("Abbrechen"))
                        .Row;

    Button1 = new QPushButton(QStringLiteral("ComCheck"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Stays hidden until keyPressEvent sees Ctrl+F10.
    Button1->hide();
    auto *btnClose = new QPushButton(QStringLiteral("Schließen"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Push buttons in a QDialog are auto-default, so without this Enter in an input field could
    // press one of them.
    for (QPushButton *b : {Button1, btnClose})
        b->setAutoDefault(false);
    auto *closeRow = new QHBoxLayout;
    closeRow->addWidget(Button1);
    closeRow->addStretch();
    closeRow->addWidget(btnClose);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(settings);
    layout->addWidget(m_grid, 1);
    layout->addLayout(dataRow);
    layout->addLayout(closeRow);

    connect(Button1, &QPushButton::clicked, this, &TDlgHotelPartnerConfig::Button1Click);
    connect(btnClose, &QPushButton::clicked, this, &TDlgHotelPartnerConfig::reject);
    BindSettingsPanel(this, m_data, m_binding, settings);
    m_data->AddBeforePost([this] { return BeforePost(); });

    // The key is built from the object name, here "DlgHotelPartnerConfig\", so the name must be
    // set before this call, and renaming the dialog changes the key.
    AttachFormStorage(this, objectName() + u'\\');
}

void TDlgHotelPartnerConfig::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_opened)
        return;
    // Set before the attempt to open, so a dialog shown again after a failure does not try a
    // second time.
    m_opened = true;
    if (!OpenDataSetOnShow(this, *m_data))
        return;
    // The parent of edHost is the settings group box, which the constructor keeps in no member.
    ShowSettingsPanel(*m_data, *m_binding, edHost->parentWidget());
}

// Returns false, after a message and with the focus on the faulty field, when a value must not be
// stored. The checks read the record and not the widgets, so the binding has to hand over its
// input first.
bool TDlgHotelPartnerConfig::BeforePost()
{
    m_binding->Take(); // a refused field has its message and the focus
    TDDFieldValues &values = m_data->Record().FieldValues;
    // A host of spaces alone counts as empty; the trimmed text serves the test only and is not
    // written back.
    if (values.GetValue(HPC::HP_Host).toString().trimmed().isEmpty()) {
        ShowMsgDlg(QStringLiteral("Bitte tragen Sie den FTP Host ein."), mtWarning, mbOK);
        edHost->setFocus();
        return false;
    }
    // toInt gives 0 for null or for text that is no number, so those are refused together with 0
    // and negative values; 1 is the smallest interval accepted.
    if (values.GetValue(HPC::HP_Interval).toInt() < 1) {
        ShowMsgDlg(QStringLiteral("Das Uploadintervall muss mindestens 1 Minute betragen."),
                   mtWarning, mbOK);
        edInterval->setFocus();
        return false;
    }
    return true;
}

// The close button, Esc and the window's own close button all end here, so none of them skips the
// question about a pending change. With Stay the dialog remains open and the edit is kept.
void TDlgHotelPartnerConfig::reject()
{
    if (m_data->Editing()
        && AskToStorePendingChange([this] { return m_data->Post(); }) == TPendingClose::Stay)
        return;
    m_data->Cancel();
    QDialog::reject();
}

void TDlgHotelPartnerConfig::Button1Click()
{
    // The check uses the stored row: what is typed is stored first.
    if (m_data->Editing() && !m_data->Post())
        return;
    // Reads the configuration through the main connection, not from the fields. An exception must
    // not leave a slot into Qt's event loop, so a failed upload ends in a message here.
    try {
        HotelPartnerFTPUpload(ReadHotelPartnerConfig(DM->cnMain()), true, false,
                              ComCheckCaFile());
    } catch (const std::exception &e) {
        ShowMsgDlg(QStringLiteral("Der HotelPartner-Upload ist fehlgeschlagen: ")
                       + ExceptionText(e),
                   mtError, mbOK, 0, QString(), ExceptionDetails(e));
    }
}

void TDlgHotelPartnerConfig::keyPressEvent(QKeyEvent *event)
{
    // The modifiers are compared for equality: Ctrl+Shift+F10 does not match and goes on to
    // QDialog, as does Esc, which QDialog turns into reject.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ControlModifier) {
        Button1->show();
        return;
    }
    QDialog::keyPressEvent(event);
}

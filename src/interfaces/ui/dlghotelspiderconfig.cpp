/*
 * Edits the stored settings row of the Hotel-Spider channel manager and lets the user start
 * transfers with it by hand. FormCreate loads the row and writes defaults for unset columns;
 * btnOKClick carries the entries back, checks them and saves. Bound fields pass through m_binding,
 * while the version, the language and the two online limits are copied by hand in both places.
 * Transfers run in a THSTransferThread, which reports back through DoVisualThreadSwap. The
 * connection test waits for its thread, the other transfers do not.
 */
#include "interfaces/ui/dlghotelspiderconfig.h"

#include "booking/channelmanagerswitch.h"
#include "db/tables/HOTELSPIDER.h"
#include "db/tables/OBJEKT.h"
#include "db/tables/OBJTYP.h"
#include "db/tables/RES.h"
#include "foundation/core/datetime.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/dictionary/dddataset.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/settings/configstatus.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "foundation/ui/forms/formroutines.h"
#include "interfaces/hotelspider/hsconfig.h"
#include "interfaces/hotelspider/hstransferthread.h"
#include "interfaces/hotelspider/otamessages.h"
#include "interfaces/onlinelimits.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

namespace HSC = tbl::HOTELSPIDER;

const QString kHSV3 = QStringLiteral("Hotel-Spider V3");
const QString kHSV4 = QStringLiteral("Hotel-Spider V4");
const QString kHSDeutsch = QStringLiteral("Deutsch");
const QString kHSEnglish = QStringLiteral("English");

// Returns the widget with its own type, so that creating, naming and binding can stand in one
// expression.
template<class T> T *HSNamed(T *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Auto-default is off because Enter in a field of a QDialog would otherwise press such a button,
// for instance start a connection test while typing.
QPushButton *HSButton(const char *name, const QString &caption)
{
    auto *b = HSNamed(new QPushButton(caption), name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TDlgHotelSpiderConfig::TDlgHotelSpiderConfig(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("DlgHotelSpiderConfig"));
    setWindowTitle(QStringLiteral("Hotel-Spider Konfiguration"));

    qryHotelSpider = new TDDDataSet(HSC::TABLE, {HSC::HS_NR}, this);
    // Ordered by HS_NR so that, should the table hold several rows, the same first row is edited
    // here and inspected for defaults in FormCreate.
    qryHotelSpider->SetSQL(QStringLiteral("select * from %1 order by %2").arg(HSC::TABLE, HSC::HS_NR));
    qryHotelSpider->AddBeforePost([this] { return qryHotelSpiderBeforePost(); });
    m_binding = new TFieldBinding(qryHotelSpider->Record(), this);

    auto *intro = new QLabel(QStringLiteral(
        "Hinterlegen Sie hier Ihre Hotel-Spider-Zugangsdaten, testen Sie die Kommunikation und "
        "spezifizieren Sie individuelle Einstellungen für Ihre Hotel-Spider-Anbindung.  "));
    intro->setWordWrap(true);

    pcMain = HSNamed(new QTabWidget, "pcMain");

    // Access data
    tsZugangsdaten = HSNamed(new QWidget, "tsZugangsdaten");
    auto *accessGroup = new QGroupBox(QStringLiteral(" Hotel-Spider "));
    auto *access = new QFormLayout(accessGroup);
    cbVersion = HSNamed(new QComboBox, "cbVersion");
    // Free text is possible here, so Version() reads the last character and
    // qryHotelSpiderBeforePost refuses what it cannot read.
    cbVersion->setEditable(true);
    cbVersion->addItems({kHSV3, kHSV4});
    cbVersion->setToolTip(QStringLiteral("Wählen Sie die Schnittstellenversion."));
    access->addRow(QStringLiteral("Version:"), cbVersion);
    edHotelName = HSNamed(new QLineEdit, "HS_HotelName");
    access->addRow(QStringLiteral("Hotelname:"), m_binding->Add(edHotelName, HSC::HS_HOTELNAME));
    edHotelCode = HSNamed(new QLineEdit, "HS_HotelCode");
    access->addRow(QStringLiteral("Hotelcode:"), m_binding->Add(edHotelCode, HSC::HS_HOTELCODE));
    edMsgID = HSNamed(new QLineEdit, "HS_MsgID");
    access->addRow(QStringLiteral("Message ID:"), m_binding->Add(edMsgID, HSC::HS_MSGID));
    edMsgPwd = HSNamed(new QLineEdit, "HS_MsgPwd");
    edMsgPwd->setEchoMode(QLineEdit::Password);
    access->addRow(QStringLiteral("Message Passwort:"), m_binding->Add(edMsgPwd, HSC::HS_MSGPWD));
    btnVerbindungsTest = HSButton("btnVerbindungsTest", QStringLiteral("Verbindung testen"));
    lbTest2 = HSNamed(new QLabel, "lbTest2");
    // A failure's reason may be long (the address and the server's words).
    lbTest2->setWordWrap(true);
    lbTest2->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbTest2->hide();
    // The outcome right of the button, over the rest of the row: a reason wraps there.
    auto *testRow = new QHBoxLayout;
    testRow->addWidget(btnVerbindungsTest, 0, Qt::AlignTop);
    testRow->addWidget(lbTest2, 1);
    access->addRow(QStringLiteral("Verbindungsstatus:"), testRow);
    (new QVBoxLayout(tsZugangsdaten))->addWidget(accessGroup);
    pcMain->addTab(tsZugangsdaten, QStringLiteral(" Zugangsdaten "));

    // Settings
    tsEinstellungen = HSNamed(new QWidget, "tsEinstellungen");
    auto *settingsGroup = new QGroupBox(QStringLiteral(" Hotel-Spider "));
    auto *settings = new QFormLayout(settingsGroup);
    cbActive = m_binding->Add(HSNamed(new QCheckBox(QStringLiteral("Automatisch starten")), "HS_Active"),
                              HSC::HS_ACTIVE);
    settings->addRow(cbActive);
    cbSSL = m_binding->Add(HSNamed(new QCheckBox(QStringLiteral("Gesicherte Verbindung")), "HS_SSL"),
                           HSC::HS_SSL);
    // Every request goes over TLS; the box only tells so.
    cbSSL->setEnabled(false);
    auto *sslRow = new QHBoxLayout;
    sslRow->addWidget(cbSSL);
    sslRow->addWidget(new QLabel(QStringLiteral("(SSL Modus)")));
    sslRow->addStretch();
    settings->addRow(sslRow);
    edDateRange = HSNamed(new QSpinBox, "HS_DateRange");
    edDateRange->setRange(0, 9999);
    settings->addRow(QStringLiteral("Zeitraum:"), m_binding->Add(edDateRange, HSC::HS_DATERANGE));
    edInterval = HSNamed(new QSpinBox, "HS_Interval");
    // The box accepts 0 although a running transfer needs at least 1 minute; CheckInput refuses
    // it, and only while "Automatisch starten" is on.
    edInterval->setRange(0, 9999);
    edInterval->setSuffix(QStringLiteral(" Minuten"));
    settings->addRow(QStringLiteral("Abfrageintervall:"), m_binding->Add(edInterval, HSC::HS_INTERVAL));
    cbLanguage = HSNamed(new QComboBox, "cbLanguage");
    cbLanguage->addItems({kHSDeutsch, kHSEnglish});
    settings->addRow(QStringLiteral("Primäre Sprache:"), cbLanguage);
    cbResImport = m_binding->Add(
        HSNamed(new QCheckBox(QStringLiteral("Reservierungen importieren")), "cbResImport"), HSC::HS_READRES);
    lbResFromDate = HSNamed(new QLabel(QStringLiteral("beginnend ab dem:")), "lbResFromDate");
    deResFromDate = m_binding->Add(HSNamed(new TDDDateEdit, "deResFromDate"), HSC::HS_READRESSTART);
    auto *resRow = new QHBoxLayout;
    resRow->addWidget(cbResImport);
    resRow->addWidget(lbResFromDate);
    resRow->addWidget(deResFromDate);
    resRow->addStretch();
    settings->addRow(resRow);
    cbLog = m_binding->Add(
        HSNamed(new QCheckBox(QStringLiteral("Kommunikation protokollieren")), "HS_LOG"), HSC::HS_LOG);
    // No layout takes this box, so the page is made its parent to own it. It stays bound to HS_LOG
    // although the user does not see it.
    cbLog->setParent(tsEinstellungen);
    cbLog->hide();
    // The limits of what a booking from outside may ask for: the portal's takeover reads them too.
    auto *limitsGroup = new QGroupBox(QStringLiteral(" Grenzen für Online-Buchungen "));
    auto *limits = new QFormLayout(limitsGroup);
    edOnlineMonate = HSNamed(new QSpinBox, "edOnlineMonate");
    // The two limits are not columns of this dataset: FormCreate fills them from
    // TOnlineLimits::Read and btnOKClick saves them. A spin box cuts a value outside its range to
    // the nearest bound.
    edOnlineMonate->setRange(1, TOnlineLimits::MonthsAheadBound);
    edOnlineMonate->setSuffix(QStringLiteral(" Monate"));
    limits->addRow(QStringLiteral("Anreise höchstens voraus:"), edOnlineMonate);
    edOnlineNaechte = HSNamed(new QSpinBox, "edOnlineNaechte");
    edOnlineNaechte->setRange(1, TOnlineLimits::NightsBound);
    edOnlineNaechte->setSuffix(QStringLiteral(" Nächte"));
    limits->addRow(QStringLiteral("Aufenthalt höchstens:"), edOnlineNaechte);
    auto *limitsNote = HSNamed(
        new QLabel(QStringLiteral(
            "Diese Grenzen gelten für die Reservierungen des Channel-Managers und ebenso für "
            "die Buchungen des Onvara-Portals: Was weiter voraus liegt oder länger dauert, "
            "wird nicht übernommen.")),
        "lbOnlineGrenzen");
    limitsNote->setWordWrap(true);
    limits->addRow(limitsNote);
    auto *settingsPage = new QVBoxLayout(tsEinstellungen);
    settingsPage->addWidget(settingsGroup);
    settingsPage->addWidget(limitsGroup);
    pcMain->addTab(tsEinstellungen, QStringLiteral(" Einstellungen "));

    // Support
    tsSupport = HSNamed(new QWidget, "tsSupport");
    memXML = HSNamed(new QPlainTextEdit, "memXML");
    memXML->setReadOnly(true);
    memXML->setLineWrapMode(QPlainTextEdit::NoWrap);
    btnReset = HSButton("btnReset", QStringLiteral("Reset"));
    btnUpdate = HSButton("btnUpdate", QStringLiteral("Update"));
    btnHotelSpider = HSButton("btnHotelSpider", QStringLiteral("partiell"));
    edHSMsgNo = HSNamed(new QSpinBox, "edHSMsgNo");
    // The range is wider than what can be sent; btnHotelSpiderClick checks the number with
    // IsSendableOtaMessage.
    edHSMsgNo->setRange(-99, 99);
    edHSMsgNo->setValue(6);
    auto *supportButtons = new QHBoxLayout;
    // The casts give the list one element type; a braced list of different pointer types would not
    // compile in this loop.
    for (QWidget *w : {static_cast<QWidget *>(btnReset), static_cast<QWidget *>(btnUpdate),
                       static_cast<QWidget *>(btnHotelSpider), static_cast<QWidget *>(edHSMsgNo)})
        supportButtons->addWidget(w);
    supportButtons->addStretch();
    auto *support = new QVBoxLayout(tsSupport);
    support->addWidget(memXML);
    support->addLayout(supportButtons);
    pcMain->addTab(tsSupport, QStringLiteral("Support"));

    const TOkCancelRow buttons = CreateOkCancelRow(this, [this] { btnOKClick(); });
    btnOK = buttons.OK;
    btnCancel = buttons.Cancel;

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(pcMain);
    layout->addLayout(buttons.Row);

    connect(cbResImport, &QCheckBox::toggled, this, [this] { cbResImportClick(); });
    // The version box is not bound to a column, so a change has to put the dataset into edit state
    // here. While FormCreate sets the text, the dataset is already in edit or insert state and
    // nothing happens.
    connect(cbVersion, &QComboBox::currentTextChanged, this, [this] {
        if (qryHotelSpider->Active() && qryHotelSpider->State() == TQSDataSet::dsBrowse)
            qryHotelSpider->Edit();
    });
    connect(btnVerbindungsTest, &QPushButton::clicked, this, [this] { btnVerbindungsTestClick(); });
    connect(btnUpdate, &QPushButton::clicked, this, [this] { btnUpdateClick(); });
    connect(btnHotelSpider, &QPushButton::clicked, this, [this] { btnHotelSpiderClick(); });
    connect(btnReset, &QPushButton::clicked, this, [this] { btnResetClick(); });

    FormCreate();
    adjustSize();
    setMinimumSize(sizeHint());
    AttachFormStorage(this, QStringLiteral("DlgHotelSpiderConfig\\"));
}

TDlgHotelSpiderConfig::~TDlgHotelSpiderConfig() = default;

// Loads the row, or begins a new one if the table is empty, and stores defaults for columns that
// were never set. It must run after the widgets are built and connected. The version is shown
// before the defaults are posted, because the post runs qryHotelSpiderBeforePost, which reads the
// combo box.
void TDlgHotelSpiderConfig::FormCreate()
{
    pcMain->setTabVisible(pcMain->indexOf(tsSupport), false);
    pcMain->setCurrentWidget(tsZugangsdaten);
    try {
        qryHotelSpider->Open();
        TDDFieldValues &v = qryHotelSpider->Record().FieldValues;
        if (qryHotelSpider->IsEmpty()) {
            qryHotelSpider->Insert();
        } else {
            qryHotelSpider->Edit();
        }
        // A stored 4 or more shows V4; 3, a smaller number or no value shows V3.
        cbVersion->setCurrentText(v.GetValue(HSC::HS_VERSION).toInt() > 3 ? kHSV4 : kHSV3);
        // Any stored value but "de", an empty one included, shows English.
        cbLanguage->setCurrentText(v.GetValue(HSC::HS_LANGUAGE).toString() == u"de" ? kHSDeutsch : kHSEnglish);
        // Defaults for what was never set, stored once. The stored row tells what is empty; the
        // record holds its columns' initial values instead.
        const std::unique_ptr<TQuery> stored = DDBasic->NewQuery(
            QStringLiteral("select %1, %2, %3, %4, %5 from %6 order by %7")
                .arg(HSC::HS_SSL, HSC::HS_ACTIVE, HSC::HS_READRES, HSC::HS_READRESSTART, HSC::HS_LOG, HSC::TABLE,
                     HSC::HS_NR));
        stored->Open();
        bool written = false;
        // Sets a column only if the stored row has no value for it. With HS_SSL null and HS_ACTIVE
        // 0, SSL becomes 1 and ACTIVE stays as it is; with an empty table Eof() holds at once and
        // all five columns get their default.
        auto byDefault = [&](const QString &column, const QVariant &value) {
            // A date column holds day 0 for "no date".
            if (!stored->Eof() && !stored->FieldByName(column).isNull()
                && !(column == HSC::HS_READRESSTART && stored->AsDateTime(column).isZero()))
                return;
            v.SetValue(column, value);
            written = true;
        };
        byDefault(HSC::HS_SSL, 1);
        byDefault(HSC::HS_ACTIVE, 0);
        byDefault(HSC::HS_READRES, 0);
        byDefault(HSC::HS_READRESSTART, QVariant::fromValue(TDateTime::Today()));
        byDefault(HSC::HS_LOG, 1);
        stored->Close();
        // m_checkInput is still false, so this post checks the version but neither login nor
        // interval; a new hotel without a login gets its row all the same. If nothing was missing
        // or the post failed, Cancel ends the edit begun above.
        if (!written || !qryHotelSpider->Post())
            qryHotelSpider->Cancel();
        m_binding->Show();
        const TOnlineLimits limits = TOnlineLimits::Read();
        edOnlineMonate->setValue(limits.MaxMonthsAhead);
        edOnlineNaechte->setValue(limits.MaxNights);
    } catch (const std::exception &e) {
        ShowMsgDlg(QString::fromUtf8(e.what()), mtError, mbOK, 0);
        // The constructor is still running, so the dialog cannot be closed yet; the timer rejects
        // it once the event loop runs.
        QTimer::singleShot(0, this, &QDialog::reject);
    }
    // Called directly because toggled is not emitted when loading leaves the box in the state it
    // had.
    cbResImportClick();
}

void TDlgHotelSpiderConfig::cbResImportClick()
{
    lbResFromDate->setEnabled(cbResImport->isChecked());
    deResFromDate->setEnabled(cbResImport->isChecked());
}

// Takes the version from the last character: "Hotel-Spider V4" gives 4, and so does a typed "v4 "
// after trimming. Any other ending gives 0, which counts as no version chosen.
int TDlgHotelSpiderConfig::Version() const
{
    const QString text = cbVersion->currentText().trimmed();
    if (text.endsWith(u'4'))
        return 4;
    if (text.endsWith(u'3'))
        return 3;
    return 0;
}

// Runs before every post of the dataset, and once directly from btnOKClick. The version is checked
// each time, the rest only while m_checkInput is set. Returning false stops the post.
bool TDlgHotelSpiderConfig::qryHotelSpiderBeforePost()
{
    if (Version() == 0) {
        ShowMsgDlg(QStringLiteral("Wählen Sie die Schnittstellenversion."), mtError, mbOK, 0);
        pcMain->setCurrentWidget(tsZugangsdaten);
        cbVersion->setFocus();
        return false;
    }
    return !m_checkInput || CheckInput();
}

bool TDlgHotelSpiderConfig::CheckInput()
{
    // A hotel that takes only the portal's bookings saves the online limits without a login.
    if (!cbActive->isChecked())
        return true;
    if (!CheckLogin())
        return false;
    if (edInterval->value() < 1) {
        ShowMsgDlg(QStringLiteral("Bitte geben Sie ein Abfrageintervall von mindestens 1 Minute an."),
                   mtError, mbOK, 0);
        pcMain->setCurrentWidget(tsEinstellungen);
        edInterval->setFocus();
        return false;
    }
    return true;
}

// Checks the text in the fields, not the stored row, and stops at the first field that fails. The
// text is not trimmed, so blanks count: a hotel code of 17 characters is refused with "1 bis 16
// Zeichen".
bool TDlgHotelSpiderConfig::CheckLogin()
{
    // The channel manager refuses values outside these lengths.
    struct TLimit
    {
        QLineEdit *Edit;
        QString Caption;
        int Max;
    };
    const TLimit limits[] = {{edHotelName, QStringLiteral("Hotelname"), 128},
                             {edHotelCode, QStringLiteral("Hotelcode"), 16},
                             {edMsgID, QStringLiteral("Message ID"), 32},
                             {edMsgPwd, QStringLiteral("Message Passwort"), 16}};
    for (const TLimit &l : limits) {
        const qsizetype n = l.Edit->text().size();
        if (n >= 1 && n <= l.Max)
            continue;
        ShowMsgDlg(QStringLiteral("Bitte geben Sie für \"%1\" 1 bis %2 Zeichen an.").arg(l.Caption).arg(l.Max),
                   mtError, mbOK, 0);
        // The page comes to the front first, so that the focused field can be seen.
        pcMain->setCurrentWidget(tsZugangsdaten);
        l.Edit->setFocus();
        return false;
    }
    return true;
}

// Collects the bound and the unbound entries, checks them, saves the row together with the online
// limits, and then reloads the program's settings. Whenever a step fails the dialog stays open
// with what was typed.
void TDlgHotelSpiderConfig::btnOKClick()
{
    if (qryHotelSpider->State() == TQSDataSet::dsBrowse)
        qryHotelSpider->Edit();
    TDDFieldValues &v = qryHotelSpider->Record().FieldValues;
    try {
        m_binding->Take();
    } catch (const std::exception &) {
        return; // the refused field has shown its message and has the focus
    }
    // An unreadable version puts 0 into the record, but the check below refuses it before anything
    // is posted.
    v.SetValue(HSC::HS_VERSION, Version());
    v.SetValue(HSC::HS_LANGUAGE, cbLanguage->currentText() == kHSDeutsch ? QStringLiteral("de")
                                                                      : QStringLiteral("en"));
    TOnlineLimits limits;
    limits.MaxMonthsAhead = edOnlineMonate->value();
    limits.MaxNights = edOnlineNaechte->value();
    // Checked before the save begins, so that no message waits inside its transaction.
    m_checkInput = true;
    // Post calls the same check again through the hook; by then the input has passed, so no second
    // message appears.
    bool stored = qryHotelSpiderBeforePost();
    // The limits are saved only if the row was posted, and both happen inside one RunSave so that
    // they succeed or fail together.
    if (stored)
        stored = RunSave(QStringLiteral("Fehler beim Speichern der Einstellungen: "),
                         [&] { return qryHotelSpider->Post() && limits.Save(); });
    m_checkInput = false;
    if (!stored)
        return;
    // Reading happens after the save, so the running program gets the stored values; the switch is
    // updated last because the settings must be current by then.
    if (AppConfig && AppConfig->HotelSpider) {
        LoadHotelSpiderConfig(*AppConfig->HotelSpider);
        UpdateChannelManagerSwitch();
    }
    accept();
}

void TDlgHotelSpiderConfig::keyPressEvent(QKeyEvent *event)
{
    // The shortcut toggles the support page. Returning without the base class keeps the key from
    // being handled further.
    if (event->key() == Qt::Key_F10 && (event->modifiers() & Qt::ControlModifier)) {
        const int support = pcMain->indexOf(tsSupport);
        if (pcMain->isTabVisible(support)) {
            pcMain->setTabVisible(support, false);
            pcMain->setCurrentWidget(tsEinstellungen);
        } else {
            pcMain->setTabVisible(support, true);
            pcMain->setCurrentWidget(tsSupport);
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

// Each hand-over replaces both the memo text and the ping result, so the last one to arrive
// counts.
void TDlgHotelSpiderConfig::DoVisualThreadSwap(const QString &XMLMsg, bool Ping)
{
    memXML->setPlainText(XMLMsg);
    PingTest = Ping;
}

// Sends a ping in a thread and waits for it in a local event loop, which keeps the window painted
// and lets the thread's hand-overs through. The result is read from PingTest, the reason for a
// failure from the thread.
void TDlgHotelSpiderConfig::btnVerbindungsTestClick()
{
    if (!CheckLogin())
        return;
    // Cleared first, so that a thread ending without a hand-over shows as a failure and not as the
    // previous test's success.
    PingTest = false;
    lbTest2->setText(QStringLiteral("wird geprüft"));
    // Takes back the green or red of an earlier test.
    lbTest2->setPalette(palette());
    lbTest2->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    repaint();
    QString why;
    {
        THSTransferThread thread(this, hsmPing, AppConfig && AppConfig->HotelSpider
                                                   ? AppConfig->HotelSpider->Version
                                                   : Version());
        QEventLoop loop;
        // Connected before the start and queued, so that even a thread that ends before exec() is
        // noticed: the quit then waits in the event queue. A direct call would reach a loop that
        // is not running yet and be lost, leaving the dialog waiting.
        connect(&thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        thread.start();
        loop.exec();
        // finished is emitted shortly before the thread has really ended, and destroying a QThread
        // that still runs aborts the program.
        thread.wait();
        // The hand-overs queued before the end arrive now.
        QCoreApplication::processEvents();
        // Read while the thread object still exists; a lock held by another transfer takes
        // precedence over the failure text.
        why = thread.Locked()
            ? QStringLiteral("Ein anderer Abgleich mit dem Channel-Manager läuft gerade.")
            : thread.Failure();
    }
    QApplication::restoreOverrideCursor();
    QPalette pal = lbTest2->palette();
    pal.setColor(QPalette::WindowText, PingTest ? QColor(Qt::darkGreen) : QColor(Qt::red));
    lbTest2->setPalette(pal);
    // The reason stands in the window: the console is seen by nobody at the desk.
    lbTest2->setText(PingTest            ? QStringLiteral("OK")
                         : why.isEmpty() ? QStringLiteral("Fehler")
                                         : QStringLiteral("Fehler: ") + why);
}

void TDlgHotelSpiderConfig::StartTransfer(int HSMsgNo)
{
    // The loaded settings decide the version; the combo box counts only if there are none.
    const int version = AppConfig && AppConfig->HotelSpider ? AppConfig->HotelSpider->Version : Version();
    auto *thread = new THSTransferThread(this, HSMsgNo, version);
    QObject *window = parent();
    // The window is asked by method name, so this dialog need not know its class. The signature
    // must match the declared one exactly, or the thread is run from here instead.
    if (window && window->metaObject()->indexOfMethod("StartTransferThread(QThread*)") >= 0) {
        bool started = false;
        QMetaObject::invokeMethod(window, "StartTransferThread", Qt::DirectConnection,
                                  Q_RETURN_ARG(bool, started), Q_ARG(QThread *, thread));
        return;
    }
    // Nobody else holds the thread on this path, so it deletes itself when it has finished.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void TDlgHotelSpiderConfig::btnUpdateClick()
{
    if (!CheckLogin())
        return;
    StartTransfer(-1);
}

void TDlgHotelSpiderConfig::btnHotelSpiderClick()
{
    // Half to even, as the spin edit's value is rounded.
    const int msg = int(std::nearbyint(double(edHSMsgNo->value())));
    // The number is checked before the login, so a number that cannot be sent is refused even with
    // empty login fields.
    if (!IsSendableOtaMessage(msg)) {
        ShowMsgDlg(QStringLiteral("Bitte geben Sie eine Nachrichtennummer von 0 bis 8 an; 2, 4 und 5 "
                                  "haben keinen Inhalt und werden nicht gesendet."),
                   mtError, mbOK, 0);
        edHSMsgNo->setFocus();
        return;
    }
    if (!CheckLogin())
        return;
    StartTransfer(msg);
}

void TDlgHotelSpiderConfig::btnResetClick()
{
    // Everything is marked changed, so that the next transfer sends the whole availability.
    const bool done = RunSave(QStringLiteral("Fehler beim Zurücksetzen: "), [] {
        // Without a where clause each update reaches all rows of its table. The three run in one
        // RunSave, so that objects, object types and reservations are marked together. The
        // template is const: every arg() call builds a new statement from it.
        const QString sql = QStringLiteral("update %1 set %2 = 1");
        DDBasic->NewCommand(sql.arg(tbl::OBJEKT::TABLE, tbl::OBJEKT::OBJ_HSSTATUS))->ExecSQL();
        DDBasic->NewCommand(sql.arg(tbl::OBJTYP::TABLE, tbl::OBJTYP::OBJT_HSSTATUS))->ExecSQL();
        DDBasic->NewCommand(sql.arg(tbl::RES::TABLE, tbl::RES::RES_HSSTATUS))->ExecSQL();
        return true;
    });
    Q_UNUSED(done);
}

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
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <QXmlStreamReader>

#include <algorithm>
#include <vector>

namespace {

namespace OV = tbl::ONVARA;

const QString kOvHostMissing = QStringLiteral("Bitte tragen Sie den Onvara-Host ein.");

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

const QString kOvStars = QStringLiteral("********");

// A part of the text hidden by stars: [From, To) of the text, and the end of the element around
// it, so that a cut inside the element shows it whole.
struct TOvHidden
{
    qsizetype From = 0;
    qsizetype To = 0;
    qsizetype ElementEnd = 0;
};

// How far OvPasswordParts read.
enum class TOvRead {
    Whole, // to the end: well-formed XML
    Settled, // as far as the text with stars is settled beyond what is shown
    Faulty // to a fault: no well-formed XML
};

// The parts of xml that hold a password, read by the document's structure: the content of the
// account's second child (the password the answer check reads, whatever its name) and of every
// element named Pwd in any case and with any prefix, and every text between two tags that is
// the configured password pwd (the whole text of an element without elements). The text is
// read as far as the first shown characters of it with stars are settled, into text, and at
// most to a fault, after which an element of the first two kinds still open is hidden to the
// end and the text is read whole. Decoded and read piece by piece: a reader handed 32 MB at
// once takes most of a second before it reads the first element, while what is shown is
// settled within the first megabytes of a real answer.
TOvRead OvPasswordParts(const QByteArray &xml, const QString &pwd, qsizetype shown,
                        QList<TOvHidden> &hidden, QString &text)
{
    struct TOpen
    {
        qsizetype ContentFrom;
        int Index; // among its parent's elements
        int Elements = 0; // its own elements so far
        bool Hide; // by its name or its place
    };
    std::vector<TOpen> open;
    int hiding = 0; // open elements whose content is hidden
    qsizetype removed = 0; // the characters hidden takes out of the text
    // Hides a part; the parts within it, found before as they end first, become one with it.
    const auto hide = [&](const TOvHidden &h) {
        while (!hidden.isEmpty() && hidden.last().From >= h.From) {
            removed -= hidden.last().To - hidden.last().From - kOvStars.size();
            hidden.removeLast();
        }
        removed += h.To - h.From - kOvStars.size();
        hidden.append(h);
    };
    QXmlStreamReader reader;
    // A prefix nobody declared is read as part of the name.
    reader.setNamespaceProcessing(false);
    // Pieces given as text: the reader keeps to them and counts its offsets in them, whatever
    // encoding the document declares. A token that spans pieces is read again from its start
    // with each piece: two pieces a little larger than what is shown, then the rest.
    QStringDecoder utf8(QStringDecoder::Utf8);
    qsizetype decoded = 0;
    const qsizetype pieceSize = shown + 64 * 1024;
    const auto readMore = [&] {
        const qsizetype left = xml.size() - decoded;
        const QByteArrayView piece = QByteArrayView(xml).sliced(decoded).first(
            decoded < 2 * pieceSize ? std::min(pieceSize, left) : left);
        decoded += piece.size();
        const QString more = utf8.decode(piece);
        text += more;
        reader.addData(more);
    };
    const auto readAll = [&] {
        while (decoded < xml.size())
            readMore();
    };
    text.clear();
    readMore();
    qsizetype textFrom = 0;
    QString between; // the text since the last tag (CDATA and references read)
    for (;;) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::Invalid
            && reader.error() == QXmlStreamReader::PrematureEndOfDocumentError
            && decoded < xml.size()) {
            readMore();
            continue;
        }
        if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument)
            break;
        const qsizetype at = reader.characterOffset();
        if (token == QXmlStreamReader::Characters) {
            between += reader.text();
            continue;
        }
        if (token != QXmlStreamReader::StartElement && token != QXmlStreamReader::EndElement)
            continue;
        // The tag begins at its "<"; an empty element's end is no tag of its own.
        const bool emptyEnd = token == QXmlStreamReader::EndElement && !open.empty()
            && open.back().ContentFrom == at;
        const qsizetype tagFrom = emptyEnd ? at : text.lastIndexOf(u'<', at - 1);
        if (!pwd.isEmpty() && between.size() >= pwd.size() && between.trimmed() == pwd)
            hide({textFrom, tagFrom, tagFrom});
        between.clear();
        textFrom = at;
        if (token == QXmlStreamReader::StartElement) {
            const int index = open.empty() ? 0 : open.back().Elements++;
            const bool secondOfAccount = open.size() == 2 && open[1].Index == 1 && index == 1;
            const QStringView name = reader.name();
            const bool named
                = name.mid(name.lastIndexOf(u':') + 1).compare(u"pwd", Qt::CaseInsensitive) == 0;
            open.push_back({at, index, 0, secondOfAccount || named});
            hiding += open.back().Hide;
            continue;
        }
        const TOpen done = open.back();
        open.pop_back();
        if (done.Hide) {
            --hiding;
            if (tagFrom > done.ContentFrom)
                hide({done.ContentFrom, tagFrom, at});
        }
        // What lies before is settled once no element is open whose content is hidden.
        if (hiding == 0 && at - removed > shown) {
            text.truncate(at);
            return TOvRead::Settled;
        }
    }
    if (!reader.hasError()) {
        readAll(); // what follows the document's end
        return TOvRead::Whole;
    }
    readAll();
    for (const TOpen &o : open)
        if (o.Hide)
            hidden.append({o.ContentFrom, text.size(), text.size()});
    return TOvRead::Faulty;
}

// The characters of text whose UTF-8 fits into bytes, no character cut.
qsizetype OvCharsWithin(const QString &text, qsizetype bytes)
{
    qsizetype used = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size()
            && QChar::isLowSurrogate(text.at(i + 1).unicode());
        const qsizetype size = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (used + size > bytes)
            return i;
        used += size;
        i += pair;
    }
    return text.size();
}

} // namespace

QString OnvaraShownText(const QByteArray &xml, const QString &pwd)
{
    const QString password = pwd.trimmed(); // as the answer check compares it
    QList<TOvHidden> hidden;
    QString text;
    const TOvRead read = OvPasswordParts(xml, password, OnvaraShownBytes, hidden, text);
    if (read != TOvRead::Whole) {
        // Not known to be XML to its end: every place the password stands in, and what looks
        // like its element, is hidden as well.
        if (!password.isEmpty())
            for (qsizetype at = text.indexOf(password); at >= 0;
                 at = text.indexOf(password, at + password.size()))
                hidden.append({at, at + password.size(), at + password.size()});
        static const QRegularExpression element(QStringLiteral("<Pwd>([^<]*)(?:</Pwd>|\\z)"));
        for (auto it = element.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            hidden.append({m.capturedStart(1), m.capturedEnd(1), m.capturedEnd()});
        }
    }
    // Nested and overlapping parts as one.
    std::sort(hidden.begin(), hidden.end(),
              [](const TOvHidden &a, const TOvHidden &b) { return a.From < b.From; });
    QList<TOvHidden> parts;
    for (const TOvHidden &h : hidden) {
        if (parts.isEmpty() || h.From >= parts.last().To) {
            parts.append(h);
            continue;
        }
        parts.last().To = std::max(parts.last().To, h.To);
        parts.last().ElementEnd = std::max(parts.last().ElementEnd, h.ElementEnd);
    }
    // The text with stars, and where each element with stars ends in it.
    QString shown;
    shown.reserve(text.size());
    QList<TOvHidden> stars;
    qsizetype done = 0;
    for (const TOvHidden &h : parts) {
        shown += QStringView(text).mid(done, h.From - done);
        const qsizetype from = shown.size();
        shown += kOvStars;
        stars.append({from, shown.size(), shown.size() + h.ElementEnd - h.To});
        done = h.To;
    }
    shown += QStringView(text).mid(done);

    qsizetype cut = OvCharsWithin(shown, OnvaraShownBytes);
    if (cut == shown.size())
        return shown;
    for (const TOvHidden &s : stars)
        if (s.From < cut && cut < s.ElementEnd)
            cut = s.ElementEnd;
    const QLocale german(QLocale::German, QLocale::Germany);
    return shown.left(cut)
        + QStringLiteral("\n… (gekürzt: gezeigt ist das erste MB von %1 MB)")
              .arg(german.toString(double(xml.size()) / OnvaraShownBytes, 'f', 1));
}

TDlgOnvaraConfig::TDlgOnvaraConfig(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("DlgOnvaraConfig"));
    setWindowTitle(QStringLiteral("Onvara Konfiguration"));
    m_data = new TDDDataSet(OV::TABLE, {OV::OV_Nr}, this);
    m_data->SetSQL(QStringLiteral("select * from %1 order by %2").arg(OV::TABLE, OV::OV_Nr));
    const auto flag = [](const QVariant &v) -> QVariant {
        return v.toInt() != 0 ? QStringLiteral("Ja") : QStringLiteral("Nein");
    };
    m_data->SetGridColumns({{OV::OV_Host, QStringLiteral("Server"), {}},
                            {OV::OV_Path, QStringLiteral("Pfad"), {}},
                            {OV::OV_Interval, QStringLiteral("Intervall"), {},
                             Qt::AlignRight | Qt::AlignVCenter},
                            {OV::OV_Active, QStringLiteral("Autostart"), flag}});
    m_binding = new TFieldBinding(m_data->Record(), this);

    auto *settings = new QGroupBox(QStringLiteral(" Einstellungen "), this);
    auto *form = new QFormLayout(settings);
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
    m_grid->setSortingEnabled(false);
    m_grid->setMinimumHeight(110);
    LinkGridToDataSet(m_grid, m_data);

    auto *dataRow = CreateDataButtonRow(this, m_data, QStringLiteral("btnAbbrechen"),
                                        QStringLiteral("Abbrechen"))
                        .Row;

    memXML = new QPlainTextEdit(this);
    memXML->setObjectName(QStringLiteral("memXML"));
    memXML->setReadOnly(true);
    memXML->setUndoRedoEnabled(false);
    memXML->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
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
    for (QPushButton *b : {btnUpdate, btnReset, pbClose})
        b->setAutoDefault(false);
    m_run = new TOnvaraRunPanel(this);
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
    m_data->AddBeforePost([this] { return BeforePost(); });

    AttachFormStorage(this, objectName() + u'\\');
}

void TDlgOnvaraConfig::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_opened)
        return;
    m_opened = true;
    if (!OpenDataSetOnShow(this, *m_data))
        return;
    ShowSettingsPanel(*m_data, *m_binding, m_binding->Control(OV::OV_User)->parentWidget());
}

bool TDlgOnvaraConfig::BeforePost()
{
    m_binding->Take(); // a refused field has its message and the focus
    TDDFieldValues &values = m_data->Record().FieldValues;
    if (values.GetValue(OV::OV_Host).toString().trimmed().isEmpty()) {
        ShowMsgDlg(kOvHostMissing, mtWarning, mbOK);
        edHost->setFocus();
        return false;
    }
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
    if (m_run->Running()) {
        m_run->Cancel();
        m_closeAfterRun = true;
        return;
    }
    if (SettleEditedRow(*m_data))
        QDialog::reject();
}

void TDlgOnvaraConfig::UpdateClick()
{
    // The run reads the stored row: what is typed is stored first.
    if (m_data->Editing() && !m_data->Post())
        return;
    lbExceptionDisplay->clear();
    // Enter and space reach the one button that works during the run.
    const QPointer<QWidget> focus = focusWidget();
    m_run->CancelButton()->setFocus();
    try {
        QString countError;
        const QString pwd = ReadOnvaraConfig(DM->cnMain()).Pwd; // the one the run sends
        const TOnvaraSync::TResult r = m_run->Shown([&](TOnvaraProgress *progress) {
            TOnvaraSync::TResult done = RunOnvaraTransfer(30, &countError, progress);
            ShowExchange(done, pwd, progress);
            return done;
        });
        lbExceptionDisplay->setText(countError);
        if (!r.Accepted)
            lbExceptionDisplay->setText(
                QStringLiteral("Die Antwort des Portals passt nicht zu diesem Konto; es wurde "
                               "nichts übernommen."));
    } catch (const ESilentAbort &) {
        lbExceptionDisplay->setText(
            QStringLiteral("Der Abgleich wurde abgebrochen; es wurde nichts übernommen."));
    } catch (const std::exception &e) {
        ShowMsgDlg(QStringLiteral("Der Abgleich mit dem Onvara-Portal ist fehlgeschlagen: ")
                       + ExceptionText(e),
                   mtError, mbOK, 0, QString(), ExceptionDetails(e));
    }
    if (focus)
        focus->setFocus();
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
    OnvaraOffWindowThread(progress, [&] {
        text = QStringLiteral("<<<<<<<< Request >>>>>>>>>>\n") + OnvaraShownText(r.Request, pwd)
            + QStringLiteral("\n<<<<<<<< Response >>>>>>>>>>\n") + OnvaraShownText(r.Answer, pwd);
    });
    memXML->clear();
    QTextCursor end(memXML->document());
    qsizetype at = 0;
    const auto insertPiece = [&] {
        // Whole lines, so that a line break of two characters stays one.
        qsizetype next = text.size();
        if (at + MemoPiece < text.size()) {
            const qsizetype lineEnd = text.indexOf(u'\n', at + MemoPiece);
            if (lineEnd >= 0)
                next = lineEnd + 1;
        }
        end.movePosition(QTextCursor::End);
        end.insertText(text.mid(at, next - at));
        at = next;
    };
    insertPiece();
    if (at >= text.size())
        return;
    QEventLoop loop;
    QTimer piece;
    connect(&piece, &QTimer::timeout, &loop, [&] {
        insertPiece();
        if (at >= text.size())
            loop.quit();
    });
    piece.start(0);
    // The run's panel lets no input through but its own.
    loop.exec();
}

void TDlgOnvaraConfig::btnResetClick()
{
    if (ResetOnvaraStatus())
        lbExceptionDisplay->setText(
            QStringLiteral("Alle Daten werden mit den nächsten Abgleichen erneut gesendet."));
}

void TDlgOnvaraConfig::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ControlModifier) {
        // The memo takes the added height; the rest of the dialog keeps its size.
        const bool show = memXML->isHidden();
        const int target = height() + (show ? MemoHeight : -MemoHeight);
        setMinimumHeight(0);
        memXML->setVisible(show);
        resize(width(), target);
        return;
    }
    QDialog::keyPressEvent(event);
}

/*
 * Lets the user choose one of four invoice number formats with a digit count and a start value,
 * and previews the next number. Choose() applies the limits of a format to the input fields,
 * StartwertEdited() rejects bad typing, and Format() reads the widgets back for both the preview
 * and the save. The highest existing number is read once, when the dialog is built, and all
 * previews count from it. Nothing is stored before accept().
 */
#include "billing/ui/dlgnumkreisformat.h"

#include "db/tables/RECHNUNG.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/forms/formroutines.h"

#include <QDate>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace R = tbl::RECHNUNG;

namespace {

// Aggregating over an empty table still gives one row, with a null in it, so the field can be read
// without an end test and null becomes 0.
qint64 LastRechNr()
{
    auto q = DDBasic->NewQuery(QStringLiteral("select max(%1) as NR from %2").arg(R::R_NR, R::TABLE));
    q->Open();
    const QVariant v = q->FieldByName(QStringLiteral("NR"));
    return v.isNull() ? 0 : v.toLongLong();
}

} // namespace

TDlgNumKreisFormat::TDlgNumKreisFormat(QWidget *owner) : QDialog(owner), m_last(LastRechNr())
{
    setObjectName(QStringLiteral("DlgNumKreisFormat"));
    setWindowTitle(QStringLiteral("Rechnungsnummer formatieren"));
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(QStringLiteral(
        "Bestimmen Sie das Format Ihrer Rechnungsnummern. Wählen Sie das Format und den "
        "Startwert oder das Format und die Anzahl der verfügbaren Ziffern Ihrer "
        "Rechnungsnummern."));
    text->setWordWrap(true);
    layout->addWidget(text);
    const QDate today = QDate::currentDate();
    const QString yyyy = QString::number(today.year());
    // The captions use today's date as the example. In March 2024 the second reads 202412345 and
    // the third 2024031234, with the month padded to two digits.
    const QString captions[4] = {
        QStringLiteral("fortlaufend (12345, 12346, ...)"),
        QStringLiteral("Jahr und fortlaufend (%1%2)").arg(yyyy, QStringLiteral("12345")),
        QStringLiteral("Jahr + Monat und fortlaufend (%1%2%3)")
            .arg(yyyy, QStringLiteral("%1").arg(today.month(), 2, 10, QChar(u'0')),
                 QStringLiteral("1234")),
        QStringLiteral("Jahr + Monat und jahresweise fortlaufend")};
    for (int i = 0; i < 4; ++i) {
        m_format[i] = new QRadioButton(captions[i]);
        m_format[i]->setObjectName(QStringLiteral("rbFormat%1").arg(i + 1));
        layout->addWidget(m_format[i]);
        // The clicked signal comes from the user and not from setChecked(), so Choose() can set
        // the buttons itself without triggering a reset. Formats count from 1, array indexes from
        // 0.
        connect(m_format[i], &QRadioButton::clicked, this, [this, i] { Choose(i + 1, true); });
    }
    auto *form = new QFormLayout;
    m_stellen = new QSpinBox;
    m_stellen->setObjectName(QStringLiteral("seStellen"));
    form->addRow(QStringLiteral("Stellen nach Präfix"), m_stellen);
    m_start = new QLineEdit;
    m_start->setObjectName(QStringLiteral("edStartwert"));
    form->addRow(QStringLiteral("Startwert der Nummern"), m_start);
    layout->addLayout(form);
    auto *last = new QLabel(QStringLiteral("Letzte Rechnungsnummer: %1").arg(m_last));
    last->setObjectName(QStringLiteral("lbLetzte"));
    layout->addWidget(last);
    m_next = new QLabel;
    m_next->setObjectName(QStringLiteral("lbNaechste"));
    layout->addWidget(m_next);
    auto *hint = new QLabel(QStringLiteral(
        "Hinweis! Rechnungsnummern können nur aufsteigend vergeben werden. Ein Zurücksetzen auf "
        "kleinere oder gleichgroße Rechnungsnummern ist nicht möglich!"));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("pbOK"));
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("pbAbbrechen"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    const TRechNumFormat stored = TRechNumFormat::Load();
    // The format has to be applied before the values, since it sets the range the spin box clamps
    // to: a stored 6 becomes 4 under format 3. Out-of-range formats are pulled into 1 to 4 because
    // they index the rule table, and passing false keeps the stored start value from being zeroed.
    Choose(std::clamp(stored.Format, 1, 4), false);
    m_stellen->setValue(stored.Stellen);
    m_start->setText(QString::number(stored.Startwert));
    m_acceptedStart = m_start->text();
    // Connected after the stored values are in place, so loading does not trigger previews; the
    // one call below shows the first.
    connect(m_stellen, &QSpinBox::valueChanged, this, &TDlgNumKreisFormat::ShowNext);
    connect(m_start, &QLineEdit::textEdited, this, &TDlgNumKreisFormat::StartwertEdited);
    ShowNext();
    setMinimumSize(sizeHint());
    AttachFormStorage(this, QStringLiteral("DlgNumKreisFormat\\"));
}

void TDlgNumKreisFormat::Choose(int format, bool reset)
{
    for (int i = 0; i < 4; ++i)
        m_format[i]->setChecked(i + 1 == format);
    struct TRule
    {
        bool stellen;
        int min, max;
        bool start;
        int startLength;
    };
    // One row per format: digit count editable, its minimum and maximum, start value editable,
    // longest start value. Format 1 thus fixes the digit count and takes a start of up to ten
    // characters, while format 3 offers 3 or 4 digits and no start value.
    static const TRule rules[4] = {
        {false, 3, 6, true, 10}, {true, 3, 6, false, 6}, {true, 3, 4, false, 4}, {true, 3, 4, true, 4}};
    const TRule &r = rules[format - 1];
    m_stellen->setEnabled(r.stellen);
    m_stellen->setRange(r.min, r.max);
    m_start->setEnabled(r.start);
    m_start->setMaxLength(r.startLength);
    // Changing the range above may already have refreshed the preview, for example when 6 digits
    // shrink to 4. This refresh comes last, so the preview ends up using the reset start value.
    // The accepted text is reset too, or a later rejected entry would bring back the old format's
    // value.
    if (reset) {
        m_start->setText(QStringLiteral("0"));
        m_acceptedStart = m_start->text();
        ShowNext();
    }
}

void TDlgNumKreisFormat::StartwertEdited()
{
    const QString text = m_start->text();
    bool digits = true;
    // Only the ASCII digits pass. An empty field passes as well and counts as 0, so the user can
    // clear it before typing a new value.
    for (const QChar c : text)
        digits = digits && c >= u'0' && c <= u'9';
    if (!digits) {
        ShowMsgDlg(QStringLiteral("Bitte geben Sie nur Ziffern (0-9) ein!"), mtInformation, mbOK);
        // setText() does not emit textEdited, so restoring the last accepted text does not call
        // this method again.
        m_start->setText(m_acceptedStart);
        return;
    }
    // Ten characters can reach 9999999999, hence the 64-bit conversion before comparing.
    // 2100000000 itself is still accepted.
    if (text.toLongLong() > 2100000000) {
        ShowMsgDlg(QStringLiteral("Werte größer als 2100000000 sind nicht zulässig!"),
                   mtInformation, mbOK);
        m_start->setText(m_acceptedStart);
        return;
    }
    m_acceptedStart = text;
    ShowNext();
}

TRechNumFormat TDlgNumKreisFormat::Format() const
{
    TRechNumFormat f;
    for (int i = 0; i < 4; ++i)
        if (m_format[i]->isChecked())
            f.Format = i + 1;
    f.Stellen = m_stellen->value();
    f.Startwert = m_start->text().trimmed().toLongLong();
    return f;
}

void TDlgNumKreisFormat::ShowNext()
{
    // When no number can be formed, the error text takes the number's place in the label.
    const TNextRechNr next = CalcNextRechNr(Format(), m_last, QDate::currentDate());
    m_next->setText(QStringLiteral("Nächste Rechnungsnummer: %1")
                        .arg(next.Ok() ? QString::number(next.Nr) : next.Fehler));
}

void TDlgNumKreisFormat::accept()
{
    // A failed save leaves the dialog open with the choices intact.
    if (!Format().Save())
        return;
    QDialog::accept();
}

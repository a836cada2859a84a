/*
 * Narrows customers down by ranges of their data and bookings plus origin and category, and hands
 * the matching statement to the export dialog. The constructor builds two tab pages of edits;
 * RangeEdit and DateEdit wire each edit so that leaving it runs ReadRangeEdits. That method copies
 * the form into m_auswahl, the one state the statement is built from. Exportieren reads the form
 * once more, turns m_auswahl into SQL with parameters and opens the export dialog on it.
 */
#include "reports/ui/dlgexportkunden.h"

#include "db/tables/KNDHERKUNFT.h"
#include "db/tables/KNDTYP.h"
#include "foundation/db/query.h"
#include "foundation/db/schema.h"
#include "foundation/dictionary/dbexport.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/settings/configstatus.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/export/dlgqsexport.h"
#include "foundation/ui/forms/formroutines.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Fills a choice box from a two-column query: column 0 is kept as the item's data, column 1 is the
// text shown, so the GUID has to be selected first. The box comes back without a parent; the
// caller has to put it into a layout.
QComboBox *GuidBox(const char *name, const QString &sql)
{
    auto *c = new QComboBox;
    c->setObjectName(QString::fromLatin1(name));
    // A blank first entry carries kNullGuid, so an untouched box yields that value and not an
    // empty QVariant.
    c->addItem(QString(), QString(kNullGuid));
    TQuery q(DDBasic->Connection(), sql);
    q.Open();
    for (; !q.Eof(); q.Next())
        c->addItem(q.Field(1).toString(), q.Field(0).toString());
    return c;
}

// One line of a page: caption, "von" edit, "bis" edit.
void AddRange(QGridLayout *grid, const QString &caption, QWidget *von, QWidget *bis)
{
    // An empty QGridLayout already reports one row, so the first range lands in row 1 and four
    // ranges fill rows 1 to 4.
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(caption), row, 0);
    grid->addWidget(new QLabel(QStringLiteral("von")), row, 1);
    grid->addWidget(von, row, 2);
    grid->addWidget(new QLabel(QStringLiteral("bis")), row, 3);
    grid->addWidget(bis, row, 4);
}

} // namespace

// The edit hands itself over when it is left or Return is pressed, so that ReadRangeEdits can put
// the focus back on it. ReadRangeEdits touches every edit and both boxes, so it must not run
// before the constructor has created them all.
QLineEdit *TdlgExportKunden::RangeEdit(const char *name)
{
    auto *e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    connect(e, &QLineEdit::editingFinished, this, [this, e] { ReadRangeEdits(e); });
    return e;
}

TDDDateEdit *TdlgExportKunden::DateEdit(const char *name)
{
    auto *e = new TDDDateEdit;
    e->setObjectName(QString::fromLatin1(name));
    connect(e, &QLineEdit::editingFinished, this, [this, e] { ReadRangeEdits(e); });
    return e;
}

TdlgExportKunden::TdlgExportKunden(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("dlgExportKunden"));
    setWindowTitle(QStringLiteral("Kunden Export / Serienbrief"));
    auto *intro = new QLabel(QStringLiteral(
        "Um die Auswahl der Kunden einzuschränken, geben Sie in die folgenden Felder die "
        "Wertebereiche ein, in denen sich die Kundendaten bewegen sollen:"));
    intro->setWordWrap(true);

    edvonNr = RangeEdit("edvonNr");
    edbisNr = RangeEdit("edbisNr");
    edvonName = RangeEdit("edvonName");
    edbisName = RangeEdit("edbisName");
    edvonPlz = RangeEdit("edvonPlz");
    edbisPlz = RangeEdit("edbisPlz");
    edvonPlz->setMaxLength(10);
    edbisPlz->setMaxLength(10);
    edvonGeb = DateEdit("edvonGeb");
    edbisGeb = DateEdit("edbisGeb");
    namespace H = tbl::KNDHERKUNFT;
    namespace T = tbl::KNDTYP;
    cbKndHerkunft = GuidBox("cbKndHerkunft",
                            QStringLiteral("select %1, %2 from %3 order by %2")
                                .arg(H::KHER_GUID, H::KHER_BEZ, H::TABLE));
    cbKndKategorie = GuidBox("cbKndKategorie",
                             QStringLiteral("select %1, %2 from %3 order by %2")
                                 .arg(T::KTYP_GUID, T::KTYP_BEZ, T::TABLE));
    auto *kunde = new QWidget;
    auto *g1 = new QGridLayout(kunde);
    AddRange(g1, QStringLiteral("Nummer"), edvonNr, edbisNr);
    AddRange(g1, QStringLiteral("Name"), edvonName, edbisName);
    AddRange(g1, QStringLiteral("Postleitzahl"), edvonPlz, edbisPlz);
    AddRange(g1, QStringLiteral("Geburtstage"), edvonGeb, edbisGeb);
    // Taken once before the two boxes are added, hence row + 1 for the second: after four ranges
    // they stand in rows 5 and 6. Each spans columns 2 to 4, the width of both edits and the "bis"
    // between them.
    const int row = g1->rowCount();
    g1->addWidget(new QLabel(QStringLiteral("Kundenherkunft")), row, 0);
    g1->addWidget(cbKndHerkunft, row, 2, 1, 3);
    g1->addWidget(new QLabel(QStringLiteral("Kundenkategorie")), row + 1, 0);
    g1->addWidget(cbKndKategorie, row + 1, 2, 1, 3);

    edvonBuchAnz = RangeEdit("edvonBuchAnz");
    edbisBuchAnz = RangeEdit("edbisBuchAnz");
    edvonLastBuch = DateEdit("edvonLastBuch");
    edbisLastBuch = DateEdit("edbisLastBuch");
    auto *buchung = new QWidget;
    auto *g2 = new QGridLayout(buchung);
    AddRange(g2, QStringLiteral("Buchungsanzahl"), edvonBuchAnz, edbisBuchAnz);
    AddRange(g2, QStringLiteral("Letzte Buchung"), edvonLastBuch, edbisLastBuch);
    edVonLastRes = DateEdit("edVonLastRes");
    edBisLastRes = DateEdit("edBisLastRes");
    edVonLastGast = DateEdit("edVonLastGast");
    edBisLastGast = DateEdit("edBisLastGast");
    AddRange(g2, QStringLiteral("Letzte Reserv."), edVonLastRes, edBisLastRes);
    AddRange(g2, QStringLiteral("Letzter Aufenthalt"), edVonLastGast, edBisLastGast);
    // The row after the last range takes the spare height, which keeps the ranges together at the
    // top.
    g2->setRowStretch(g2->rowCount(), 1);

    auto *pages = new QTabWidget;
    pages->setObjectName(QStringLiteral("PageControl"));
    pages->addTab(kunde, QStringLiteral("Kunde / Buchungsmaster"));
    pages->addTab(buchung, QStringLiteral("Buchung / Aufenthalt"));

    auto *btnExpKunde = new QPushButton(QStringLiteral("Kunden exportieren"));
    btnExpKunde->setObjectName(QStringLiteral("btnExpKunde"));
    btnExpKunde->setDefault(true);
    auto *pbClose = new QPushButton(QStringLiteral("Schließen"));
    pbClose->setObjectName(QStringLiteral("pbClose"));
    pbClose->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnExpKunde);
    buttons->addWidget(pbClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(intro);
    layout->addWidget(pages);
    layout->addLayout(buttons);

    connect(btnExpKunde, &QPushButton::clicked, this, &TdlgExportKunden::Exportieren);
    connect(pbClose, &QPushButton::clicked, this, &QDialog::reject);
    AttachFormStorage(this, QStringLiteral("dlgExportKunden"));
}

// Works on a copy that starts from the last values read, so an edit that fails to parse keeps its
// old value while the others are taken over. With vonNr at 100 and "12x" typed, vonNr stays 100, a
// changed name is still stored and the result is false.
bool TdlgExportKunden::ReadRangeEdits(QWidget *left)
{
    TKundenExportAuswahl a = m_auswahl;
    bool ok = true;
    // An empty number counts as 0, so 0 and blank cannot be told apart afterwards.
    const auto number = [&ok](QLineEdit *e, int &out) {
        const QString t = e->text().trimmed();
        bool valid = true;
        const int n = t.isEmpty() ? 0 : t.toInt(&valid);
        if (valid)
            out = n;
        // Collected instead of returning at once, so that every edit is read and one message
        // covers them all.
        ok = ok && valid;
    };
    // An empty date is accepted and gives a default TDateTime; a filled one loses its time of day.
    const auto date = [&ok](TDDDateEdit *e, TDateTime &out) {
        const bool valid = e->IsEmpty() || e->IsValidInput();
        if (valid)
            out = e->IsEmpty() ? TDateTime() : e->Moment().dateOnly();
        ok = ok && valid;
    };
    number(edvonNr, a.vonNr);
    number(edbisNr, a.bisNr);
    number(edvonBuchAnz, a.vonBuchAnz);
    number(edbisBuchAnz, a.bisBuchAnz);
    date(edvonGeb, a.vonGeb);
    date(edbisGeb, a.bisGeb);
    date(edvonLastBuch, a.vonLastBuch);
    date(edbisLastBuch, a.bisLastBuch);
    date(edVonLastRes, a.vonLastRes);
    date(edBisLastRes, a.bisLastRes);
    date(edVonLastGast, a.vonLastGast);
    date(edBisLastGast, a.bisLastGast);
    a.vonName = edvonName->text();
    a.bisName = edbisName->text();
    a.vonPlz = edvonPlz->text();
    a.bisPlz = edbisPlz->text();
    a.Herkunft = cbKndHerkunft->currentData().toString();
    a.Kategorie = cbKndKategorie->currentData().toString();
    m_auswahl = a;
    if (ok)
        return true;
    ShowMsgDlg(QStringLiteral("Bitte korrekten Wert eingeben."), mtError, mbOK);
    if (left)
        left->setFocus();
    return false;
}

void TdlgExportKunden::Exportieren()
{
    // Declared outside the block so that it outlives the wait cursor, which ends before the export
    // dialog opens.
    std::unique_ptr<TSqlExportSource> source;
    {
        const TWaitCursor wait;
        // The two choice boxes are not connected to anything, so a choice made after the last edit
        // was left gets into m_auswahl only here.
        ReadRangeEdits(nullptr);
        const TKundenExportStatement s = KundenExportStatement(m_auswahl);
        source = std::make_unique<TSqlExportSource>(DDBasic->Connection(), s.Sql, s.Params,
                                                    QStringLiteral("KND"));
        // Every column of the export is offered, whatever the address form shows.
        for (TExportField &f : source->Fields())
            f.Visible = true;
    }
    // The dialog gets a bare pointer; source stays the owner and is freed when this method
    // returns.
    ExecExportDlg(this, QStringLiteral("Kunden exportieren"), source.get(),
                  QDir(TConfigStatus::DocumentsRoot()).filePath(QStringLiteral("Kunden.txt")));
}

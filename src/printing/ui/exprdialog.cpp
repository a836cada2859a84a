/*
 * Edits either one bare expression or a text with expressions in braces, and offers names and
 * functions for insertion. The constructor builds the tree from the variables, the fields and a
 * fixed function table; each entry carries the text to insert, which a double click passes to
 * Insert. m_asTemplate decides both how Insert writes a name and which parser Check uses. OK
 * closes the dialog without running Check, so the caller can receive a text that does not parse.
 */
#include "exprdialog.h"

#include "printing/engine/expression.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Each pair holds the text shown in the tree and the text inserted: "If(Bedingung, Dann, Sonst)"
// explains the arguments, while "If(, , )" leaves their places empty. The strings are read as
// UTF-8 because of the umlaut in the Lookup entry.
const char *const kFunctions[][2] = {
    {"If(Bedingung, Dann, Sonst)", "If(, , )"},
    {"Str(Wert)", "Str()"},
    {"FormatNumber(Zahl, Stellen)", "FormatNumber(, 2)"},
    {"FormatDate(Datum, \"dd.MM.yyyy\")", "FormatDate(, \"dd.MM.yyyy\")"},
    {"Percent(Zahl, Stellen)", "Percent(, 1)"},
    {"Sum(Ausdruck)", "Sum()"},
    {"Count()", "Count()"},
    {"Page()", "Page()"},
    {"Pages()", "Pages()"},
    {"Today()", "Today()"},
    {"Lookup(Tabelle, Feld, Schlüsselfeld, Wert)", "Lookup(\"\", \"\", \"\", )"},
};

} // namespace

TExpressionDialog::TExpressionDialog(const QString &text, bool asTemplate,
                                     const QList<TLlDefinition> &variables,
                                     const QList<TLlDefinition> &fields, QWidget *parent)
    : QDialog(parent)
    , m_asTemplate(asTemplate)
    , m_edit(new QPlainTextEdit(text))
    , m_filter(new QLineEdit)
    , m_names(new QTreeWidget)
    , m_state(new QLabel)
{
    setObjectName(QStringLiteral("TExpressionDialog"));
    setWindowTitle(asTemplate ? QStringLiteral("Text bearbeiten")
                              : QStringLiteral("Ausdruck bearbeiten"));
    m_edit->setObjectName(QStringLiteral("edAusdruck"));
    m_names->setObjectName(QStringLiteral("tvNamen"));
    m_filter->setObjectName(QStringLiteral("edSuche"));
    m_filter->setPlaceholderText(QStringLiteral("Namen suchen"));
    m_filter->setClearButtonEnabled(true);
    connect(m_filter, &QLineEdit::textChanged, this, &TExpressionDialog::Filter);
    m_state->setObjectName(QStringLiteral("lblPruefung"));
    m_names->setHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Typ"), QStringLiteral("Beispielwert")});
    m_names->setColumnWidth(0, 260);
    m_names->setColumnWidth(1, 70);
    // Takes the list by value, so sorting leaves the caller's order alone. Ignoring case puts
    // "artikel" before "Betrag"; a plain comparison would put all capitals first.
    const auto addGroup = [this](const QString &caption, QList<TLlDefinition> defs) {
        std::sort(defs.begin(), defs.end(), [](const TLlDefinition &a, const TLlDefinition &b) {
            return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
        });
        auto *group = new QTreeWidgetItem(m_names, {caption});
        for (const TLlDefinition &d : defs) {
            auto *item
                = new QTreeWidgetItem(group, {d.Name, TypeName(d.Type), d.Value.ToDisplay()});
            // The text to insert is kept apart from the caption, because for functions the two
            // differ.
            item->setData(0, Qt::UserRole, d.Name);
        }
        group->setExpanded(true);
    };
    addGroup(QStringLiteral("Variablen"), variables);
    addGroup(QStringLiteral("Felder"), fields);
    auto *functions = new QTreeWidgetItem(m_names, {QStringLiteral("Funktionen")});
    for (const auto &f : kFunctions) {
        auto *item
            = new QTreeWidgetItem(functions, {QString::fromUtf8(f[0]), QStringLiteral("Funktion")});
        item->setData(0, Qt::UserRole, QString::fromUtf8(f[1]));
    }
    connect(m_names, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        const QString name = item->data(0, Qt::UserRole).toString();
        // The group rows carry no insert text, so a double click on "Variablen" inserts nothing.
        if (!name.isEmpty())
            Insert(name);
    });
    auto *check = new QPushButton(QStringLiteral("&Prüfen"));
    check->setObjectName(QStringLiteral("btnPruefen"));
    // An empty string from Check means that the text parsed; otherwise its message is shown as it
    // is.
    connect(check, &QPushButton::clicked, this, [this] {
        const QString error = Check();
        m_state->setText(error.isEmpty() ? QStringLiteral("Der Ausdruck ist gültig.") : error);
    });
    // A result holds only for the text that was checked, so any edit, including an insertion from
    // the tree, clears it.
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] { m_state->clear(); });
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *names = new QWidget;
    auto *namesLayout = new QVBoxLayout(names);
    namesLayout->setContentsMargins(0, 0, 0, 0);
    auto *search = new QHBoxLayout;
    auto *searchLabel = new QLabel(QStringLiteral("&Suchen:"));
    // The buddy makes the "&" in the label work: Alt+S moves the focus to the search field.
    searchLabel->setBuddy(m_filter);
    search->addWidget(searchLabel);
    search->addWidget(m_filter, 1);
    namesLayout->addLayout(search);
    namesLayout->addWidget(m_names, 1);
    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(m_edit);
    split->addWidget(names);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(check);
    bottom->addWidget(m_state, 1);
    bottom->addWidget(box);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(asTemplate
                                     ? QStringLiteral("Text (Ausdrücke in geschweiften Klammern):")
                                     : QStringLiteral("Ausdruck:")));
    layout->addWidget(split, 1);
    layout->addLayout(bottom);
    m_state->setWordWrap(true);
    resize(700, 520);
}

QString TExpressionDialog::Text() const
{
    return m_edit->toPlainText();
}

// Parses the current text anew on each call and changes nothing in the dialog. The template parser
// accepts plain text around the braces, the other one takes the whole text as a single expression.
QString TExpressionDialog::Check() const
{
    if (m_asTemplate) {
        const TTextTemplate t(Text());
        return t.Error();
    }
    const TExpression e(Text());
    return e.Error();
}

// Runs on each change of the search field and hides rows instead of removing them, so clearing the
// search brings them back. An empty needle is contained in every name and thus shows all rows.
void TExpressionDialog::Filter(const QString &text)
{
    const QString needle = text.trimmed();
    for (int g = 0; g < m_names->topLevelItemCount(); ++g) {
        QTreeWidgetItem *group = m_names->topLevelItem(g);
        int shown = 0;
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem *item = group->child(i);
            // Only the first column is searched, not type or sample value. For functions it
            // includes the argument names: "zahl" finds FormatNumber and Percent.
            const bool match = item->text(0).contains(needle, Qt::CaseInsensitive);
            item->setHidden(!match);
            shown += match ? 1 : 0;
        }
        // A group without a match disappears during a search. With an empty needle it stays, even
        // if it has no entries at all.
        group->setHidden(shown == 0 && !needle.isEmpty());
        // Opens groups the user had closed, so that matches in them can be seen.
        group->setExpanded(true);
    }
}

// Writes at the cursor and replaces selected text. In a template "Sum()" becomes "{Sum()}", since
// only text in braces is evaluated there; a bare expression gets the name alone. The focus returns
// to the editor so that typing can go on.
void TExpressionDialog::Insert(const QString &name)
{
    m_edit->insertPlainText(m_asTemplate ? QLatin1Char('{') + name + QLatin1Char('}') : name);
    m_edit->setFocus();
}

/*
 * Edits one report layout in a modal dialog that shows it as a tree, a property panel and a
 * rendered sample. Changes from the toolbar, the property editors and the mouse go through Modify,
 * which pushes a command with a before and an after copy onto the undo stack; the push calls
 * SetLayout, which rebuilds the tree, restores the selection and renders the sample again. The
 * selection is a path string stored in the tree items, and the editors look its indices up anew in
 * whichever layout they are handed, so they keep no pointer into a layout. The constructor loads
 * the file, so Loaded() has to be asked before exec().
 */
#include "reportdesigner.h"

#include "exprdialog.h"
#include "reportpageview.h"

#include "foundation/messages/msgdlg.h"
#include "foundation/ui/forms/formroutines.h"
#include "printing/engine/layoutfile.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Paths name the parts of a layout: "P" page, "S:n" section, "O:n:i" object of a section, "T"
// table, "H:i" header cell, "F:i" footer cell, "G:g" group, "GH:g:i" / "GF:g:i" its cells,
// "L:l" line, "LC:l:i" cell of a line.
const char *const kSectionNames[] = {"Seitenkopf", "Erste Seite", "Letzte Seite", "Seitenfuß"};

// A template, so that the same lookup serves const and writable layouts and the returned reference
// is const exactly when the layout is. Any index other than 0 to 2 lands on the page footer, so
// the -1 that SectionOf returns for "no section" has to be caught before it gets here.
template<class TLayout> auto &SectionRef(TLayout &l, int i)
{
    switch (i) {
    case 0:
        return l.PageHeader;
    case 1:
        return l.FirstPage;
    case 2:
        return l.LastPage;
    default:
        return l.PageFooter;
    }
}

// Callers read the parts with value(), which yields an empty string past the end, and toInt()
// turns that into 0. A short path such as "H" can therefore be taken apart without a length check,
// but a missing number looks the same as index 0.
QStringList Parts(const QString &path)
{
    return path.split(QLatin1Char(':'));
}

QList<TTableCell> *CellRow(TReportLayout &l, const QString &path)
{
    const QStringList p = Parts(path);
    const QString k = p.value(0);
    if (k == QLatin1String("H"))
        return &l.Table.Header;
    if (k == QLatin1String("F"))
        return &l.Table.Footer;
    const int a = p.value(1).toInt();
    if ((k == QLatin1String("GH") || k == QLatin1String("GF")) && a < l.Table.Groups.size())
        return k == QLatin1String("GH") ? &l.Table.Groups[a].Header : &l.Table.Groups[a].Footer;
    if ((k == QLatin1String("LC") || k == QLatin1String("L")) && a < l.Table.Lines.size())
        return &l.Table.Lines[a].Cells;
    return nullptr;
}

// The cell number stands second after a one-letter kind and third otherwise: "H:3" gives 3,
// "GH:1:2" gives 2. For "L:2" the result is the number of the line and not of a cell, so callers
// deal with "L" paths before they ask.
int CellIndex(const QString &path)
{
    const QStringList p = Parts(path);
    return p.value(0).size() == 1 ? p.value(1).toInt() : p.value(2).toInt();
}

// One undo step, kept as two whole layouts instead of a description of the change, so that any
// edit can be reverted without code of its own. Both directions go through SetLayout, which brings
// tree, panel and preview in line with the restored state.
class TLayoutCommand : public QUndoCommand
{
public:
    TLayoutCommand(TReportDesigner *designer, const TReportLayout &before,
                   const TReportLayout &after, const QString &text)
        : QUndoCommand(text), m_designer(designer), m_before(before), m_after(after)
    {
    }
    void undo() override { m_designer->SetLayout(m_before); }
    void redo() override { m_designer->SetLayout(m_after); }

private:
    // Not owned. The undo stack that holds the command is itself a child of this designer.
    TReportDesigner *m_designer;
    TReportLayout m_before;
    TReportLayout m_after;
};

} // namespace

// The layout is read from file but written to saveFile when one is given; EditLetterhead uses this
// to open a shared letterhead and store the result elsewhere. Relative names are resolved from the
// folder of the file that was read, not from the one that is written.
TReportDesigner::TReportDesigner(TL20_ *ll, const QString &file, const QString &title,
                                 QWidget *parent, const QString &saveFile)
    : QDialog(parent)
    , m_ll(ll)
    , m_file(file)
    , m_saveFile(saveFile.isEmpty() ? file : saveFile)
    , m_baseDir(QFileInfo(file).absolutePath())
    , m_undo(new QUndoStack(this))
    , m_tree(new QTreeWidget)
    , m_props(new QWidget)
    , m_view(new TReportPageView)
    , m_problems(new QListWidget)
{
    setObjectName(QStringLiteral("TReportDesigner"));
    setWindowTitle(
        QStringLiteral("Designer - %1").arg(title.isEmpty() ? QFileInfo(file).fileName() : title));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    QString error;
    // On failure the message is shown and construction ends here, before the toolbar, the layouts
    // and the connections exist. The caller has to check Loaded() and drop the dialog, and done()
    // skips its question about saving.
    m_loaded = LayoutFile::Load(file, m_layout, error);
    if (!m_loaded) {
        ShowMsgDlg(error, mtError, mbOK, 0);
        return;
    }
    // The baseline for Modified() is the layout written back to XML, not the text of the file, so
    // a file that is merely formatted differently does not count as changed.
    m_savedXml = LayoutFile::ToXml(m_layout);

    auto *bar = new QToolBar;
    const auto action = [this, bar](const char *name, const QString &text, auto slot) {
        QAction *a = bar->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QAction *save = action("acSpeichern", QStringLiteral("Speichern"), [this] { Save(); });
    save->setShortcut(QKeySequence::Save);
    // The stack creates these actions itself, so they are enabled only while there is something to
    // undo or redo, and they show the text of the command in question, for example that of "Spalte
    // einfügen".
    QAction *undo = m_undo->createUndoAction(this, QStringLiteral("Rückgängig"));
    undo->setObjectName(QStringLiteral("acRueckgaengig"));
    undo->setShortcut(QKeySequence::Undo);
    QAction *redo = m_undo->createRedoAction(this, QStringLiteral("Wiederholen"));
    redo->setObjectName(QStringLiteral("acWiederholen"));
    redo->setShortcut(QKeySequence::Redo);
    bar->addAction(undo);
    bar->addAction(redo);
    bar->addSeparator();
    action("acText", QStringLiteral("Text"), [this] { AddObject(TLayoutObject::okText); });
    action("acLinie", QStringLiteral("Linie"), [this] { AddObject(TLayoutObject::okLine); });
    action("acRechteck", QStringLiteral("Rechteck"), [this] { AddObject(TLayoutObject::okRect); });
    action("acBild", QStringLiteral("Bild"), [this] { AddObject(TLayoutObject::okImage); });
    action("acDiagramm", QStringLiteral("Diagramm"), [this] { AddObject(TLayoutObject::okChart); });
    bar->addSeparator();
    action("acSpalte", QStringLiteral("Spalte"), [this] { AddCell(); });
    action("acZeile", QStringLiteral("Zeilendefinition"), [this] { AddLine(); });
    action("acGruppe", QStringLiteral("Gruppe"), [this] { AddGroup(); });
    bar->addSeparator();
    action("acEntfernen", QStringLiteral("Entfernen"), [this] { RemoveSelected(); });
    bar->addSeparator();
    m_letterheadAction = action("acBriefkopf", QStringLiteral("Briefkopf bearbeiten"),
                                [this] { EditLetterhead(); });

    m_tree->setObjectName(QStringLiteral("tvLayout"));
    m_tree->setHeaderLabel(QStringLiteral("Aufbau"));
    m_props->setObjectName(QStringLiteral("pnlEigenschaften"));
    m_problems->setObjectName(QStringLiteral("lstHinweise"));
    m_problems->setMaximumHeight(100);
    auto *left = new QSplitter(Qt::Vertical);
    left->setObjectName(QStringLiteral("spLinks"));
    left->addWidget(m_tree);
    auto *propsBox = new QWidget;
    auto *propsLayout = new QVBoxLayout(propsBox);
    propsLayout->setContentsMargins(0, 0, 0, 0);
    propsLayout->addWidget(new QLabel(QStringLiteral("Eigenschaften")));
    propsLayout->addWidget(m_props);
    propsLayout->addStretch();
    // The panel scrolls, so that every row is reached on a small screen too.
    auto *propsScroll = new QScrollArea;
    propsScroll->setObjectName(QStringLiteral("sbEigenschaften"));
    propsScroll->setWidgetResizable(true);
    propsScroll->setFrameShape(QFrame::NoFrame);
    propsScroll->setWidget(propsBox);
    left->addWidget(propsScroll);
    // The properties open at a size to work with, below the tree; the handle between them
    // shows, and neither part can be dragged away.
    left->setChildrenCollapsible(false);
    left->setHandleWidth(7);
    propsScroll->setMinimumHeight(220);
    left->setStretchFactor(0, 2);
    left->setStretchFactor(1, 3);
    left->setSizes({300, 450});
    auto *right = new QWidget;
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(m_view, 1);
    rightLayout->addWidget(
        new QLabel(QStringLiteral("Hinweise (Vorschau mit den Beispielwerten):")));
    rightLayout->addWidget(m_problems);
    auto *split = new QSplitter;
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({360, 840});
    auto *close = new QPushButton(QStringLiteral("&Schließen"));
    close->setObjectName(QStringLiteral("btnSchliessen"));
    // Enter in a property field confirms the field; it must not press a button of the dialog.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(bar);
    layout->addWidget(split, 1);
    layout->addLayout(bottom);
    m_view->SetZoom(75);
    m_view->SetEditable(true);
    connect(m_view, &TReportPageView::PagePressed, this, &TReportDesigner::PagePressed);
    connect(m_view, &TReportPageView::PageDragged, this, &TReportDesigner::PageDragged);
    // Where a section starts depends on the page shown, and it may be absent from the new page, so
    // the mark is worked out again on every page change.
    connect(m_view, &TReportPageView::PageChanged, this,
            [this] { m_view->SetMarked(SelectedRect()); });
    // While BuildTree clears and refills the tree, the current item changes without any choice by
    // the user. The flag keeps the panel from being built for such a passing state; SelectPath
    // updates it once the tree is complete.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] {
        if (!m_building) {
            ShowProperties();
            m_view->SetMarked(SelectedRect());
        }
    });
    resize(1200, 850);
    SetFormStorage(this, QStringLiteral("TReportDesigner"));
    // The tree must be filled before a path can be selected in it, and the preview comes last
    // because it marks the selected part on the pages it has just received.
    BuildTree();
    SelectPath(QStringLiteral("P"));
    RefreshPreview();
    m_letterheadAction->setEnabled(!m_layout.Letterhead.isEmpty());
}

// Compares content instead of asking the undo stack: a value changed and then typed back by hand
// counts as unmodified, although the stack holds two steps.
bool TReportDesigner::Modified() const
{
    return LayoutFile::ToXml(m_layout) != m_savedXml;
}

// Returns true when nothing had to be written, so done() can treat the result as "may close". An
// unmodified layout is not written at all, hence a letterhead that was opened and left alone
// produces no copy at the save path.
bool TReportDesigner::Save()
{
    if (!Modified())
        return true;
    QString error;
    if (!LayoutFile::Save(m_saveFile, m_layout, error)) {
        ShowMsgDlg(error, mtError, mbOK, 0);
        return false;
    }
    // The baseline moves only after a successful write. After a failed one the layout still counts
    // as modified, and closing the dialog asks again.
    m_savedXml = LayoutFile::ToXml(m_layout);
    m_undo->setClean();
    return true;
}

// QDialog sends both the close button's reject() and the closing of the window through done(), so
// this one place covers every way out.
void TReportDesigner::done(int result)
{
    if (m_loaded && Modified()) {
        const int answer = ShowMsgDlg(
            QStringLiteral("Der Report wurde geändert. Möchten Sie die Änderungen speichern?"),
            mtConfirmation, mbYes | mbNo | mbCancel, 0);
        // Returning without calling the base class keeps the dialog open. That happens on cancel
        // and also when saving was wanted but failed, so the changes are still there to be saved.
        if (answer == mrCancel || (answer == mrYes && !Save()))
            return;
    }
    QDialog::done(result);
}

QStringList TReportDesigner::Problems() const
{
    return m_lastProblems;
}

// The way for an edit to reach the layout: the change runs on a copy, and the copy becomes current
// through an undo command. The function is called before Modify returns, so callers may let it
// capture locals by reference and read results such as a new index afterwards.
void TReportDesigner::Modify(const QString &text,
                             const std::function<void(TReportLayout &)> &change)
{
    TReportLayout after = m_layout;
    change(after);
    // An edit without effect leaves no undo step. Text fields depend on this, as they report their
    // content each time they lose the focus, changed or not, and so do drags too short to move
    // anything.
    if (after == m_layout)
        return;
    // push() calls redo() at once and thereby SetLayout. When Modify returns, m_layout, the tree
    // and the preview already show the change, which is why AddObject and the other adders can
    // select their new node straight after it.
    m_undo->push(new TLayoutCommand(this, m_layout, after, text));
}

// Used for a new change, an undo and a redo alike. It assigns the layout directly and must not go
// through Modify, which would push another command from inside a running one.
void TReportDesigner::SetLayout(const TReportLayout &layout)
{
    // Read before BuildTree, because clearing the tree destroys the item that carries the path.
    // The path counts positions: after "O:0:1" of three objects is removed, the same path selects
    // the object that was "O:0:2".
    const QString path = CurrentPath();
    m_layout = layout;
    BuildTree();
    SelectPath(path);
    // The mark set by SelectPath was still computed from the old pages. Rendering replaces them
    // and then sets the mark again at its final place.
    RefreshPreview();
    m_letterheadAction->setEnabled(!m_layout.Letterhead.isEmpty());
}

QString TReportDesigner::CurrentPath() const
{
    const QTreeWidgetItem *item = m_tree->currentItem();
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

// Selects the node with this path, or the page node when the path is gone, for instance after an
// undo took the selected object away. An item is therefore always current afterwards, provided
// BuildTree has run.
void TReportDesigner::SelectPath(const QString &path)
{
    QTreeWidgetItemIterator it(m_tree);
    QTreeWidgetItem *found = nullptr;
    for (; *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == path) {
            found = *it;
            break;
        }
    if (!found)
        found = m_tree->topLevelItem(0);
    m_tree->setCurrentItem(found);
    // Called explicitly because the tree sends no signal when the item was already current. If the
    // signal did come, the panel key matches by now and this call merely refreshes the editors.
    ShowProperties();
    m_view->SetMarked(SelectedRect());
}

// Rebuilds all nodes from m_layout and stores in each the path by which the other methods find its
// part. It leaves no meaningful selection behind, so a call of SelectPath has to follow.
void TReportDesigner::BuildTree()
{
    m_building = true;
    m_tree->clear();
    const auto node = [](QTreeWidgetItem *parent, const QString &text, const QString &path) {
        auto *item = new QTreeWidgetItem(parent, {text});
        item->setData(0, Qt::UserRole, path);
        item->setExpanded(true);
        return item;
    };
    auto *page = new QTreeWidgetItem(m_tree, {QStringLiteral("Seite")});
    page->setData(0, Qt::UserRole, QStringLiteral("P"));
    static const char *const kinds[] = {"Text", "Linie", "Rechteck", "Bild", "Diagramm"};
    // Adds one node for each cell of a row. The caption counts from 1 and the path from 0: the
    // first cell of the header of group 1 is shown as "Spalte 1" and stored as "GH:1:0".
    const auto cells
        = [&node](QTreeWidgetItem *parent, const QList<TTableCell> &row, const QString &prefix) {
              for (int i = 0; i < row.size(); ++i)
                  node(parent, QStringLiteral("Spalte %1: %2").arg(i + 1).arg(row[i].Text.left(30)),
                       QStringLiteral("%1:%2").arg(prefix).arg(i));
          };
    for (int s = 0; s < 4; ++s) {
        // The table is put in ahead of section 2, so the tree reads page header, first page,
        // table, last page, page footer. The section numbers in the paths are not affected by
        // this.
        if (s == 2) {
            auto *table = node(page, QStringLiteral("Tabelle"), QStringLiteral("T"));
            cells(node(table, QStringLiteral("Tabellenkopf"), QStringLiteral("H")),
                  m_layout.Table.Header, QStringLiteral("H"));
            for (int g = 0; g < m_layout.Table.Groups.size(); ++g) {
                auto *group
                    = node(table, QStringLiteral("Gruppe %1").arg(m_layout.Table.Groups[g].Name),
                           QStringLiteral("G:%1").arg(g));
                cells(node(group, QStringLiteral("Gruppenkopf"), QStringLiteral("GH:%1").arg(g)),
                      m_layout.Table.Groups[g].Header, QStringLiteral("GH:%1").arg(g));
                cells(node(group, QStringLiteral("Gruppenfuß"), QStringLiteral("GF:%1").arg(g)),
                      m_layout.Table.Groups[g].Footer, QStringLiteral("GF:%1").arg(g));
            }
            // A line gets two kinds of path: "L:0" stands for the line with its name and
            // condition, "LC:0:3" for a cell in it. Headers and footers use one prefix for the row
            // and its cells.
            for (int l = 0; l < m_layout.Table.Lines.size(); ++l)
                cells(node(table, QStringLiteral("Zeile %1").arg(m_layout.Table.Lines[l].Name),
                           QStringLiteral("L:%1").arg(l)),
                      m_layout.Table.Lines[l].Cells, QStringLiteral("LC:%1").arg(l));
            cells(node(table, QStringLiteral("Tabellenfuß"), QStringLiteral("F")),
                  m_layout.Table.Footer, QStringLiteral("F"));
        }
        auto *section
            = node(page, QString::fromUtf8(kSectionNames[s]), QStringLiteral("S:%1").arg(s));
        const TSection &sec = SectionRef(m_layout, s);
        for (int i = 0; i < sec.Objects.size(); ++i)
            node(section,
                 QStringLiteral("%1 %2").arg(QString::fromUtf8(kinds[sec.Objects[i].Kind]),
                                             sec.Objects[i].Name),
                 QStringLiteral("O:%1:%2").arg(s).arg(i));
    }
    page->setExpanded(true);
    m_building = false;
}

// Renders the unsaved layout as it stands in memory. Without an engine component the method
// returns early, so the layout can still be edited in the tree and the panel, but there are no
// pages and no new hints.
void TReportDesigner::RefreshPreview()
{
    if (!m_ll)
        return;
    QStringList problems;
    const TPageList pages = m_ll->RenderSample(m_layout, m_baseDir, problems);
    m_lastProblems = problems;
    m_problems->clear();
    m_problems->addItems(problems);
    m_view->SetPages(pages);
    m_view->SetMarked(SelectedRect());
}

// The section number for a section or one of its objects, -1 for the page, the table and
// everything inside the table.
int TReportDesigner::SectionOf(const QString &path) const
{
    const QStringList p = Parts(path);
    if (p.value(0) == QLatin1String("S") || p.value(0) == QLatin1String("O"))
        return p.value(1).toInt();
    return -1;
}

// Puts a new object into the selected section, or into the section of the selected object. With
// the page or a part of the table selected, SectionOf gives -1 and the maximum turns that into 0,
// the page header.
void TReportDesigner::AddObject(TLayoutObject::TKind kind)
{
    const int section = qMax(0, SectionOf(CurrentPath()));
    // Indexed by the value of the kind, so the order has to follow the enum; the captions in
    // BuildTree depend on the same order.
    static const char *const names[] = {"Text", "Linie", "Rechteck", "Bild", "Diagramm"};
    const double top = FreeTop(section);
    int index = 0;
    Modify(QStringLiteral("%1 einfügen").arg(QString::fromUtf8(names[kind])),
           [&](TReportLayout &l) {
               TSection &s = SectionRef(l, section);
               TLayoutObject o;
               o.Kind = kind;
               // The number is the count of objects of all kinds plus one: a text added to a
               // section with two lines is called "Text3". After a removal a number can come up
               // again; objects are told apart by position, not by name.
               o.Name = QStringLiteral("%1%2")
                            .arg(QString::fromUtf8(names[kind]))
                            .arg(s.Objects.size() + 1);
               o.Rect = kind == TLayoutObject::okLine
                   ? QRectF(0, top, 50, 0)
                   : QRectF(0, top, 50, kind == TLayoutObject::okChart ? 40 : 6);
               if (kind == TLayoutObject::okText)
                   o.Text = QStringLiteral("Text");
               // The section grows to hold the new object but does not shrink: a chart placed at
               // 20 ends at 60, so a height of 30 becomes 60 while a height of 80 stays.
               s.Height = qMax(s.Height, o.Rect.bottom());
               s.Objects << o;
               index = int(s.Objects.size()) - 1;
           });
    SelectPath(QStringLiteral("O:%1:%2").arg(section).arg(index));
}

// Appends a column to the row of the selected node, at the end of the row and not beside the
// selected cell. If the selection has no row, the first line takes it, or the table header when
// there are no lines yet.
void TReportDesigner::AddCell()
{
    QString path = CurrentPath();
    // The copy serves just to learn whether the path has a row. The row to be extended is looked
    // up again inside Modify, in the layout that will become current.
    TReportLayout probe = m_layout;
    if (!CellRow(probe, path))
        path = m_layout.Table.Lines.isEmpty() ? QStringLiteral("H") : QStringLiteral("LC:0:0");
    int index = 0;
    Modify(QStringLiteral("Spalte einfügen"), [&](TReportLayout &l) {
        if (l.Table.Lines.isEmpty() && path.startsWith(QLatin1String("LC")))
            l.Table.Lines << TTableLine {QStringLiteral("Zeile1"), QString(), {}};
        QList<TTableCell> *row = CellRow(l, path);
        TTableCell c;
        c.Text = QStringLiteral("Spalte");
        row->append(c);
        index = int(row->size()) - 1;
    });
    const QStringList p = Parts(path);
    // Builds the path of the new cell from that of the row: "L:2" becomes "LC:2", "H:3" becomes
    // "H" and "GH:1:0" becomes "GH:1". The new index is then added, giving for instance "GH:1:4".
    const QString prefix = p.value(0) == QLatin1String("L") ? QStringLiteral("LC:") + p.value(1)
        : p.value(0).size() == 1                            ? p.value(0)
                                 : p.value(0) + QLatin1Char(':') + p.value(1);
    SelectPath(QStringLiteral("%1:%2").arg(prefix).arg(index));
}

void TReportDesigner::AddLine()
{
    int index = 0;
    Modify(QStringLiteral("Zeilendefinition einfügen"), [&](TReportLayout &l) {
        TTableLine line;
        line.Name = QStringLiteral("Zeile%1").arg(l.Table.Lines.size() + 1);
        // A new line takes the columns of the first one, so that the table stays aligned.
        if (!l.Table.Lines.isEmpty())
            line.Cells = l.Table.Lines.first().Cells;
        l.Table.Lines << line;
        index = int(l.Table.Lines.size()) - 1;
    });
    SelectPath(QStringLiteral("L:%1").arg(index));
}

void TReportDesigner::AddGroup()
{
    int index = 0;
    Modify(QStringLiteral("Gruppe einfügen"), [&](TReportLayout &l) {
        TTableGroup g;
        g.Name = QStringLiteral("Gruppe%1").arg(l.Table.Groups.size() + 1);
        l.Table.Groups << g;
        index = int(l.Table.Groups.size()) - 1;
    });
    SelectPath(QStringLiteral("G:%1").arg(index));
}

// Takes out the selected object, group, line or cell. The page, the table and the four sections
// are fixed parts of a layout, so nothing happens for them and Modify records no step.
void TReportDesigner::RemoveSelected()
{
    const QString path = CurrentPath();
    const QStringList p = Parts(path);
    const QString k = p.value(0);
    Modify(QStringLiteral("Entfernen"), [&](TReportLayout &l) {
        if (k == QLatin1String("O")) {
            TSection &s = SectionRef(l, p.value(1).toInt());
            if (p.value(2).toInt() < s.Objects.size())
                s.Objects.removeAt(p.value(2).toInt());
        } else if (k == QLatin1String("G") && p.value(1).toInt() < l.Table.Groups.size()) {
            l.Table.Groups.removeAt(p.value(1).toInt());
        } else if (k == QLatin1String("L") && p.value(1).toInt() < l.Table.Lines.size()) {
            l.Table.Lines.removeAt(p.value(1).toInt());
        } else if (path.contains(QLatin1Char(':')) && k != QLatin1String("S")
                   && k != QLatin1String("L") && k != QLatin1String("G")) {
            QList<TTableCell> *row = CellRow(l, path);
            if (row && CellIndex(path) < row->size())
                row->removeAt(CellIndex(path));
        }
    });
}

// For values that exist as a plain double in the layout. It derives the getter and the setter from
// one reference function and leaves the rest to the other overload, which is also called directly
// for rectangle values, where QRectF offers no reference.
void TReportDesigner::AddNumber(const QString &label,
                                const std::function<double &(TReportLayout &)> &ref)
{
    AddNumber(
        label, [ref](TReportLayout &l) { return ref(l); },
        [ref](TReportLayout &l, double v) { ref(l) = v; });
}

// Adds a spin box that reads and writes through functions of a layout. They take the layout as a
// parameter because reading uses m_layout while writing goes to the copy made by Modify.
void TReportDesigner::AddNumber(const QString &label,
                                const std::function<double(TReportLayout &)> &get,
                                const std::function<void(TReportLayout &, double)> &set)
{
    auto *spin = new QDoubleSpinBox;
    spin->setObjectName(label);
    spin->setRange(-10000, 10000);
    spin->setDecimals(1);
    spin->setSuffix(label == QStringLiteral("Größe") ? QStringLiteral(" pt")
                                                     : QStringLiteral(" mm"));
    // Set before the signal is connected, so that showing the value is not taken for an edit. The
    // other editors are filled in the same order.
    spin->setValue(get(m_layout));
    // Without this, every digit typed would be an edit of its own: entering 125 would leave three
    // undo steps and render the sample three times.
    spin->setKeyboardTracking(false);
    m_refreshers << [this, spin, get] {
        // The box rounds to one decimal, so a stored 12.34 is shown as 12.3. Without the block the
        // refresh would report 12.3 as an edit and write it back, possibly in the middle of an
        // undo.
        const QSignalBlocker block(spin);
        spin->setValue(get(m_layout));
    };
    connect(spin, &QDoubleSpinBox::valueChanged, this, [this, set, label](double v) {
        Modify(QStringLiteral("%1 ändern").arg(label), [&](TReportLayout &l) { set(l, v); });
    });
    m_form->addRow(label, spin);
}

void TReportDesigner::AddText(const QString &label,
                              const std::function<QString &(TReportLayout &)> &ref, int mode)
{
    // mode 0: plain text, 1: text with expressions in braces, 2: one bare expression, 3: an
    // image file.
    auto *edit = new QLineEdit(ref(m_layout));
    edit->setObjectName(label);
    m_refreshers << [this, edit, ref] {
        // Setting the text moves the cursor to the end and clears the field's own undo history, so
        // a field that already shows the right text is left alone.
        if (edit->text() == ref(m_layout))
            return;
        const QSignalBlocker block(edit);
        edit->setText(ref(m_layout));
    };
    const auto commit = [this, ref, label](const QString &text) {
        Modify(QStringLiteral("%1 ändern").arg(label), [&](TReportLayout &l) { ref(l) = text; });
    };
    // Comes with Enter and also when the field loses the focus, so a text is stored as a whole and
    // not letter by letter. Repeated reports of the same text end in Modify without a step.
    connect(edit, &QLineEdit::editingFinished, this, [edit, commit] { commit(edit->text()); });
    if (mode == 0) {
        m_form->addRow(label, edit);
        return;
    }
    auto *row = new QHBoxLayout;
    row->addWidget(edit);
    auto *button = new QPushButton(QStringLiteral("..."));
    button->setAutoDefault(false);
    button->setObjectName(label + QStringLiteral("Editor"));
    button->setFixedWidth(30);
    row->addWidget(button);
    if (mode == 3) {
        button->setToolTip(QStringLiteral("Bilddatei auswählen"));
        connect(button, &QPushButton::clicked, this, [this, ref, commit] {
            const QString file = ChooseImage(ref(m_layout));
            // An empty name means the file dialog was cancelled, so the previous image stays. The
            // field can still be emptied by typing.
            if (!file.isEmpty())
                commit(file);
        });
        m_form->addRow(label, row);
        return;
    }
    connect(button, &QPushButton::clicked, this, [this, ref, mode, commit] {
        // Without an engine component the dialog opens with empty lists of variables and fields;
        // the expression itself can still be edited.
        TExpressionDialog dlg(ref(m_layout), mode == 1,
                              m_ll ? m_ll->DesignVariables() : QList<TLlDefinition>(),
                              m_ll ? m_ll->DesignFields() : QList<TLlDefinition>(), this);
        if (dlg.exec() == QDialog::Accepted)
            commit(dlg.Text());
    });
    m_form->addRow(label, row);
}

void TReportDesigner::AddBool(const QString &label,
                              const std::function<bool &(TReportLayout &)> &ref)
{
    auto *box = new QCheckBox(label);
    box->setObjectName(label);
    box->setChecked(ref(m_layout));
    m_refreshers << [this, box, ref] {
        const QSignalBlocker block(box);
        box->setChecked(ref(m_layout));
    };
    connect(box, &QCheckBox::toggled, this, [this, ref, label](bool on) {
        Modify(QStringLiteral("%1 ändern").arg(label), [&](TReportLayout &l) { ref(l) = on; });
    });
    m_form->addRow(QString(), box);
}

void TReportDesigner::AddAlign(const std::function<TAlign &(TReportLayout &)> &ref)
{
    // The index of an entry is cast to TAlign and back, so the entries have to stay in the order
    // of that enum.
    auto *combo = new QComboBox;
    combo->setObjectName(QStringLiteral("Ausrichtung"));
    combo->addItems(
        {QStringLiteral("links"), QStringLiteral("zentriert"), QStringLiteral("rechts")});
    combo->setCurrentIndex(int(ref(m_layout)));
    m_refreshers << [this, combo, ref] {
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(int(ref(m_layout)));
    };
    connect(combo, &QComboBox::currentIndexChanged, this, [this, ref](int i) {
        Modify(QStringLiteral("Ausrichtung ändern"), [&](TReportLayout &l) { ref(l) = TAlign(i); });
    });
    m_form->addRow(QStringLiteral("Ausrichtung"), combo);
}

void TReportDesigner::AddNumberFormat(const std::function<QString &(TReportLayout &)> &ref)
{
    // Only the forms the engine prints; a form typed freely could not be checked here.
    static const QList<QPair<QString, QString>> forms = {
        {QString(), QStringLiteral("wie geliefert")},
        {QStringLiteral("#,##0.00"), QStringLiteral("#,##0.00 (Betrag)")},
        {QStringLiteral("0"), QStringLiteral("0 (ganze Zahl)")},
        {QStringLiteral("#,##0"), QStringLiteral("#,##0 (ganze Zahl, Tausenderpunkt)")},
        {QStringLiteral("0.00"), QStringLiteral("0.00 (zwei Nachkommastellen)")},
    };
    auto *combo = new QComboBox;
    combo->setObjectName(QStringLiteral("Zahlenformat"));
    // The entry shows the description while the bare form travels as its data. The layout stores
    // the data, so the descriptions can be reworded without touching any file.
    for (const auto &f : forms)
        combo->addItem(f.second, f.first);
    // Selects the entry for a form and adds one if the form is not in the list. It is added once,
    // since the next search finds it. This can change the index and is therefore run before the
    // signal is connected or with signals blocked.
    const auto show = [combo](const QString &form) {
        int i = combo->findData(form);
        if (i < 0) {
            // A form written into the file by hand stays shown as it is.
            combo->addItem(form, form);
            i = combo->count() - 1;
        }
        combo->setCurrentIndex(i);
    };
    show(ref(m_layout));
    m_refreshers << [this, combo, ref, show] {
        const QSignalBlocker block(combo);
        show(ref(m_layout));
    };
    connect(combo, &QComboBox::currentIndexChanged, this, [this, ref, combo](int i) {
        const QString form = combo->itemData(i).toString();
        Modify(QStringLiteral("Zahlenformat ändern"), [&](TReportLayout &l) { ref(l) = form; });
    });
    m_form->addRow(QStringLiteral("Zahlenformat"), combo);
}

// Adds four rows for one font. Each edits a single member of it, so a new size leaves family, bold
// and italic as they were and becomes an undo step of its own.
void TReportDesigner::AddFont(const std::function<TFontSpec &(TReportLayout &)> &ref)
{
    auto *family = new QFontComboBox;
    family->setObjectName(QStringLiteral("Schrift"));
    family->setCurrentFont(QFont(ref(m_layout).Family));
    m_refreshers << [this, family, ref] {
        const QSignalBlocker block(family);
        family->setCurrentFont(QFont(ref(m_layout).Family));
    };
    connect(family, &QFontComboBox::currentFontChanged, this, [this, ref](const QFont &f) {
        Modify(QStringLiteral("Schrift ändern"),
               [&](TReportLayout &l) { ref(l).Family = f.family(); });
    });
    m_form->addRow(QStringLiteral("Schrift"), family);
    AddNumber(QStringLiteral("Größe"), [ref](TReportLayout &l) -> double & { return ref(l).Size; });
    AddBool(QStringLiteral("Fett"), [ref](TReportLayout &l) -> bool & { return ref(l).Bold; });
    AddBool(QStringLiteral("Kursiv"), [ref](TReportLayout &l) -> bool & { return ref(l).Italic; });
}

// Tells which set of editors the selection needs. For an object the kind is added to the path,
// because undo and removal can put another kind at the same position: the path stays "O:0:1", but
// a chart needs other rows than a text. An index past the end gets "#-", which matches no kind.
QString TReportDesigner::PanelKey() const
{
    const QString path = CurrentPath();
    const QStringList p = Parts(path);
    if (p.value(0) != QLatin1String("O"))
        return path;
    const TSection &s = SectionRef(m_layout, p.value(1).toInt());
    const int i = p.value(2).toInt();
    return i < s.Objects.size() ? path + QLatin1Char('#') + QString::number(s.Objects[i].Kind)
                                : path + QStringLiteral("#-");
}

// Keeps the editors as long as the key is the same and just loads their values again. Each edit
// comes back here through SetLayout, and rebuilding then would take the focus and the cursor from
// the field being used.
void TReportDesigner::ShowProperties()
{
    if (m_form && PanelKey() == m_panelKey) {
        for (const auto &refresh : std::as_const(m_refreshers))
            refresh();
        return;
    }
    RebuildProperties();
}

void TReportDesigner::RebuildProperties()
{
    m_panelKey = PanelKey();
    // The refreshers hold plain pointers to the editors, so they have to go before the editors do.
    m_refreshers.clear();
    // Deleting a layout does not delete the widgets it arranged; these remain children of the
    // panel and are removed in the loop below. A widget can hold one layout only, so the old one
    // has to be gone before the new form is created.
    delete m_props->layout();
    // The editor that asked for the rebuild may still be inside its own signal: it is freed
    // once control is back in the event loop.
    for (QWidget *w : m_props->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        // Hiding takes the focus away, and an editor must not store into a part that is gone.
        w->blockSignals(true);
        w->hide();
        // Taken out of the panel at once, because the deletion comes later and the next rebuild
        // would otherwise find these widgets among the panel's children again.
        w->setParent(nullptr);
        w->deleteLater();
    }
    m_form = new QFormLayout(m_props);
    const QString path = CurrentPath();
    const QStringList p = Parts(path);
    const QString k = p.value(0);
    const int a = p.value(1).toInt();
    const int b = p.value(2).toInt();
    if (k == QLatin1String("P")) {
        AddNumber(QStringLiteral("Breite"),
                  [](TReportLayout &l) -> double & { return l.PageWidth; });
        AddNumber(QStringLiteral("Höhe"),
                  [](TReportLayout &l) -> double & { return l.PageHeight; });
        AddNumber(QStringLiteral("Rand links"),
                  [](TReportLayout &l) -> double & { return l.MarginLeft; });
        AddNumber(QStringLiteral("Rand oben"),
                  [](TReportLayout &l) -> double & { return l.MarginTop; });
        AddNumber(QStringLiteral("Rand rechts"),
                  [](TReportLayout &l) -> double & { return l.MarginRight; });
        AddNumber(QStringLiteral("Rand unten"),
                  [](TReportLayout &l) -> double & { return l.MarginBottom; });
        AddText(
            QStringLiteral("Briefkopf"), [](TReportLayout &l) -> QString & { return l.Letterhead; },
            0);
    } else if (k == QLatin1String("S")) {
        AddNumber(QStringLiteral("Höhe"),
                  [a](TReportLayout &l) -> double & { return SectionRef(l, a).Height; });
    } else if (k == QLatin1String("O")) {
        // Captures the two indices, not the object. Each call finds the object in the layout it is
        // given, which during an edit is the copy that Modify works on.
        const auto obj
            = [a, b](TReportLayout &l) -> TLayoutObject & { return SectionRef(l, a).Objects[b]; };
        // Checked against the current layout before any row is added, because the functions below
        // index the list without a check. The panel stays empty in this case.
        if (b >= SectionRef(m_layout, a).Objects.size())
            return;
        const TLayoutObject::TKind kind = obj(m_layout).Kind;
        AddText(
            QStringLiteral("Name"), [obj](TReportLayout &l) -> QString & { return obj(l).Name; },
            0);
        // Passes the rectangle's own getter and setter as member pointers, so one helper serves
        // all four rows.
        const auto rectRow = [this, obj](const QString &label, qreal (QRectF::*get)() const,
                                         void (QRectF::*set)(qreal)) {
            AddNumber(
                label, [obj, get](TReportLayout &l) { return (obj(l).Rect.*get)(); },
                [obj, set](TReportLayout &l, double v) { (obj(l).Rect.*set)(v); });
        };
        // The move functions keep the size: with x 10 and width 50, entering 20 shifts the right
        // edge from 60 to 70. QRectF::setLeft would hold the edge at 60 and narrow the object to
        // 40.
        rectRow(QStringLiteral("X"), &QRectF::x, &QRectF::moveLeft);
        rectRow(QStringLiteral("Y"), &QRectF::y, &QRectF::moveTop);
        rectRow(QStringLiteral("Breite"), &QRectF::width, &QRectF::setWidth);
        rectRow(QStringLiteral("Höhe"), &QRectF::height, &QRectF::setHeight);
        switch (kind) {
        case TLayoutObject::okText:
            AddText(
                QStringLiteral("Text"),
                [obj](TReportLayout &l) -> QString & { return obj(l).Text; }, 1);
            AddFont([obj](TReportLayout &l) -> TFontSpec & { return obj(l).Font; });
            AddAlign([obj](TReportLayout &l) -> TAlign & { return obj(l).Align; });
            AddNumberFormat([obj](TReportLayout &l) -> QString & { return obj(l).NumberFormat; });
            AddBool(QStringLiteral("Rahmen"), [obj](TReportLayout &l) -> bool & { return obj(l).Border; });
            break;
        case TLayoutObject::okLine:
        case TLayoutObject::okRect:
            AddNumber(QStringLiteral("Linienstärke"),
                      [obj](TReportLayout &l) -> double & { return obj(l).LineWidth; });
            break;
        case TLayoutObject::okImage:
            AddText(
                QStringLiteral("Datei"),
                [obj](TReportLayout &l) -> QString & { return obj(l).Text; }, 3);
            break;
        case TLayoutObject::okChart:
            AddText(
                QStringLiteral("Titel"),
                [obj](TReportLayout &l) -> QString & { return obj(l).Text; }, 1);
            AddText(
                QStringLiteral("Beschriftung"),
                [obj](TReportLayout &l) -> QString & { return obj(l).ChartLabel; }, 2);
            AddText(
                QStringLiteral("Wert"),
                [obj](TReportLayout &l) -> QString & { return obj(l).ChartValue; }, 2);
            AddFont([obj](TReportLayout &l) -> TFontSpec & { return obj(l).Font; });
            break;
        }
        AddText(
            QStringLiteral("Bedingung"),
            [obj](TReportLayout &l) -> QString & { return obj(l).Condition; }, 2);
    } else if (k == QLatin1String("T")) {
        AddText(
            QStringLiteral("Filter"), [](TReportLayout &l) -> QString & { return l.Table.Filter; },
            2);
    } else if (k == QLatin1String("G")) {
        AddText(
            QStringLiteral("Name"),
            [a](TReportLayout &l) -> QString & { return l.Table.Groups[a].Name; }, 0);
        AddText(
            QStringLiteral("Ausdruck"),
            [a](TReportLayout &l) -> QString & { return l.Table.Groups[a].Expr; }, 2);
    } else if (k == QLatin1String("L")) {
        AddText(
            QStringLiteral("Name"),
            [a](TReportLayout &l) -> QString & { return l.Table.Lines[a].Name; }, 0);
        AddText(
            QStringLiteral("Bedingung"),
            [a](TReportLayout &l) -> QString & { return l.Table.Lines[a].Condition; }, 2);
    } else if (path.contains(QLatin1Char(':'))) {
        // What remains here are paths inside the table's rows. The copy is used for the bounds
        // check alone; the function below repeats the lookup for each layout it is given and
        // relies on this check.
        TReportLayout probe = m_layout;
        QList<TTableCell> *row = CellRow(probe, path);
        const int i = CellIndex(path);
        if (!row || i >= row->size())
            return;
        const auto cell
            = [path, i](TReportLayout &l) -> TTableCell & { return (*CellRow(l, path))[i]; };
        AddNumber(QStringLiteral("Breite"),
                  [cell](TReportLayout &l) -> double & { return cell(l).Width; });
        AddText(
            QStringLiteral("Text"), [cell](TReportLayout &l) -> QString & { return cell(l).Text; },
            1);
        AddFont([cell](TReportLayout &l) -> TFontSpec & { return cell(l).Font; });
        AddAlign([cell](TReportLayout &l) -> TAlign & { return cell(l).Align; });
        AddNumberFormat([cell](TReportLayout &l) -> QString & { return cell(l).NumberFormat; });
        AddBool(QStringLiteral("Rahmen"), [cell](TReportLayout &l) -> bool & { return cell(l).Border; });
    }
}

// Works out where a section starts on the page shown, in page millimetres, by comparing a drawn
// item with its object in the layout: drawn at (25, 30) and placed at (5, 10), the section starts
// at (20, 20). It returns false and leaves origin untouched when the section cannot be located on
// this page.
bool TReportDesigner::SectionOrigin(int section, QPointF &origin) const
{
    const TPageList &pages = m_view->Pages();
    if (pages.isEmpty() || section < 0 || section > 3)
        return false;
    const TSection &s = SectionRef(m_layout, section);
    // The pages can still belong to the layout before a change, because SelectPath asks for the
    // mark before the preview is rendered again. The object index is therefore checked against the
    // current list.
    for (const TPageItem &item : pages[m_view->PageIndex()].Items) {
        // A chart draws its parts inside its rectangle, not at its corner.
        if (item.Section != section || item.Object < 0 || item.Object >= s.Objects.size()
            || s.Objects[item.Object].Kind == TLayoutObject::okChart)
            continue;
        origin = item.Rect.topLeft() - s.Objects[item.Object].Rect.topLeft();
        return true;
    }
    // With nothing drawn to measure by, the page header is taken to start at the page margins. The
    // other sections have no such fixed place and stay unknown.
    if (section == 0) {
        origin = QPointF(m_layout.MarginLeft, m_layout.MarginTop);
        return true;
    }
    return false;
}

QRectF TReportDesigner::SelectedRect() const
{
    const QStringList p = Parts(CurrentPath());
    if (p.value(0) != QLatin1String("O"))
        return QRectF();
    const int section = p.value(1).toInt();
    const int index = p.value(2).toInt();
    QPointF origin;
    if (index >= SectionRef(m_layout, section).Objects.size() || !SectionOrigin(section, origin))
        return QRectF();
    // The stored rectangle is relative to its section and is shifted to page coordinates. A line
    // of 50 by 0 goes out as it is; only a rectangle without width and height is widened, as it
    // would otherwise be a null rectangle like the one that stands for "no mark".
    QRectF r = SectionRef(m_layout, section).Objects[index].Rect.translated(origin);
    // A line has no height; its mark still needs one to be seen.
    if (r.width() == 0 && r.height() == 0)
        r.setWidth(0.1);
    return r;
}

// Finds the object under the mouse, selects it and remembers it for a drag. It looks among the
// drawn items first and then among the places in the layout. A press on an empty spot keeps the
// selection but clears the remembered path, so a drag from there moves nothing.
void TReportDesigner::PagePressed(const QPointF &mm)
{
    m_dragPath.clear();
    const TPageList &pages = m_view->Pages();
    if (pages.isEmpty())
        return;
    QString path;
    // The topmost object drawn wins; thin lines get a millimetre around them to be hit.
    const QList<TPageItem> &items = pages[m_view->PageIndex()].Items;
    // Runs backwards because later items are drawn over earlier ones. The rectangle is normalized
    // first, since one with negative width or height would turn the added millimetre into a
    // smaller area.
    for (qsizetype i = items.size() - 1; i >= 0 && path.isEmpty(); --i)
        if (items[i].Section >= 0 && items[i].Rect.normalized().adjusted(-1, -1, 1, 1).contains(mm))
            path = QStringLiteral("O:%1:%2").arg(items[i].Section).arg(items[i].Object);
    // An object that draws nothing yet (an image without its file, an empty text) is found by
    // its place in the layout.
    for (int s = 3; s >= 0 && path.isEmpty(); --s) {
        QPointF origin;
        if (!SectionOrigin(s, origin))
            continue;
        const QList<TLayoutObject> &objects = SectionRef(m_layout, s).Objects;
        for (qsizetype i = objects.size() - 1; i >= 0 && path.isEmpty(); --i)
            if (objects[i].Rect.translated(origin).normalized().adjusted(-1, -1, 1, 1).contains(mm))
                path = QStringLiteral("O:%1:%2").arg(s).arg(i);
    }
    if (path.isEmpty())
        return;
    SelectPath(path);
    // Set after the selection and only for a hit, so PageDragged moves exactly the object that was
    // pressed, whatever the tree shows by then.
    m_dragPath = path;
}

// Moves the object remembered by the last press. The whole drag arrives as one start and one end
// point and so becomes a single undo step.
void TReportDesigner::PageDragged(const QPointF &from, const QPointF &to)
{
    const QStringList p = Parts(m_dragPath);
    // Used up by the first drag, so another one needs a new press.
    m_dragPath.clear();
    if (p.value(0) == QLatin1String("O")) {
        const int section = p.value(1).toInt();
        const int index = p.value(2).toInt();
        // Half millimetres: what a mouse places exactly enough, and what a layout file reads
        // well.
        const double dx = std::round((to.x() - from.x()) * 2) / 2;
        const double dy = std::round((to.y() - from.y()) * 2) / 2;
        Modify(QStringLiteral("Verschieben"), [&](TReportLayout &l) {
            TSection &s = SectionRef(l, section);
            if (index >= s.Objects.size())
                return;
            QRectF &r = s.Objects[index].Rect;
            r.translate(dx, dy);
            // Takes the larger of both edges because a line drawn upwards has a negative height,
            // so its top lies below its bottom. As with new objects, the section can grow but does
            // not shrink.
            s.Height = qMax(s.Height, qMax(r.top(), r.bottom()));
        });
    }
    // Also when nothing moved: the mark leaves the place the mouse let it go.
    m_view->SetMarked(SelectedRect());
}

// Empty when the layout names no letterhead. The path returned is not proof that the file exists,
// so EditLetterhead checks that and FreeTop lets the loading fail.
QString TReportDesigner::LetterheadFile() const
{
    if (m_layout.Letterhead.isEmpty())
        return QString();
    return LayoutFile::FindFile(m_layout.Letterhead,
                                m_ll ? m_ll->SearchDirs(m_baseDir) : QStringList {m_baseDir});
}

// The first free height for a new object in a section, measured from the top of the section. It
// lies 2 mm below the lowest object: one at 10 with a height of 6 gives 18, and an empty section
// gives 0.
double TReportDesigner::FreeTop(int section) const
{
    const TSection &s = SectionRef(m_layout, section);
    double top = 0;
    for (const TLayoutObject &o : s.Objects)
        top = qMax(top, qMax(o.Rect.top(), o.Rect.bottom()) + 2);
    TReportLayout letterhead;
    QString error;
    // In the page header the letterhead takes up room as well. Its lower edge is counted from the
    // top of the page and is turned into section coordinates: margin 10 plus header 45 less this
    // layout's margin 15 gives 40. If the file cannot be loaded, the error is dropped and the
    // objects alone decide.
    if (section == 0 && !m_layout.Letterhead.isEmpty()
        && LayoutFile::Load(LetterheadFile(), letterhead, error))
        top = qMax(top, letterhead.MarginTop + letterhead.PageHeader.Height - m_layout.MarginTop);
    return top;
}

// Opens the letterhead in a second designer on top of this one. That designer has its own undo
// stack and its own question about saving, so its changes do not appear among the steps here.
void TReportDesigner::EditLetterhead()
{
    const QString found = LetterheadFile();
    if (found.isEmpty())
        return;
    if (!QFileInfo::exists(found)) {
        ShowMsgDlg(
            QStringLiteral("Der Briefkopf \"%1\" wurde nicht gefunden.").arg(m_layout.Letterhead),
            mtError, mbOK, 0);
        return;
    }
    // A letterhead from the template folder is saved as the user's copy beside this layout,
    // which is found first.
    const QString target = QFileInfo(m_layout.Letterhead).isAbsolute()
        ? found
        : QDir(m_baseDir).filePath(m_layout.Letterhead);
    // If loading fails, the constructor has already shown the error, so it is enough to return.
    TReportDesigner letterhead(m_ll, found, QStringLiteral("Briefkopf"), this, target);
    if (!letterhead.Loaded())
        return;
    letterhead.exec();
    // This layout did not change, so nothing has refreshed the sample, but the letterhead's file
    // may have been rewritten.
    RefreshPreview();
}

// Returns the name to store in the layout, or an empty string when the dialog was cancelled. The
// dialog opens in the folder of the current image, or in the layout's folder when there is none.
QString TReportDesigner::ChooseImage(const QString &current)
{
    const QStringList dirs = m_ll ? m_ll->SearchDirs(m_baseDir) : QStringList {m_baseDir};
    QFileDialog dialog(this, QStringLiteral("Bild auswählen"),
                       current.isEmpty()
                           ? m_baseDir
                           : QFileInfo(LayoutFile::FindFile(current, dirs)).absolutePath(),
                       QStringLiteral("Bilder (*.png *.jpg *.jpeg *.bmp *.gif);;Alle Dateien (*)"));
    dialog.setObjectName(QStringLiteral("dlgBild"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    const QString file = dialog.selectedFiles().first();
    // Inside a folder the layout searches, the name stays relative, so the layout can move.
    for (const QString &dir : dirs) {
        // The first folder that contains the file wins: "img/a.png" is kept for a file below it,
        // while "../a.png" is refused. On Windows a file on another drive comes back as an
        // absolute path, which the second test sorts out.
        const QString relative = QDir(dir).relativeFilePath(file);
        if (!dir.isEmpty() && !relative.startsWith(QLatin1String(".."))
            && QFileInfo(relative).isRelative())
            return relative;
    }
    return file;
}

// Runs the designer until it is closed. The error code is returned when the layout could not be
// loaded; otherwise the result is 0, whether or not anything was saved.
int RunReportDesigner(const ReportEngineHooks::TRunInfo &info)
{
    // The cast yields null when the parent is missing or is not a widget; the active window then
    // takes its place, so the dialog still has a window to belong to if there is one.
    QWidget *parent = qobject_cast<QWidget *>(info.Parent);
    TReportDesigner designer(info.Component, info.ProjectFile, info.Title,
                             parent ? parent : QApplication::activeWindow());
    if (!designer.Loaded())
        return LL_ERR_BAD_PROJECT;
    designer.exec();
    return 0;
}

#pragma once

#include "printing/engine/l20.h"
#include "printing/engine/layout.h"

#include <QDialog>

#include <functional>

class QAction;
class QFormLayout;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QUndoStack;
class QWidget;
class TReportPageView;

// The designer of one layout file: the tree of sections, table parts and objects, the
// properties of the selected part, a preview laid out with the sample values of the design run,
// and undo. It saves only to its file and only when something changed.
class TReportDesigner : public QDialog
{
    Q_OBJECT
public:
    TReportDesigner(TL20_ *ll, const QString &file, const QString &title, QWidget *parent = nullptr,
                    const QString &saveFile = QString());

    // False when the file could not be read; the reason has been shown.
    bool Loaded() const { return m_loaded; }
    const TReportLayout &Layout() const { return m_layout; }
    bool Modified() const;
    bool Save();
    QUndoStack *UndoStack() const { return m_undo; }
    QTreeWidget *Tree() const { return m_tree; }
    QStringList Problems() const;
    // Changes the layout as one step that can be undone.
    void Modify(const QString &text, const std::function<void(TReportLayout &)> &change);
    // Sets the whole layout (undo and redo).
    void SetLayout(const TReportLayout &layout);
    void SelectPath(const QString &path);
    QString CurrentPath() const;
    TReportPageView *PageView() const { return m_view; }
    // Where the selected object stands on the shown page, in millimetres; empty when it is not
    // drawn there.
    QRectF SelectedRect() const;
    // The letterhead the layout names, as found beside the layout or in the template folder;
    // empty when it names none.
    QString LetterheadFile() const;
    // Opens the letterhead in a designer of its own; its changes go to the layout's folder.
    void EditLetterhead();

    void done(int result) override;

private:
    void BuildTree();
    // Rebuilds the property panel for the selected part, or only refreshes its editors' values
    // when the panel already shows that part: an editor that changed the layout is still inside
    // its own signal and must not be deleted.
    void ShowProperties();
    void RebuildProperties();
    // What the panel is built for: the path and, for an object, its kind.
    QString PanelKey() const;
    void RefreshPreview();
    void AddObject(TLayoutObject::TKind kind);
    void AddCell();
    void AddLine();
    void AddGroup();
    void RemoveSelected();
    // A click on the page selects the object drawn there; a drag moves it.
    void PagePressed(const QPointF &mm);
    void PageDragged(const QPointF &from, const QPointF &to);
    // The offset of a section on the shown page, found from an object drawn there.
    bool SectionOrigin(int section, QPointF &origin) const;
    // Where a new object of the section is seen: below the objects already there and below the
    // letterhead's page header.
    double FreeTop(int section) const;
    QString ChooseImage(const QString &current);
    // The section a path belongs to (-1: none).
    int SectionOf(const QString &path) const;

    // Property rows bound to the selected part.
    void AddNumber(const QString &label, const std::function<double &(TReportLayout &)> &ref);
    void AddNumber(const QString &label, const std::function<double(TReportLayout &)> &get,
                   const std::function<void(TReportLayout &, double)> &set);
    void AddText(const QString &label, const std::function<QString &(TReportLayout &)> &ref,
                 int mode);
    void AddBool(const QString &label, const std::function<bool &(TReportLayout &)> &ref);
    void AddAlign(const std::function<TAlign &(TReportLayout &)> &ref);
    void AddNumberFormat(const std::function<QString &(TReportLayout &)> &ref);
    void AddFont(const std::function<TFontSpec &(TReportLayout &)> &ref);

    TL20_ *m_ll;
    QString m_file;
    // Where Save writes: the file itself, or for a letterhead read from the template folder its
    // copy in the report folder.
    QString m_saveFile;
    QString m_baseDir;
    TReportLayout m_layout;
    QByteArray m_savedXml;
    bool m_loaded = false;
    QUndoStack *m_undo;
    QTreeWidget *m_tree;
    QWidget *m_props;
    QFormLayout *m_form = nullptr;
    QString m_panelKey;
    // One per editor of the panel: sets it to the layout's value without signalling a change.
    QList<std::function<void()>> m_refreshers;
    TReportPageView *m_view;
    QListWidget *m_problems;
    QStringList m_lastProblems;
    QString m_dragPath;
    QAction *m_letterheadAction = nullptr;
    bool m_building = false;
};

// The engine's design hook.
int RunReportDesigner(const ReportEngineHooks::TRunInfo &info);

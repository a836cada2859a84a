#pragma once

#include "printing/engine/l20.h"
#include "printing/engine/layout.h"

#include <QDialog>

#include <functional>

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
    TReportDesigner(TL20_ *ll, const QString &file, const QString &title,
                    QWidget *parent = nullptr);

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

    void done(int result) override;

private:
    void BuildTree();
    void ShowProperties();
    void RefreshPreview();
    void AddObject(TLayoutObject::TKind kind);
    void AddCell();
    void AddLine();
    void AddGroup();
    void RemoveSelected();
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
    void AddFont(const std::function<TFontSpec &(TReportLayout &)> &ref);

    TL20_ *m_ll;
    QString m_file;
    QString m_baseDir;
    TReportLayout m_layout;
    QByteArray m_savedXml;
    bool m_loaded = false;
    QUndoStack *m_undo;
    QTreeWidget *m_tree;
    QWidget *m_props;
    QFormLayout *m_form = nullptr;
    TReportPageView *m_view;
    QListWidget *m_problems;
    QStringList m_lastProblems;
    bool m_building = false;
};

// The engine's design hook.
int RunReportDesigner(const ReportEngineHooks::TRunInfo &info);

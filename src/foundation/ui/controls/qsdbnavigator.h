#pragma once

#include "foundation/dictionary/qsdataset.h"

#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class QAbstractItemView;
class QToolButton;

// The actions of a navigator, in the order its buttons stand.
enum TNavigateBtn {
    nbFirst,
    nbPrior,
    nbNext,
    nbLast,
    nbInsert,
    nbDelete,
    nbEdit,
    nbPost,
    nbCancel,
    nbRefresh,
    nbApplyUpdates,
    nbCancelUpdates,
};
inline constexpr int NavigateBtnCount = 12;

// Which picture set the buttons show.
enum TQSDBButtonStyle { bsCustom, bsStandard, bsColor1, bsColor2 };
// alStandard: picture and caption centred as a block; alLeft: the picture in a 16-pixel slot
// 8 pixels from the left edge, so that the captions of a column of buttons stand in line.
enum TQSDBButtonAlign { alStandard, alLeft };

QString NavBtnCaption(TNavigateBtn btn);
QString NavBtnHint(TNavigateBtn btn);
// The name of an action's picture in a set: "STDDBN_", "QS1DBN_" or "QS2DBN_" and the action
// ("QS1DBN_FIRST"); bsCustom names the standard set.
QString NavBtnGlyphName(TQSDBButtonStyle style, TNavigateBtn btn);
// The picture of an action in a set, with its enabled and its disabled look.
QIcon NavBtnGlyph(TQSDBButtonStyle style, TNavigateBtn btn);

// Whether the state of the data set allows the action; a null or closed set allows none of the
// moving and editing actions. Empty for ApplyUpdates and CancelUpdates, which the data set
// never switches.
std::optional<bool> NavBtnAllowed(TNavigateBtn btn, const TQSDataSet *dataSet);

// Performs an action on an open data set. Delete asks "Datensatz löschen?" first when
// confirmDelete is set and deletes unless the answer was Cancel. ApplyUpdates and
// CancelUpdates do nothing.
void PerformNavAction(TQSDataSet *dataSet, TNavigateBtn btn, bool confirmDelete);

// A row of small buttons that move through and edit a data set, each switched on and off by the
// set's state. ApplyUpdates and CancelUpdates are hidden unless made visible.
class TQSDBNavigator : public QWidget
{
    Q_OBJECT

public:
    explicit TQSDBNavigator(QWidget *parent = nullptr);

    void SetDataSet(TQSDataSet *dataSet);
    TQSDataSet *DataSet() const { return m_dataSet; }
    void SetButtonStyle(TQSDBButtonStyle style);
    TQSDBButtonStyle ButtonStyle() const { return m_style; }
    void SetConfirmDelete(bool confirm) { m_confirmDelete = confirm; }
    bool ConfirmDelete() const { return m_confirmDelete; }
    void SetButtonVisible(TNavigateBtn btn, bool visible);
    QToolButton *Button(TNavigateBtn btn) const { return m_buttons[btn]; }

signals:
    // After the action of a button was performed (or refused).
    void Clicked(TNavigateBtn btn);

protected:
    void changeEvent(QEvent *event) override;

private:
    void UpdateButtons();
    void LoadGlyphs();

    std::array<QToolButton *, NavigateBtnCount> m_buttons {};
    QPointer<TQSDataSet> m_dataSet;
    TQSDBButtonStyle m_style = bsColor1;
    bool m_confirmDelete = true;
};

// A labelled picture button that performs one navigator action on its data set and switches
// itself on and off with the set's state. It is enabled exactly when ButtonEnabled (the
// application's own switch) and the data set both allow it. The action runs before the
// button's clicked handlers, which run also when the action was refused.
class TQSDBBitBtn : public QPushButton
{
    Q_OBJECT

public:
    explicit TQSDBBitBtn(QWidget *parent = nullptr);
    TQSDBBitBtn(TNavigateBtn kind, QWidget *parent = nullptr);

    void SetDataSet(TQSDataSet *dataSet);
    TQSDataSet *DataSet() const { return m_dataSet; }
    void SetButtonEnabled(bool enabled);
    bool ButtonEnabled() const { return m_buttonEnabled; }
    // A caption that still shows the old action's default caption follows the new action; a
    // caption chosen by the form stays.
    void SetButtonKind(TNavigateBtn kind);
    TNavigateBtn ButtonKind() const { return m_kind; }
    void SetButtonStyle(TQSDBButtonStyle style);
    TQSDBButtonStyle ButtonStyle() const { return m_style; }
    void SetButtonAlign(TQSDBButtonAlign align);
    TQSDBButtonAlign ButtonAlign() const { return m_align; }
    void SetConfirmDelete(bool confirm) { m_confirmDelete = confirm; }
    bool ConfirmDelete() const { return m_confirmDelete; }
    // Whether the data set's state allows the action.
    bool DBEnabled() const { return m_dbEnabled; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void ApplyLook();
    void ApplyAlign();
    void UpdateEnabled();
    void DoAction();

    QPointer<TQSDataSet> m_dataSet;
    bool m_buttonEnabled = true;
    TNavigateBtn m_kind = nbPost;
    TQSDBButtonStyle m_style = bsColor1;
    TQSDBButtonAlign m_align = alStandard;
    bool m_confirmDelete = true;
    bool m_dbEnabled = true;
};

// Keeps a grid's current row and a data set's current row in step. A move the data set refuses
// (the row being edited could not be stored) puts the grid back on the row being edited.
void LinkGridToDataSet(QAbstractItemView *grid, TQSDataSet *dataSet);

class QHBoxLayout;

// The row under a data window's grid: the navigator's moving buttons, then "Einfügen",
// "Bearbeiten", "Löschen", "Speichern" and the cancel button with the window's own name and
// caption, all bound to the data set.
struct TDataButtonRow
{
    QHBoxLayout *Row = nullptr;
    TQSDBNavigator *Navigator = nullptr;
    QList<TQSDBBitBtn *> Buttons;
};
TDataButtonRow CreateDataButtonRow(QWidget *parent, TQSDataSet *data, const QString &cancelName,
                                   const QString &cancelCaption);

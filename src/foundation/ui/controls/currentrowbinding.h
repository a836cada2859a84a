#pragma once

class QObject;
class QWidget;
class TDDDataSet;
class TFieldBinding;

// The detail fields of a data window follow its data set's current row.

// Shows the current row, or empty fields when the data set has no rows (rather than a new
// row's initial values).
void ShowCurrentRow(TDDDataSet &data, TFieldBinding &binding);

// After a move, a re-read or a dropped edit the fields show the current row again; a field the
// data set refuses at saving gets the focus. Connections live as long as context.
void FollowCurrentRow(QObject *context, TDDDataSet *data, TFieldBinding *binding);

// A settings window whose fields edit the grid's current row: typing starts an edit, a new row
// shows its initial values, and the fields' panel is enabled only while there is a row to type
// into ("Einfügen" makes one). A new or edited row puts the focus into the panel's first field
// that takes typed text, unless the focus is in the panel already.
void BindSettingsPanel(QObject *context, TDDDataSet *data, TFieldBinding *binding,
                       QWidget *panel);

// The panel's state when the window first shows its data.
void ShowSettingsPanel(TDDDataSet &data, TFieldBinding &binding, QWidget *panel);

// Before a data window closes: a row being edited is stored or dropped as the user answers.
// False when the window stays open (the answer was Cancel, or the row was refused at saving).
bool SettleEditedRow(TDDDataSet &data);

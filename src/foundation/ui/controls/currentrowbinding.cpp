#include "foundation/ui/controls/currentrowbinding.h"

#include "foundation/dictionary/dddataset.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "foundation/ui/forms/formroutines.h"

#include <QWidget>

namespace {

// The panel's first field in tab order that takes typed text; else its first that takes focus.
QWidget *FirstPanelField(QWidget *panel)
{
    QWidget *first = nullptr;
    for (QWidget *w = panel->nextInFocusChain(); w && w != panel; w = w->nextInFocusChain()) {
        if (!panel->isAncestorOf(w) || !w->isEnabled() || !w->isVisible()
            || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (w->testAttribute(Qt::WA_InputMethodEnabled))
            return w;
        if (!first)
            first = w;
    }
    return first;
}

} // namespace

void ShowCurrentRow(TDDDataSet &data, TFieldBinding &binding)
{
    if (data.CurrentRow() < 0)
        binding.Clear();
    else
        binding.Show();
}

void FollowCurrentRow(QObject *context, TDDDataSet *data, TFieldBinding *binding)
{
    const auto showCurrent = [data, binding] {
        if (!data->Editing())
            ShowCurrentRow(*data, *binding);
    };
    QObject::connect(data, &TDDDataSet::AfterScroll, context, showCurrent);
    QObject::connect(data, &TDDDataSet::AfterCancel, context, showCurrent);
    QObject::connect(data, &TDDDataSet::FieldRefused, context,
                     [binding](const QString &column) { binding->Focus(column); });
}

void BindSettingsPanel(QObject *context, TDDDataSet *data, TFieldBinding *binding,
                       QWidget *panel)
{
    QObject::connect(binding, &TFieldBinding::Edited, context, [data] {
        if (!data->Editing())
            data->Edit();
    });
    FollowCurrentRow(context, data, binding);
    QObject::connect(data, &TDDDataSet::AfterInsert, context, [binding] { binding->Show(); });
    const auto enablePanel = [data, panel] {
        panel->setEnabled(data->Editing() || data->CurrentRow() >= 0);
    };
    for (auto signal : {&TDDDataSet::AfterScroll, &TDDDataSet::AfterCancel,
                        &TDDDataSet::AfterInsert, &TDDDataSet::AfterPost,
                        &TDDDataSet::AfterDelete})
        QObject::connect(data, signal, context, enablePanel);
    // After "Einfügen" or "Bearbeiten" the typing goes into the panel, not into a button that
    // has just been disabled; an edit begun in the panel keeps its field. Connected after the
    // panel's enabling: a disabled field takes no focus.
    const auto focusPanel = [panel] {
        const QWidget *focus = panel->window()->focusWidget();
        if (focus && panel->isAncestorOf(focus))
            return;
        if (QWidget *field = FirstPanelField(panel))
            field->setFocus(Qt::OtherFocusReason);
    };
    for (auto signal : {&TDDDataSet::AfterInsert, &TDDDataSet::AfterEdit})
        QObject::connect(data, signal, context, focusPanel);
}

void ShowSettingsPanel(TDDDataSet &data, TFieldBinding &binding, QWidget *panel)
{
    ShowCurrentRow(data, binding);
    panel->setEnabled(data.CurrentRow() >= 0);
}

bool SettleEditedRow(TDDDataSet &data)
{
    if (data.Editing()
        && AskToStorePendingChange([&data] { return data.Post(); }) == TPendingClose::Stay)
        return false;
    data.Cancel(); // the answer was No, or nothing was being edited
    return true;
}

#include "foundation/ui/controls/currentrowbinding.h"

#include "foundation/dictionary/dddataset.h"
#include "foundation/ui/controls/fieldbinding.h"

#include <QWidget>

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
}

void ShowSettingsPanel(TDDDataSet &data, TFieldBinding &binding, QWidget *panel)
{
    ShowCurrentRow(data, binding);
    panel->setEnabled(data.CurrentRow() >= 0);
}

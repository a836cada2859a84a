#pragma once

#include "foundation/ui/controls/editstatedialog.h"

#include <QHash>

// "Automatisierte Leistungen": the services to be posted onto reservations automatically, each
// marked as included and as corrected automatically or not. A new row starts without a service,
// and a row is stored only with one.
class TDlgAutoLeistungen : public TEditStateDialog
{
    Q_OBJECT

public:
    explicit TDlgAutoLeistungen(QWidget *owner = nullptr);

    // The description of a service as the grid shows it; empty for a service no longer there.
    QString LeistungText(const QVariant &LstNr) const;

private:
    void LoadLeistungen();

    QList<QPair<QString, QString>> m_leistungen; // "Nr; Bezeichnung", number
    QHash<int, QString> m_bez;
};

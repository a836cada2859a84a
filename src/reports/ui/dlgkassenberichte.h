#pragma once

#include "foundation/core/listmodel.h"
#include "reports/kassenabschluesse.h"

#include <QDialog>

#include <functional>

class QPushButton;
class TQSDBGrid;

// "Kassenberichte": the closings of the cash desks; "Öffnen" or a double-click shows the
// cash report of the chosen one. The picker stays open.
class TDlgKassenberichte : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgKassenberichte(QWidget *owner = nullptr);

    // Opens the chosen closing's report; nothing without a closing.
    void Oeffnen();
    // What opens a closing's report: the cash desk's report window.
    std::function<void(QWidget *owner, const TKassenAbschlussZeile &)> OpenReport;

private:
    TListModel<TKassenAbschlussZeile> *m_model = nullptr;
    TQSDBGrid *QSDBGrid1 = nullptr;
};

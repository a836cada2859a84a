#pragma once

#include "billing/kasse.h"
#include "billing/kassenbericht.h"
#include "foundation/core/listmodel.h"

#include <QDialog>

class QLabel;
class QTableView;

// The cash report "Kassenbericht": the sums per movement type, payment type and currency of one
// closing (display) or of the desk's open movements (creation: the interim report), and the
// printout of the same movements.
class TfrmKassenbericht : public QDialog
{
    Q_OBJECT
public:
    enum TBerichtart { baErstellung, baAnzeige };

    TfrmKassenbericht(QWidget *owner, TBerichtart Art, const TKassenbericht &Bericht);

    const TKassenbericht &Bericht() const { return m_bericht; }
    TListModel<TKassenSumme> &Summen() { return m_model; }
    // The report as it would print now.
    TKassenbericht DruckBericht() const;
    void Drucken();

private:
    TBerichtart m_art;
    TKassenbericht m_bericht;
    QLabel *m_lblKasse = nullptr;
    QTableView *m_grid = nullptr;
    TListModel<TKassenSumme> m_model;
};

// The report of the desk's open movements, the shift that began at Von.
void ExecKassenberichtErstellung(QWidget *owner, const TDateTime &Von);
// The report of the closing AbschlussGuid of desk Kasse, the shift from Von to Bis.
void ExecKassenbericht(QWidget *owner, int Kasse, const QString &AbschlussGuid, const TDateTime &Von,
                       const TDateTime &Bis);

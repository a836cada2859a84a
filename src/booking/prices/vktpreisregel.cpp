/*
 * Keeps one monthly price model per price number in step with its database row. LoadRegel sets
 * PreisNr, which SaveRegel and DeleteRegel then use as the key, so a model is loaded or numbered
 * before it is stored. EditRegel changes the fields in memory only; storing them takes a separate
 * SaveRegel.
 */
#include "booking/prices/vktpreisregel.h"

#include "booking/buchungcontext.h"
#include "booking/prices/preissql.h"
#include "db/tables/PREISREGEL_VKT.h"
#include "foundation/dictionary/ddbasic.h"

namespace V = tbl::PREISREGEL_VKT;

void TVKTPreisRegel::InitRegel()
{
    PreisNr = 0;
    PreisTag = 0;
    PreisMonat = 0;
    PreisFolgeMonat = 0;
    MonatsBasis = 0;
    PreisExists = false;
}

bool TVKTPreisRegel::LoadRegel(int NewPreisNr)
{
    auto q = DDBasic->NewQuery(
        QStringLiteral("select * from %1 where %2 = :Nr").arg(V::TABLE, V::VKTPR_NR));
    q->SetParam(QStringLiteral("Nr"), NewPreisNr);
    q->Open();
    bool found = !q->Eof();
    if (found) {
        PreisTag = q->AsFloat(V::VKTPR_PREIS);
        PreisMonat = q->AsFloat(V::VKTPR_PREISMONAT);
        PreisFolgeMonat = q->AsFloat(V::VKTPR_PREISFOLGEMONAT);
        MonatsBasis = q->AsInteger(V::VKTPR_MONATBASIS);
        PreisExists = true;
    } else {
        InitRegel();
    }
    // Set after the branches because InitRegel resets the number to 0, and a model entered now
    // must still be saved under this price.
    PreisNr = NewPreisNr;
    return found;
}

void TVKTPreisRegel::SaveRegel()
{
    // Returns before the delete, so a row already stored stays as it is; removing it takes
    // DeleteRegel.
    if (PreisNr == 0 || (PreisTag == 0 && PreisMonat == 0))
        return;
    // Deleting first lets one insert serve both a new and a changed model.
    DeleteRegel();
    auto ins
        = DDBasic->NewCommand(InsertStatement(V::TABLE,
                                              {V::VKTPR_NR, V::VKTPR_PREIS, V::VKTPR_PREISMONAT,
                                               V::VKTPR_PREISFOLGEMONAT, V::VKTPR_MONATBASIS}));
    ins->SetParam(V::VKTPR_NR, PreisNr);
    ins->SetParam(V::VKTPR_PREIS, PreisTag);
    ins->SetParam(V::VKTPR_PREISMONAT, PreisMonat);
    ins->SetParam(V::VKTPR_PREISFOLGEMONAT, PreisFolgeMonat);
    ins->SetParam(V::VKTPR_MONATBASIS, MonatsBasis);
    ins->ExecSQL();
}

void TVKTPreisRegel::DeleteRegel()
{
    auto del = DDBasic->NewCommand(
        QStringLiteral("delete from %1 where %2 = :Nr").arg(V::TABLE, V::VKTPR_NR));
    del->SetParam(QStringLiteral("Nr"), PreisNr);
    del->ExecSQL();
}

bool TVKTPreisRegel::EditRegel()
{
    // With no dialog installed the function is empty and the answer is false, as after a cancel.
    const auto &dialog = BuchungContext().EditVKTPreisRegel;
    return dialog && dialog(*this);
}

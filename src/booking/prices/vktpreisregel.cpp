#include "booking/prices/vktpreisregel.h"

#include "foundation/dictionary/ddbasic.h"

std::function<bool(TVKTPreisRegel &)> VKTPreisRegelEditor;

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
    auto q = DDBasic->NewQuery(QStringLiteral("select * from PREISREGEL_VKT where VKTPR_NR = :Nr"));
    q->SetParam(QStringLiteral("Nr"), NewPreisNr);
    q->Open();
    bool found = !q->Eof();
    if (found) {
        PreisTag = q->AsFloat(QStringLiteral("VKTPR_PREIS"));
        PreisMonat = q->AsFloat(QStringLiteral("VKTPR_PREISMONAT"));
        PreisFolgeMonat = q->AsFloat(QStringLiteral("VKTPR_PREISFOLGEMONAT"));
        MonatsBasis = q->AsInteger(QStringLiteral("VKTPR_MONATBASIS"));
        PreisExists = true;
    } else {
        InitRegel();
    }
    PreisNr = NewPreisNr;
    return found;
}

void TVKTPreisRegel::SaveRegel()
{
    if (PreisNr == 0 || (PreisTag == 0 && PreisMonat == 0))
        return;
    DeleteRegel();
    auto ins = DDBasic->NewCommand(
        QStringLiteral("insert into PREISREGEL_VKT (VKTPR_NR, VKTPR_PREIS, VKTPR_PREISMONAT,\n"
                       "   VKTPR_PREISFOLGEMONAT, VKTPR_MONATBASIS)\n"
                       "values (:VKTPR_NR, :VKTPR_PREIS, :VKTPR_PREISMONAT,\n"
                       "   :VKTPR_PREISFOLGEMONAT, :VKTPR_MONATBASIS)"));
    ins->SetParam(QStringLiteral("VKTPR_NR"), PreisNr);
    ins->SetParam(QStringLiteral("VKTPR_PREIS"), PreisTag);
    ins->SetParam(QStringLiteral("VKTPR_PREISMONAT"), PreisMonat);
    ins->SetParam(QStringLiteral("VKTPR_PREISFOLGEMONAT"), PreisFolgeMonat);
    ins->SetParam(QStringLiteral("VKTPR_MONATBASIS"), MonatsBasis);
    ins->ExecSQL();
}

void TVKTPreisRegel::DeleteRegel()
{
    auto del
        = DDBasic->NewCommand(QStringLiteral("delete from PREISREGEL_VKT where VKTPR_NR = :Nr"));
    del->SetParam(QStringLiteral("Nr"), PreisNr);
    del->ExecSQL();
}

bool TVKTPreisRegel::EditRegel()
{
    return VKTPreisRegelEditor && VKTPreisRegelEditor(*this);
}

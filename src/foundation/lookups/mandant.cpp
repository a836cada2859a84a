#include "foundation/lookups/mandant.h"

#include "foundation/core/ownerthread.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/money/currencycalc.h"
#include "foundation/money/mwst.h"
#include "foundation/money/mwsttable.h"

#include "db/tables/LEISTUNG.h"
#include "db/tables/MANDANT.h"
#include "db/tables/MWST.h"

#include <memory>

TMandantVorgabenHolder MandantVorgaben;
TBettenSteuerInfo *BettenSteuerInfo = nullptr;

namespace {

namespace LST = tbl::LEISTUNG;
namespace M = tbl::MANDANT;

const QString kBedTaxService = QStringLiteral("select %1, %2 from %3 where %4 = :GUID")
                                   .arg(LST::LST_NR, LST::LST_BEZ, LST::TABLE, LST::LST_GUID);

// Reads the columns of a loaded company record by name.
class TMandantReader
{
public:
    explicit TMandantReader(TDDAccess &access) : m_access(access) { }

    QVariant Value(QLatin1StringView column) const { return m_access.FieldValues.GetValue(column); }
    bool Bool(QLatin1StringView column) const { return Value(column).toDouble() != 0.0; }
    int Int(QLatin1StringView column) const { return Value(column).toInt(); }
    double Float(QLatin1StringView column) const { return Value(column).toDouble(); }
    TDateTime Moment(QLatin1StringView column) const { return Value(column).value<TDateTime>(); }
    QString Text(QLatin1StringView column) const { return Value(column).toString(); }
    QString Text30(QLatin1StringView column) const { return Text(column).left(30); }
    QUuid Guid(QLatin1StringView column) const
    {
        const QString text = GuidOrNullGuid(Text(column));
        const QUuid guid = QUuid::fromString(text);
        if (guid.isNull() && text != GuidOrNullGuid(QString()))
            throw EGastrionError(QStringLiteral("'%1' ist kein gültiger GUID-Wert").arg(text));
        return guid;
    }

private:
    TDDAccess &m_access;
};

TMandantVorgaben ReadVorgaben(const TMandantReader &r)
{
    TMandantVorgaben v;
    v.PREISANGLEICHUNG = r.Bool(M::M_PREISANGLEICHUNG);
    v.UEBERBUCHEN = r.Bool(M::M_UEBERBUCHEN);
    v.VGCHECKINZEIT = r.Moment(M::M_VGCHECKINZEIT);
    v.VGCHECKOUTZEIT = r.Moment(M::M_VGCHECKOUTZEIT);
    v.VGSTKZLOGIS = r.Int(M::M_VGSTKZLOGIS);
    v.VGSTKZSERVICE = r.Int(M::M_VGSTKZSERVICE);
    v.VGNETTO = r.Bool(M::M_VGNETTO);
    v.VGSKONTOTAGE = r.Int(M::M_VGSKONTOTAGE);
    v.VGSKONTOSATZ = r.Float(M::M_VGSKONTOSATZ);
    v.VGNETTOTAGE = r.Int(M::M_VGNETTOTAGE);
    v.VGANZAHLUNGTAGE = r.Int(M::M_VGANZAHLUNGTAGE);
    v.VGOPTIONSTAGE = r.Int(M::M_VGOPTIONSTAGE);
    v.VGOPTIONSFINAL = r.Int(M::M_VGOPTIONSFINAL);
    v.VGSPRACHE = r.Text30(M::M_VGSPRACHE);
    v.VGANREDE = r.Text30(M::M_VGANREDE);
    v.VGLAND = r.Text30(M::M_VGLAND).trimmed();
    v.KURTAXE = r.Int(M::M_KURTAXE);
    v.BETTENSTEUER = r.Int(M::M_BETTENSTEUER);
    v.BETTENSTEUERABSORREL = r.Int(M::M_BETTENSTEUERABSORREL);
    v.BETTENSTEUERBASIS = r.Int(M::M_BETTENSTEUERBASIS);
    v.BETTENSTEUERLST = r.Guid(M::M_BETTENSTEUERLST);
    v.BETTENSTEUERSATZ = r.Float(M::M_BETTENSTEUERSATZ);
    v.BETTENSTEUERAUSWEIS = r.Int(M::M_BETTENSTEUERAUSWEIS);
    v.BETTENSTEUERINKL = r.Int(M::M_BETTENSTEUERINKL);
    v.KURKARTE = r.Int(M::M_KURKARTE);
    v.VGBUCHKATEGORIE = r.Guid(M::M_VGBUCHKATEGORIE);
    v.VGBUCHHERKUNFT = r.Guid(M::M_VGBUCHHERKUNFT);
    v.VGKNDKATEGORIE = r.Guid(M::M_VGKNDKATEGORIE);
    v.VGKNDHERKUNFT = r.Guid(M::M_VGKNDHERKUNFT);
    v.VGRECHGAESTE = r.Int(M::M_VGRECHGAESTE);
    v.VGRECHOBJTEXT = r.Int(M::M_VGRECHOBJTEXT);
    v.VGRECHPOSSORT = r.Int(M::M_VGRECHPOSSORT);
    v.VGBUCHGAESTE = r.Int(M::M_VGBUCHGAESTE);
    v.VGBUCHOBJTEXT = r.Int(M::M_VGBUCHOBJTEXT);
    v.VGOPTIONTYP = r.Int(M::M_VGOPTIONTYP);
    v.VGANZAHLUNGTYP = r.Int(M::M_VGANZAHLUNGTYP);
    v.LOGISRABATT = r.Bool(M::M_LOGISRABATT);
    v.NAME1 = r.Text(M::M_NAME1);
    v.ORT = r.Text(M::M_ORT);
    return v;
}

void LookUpBedTaxService(TMandantVorgaben &v)
{
    const std::unique_ptr<TQuery> q = DDBasic->NewQuery(kBedTaxService);
    q->SetParam(QStringLiteral("GUID"), v.BETTENSTEUERLST.toString(QUuid::WithBraces).toUpper());
    q->Open();
    if (q->Eof()) {
        v.BETTENSTEUERLSTNR = 0;
        v.BETTENSTEUERLSTBEZ.clear();
    } else {
        v.BETTENSTEUERLSTNR = q->AsInteger(tbl::LEISTUNG::LST_NR);
        v.BETTENSTEUERLSTBEZ = q->AsString(tbl::LEISTUNG::LST_BEZ);
    }
    q->Close();
}

void FillBettenSteuerInfo(const TMandantReader &r)
{
    // Lives from the first load to the end of the program.
    static std::unique_ptr<TBettenSteuerInfo> owned;
    if (!BettenSteuerInfo) {
        owned = std::make_unique<TBettenSteuerInfo>();
        BettenSteuerInfo = owned.get();
    }
    BettenSteuerInfo->AktivErw = r.Bool(M::M_BETTENSTEUERERW);
    BettenSteuerInfo->AktivAK1 = r.Bool(M::M_BETTENSTEUERAK1);
    BettenSteuerInfo->AktivAK2 = r.Bool(M::M_BETTENSTEUERAK2);
    BettenSteuerInfo->LogisAnteilErw = r.Float(M::M_BETTENSTEUERERWBETRAG);
    BettenSteuerInfo->LogisAnteilAK1 = r.Float(M::M_BETTENSTEUERAK1BETRAG);
    BettenSteuerInfo->LogisAnteilAK2 = r.Float(M::M_BETTENSTEUERAK2BETRAG);
}

} // namespace

bool LoadMandant(TDDAccess *access)
{
    // The defaults are the windows' state; a worker reads the company row itself.
    if (DDBasic && !DDBasic->OnMainThread())
        ThrowNotOwnerThread("LoadMandant");
    std::unique_ptr<TDDAccess> own;
    if (!access) {
        own = std::make_unique<TDDAccess>(M::TABLE, QStringList {M::M_NR});
        access = own.get();
    }
    if (!access->Load({1}))
        return false;

    // Everything that can fail is read before anything is set, so that a failed load leaves
    // the defaults whole.
    const TMandantReader reader(*access);
    TMandantVorgaben loaded = ReadVorgaben(reader);
    LookUpBedTaxService(loaded);

    // Without its lead currency the hotel cannot convert an amount: the load stops here.
    if (CurrencyCalc
        && (!CurrencyCalc->SetFirstCurr(reader.Text(M::M_LEITWAEHRUNG))
            || !CurrencyCalc->SetSecondCurr(reader.Text(M::M_ZWEITWAEHRUNG))))
        throw ESilentAbort();
    MandantVorgaben = loaded;
    FillBettenSteuerInfo(reader);
    return true;
}

namespace {

bool HasRate(int code)
{
    namespace MW = tbl::MWST;
    const std::unique_ptr<TQuery> q
        = DDBasic->NewQuery(QStringLiteral("select count(*) as ANZAHL from %1 where %2 = :STKZ")
                                .arg(MW::TABLE, MW::MWST_STKZ));
    q->SetParam(QStringLiteral("STKZ"), code);
    q->Open();
    return q->AsInteger(QStringLiteral("ANZAHL")) > 0;
}

bool InsertRate(const TMwstRow &row)
{
    namespace MW = tbl::MWST;
    TDDAccess rate(MW::TABLE, {MW::MWST_STKZ, MW::MWST_GUELTIGAB});
    rate.InitData();
    rate.FieldValues.SetValue(MW::MWST_STKZ, row.Stkz);
    rate.FieldValues.SetValue(MW::MWST_GUELTIGAB, QVariant::fromValue(row.GueltigAb));
    rate.FieldValues.SetValue(MW::MWST_STSATZ, row.Satz);
    rate.FieldValues.SetValue(MW::MWST_IMHUNDERT, row.ImHundert);
    rate.FieldValues.SetValue(MW::MWST_TEXT, row.Text);
    return rate.Insert();
}

} // namespace

bool InsertMandant(TDDAccess &access)
{
    TDDFieldValues &values = access.FieldValues;
    const bool german = values.GetValue(M::M_LAND).toString().trimmed().compare(u"Deutschland",
                                                                                Qt::CaseInsensitive)
        == 0;
    if (!german)
        return access.Insert();
    const QVariant oldLogis = values.GetValue(M::M_VGSTKZLOGIS);
    const QVariant oldService = values.GetValue(M::M_VGSTKZSERVICE);
    int logis = oldLogis.toInt(), service = oldService.toInt();
    const QList<TMwstRow> rates = TMwstTable::GermanRates(logis, service);
    values.SetValue(M::M_VGSTKZLOGIS, logis);
    values.SetValue(M::M_VGSTKZSERVICE, service);
    const bool stored = RunSave(QStringLiteral("Fehler beim Einfügen des Datensatzes: "), [&] {
        if (!access.Insert())
            return false;
        // Rates entered before (in the table editor) are the hotel's own and stay alone.
        for (const TMwstRow &row : rates)
            if (!HasRate(row.Stkz) && !InsertRate(row))
                return false;
        return true;
    });
    if (!stored) {
        values.SetValue(M::M_VGSTKZLOGIS, oldLogis);
        values.SetValue(M::M_VGSTKZSERVICE, oldService);
        return false;
    }
    if (Mwst)
        Mwst->ReLoad();
    return true;
}

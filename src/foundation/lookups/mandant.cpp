#include "foundation/lookups/mandant.h"

#include "foundation/core/ownerthread.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/money/currencycalc.h"
#include "foundation/money/mwst.h"
#include "foundation/money/mwsttable.h"

#include "db/tables/ANREDE.h"
#include "db/tables/LEISTUNG.h"
#include "db/tables/MANDANT.h"
#include "db/tables/MWST.h"

#include <memory>

TMandantVorgabenHolder MandantVorgaben;
TBettenSteuerInfo *BettenSteuerInfo = nullptr;

namespace {

namespace LST = tbl::LEISTUNG;
namespace MD = tbl::MANDANT;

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
    v.PREISANGLEICHUNG = r.Bool(MD::M_PREISANGLEICHUNG);
    v.UEBERBUCHEN = r.Bool(MD::M_UEBERBUCHEN);
    v.VGCHECKINZEIT = r.Moment(MD::M_VGCHECKINZEIT);
    v.VGCHECKOUTZEIT = r.Moment(MD::M_VGCHECKOUTZEIT);
    v.VGSTKZLOGIS = r.Int(MD::M_VGSTKZLOGIS);
    v.VGSTKZSERVICE = r.Int(MD::M_VGSTKZSERVICE);
    v.VGNETTO = r.Bool(MD::M_VGNETTO);
    v.VGSKONTOTAGE = r.Int(MD::M_VGSKONTOTAGE);
    v.VGSKONTOSATZ = r.Float(MD::M_VGSKONTOSATZ);
    v.VGNETTOTAGE = r.Int(MD::M_VGNETTOTAGE);
    v.VGANZAHLUNGTAGE = r.Int(MD::M_VGANZAHLUNGTAGE);
    v.VGOPTIONSTAGE = r.Int(MD::M_VGOPTIONSTAGE);
    v.VGOPTIONSFINAL = r.Int(MD::M_VGOPTIONSFINAL);
    v.VGSPRACHE = r.Text30(MD::M_VGSPRACHE);
    v.VGANREDE = r.Text30(MD::M_VGANREDE);
    v.VGLAND = r.Text30(MD::M_VGLAND).trimmed();
    v.KURTAXE = r.Int(MD::M_KURTAXE);
    v.BETTENSTEUER = r.Int(MD::M_BETTENSTEUER);
    v.BETTENSTEUERABSORREL = r.Int(MD::M_BETTENSTEUERABSORREL);
    v.BETTENSTEUERBASIS = r.Int(MD::M_BETTENSTEUERBASIS);
    v.BETTENSTEUERLST = r.Guid(MD::M_BETTENSTEUERLST);
    v.BETTENSTEUERSATZ = r.Float(MD::M_BETTENSTEUERSATZ);
    v.BETTENSTEUERAUSWEIS = r.Int(MD::M_BETTENSTEUERAUSWEIS);
    v.BETTENSTEUERINKL = r.Int(MD::M_BETTENSTEUERINKL);
    v.KURKARTE = r.Int(MD::M_KURKARTE);
    v.VGBUCHKATEGORIE = r.Guid(MD::M_VGBUCHKATEGORIE);
    v.VGBUCHHERKUNFT = r.Guid(MD::M_VGBUCHHERKUNFT);
    v.VGKNDKATEGORIE = r.Guid(MD::M_VGKNDKATEGORIE);
    v.VGKNDHERKUNFT = r.Guid(MD::M_VGKNDHERKUNFT);
    v.VGRECHGAESTE = r.Int(MD::M_VGRECHGAESTE);
    v.VGRECHOBJTEXT = r.Int(MD::M_VGRECHOBJTEXT);
    v.VGRECHPOSSORT = r.Int(MD::M_VGRECHPOSSORT);
    v.VGBUCHGAESTE = r.Int(MD::M_VGBUCHGAESTE);
    v.VGBUCHOBJTEXT = r.Int(MD::M_VGBUCHOBJTEXT);
    v.VGOPTIONTYP = r.Int(MD::M_VGOPTIONTYP);
    v.VGANZAHLUNGTYP = r.Int(MD::M_VGANZAHLUNGTYP);
    v.LOGISRABATT = r.Bool(MD::M_LOGISRABATT);
    v.NAME1 = r.Text(MD::M_NAME1);
    v.ORT = r.Text(MD::M_ORT);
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
    BettenSteuerInfo->AktivErw = r.Bool(MD::M_BETTENSTEUERERW);
    BettenSteuerInfo->AktivAK1 = r.Bool(MD::M_BETTENSTEUERAK1);
    BettenSteuerInfo->AktivAK2 = r.Bool(MD::M_BETTENSTEUERAK2);
    BettenSteuerInfo->LogisAnteilErw = r.Float(MD::M_BETTENSTEUERERWBETRAG);
    BettenSteuerInfo->LogisAnteilAK1 = r.Float(MD::M_BETTENSTEUERAK1BETRAG);
    BettenSteuerInfo->LogisAnteilAK2 = r.Float(MD::M_BETTENSTEUERAK2BETRAG);
}

} // namespace

bool LoadMandant(TDDAccess *access)
{
    // The defaults are the windows' state; a worker reads the company row itself.
    if (DDBasic && !DDBasic->OnMainThread())
        ThrowNotOwnerThread("LoadMandant");
    std::unique_ptr<TDDAccess> own;
    if (!access) {
        own = std::make_unique<TDDAccess>(MD::TABLE, QStringList {MD::M_NR});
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
        && (!CurrencyCalc->SetFirstCurr(reader.Text(MD::M_LEITWAEHRUNG))
            || !CurrencyCalc->SetSecondCurr(reader.Text(MD::M_ZWEITWAEHRUNG))))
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

// The salutation new addresses get on day one: the first of the table.
QString ErsteAnrede()
{
    namespace AN = tbl::ANREDE;
    const std::unique_ptr<TQuery> q = DDBasic->NewQuery(
        QStringLiteral("select %1 from %2 order by %3").arg(AN::ANR_BEZ, AN::TABLE, AN::ANR_ID));
    q->Open();
    return q->Eof() ? QString() : q->AsString(AN::ANR_BEZ);
}

const QString kInsertFailed = QStringLiteral("Fehler beim Einfügen des Datensatzes: ");

bool MandantStored()
{
    const std::unique_ptr<TQuery> q = DDBasic->NewQuery(
        QStringLiteral("select count(*) as ANZAHL from %1 where %2 = 1").arg(MD::TABLE, MD::M_NR));
    q->Open();
    return q->AsInteger(QStringLiteral("ANZAHL")) > 0;
}

// The row, with the German rates when the hotel is in Germany, in one save. With storedElsewhere
// given, a failure is first held back: when the row stands once the save is rolled back, another
// login stored it meanwhile (two first starts at once), which the caller tells in its own words;
// any other failure is said as the record access says it.
bool InsertMandantRow(TDDAccess &access, bool *storedElsewhere)
{
    TDDFieldValues &values = access.FieldValues;
    const bool german = values.GetValue(MD::M_LAND)
                            .toString()
                            .trimmed()
                            .compare(u"Deutschland", Qt::CaseInsensitive)
        == 0;
    const QVariant oldLogis = values.GetValue(MD::M_VGSTKZLOGIS);
    const QVariant oldService = values.GetValue(MD::M_VGSTKZSERVICE);
    QList<TMwstRow> rates;
    if (german) {
        int logis = oldLogis.toInt(), service = oldService.toInt();
        rates = TMwstTable::GermanRates(logis, service);
        values.SetValue(MD::M_VGSTKZLOGIS, logis);
        values.SetValue(MD::M_VGSTKZSERVICE, service);
    }
    std::exception_ptr held;
    const bool stored = RunSave(kInsertFailed, [&] {
        try {
            if (!access.Insert())
                return false;
            // Rates entered before (in the table editor) are the hotel's own and stay alone.
            for (const TMwstRow &row : rates)
                if (!HasRate(row.Stkz) && !InsertRate(row))
                    return false;
            return true;
        } catch (const ESilentAbort &) {
            throw;
        } catch (const std::exception &) {
            if (!storedElsewhere)
                throw;
            // Told after the rollback, once it is known whether the row stands.
            held = std::current_exception();
            throw ESilentAbort();
        }
    });
    if (!stored) {
        values.SetValue(MD::M_VGSTKZLOGIS, oldLogis);
        values.SetValue(MD::M_VGSTKZSERVICE, oldService);
    }
    if (held) {
        try {
            *storedElsewhere = MandantStored();
        } catch (const std::exception &) {
            *storedElsewhere = false;
        }
        if (!*storedElsewhere) {
            try {
                std::rethrow_exception(held);
            } catch (const std::exception &e) {
                ShowMsgDlg(kInsertFailed + ExceptionText(e), mtError, mbCancel, 0, QString(),
                           ExceptionDetails(e));
            }
        }
        return false;
    }
    if (stored && german && Mwst)
        Mwst->ReLoad();
    return stored;
}

} // namespace

bool InsertMandant(TDDAccess &access, bool *storedElsewhere)
{
    if (storedElsewhere)
        *storedElsewhere = false;
    TDDFieldValues &values = access.FieldValues;
    // Day one: new addresses take the hotel's country and the first salutation, and the second
    // currency is the lead currency until the settings name another, so that they can be
    // stored at all. Values the caller gave stay.
    const QVariant oldLand = values.GetValue(MD::M_VGLAND);
    const QVariant oldAnrede = values.GetValue(MD::M_VGANREDE);
    const QVariant oldZweit = values.GetValue(MD::M_ZWEITWAEHRUNG);
    auto empty = [](const QVariant &v) { return v.toString().trimmed().isEmpty(); };
    if (empty(oldLand))
        values.SetValue(MD::M_VGLAND, values.GetValue(MD::M_LAND).toString().trimmed());
    if (empty(oldAnrede))
        values.SetValue(MD::M_VGANREDE, ErsteAnrede());
    if (empty(oldZweit))
        values.SetValue(MD::M_ZWEITWAEHRUNG, values.GetValue(MD::M_LEITWAEHRUNG));
    const bool stored = InsertMandantRow(access, storedElsewhere);
    if (!stored) {
        values.SetValue(MD::M_VGLAND, oldLand);
        values.SetValue(MD::M_VGANREDE, oldAnrede);
        values.SetValue(MD::M_ZWEITWAEHRUNG, oldZweit);
    }
    return stored;
}

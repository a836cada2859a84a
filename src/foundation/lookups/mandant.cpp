#include "foundation/lookups/mandant.h"

#include "foundation/money/currencycalc.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/lookups/dmcommon.h"

#include <memory>

TMandantVorgaben MandantVorgaben;
TBettenSteuerInfo *BettenSteuerInfo = nullptr;

namespace {

const QString kBedTaxService
    = QStringLiteral("Select LST_NR, LST_BEZ from Leistung where LST_GUID = :GUID");

// Reads the columns of a loaded company record by name.
class TMandantReader
{
public:
    explicit TMandantReader(TDDAccess &access) : m_access(access) { }

    QVariant Value(const char *column) const
    {
        return m_access.FieldValues.GetValue(QString::fromLatin1(column));
    }
    bool Bool(const char *column) const { return Value(column).toDouble() != 0.0; }
    int Int(const char *column) const { return Value(column).toInt(); }
    double Float(const char *column) const { return Value(column).toDouble(); }
    TDateTime Moment(const char *column) const { return Value(column).value<TDateTime>(); }
    QString Text(const char *column) const { return Value(column).toString(); }
    QString Text30(const char *column) const { return Text(column).left(30); }
    QUuid Guid(const char *column) const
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
    v.PREISANGLEICHUNG = r.Bool("M_PREISANGLEICHUNG");
    v.UEBERBUCHEN = r.Bool("M_UEBERBUCHEN");
    v.VGCHECKINZEIT = r.Moment("M_VGCHECKINZEIT");
    v.VGCHECKOUTZEIT = r.Moment("M_VGCHECKOUTZEIT");
    v.VGSTKZLOGIS = r.Int("M_VGSTKZLOGIS");
    v.VGSTKZSERVICE = r.Int("M_VGSTKZSERVICE");
    v.VGNETTO = r.Bool("M_VGNETTO");
    v.VGSKONTOTAGE = r.Int("M_VGSKONTOTAGE");
    v.VGSKONTOSATZ = r.Float("M_VGSKONTOSATZ");
    v.VGNETTOTAGE = r.Int("M_VGNETTOTAGE");
    v.VGANZAHLUNGTAGE = r.Int("M_VGANZAHLUNGTAGE");
    v.VGOPTIONSTAGE = r.Int("M_VGOPTIONSTAGE");
    v.VGOPTIONSFINAL = r.Int("M_VGOPTIONSFINAL");
    v.VGSPRACHE = r.Text30("M_VGSPRACHE");
    v.VGANREDE = r.Text30("M_VGANREDE");
    v.VGLAND = r.Text30("M_VGLAND").trimmed();
    v.KURTAXE = r.Int("M_KURTAXE");
    v.BETTENSTEUER = r.Int("M_BETTENSTEUER");
    v.BETTENSTEUERABSORREL = r.Int("M_BETTENSTEUERABSORREL");
    v.BETTENSTEUERBASIS = r.Int("M_BETTENSTEUERBASIS");
    v.BETTENSTEUERLST = r.Guid("M_BETTENSTEUERLST");
    v.BETTENSTEUERSATZ = r.Float("M_BETTENSTEUERSATZ");
    v.BETTENSTEUERAUSWEIS = r.Int("M_BETTENSTEUERAUSWEIS");
    v.BETTENSTEUERINKL = r.Int("M_BETTENSTEUERINKL");
    v.KURKARTE = r.Int("M_KURKARTE");
    v.VGBUCHKATEGORIE = r.Guid("M_VGBUCHKATEGORIE");
    v.VGBUCHHERKUNFT = r.Guid("M_VGBUCHHERKUNFT");
    v.VGKNDKATEGORIE = r.Guid("M_VGKNDKATEGORIE");
    v.VGKNDHERKUNFT = r.Guid("M_VGKNDHERKUNFT");
    v.VGRECHGAESTE = r.Int("M_VGRECHGAESTE");
    v.VGRECHOBJTEXT = r.Int("M_VGRECHOBJTEXT");
    v.VGRECHPOSSORT = r.Int("M_VGRECHPOSSORT");
    v.VGBUCHGAESTE = r.Int("M_VGBUCHGAESTE");
    v.VGBUCHOBJTEXT = r.Int("M_VGBUCHOBJTEXT");
    v.VGOPTIONTYP = r.Int("M_VGOPTIONTYP");
    v.VGANZAHLUNGTYP = r.Int("M_VGANZAHLUNGTYP");
    v.LOGISRABATT = r.Bool("M_LOGISRABATT");
    v.NAME1 = r.Text("M_NAME1");
    v.ORT = r.Text("M_ORT");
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
        v.BETTENSTEUERLSTNR = q->AsInteger(QStringLiteral("LST_NR"));
        v.BETTENSTEUERLSTBEZ = q->AsString(QStringLiteral("LST_BEZ"));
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
    BettenSteuerInfo->AktivErw = r.Bool("M_BETTENSTEUERERW");
    BettenSteuerInfo->AktivAK1 = r.Bool("M_BETTENSTEUERAK1");
    BettenSteuerInfo->AktivAK2 = r.Bool("M_BETTENSTEUERAK2");
    BettenSteuerInfo->LogisAnteilErw = r.Float("M_BETTENSTEUERERWBETRAG");
    BettenSteuerInfo->LogisAnteilAK1 = r.Float("M_BETTENSTEUERAK1BETRAG");
    BettenSteuerInfo->LogisAnteilAK2 = r.Float("M_BETTENSTEUERAK2BETRAG");
}

} // namespace

bool LoadMandant(TDDAccess *access)
{
    std::unique_ptr<TDDAccess> own;
    if (!access) {
        own = std::make_unique<TDDAccess>(QStringLiteral("MANDANT"),
                                          QStringList {QStringLiteral("M_NR")});
        access = own.get();
    }
    if (!access->Load({1}))
        return false;

    // Everything that can fail is read before anything is set, so that a failed load leaves
    // the defaults whole.
    const TMandantReader reader(*access);
    TMandantVorgaben loaded = ReadVorgaben(reader);
    LookUpBedTaxService(loaded);

    if (CurrencyCalc) {
        CurrencyCalc->SetFirstCurr(reader.Text("M_LEITWAEHRUNG"));
        CurrencyCalc->SetSecondCurr(reader.Text("M_ZWEITWAEHRUNG"));
    }
    MandantVorgaben = loaded;
    FillBettenSteuerInfo(reader);
    return true;
}

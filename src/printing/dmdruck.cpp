/*
 * Carries a printout from its caller to the report chooser and supplies what a layout reads while
 * it prints. CallPrintManager keeps the caller's parameters in m_params for as long as the chooser
 * runs. SetLLVariables reads them from there, so it has to be called within that time to define
 * them, and it also attaches L15ExtFct to the component. L15ExtFct takes the parameter text of a
 * report function apart and answers it through PersonName, Briefanrede or LookupValue. Missing
 * settings, a missing database or a failed query leave values empty or give an error text, so that
 * a layout can still be shown.
 */
#include "dmdruck.h"
#include "personname.h"

#include "llhelpers.h"
#include "reportfeed.h"

#include "foundation/core/splitquoted.h"
#include "foundation/core/textroutines.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/dictionary/secretfield.h"
#include "foundation/lookups/mandant.h"
#include "foundation/money/currencycalc.h"
#include "foundation/settings/configstatus.h"

#include "db/tables/MANDANT.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

int PrintRecordCount = 0;
int PrintRecordNo = 0;
TDMDruck *DMDruck = nullptr;

namespace {

namespace M = tbl::MANDANT;

// Column values of the company row as text; NULL gives the empty text.
QString Col(TDDAccess &m, QLatin1StringView column)
{
    const QVariant v = m.FieldValues.GetValue(column);
    return v.isNull() ? QString() : v.toString();
}

} // namespace

TDMDruck::TDMDruck(QObject *parent) : QObject(parent)
{
}

TDMDruck::~TDMDruck() = default;

void CreateDMDruck()
{
    // A second call keeps the existing module, so pointers to it and callbacks attached by
    // SetLLVariables stay valid.
    if (!DMDruck)
        DMDruck = new TDMDruck;
}

void DestroyDMDruck()
{
    delete DMDruck;
    // Reset so that CreateDMDruck can build a new module and a second call here deletes nothing.
    DMDruck = nullptr;
}

QString TDMDruck::ReportDir()
{
    // Empty without AppConfig. The folder functions are static and use only AppConfig, so they
    // work before CreateDMDruck has run.
    return AppConfig ? AppConfig->DirReports() : QString();
}

QString TDMDruck::TemplateDir()
{
    // Where the source folder is compiled in, it replaces a configured folder that is empty or
    // does not exist. Otherwise the configured text is returned unchecked.
    const QString configured = AppConfig ? AppConfig->DirRepResource() : QString();
#ifdef GASTRION_SOURCE_REPORTS_DIR
    // A program run from its build folder finds the templates of its sources.
    if (configured.isEmpty() || !QDir(configured).exists())
        return QStringLiteral(GASTRION_SOURCE_REPORTS_DIR);
#endif
    return configured;
}

QString TDMDruck::PrinterConfigDir()
{
    return AppConfig ? AppConfig->DirPrinterConfig() : QString();
}

bool TDMDruck::CallPrintManager(const QString &RepTyp, const QStringList &Params, TL20_ *ll)
{
    if (!ll) {
        // Callers without a component of their own print the shared variables and parameters
        // with one empty record.
        if (!m_ownFeed)
            m_ownFeed = std::make_unique<TReportFeed>(TReportSource());
        // The feed stays with the module, so later calls without a component reuse this one,
        // together with the function callback attached to it.
        ll = &m_ownFeed->Component();
    }
    // Put back once the chooser returns, so that a call made from within another leaves the outer
    // print its own parameters.
    const QStringList previous = m_params;
    m_params = Params;
    MakeProgramDir(ReportDir());
    // The hook is tested first because calling an empty std::function throws. Without a registered
    // chooser nothing is printed and the result is false.
    const bool printed = ReportsHooks::ExecDruckReport
        && ReportsHooks::ExecDruckReport(RepTyp, ReportDir(), TemplateDir(), PrinterConfigDir(),
                                         ll);
    m_params = previous;
    return printed;
}

void TDMDruck::SetLLVariables(TL20_ *ll)
{
    // A callback the component already has stays in place. The new one holds this module's
    // pointer, so the component must not evaluate report functions after DestroyDMDruck.
    if (!ll->OnExtFctCallback)
        ll->OnExtFctCallback = [this](TL20_ *sender, const QString &params, bool evaluating,
                                      QString &result, bool &hasError, QString &errorText) {
            L15ExtFct(sender, params, evaluating, result, hasError, errorText);
        };
    // Called on every way out of this method, so that a report gets its parameters even when no
    // company row can be read. A line "Titel=Liste" becomes the variable "Parameter.Titel" with
    // the text "Liste".
    const auto defineParams = [this, ll] {
        for (const QString &line : m_params) {
            QString name, value;
            SplitAtSeparator(line, QStringLiteral("="), name, value);
            LLDefineVarText(ll, QStringLiteral("Parameter.") + name, value);
        }
    };
    if (!DDBasic) {
        defineParams();
        return;
    }
    TDDAccess m(M::TABLE, {M::M_NR});
    bool loaded = false;
    // A database error counts like a missing row: the report goes on with its parameters alone.
    // The licence variables are then left out too, since they are defined after this point.
    try {
        loaded = m.Load({1});
    } catch (const std::exception &) {
        loaded = false;
    }
    if (!loaded) {
        defineParams();
        return;
    }
    // Qt knows the program's path only once an application object exists; without one the path
    // stays empty.
    const QString self
        = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    const QString release = AppConfig ? AppConfig->ProductVersion() : QString();
    LLDefineVarText(ll, QStringLiteral("Lizenz.Hersteller"),
                    TConfigStatus::GetFileVersionString(self, QStringLiteral("CompanyName")));
    LLDefineVarText(ll, QStringLiteral("Lizenz.Programm"),
                    AppConfig ? AppConfig->ProductName() : QString());
    LLDefineVarText(ll, QStringLiteral("Lizenz.Version"), release);
    LLDefineVarText(ll, QStringLiteral("Lizenz.ProgrammVersion"),
                    AppConfig ? AppConfig->ProductFullName() : QString());
    LLDefineVarText(ll, QStringLiteral("Lizenz.Copyright"), QStringLiteral("© 2018 - ") + release);

    LLDefineVarInt(ll, QStringLiteral("Mandant.Id"), 1);
    // Pairs the name a layout uses after "Mandant." with its column. An entry without a column
    // still defines its variable, as empty text, so a layout that names it does not meet an
    // unknown one. Renaming an entry breaks the layouts that use it.
    static const struct
    {
        const char *Name;
        QLatin1StringView Column;
    } columns[] = {
        {"Name1", M::M_NAME1},
        {"Name2", M::M_NAME2},
        {"Name3", M::M_NAME3},
        {"Strasse", M::M_STRASSE},
        {"Hausnr", M::M_HAUSNR},
        {"Plz", M::M_PLZ},
        {"Ort", M::M_ORT},
        {"Telefon1", M::M_TEL1},
        {"Telefon2", M::M_TEL2},
        {"Telefax1", M::M_FAX1},
        {"Telefax2", M::M_FAX2},
        {"EMail", M::M_EMAIL},
        {"WebSite", M::M_WWW},
        {"SteuerId", M::M_STEUERID},
        {"EUSteuerId", M::M_EUSTEUERID},
        {"Register", M::M_REGISTER},
        {"GFuehrung", M::M_GFUEHRUNG},
        {"Finanzamt", QLatin1StringView()},
        {"Bank1_Name", M::M_BANK1_NAME},
        {"Bank1_Blz", M::M_BANK1_BLZ},
        {"Bank1_KtoNr", M::M_BANK1_KTONR},
        {"Bank1_IBAN", M::M_BANK1_IBAN},
        {"Bank1_BIC", M::M_BANK1_BIC},
        {"Bank2_Name", M::M_BANK2_NAME},
        {"Bank2_Blz", M::M_BANK2_BLZ},
        {"Bank2_KtoNr", M::M_BANK2_KTONR},
        {"Bank2_IBAN", M::M_BANK2_IBAN},
        {"Bank2_BIC", M::M_BANK2_BIC},
        {"Bank3_Name", M::M_BANK3_NAME},
        {"Bank3_Blz", M::M_BANK3_BLZ},
        {"Bank3_KtoNr", M::M_BANK3_KTONR},
        {"Bank3_IBAN", M::M_BANK3_IBAN},
        {"Bank3_BIC", M::M_BANK3_BIC},
        {"Land", M::M_LAND},
        {"Bundesland", QLatin1StringView()},
        {"BStatNummer", QLatin1StringView()},
        {"DruckName1", M::M_NAME1},
        {"DruckName2", M::M_ORT},
    };
    // The empty column name is caught here because Col would otherwise ask the record for a field
    // without a name.
    for (const auto &c : columns)
        LLDefineVarText(ll, QStringLiteral("Mandant.") + QLatin1String(c.Name),
                        c.Column.isEmpty() ? QString() : Col(m, c.Column));

    // These values come from the loaded defaults, not from the row read above. MandantVorgaben has
    // to be set before a company row can be found here, as it is used without a test.
    const TMandantVorgaben &v = *MandantVorgaben;
    LLDefineVarInt(ll, QStringLiteral("Einstellungen.Id"), 1);
    LLDefineVarInt(ll, QStringLiteral("Einstellungen.SkontoTage"), v.VGSKONTOTAGE);
    LLDefineVarFloat(ll, QStringLiteral("Einstellungen.SkontoSatz"), v.VGSKONTOSATZ);
    LLDefineVarInt(ll, QStringLiteral("Einstellungen.NettoTage"), v.VGNETTOTAGE);
    LLDefineVarDate(ll, QStringLiteral("Einstellungen.CheckInZeit"), v.VGCHECKINZEIT);
    LLDefineVarDate(ll, QStringLiteral("Einstellungen.CheckOutZeit"), v.VGCHECKOUTZEIT);
    LLDefineVarBool(ll, QStringLiteral("Einstellungen.Nettopreise"), v.VGNETTO);
    LLDefineVarInt(ll, QStringLiteral("Einstellungen.VgStKzLogis"), v.VGSTKZLOGIS);
    LLDefineVarInt(ll, QStringLiteral("Einstellungen.VgStKzService"), v.VGSTKZSERVICE);
    LLDefineVarBool(ll, QStringLiteral("Einstellungen.Preisangleichung"), v.PREISANGLEICHUNG);
    LLDefineVarText(ll, QStringLiteral("Einstellungen.WaehrungsKz"),
                    CurrencyCalc ? CurrencyCalc->FirstCurr() : QString());
    LLDefineVarBool(ll, QStringLiteral("Einstellungen.LogisRabatt"), v.LOGISRABATT);
    LLDefineVarInt(ll, QStringLiteral("Einstellungen.AnzahlungsFaelligkeit"), v.VGANZAHLUNGTAGE);
    LLDefineVarInt(ll, QStringLiteral("Einstellungen.OptionsFaelligkeit"), v.VGOPTIONSTAGE);
    defineParams();
}

void TDMDruck::L15ExtFct(TL20_ *Sender, const QString &Parameters, bool IsEvaluating,
                         QString &EventResult, bool &HasError, QString &ErrorText)
{
    Q_UNUSED(Sender)
    Q_UNUSED(IsEvaluating)
    QStringList items = SplitQuotedString(Parameters, QLatin1Char(';'), QLatin1Char('"'));
    // Filled up to the function's name and four arguments, so that the indexes 1 to 4 below exist
    // for every call. "Lookup;MANDANT;M_ORT" gets two empty entries, and an empty parameter text
    // gets five.
    while (items.size() < 5)
        items << QString();
    EventResult.clear();
    ErrorText.clear();
    HasError = false;
    // The name stands at index 0, so the fifth argument is at index 5, beyond the filled-up
    // entries. It is read with value(), which gives an empty text when it is absent; any text
    // other than "NameVorname" means the address form.
    if (items[0].compare(QLatin1String("PersonName"), Qt::CaseInsensitive) == 0) {
        // A fifth argument "NameVorname" gives the form after that label.
        const TNamensForm form
            = items.value(5).compare(QLatin1String("NameVorname"), Qt::CaseInsensitive) == 0
            ? TNamensForm::NameVorname
            : TNamensForm::Anschrift;
        EventResult = PersonName(items[1], items[2], items[3], items[4], form);
        return;
    }
    if (items[0].compare(QLatin1String("Briefanrede"), Qt::CaseInsensitive) == 0) {
        EventResult = Briefanrede(items[1], items[2], items[3]);
        return;
    }
    // Tested last: whatever is neither of the two names above nor "Lookup" is reported by name,
    // with the result left empty.
    if (items[0].compare(QLatin1String("Lookup"), Qt::CaseInsensitive) != 0) {
        HasError = true;
        ErrorText = QStringLiteral("Unbekannte Funktion: '%1'").arg(items[0]);
        return;
    }
    QString value;
    QString error;
    HasError = !LookupValue(items[1], items[2], items[3], items[4], value, error);
    EventResult = value;
    ErrorText = error;
}

// Reads one value of any table the dictionary describes, except a column marked secret in its
// table file (the partners' passwords): this departs on purpose from reading any single value of
// any table, since the report designer is open to every user while the settings that hold those
// passwords are guarded by rights. A secret column is refused as the key too, or a layout could
// confirm a guessed password.
bool TDMDruck::LookupValue(const QString &TblName, const QString &TblField, const QString &KeyField,
                           const QString &KeyValue, QString &FieldValue, QString &ErrorText)
{
    // Cleared before the first check, so that an early return never leaves the caller an older
    // value or message.
    FieldValue.clear();
    ErrorText.clear();
    // A layout is a file any user can edit: the table and its columns must be ones the
    // dictionary describes, and the key value is bound.
    const QString table = TblName.trimmed();
    if (!DDBasic) {
        ErrorText = QStringLiteral("Keine Datenbankverbindung.");
        return false;
    }
    // A table the dictionary does not know is recognised by its empty column list.
    TDDTblDescList desc;
    DDBasic->GetTableDesc(table, desc);
    if (table.isEmpty() || desc.Count() == 0) {
        ErrorText = QStringLiteral("Die Tabelle \"%1\" ist im Datenwörterbuch nicht beschrieben.")
                        .arg(TblName);
        return false;
    }
    const TDDFieldDesc *field = desc.FieldDescByName(TblField);
    const TDDFieldDesc *key = desc.FieldDescByName(KeyField);
    // A column the table does not have is no error: the lookup succeeds with an empty value. The
    // test has to stand before the loop below, which dereferences both pointers.
    if (!field || !key)
        return true;
    for (const TDDFieldDesc *column : {field, key})
        if (IsSecretField(*column)) {
            ErrorText = QStringLiteral("Die Spalte \"%1.%2\" ist geheim: ein Bericht kann sie "
                                       "weder lesen noch nach ihr suchen.")
                            .arg(column->TblName, column->FieldName);
            return false;
        }
    // A numeric key arrives as the report prints numbers: digits, a decimal comma, no
    // thousands separator. "1.301" would read as one point three, so it is refused.
    QString keyText = KeyValue.trimmed();
    const TFieldClass keyClass = FieldClassOf(key->FieldType);
    if (keyClass == TFieldClass::Integer || keyClass == TFieldClass::Float) {
        // An integer key takes digits with an optional sign, so "12,5" passes only for a decimal
        // column. An empty key matches neither pattern and is refused.
        static const QRegularExpression whole(QStringLiteral("^[+-]?\\d+$"));
        static const QRegularExpression decimal(QStringLiteral("^[+-]?\\d+(,\\d+)?$"));
        if (!(keyClass == TFieldClass::Integer ? whole : decimal).match(keyText).hasMatch()) {
            ErrorText = QStringLiteral("Der Schlüssel \"%1\" für die Spalte \"%2\" ist keine Zahl "
                                       "ohne Tausendertrennzeichen (etwa 1301).")
                            .arg(KeyValue, KeyField);
            return false;
        }
        // Swapped only after the check: "12,5" becomes "12.5" for the conversion, while a "12.5"
        // typed with a point has already been refused.
        keyText.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    QVariant keyValue;
    QString conversionError;
    // Keys of the other classes arrive here trimmed but otherwise as the layout gave them. The
    // converter's own message goes first, the general one fills in when it has none.
    if (!ConvertToFieldClass(key->FieldType, keyText, keyValue, &conversionError)) {
        ErrorText = conversionError.isEmpty()
            ? QStringLiteral("Der Wert \"%1\" passt nicht zur Spalte \"%2\".")
                  .arg(KeyValue, KeyField)
            : conversionError;
        return false;
    }
    try {
        const QSqlDatabase db = DDBasic->cnBasis;
        // Names cannot be bound as parameters. The two columns are therefore spelled as the
        // dictionary has them, not as the layout wrote them, and all three names are quoted.
        TQuery q(db,
                 QStringLiteral("select %1 from %2 where %3 = :KEYVALUE")
                     .arg(QuoteIdent(db, field->FieldName), QuoteIdent(db, table),
                          QuoteIdent(db, key->FieldName)));
        q.SetParam(QStringLiteral("KEYVALUE"), keyValue);
        q.Open();
        // Only the first row counts when the key is not unique. No row and a NULL both leave the
        // value empty and still count as success.
        if (!q.Eof()) {
            const QVariant v = q.Field(0);
            if (!v.isNull())
                FieldValue = FieldClassOf(field->FieldType) == TFieldClass::Date
                    ? TReportValue::FromDate(q.AsDateTime(field->FieldName).days()).ToDisplay()
                    : v.toString();
        }
        q.Close();
        return true;
    } catch (const std::exception &e) {
        // Handed back as text, so that a failing query shows up as the report function's error and
        // does not break off the print.
        ErrorText = ExceptionText(e);
        return false;
    }
}

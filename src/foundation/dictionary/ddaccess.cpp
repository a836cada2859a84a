/*
 * Holds one row of a table in memory, with fields and initial values taken from the dictionary,
 * and loads, inserts, updates and deletes it with SQL built from that description. Values pass
 * through ConvertToFieldClass on their way into FieldValues, so that a field normally holds the
 * type of its class. KeyFieldValues names the stored row separately from the editable fields:
 * writes look for the row by it, and a successful insert or update refreshes it from the fields.
 * The mappings between descriptions, value entries and result columns are cached and checked
 * against a layout version that rises whenever a field is added or removed.
 */
#include "foundation/dictionary/ddaccess.h"

#include "db/tables/ANREDE.h"
#include "db/tables/OBJEKT.h"
#include "db/tables/OBJTYP.h"
#include "db/tables/PREISREGEL.h"
#include "db/tables/PREISTYP.h"
#include "db/tables/SAISON.h"
#include "db/tables/VERANSTALTUNG.h"

#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/messages/msgdlg.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// The web portal keeps a copy of these tables; their send state says whether a row waits.
QString PortalStatusColumn(const QString &table)
{
    static const std::pair<QLatin1StringView, QLatin1StringView> kShared[] = {
        {tbl::ANREDE::TABLE, tbl::ANREDE::ANR_OVSTATUS},
        {tbl::OBJEKT::TABLE, tbl::OBJEKT::OBJ_OVSTATUS},
        {tbl::OBJTYP::TABLE, tbl::OBJTYP::OBJT_OVSTATUS},
        {tbl::PREISREGEL::TABLE, tbl::PREISREGEL::PR_OVSTATUS},
        {tbl::PREISTYP::TABLE, tbl::PREISTYP::PRST_OVSTATUS},
        {tbl::SAISON::TABLE, tbl::SAISON::SS_OVSTATUS},
        {tbl::VERANSTALTUNG::TABLE, tbl::VERANSTALTUNG::VA_OVSTATUS},
    };
    // The table name is compared as the record was given it, so its case must not matter.
    for (const auto &[t, column] : kShared)
        if (table.compare(t, Qt::CaseInsensitive) == 0)
            return column;
    // An empty name tells UpdateSql to leave the send state out of the statement.
    return {};
}

// Serves the conversion message alone. The moment type is tested before the switch because its
// metatype id is assigned at run time and cannot be a case label.
QString TypeNameOf(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<TDateTime>())
        return QStringLiteral("Date");
    switch (v.metaType().id()) {
    case QMetaType::QString:
        return QStringLiteral("UnicodeString");
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QStringLiteral("Integer");
    case QMetaType::Double:
        return QStringLiteral("Double");
    case QMetaType::Bool:
        return QStringLiteral("Boolean");
    default:
        return QString::fromLatin1(v.typeName());
    }
}

// Tries the point as decimal sign first and the German notation only if that fails: "1.5" and
// "1,5" both give 1.5, but "1.234" is read as 1.234 and not as 1234.
bool ParseNumber(const QString &text, double &out)
{
    const QString t = text.trimmed();
    bool ok = false;
    out = QLocale::c().toDouble(t, &ok);
    if (!ok)
        out = QLocale(QLocale::German, QLocale::Germany).toDouble(t, &ok);
    return ok;
}

// Tries the SQL form first, then the German forms from the most to the least detailed, since a
// form has to match the whole text. The last one takes days and months without a leading zero, as
// in "5.3.2024". A text without a time means midnight, and out stays untouched when nothing
// matches.
bool ParseMoment(const QString &text, TDateTime &out)
{
    if (auto m = TDateTime::fromSqlText(text)) {
        out = *m;
        return true;
    }
    const QLocale de(QLocale::German, QLocale::Germany);
    for (const char *fmt : {"dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy HH:mm", "dd.MM.yyyy", "d.M.yyyy"}) {
        const QDateTime dt = de.toDateTime(text.trimmed(), QString::fromLatin1(fmt));
        if (dt.isValid()) {
            out = TDateTime::fromQDateTime(dt);
            return true;
        }
    }
    return false;
}

// Bool is left out on purpose of the callers' branches: they treat it by itself for integers,
// floats and booleans, and it is refused for a date.
bool IsNumberType(int id)
{
    return id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::UInt
        || id == QMetaType::ULongLong || id == QMetaType::Double || id == QMetaType::Float
        || id == QMetaType::Short || id == QMetaType::UShort;
}

} // namespace

// Picks the conversion by the class of the field, not by the type of the value. A value that
// already has the class's type passes through unchanged. On failure the result is false and out is
// not written; errorText is filled if the caller passed one, so a null pointer makes this a silent
// test.
bool ConvertToFieldClass(TFieldType fieldType, const QVariant &in, QVariant &out,
                         QString *errorText)
{
    const int id = in.metaType().id();
    const bool isMoment = in.metaType() == QMetaType::fromType<TDateTime>();
    auto fail = [&](const char *target) {
        if (errorText)
            *errorText = QStringLiteral(
                             "Variante des Typs (%1) konnte nicht in Typ (%2) konvertiert werden")
                             .arg(TypeNameOf(in), QString::fromLatin1(target));
        return false;
    };
    switch (FieldClassOf(fieldType)) {
    case TFieldClass::Text:
        // A moment is written as SQL text, the form that ParseMoment tries first; other types use
        // their own text.
        if (id == QMetaType::QString)
            out = in;
        else
            out = isMoment ? in.value<TDateTime>().toSqlText() : in.toString();
        return true;
    case TFieldClass::Integer: {
        if (id == QMetaType::Int) {
            out = in;
            return true;
        }
        double d = 0;
        if (id == QMetaType::Bool)
            d = in.toBool() ? 1 : 0;
        else if (IsNumberType(id))
            d = in.toDouble();
        else if (id == QMetaType::QString) {
            // Text must be a whole number: "3.7" is refused, although the double 3.7 is accepted
            // and becomes 4.
            bool ok = false;
            const qlonglong v = in.toString().trimmed().toLongLong(&ok);
            if (!ok)
                return fail("Integer");
            d = double(v);
        } else
            return fail("Integer");
        // Whole numbers round half to even, as the variant conversion always has.
        d = std::nearbyint(d);
        // Checked after rounding, because rounding can leave the range: 2147483647.4 becomes
        // 2147483647 and fits, 2147483647.5 becomes 2147483648 and is refused instead of wrapping
        // round.
        if (d < -2147483648.0 || d > 2147483647.0)
            return fail("Integer");
        out = int(d);
        return true;
    }
    case TFieldClass::Boolean:
        if (id == QMetaType::Bool) {
            out = in;
            return true;
        }
        // Numbers and text differ: the number 2 counts as true, while the text "2" is refused
        // because only the words and digits listed below are known.
        if (IsNumberType(id)) {
            out = in.toDouble() != 0.0;
            return true;
        }
        if (id == QMetaType::QString) {
            const QString t = in.toString().trimmed().toLower();
            if (t == u"true" || t == u"wahr" || t == u"1" || t == u"-1") {
                out = true;
                return true;
            }
            if (t == u"false" || t == u"falsch" || t == u"0") {
                out = false;
                return true;
            }
        }
        return fail("Boolean");
    case TFieldClass::Float: {
        if (id == QMetaType::Double) {
            out = in;
            return true;
        }
        if (IsNumberType(id) || id == QMetaType::Bool) {
            out = id == QMetaType::Bool ? (in.toBool() ? 1.0 : 0.0) : in.toDouble();
            return true;
        }
        // The moment becomes its number of days, the same measure from which the date branch makes
        // a moment out of a number.
        if (isMoment) {
            out = in.value<TDateTime>().days();
            return true;
        }
        double d = 0;
        if (id == QMetaType::QString && ParseNumber(in.toString(), d)) {
            out = d;
            return true;
        }
        return fail("Double");
    }
    case TFieldClass::Date: {
        if (isMoment) {
            out = in;
            return true;
        }
        // A plain number is taken as a count of days, so a fraction of 0.5 stands for half a day.
        if (IsNumberType(id)) {
            out = QVariant::fromValue(TDateTime::fromDays(in.toDouble()));
            return true;
        }
        if (id == QMetaType::QDateTime || id == QMetaType::QDate) {
            out = QVariant::fromValue(VariantToDateTime(in));
            return true;
        }
        TDateTime m;
        if (id == QMetaType::QString && ParseMoment(in.toString(), m)) {
            out = QVariant::fromValue(m);
            return true;
        }
        return fail("Date");
    }
    // Fields of no particular class take the value with whatever type it has.
    case TFieldClass::Other:
        out = in;
        return true;
    }
    return false;
}

// Names are stored in upper case, so the spelling is tried as given first and a name already in
// upper case costs no conversion. Gives -1 for an unknown field.
qsizetype TDDFieldValues::IndexOf(const QString &fieldName) const
{
    auto it = m_index.find(fieldName);
    if (it == m_index.end())
        it = m_index.find(fieldName.toUpper());
    return it == m_index.end() ? -1 : it->second;
}

qsizetype TDDFieldValues::IndexOrThrow(const QString &fieldName) const
{
    const qsizetype i = IndexOf(fieldName);
    if (i < 0)
        throw EGastrionError(QStringLiteral("Feld '%1' nicht gefunden").arg(fieldName));
    return i;
}

// Adds one entry per description in the same order, which lets DescribedEntries and ColumnMap take
// the position of a description as the position of its value. The initial values go in
// unconverted; InitData converts them later. Existing entries are kept, so a second call would
// list the names twice.
void TDDFieldValues::AddFieldsFromDD(const TDDTblDescList &descrList)
{
    for (int i = 0; i < descrList.Count(); ++i) {
        const TDDFieldDesc *d = descrList.FieldDescByIndex(i);
        AddField(d->FieldName, d->FieldType, d->IniValue);
    }
}

// Goes through SetValue, so each value that does not convert brings up its own message.
void TDDFieldValues::InitValuesFromDD(const TDDTblDescList &descrList)
{
    for (int i = 0; i < descrList.Count(); ++i) {
        const TDDFieldDesc *d = descrList.FieldDescByIndex(i);
        SetValue(d->FieldName, d->IniValue);
    }
}

QVariant TDDFieldValues::GetValue(const QString &fieldName)
{
    return GetValueAt(IndexOrThrow(fieldName));
}

// Floats are widened in the entry itself, because AddField and SetConvertedAt store what they get
// without doing so. The index is not checked and must come from a lookup or from the cached entry
// lists.
QVariant TDDFieldValues::GetValueAt(qsizetype index)
{
    QVariant &v = m_entries[index].second.Value;
    if (v.metaType().id() == QMetaType::Float)
        v = double(v.toFloat());
    return v;
}

void TDDFieldValues::SetValue(const QString &fieldName, const QVariant &iValue)
{
    SetValueAt(IndexOrThrow(fieldName), iValue);
}

// The one way in that converts: it widens floats, applies SetNull for the field type and then
// converts to the field's class. InitData and IsLoadedRecord also apply SetNull before converting,
// and the order should stay the same in all three.
void TDDFieldValues::SetValueAt(qsizetype index, const QVariant &iValue)
{
    QVariant value = iValue;
    if (value.metaType().id() == QMetaType::Float)
        value = double(value.toFloat());
    TDDFieldValue &entry = m_entries[index].second;
    TDDBasic::SetNull(entry.FType, value);
    QVariant converted;
    QString error;
    if (ConvertToFieldClass(entry.FType, value, converted, &error)) {
        entry.Value = std::move(converted);
        return;
    }
    // The user is told, and the value is stored all the same in its own type. Readers can
    // therefore not rely on an entry having the type of its field class after such a message.
    ShowMsgDlg(QStringLiteral("DataAccess: Falsche Typzuweisung - SetValue!Meldung: ") + error,
               mtError, mbOK, 0);
    entry.Value = value;
}

// Skips conversion and messages; the caller must pass a value already converted to the entry's
// class, as InitData does.
void TDDFieldValues::SetConvertedAt(qsizetype index, const QVariant &converted)
{
    m_entries[index].second.Value = converted;
}

void TDDFieldValues::AddField(const QString &fieldName, TFieldType fType, const QVariant &value)
{
    const QString name = fieldName.toUpper();
    // Makes the entry lists, the column map and the converted initial values count as outdated, so
    // that they are rebuilt at their next use.
    ++m_layoutVersion;
    // A name listed twice is found at its first entry.
    m_index.try_emplace(name, m_entries.size());
    m_entries.append({name, TDDFieldValue {fType, value}});
}

// Removing an entry moves all later ones down by one, so the index is built anew instead of
// patched. An unknown name throws before anything changes.
void TDDFieldValues::DeleteField(const QString &fieldName)
{
    m_entries.removeAt(IndexOrThrow(fieldName));
    ++m_layoutVersion;
    m_index.clear();
    // Runs backwards so that the first of several equal names wins, as in AddField: for A, B, A
    // the index first gets A at 2 and ends with A at 0.
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i)
        m_index.insert_or_assign(m_entries[i].first, i);
}

TFieldType TDDFieldValues::GetFieldType(const QString &fieldName) const
{
    return m_entries[IndexOrThrow(fieldName)].second.FType;
}

TDDAccess::TDDAccess(const QString &ATablename, const QStringList &AKeyFieldNames)
    : TDDAccess(ATablename, AKeyFieldNames, DeferInit {})
{
    FinishConstruction();
}

// Prepares descriptions, fields and key places only. The fields still hold unconverted initial
// values and FQry has no query, so FinishConstruction must run before the record is loaded or
// saved.
TDDAccess::TDDAccess(const QString &ATablename, const QStringList &AKeyFieldNames, DeferInit)
    : Tablename(ATablename), KeyFieldNames(AKeyFieldNames)
{
    DDBasic->GetTableDesc(Tablename, TableDesc);
    FieldValues.AddFieldsFromDD(TableDesc);
    // CopyKeyValues and ExecWrite address the key values by position, so there must be one place
    // per key field from the start.
    for (int i = 0; i < KeyFieldNames.size(); ++i)
        KeyFieldValues.append(QVariant());
}

// The statement set up at this point is only a start; every load and write puts its own in place
// through SetSQL.
void TDDAccess::FinishConstruction()
{
    InitData();
    FQry = DDBasic->NewQuery(
        QStringLiteral("select * from %1").arg(QuoteIdent(DDBasic->cnBasis, Tablename)));
}

TDDAccess::~TDDAccess() = default;

void TDDAccess::SetSQL(const QString &s)
{
    FQry->SetSQL(s);
}

// Keeps the upper-case name between draws and makes it anew when Tablename has changed since,
// which is why the source name is remembered next to it.
const QString &TDDAccess::CounterTable()
{
    if (m_counterTableSource != Tablename) {
        m_counterTableSource = Tablename;
        m_counterTable = Tablename.toUpper();
    }
    return m_counterTable;
}

// The setting is stored in the block state that SetAutoIncValues hands to every draw.
void TDDAccess::DrawNumbersInBlocks(int count)
{
    m_numberBlocks.SetAhead(count);
}

// Overwrites every field the dictionary marks as automatic, whatever it held before. Has to run
// before the insert is bound, since the statement takes its values from the fields.
void TDDAccess::SetAutoIncValues()
{
    for (int i = 0; i < TableDesc.Count(); ++i) {
        const TDDFieldDesc *d = TableDesc.FieldDescByIndex(i);
        if (!d->AutoInc)
            continue;
        const int n = DDBasic->GetAutoIncValue(CounterTable(), d->FieldName, 1,
                                               TNumberDraw::Gapless, &m_numberBlocks);
        // -1 reports that no number was drawn; the field then keeps its previous value.
        if (n == -1)
            ShowMsgDlg(QStringLiteral("Fehler bei Nummernvergabe!"), mtInformation, mbOK, 0);
        else
            FieldValues.SetValue(d->FieldName, n);
    }
}

// Gives, for each description, the position of its value in FieldValues, so that binding a row
// needs no lookup by name. The list is reused while neither the layout version nor the number of
// descriptions has changed.
const QList<qsizetype> &TDDAccess::DescribedEntries()
{
    TEntryMap &map = m_entryMap;
    if (map.layoutVersion == FieldValues.LayoutVersion() && map.entries.size() == TableDesc.Count())
        return map.entries;
    map.entries.clear();
    for (int i = 0; i < TableDesc.Count(); ++i) {
        const QString &name = TableDesc.FieldDescByIndex(i)->FieldName;
        // Values were made one per description in the same order, unless a class changed them.
        map.entries.append(FieldValues.NameAt(i).compare(name, Qt::CaseInsensitive) == 0
                               ? i
                               : FieldValues.EntryOf(name));
    }
    map.layoutVersion = FieldValues.LayoutVersion();
    return map.entries;
}

// Declares the current field values to be the identity of the stored row. Called after a write
// succeeded, never before, because the write still needs the old key to find its row.
void TDDAccess::CopyKeyValues()
{
    for (int i = 0; i < KeyFieldNames.size(); ++i)
        KeyFieldValues[i] = FieldValues.GetValue(KeyFieldNames[i]);
}

// Turns the object into a fresh record: all described fields return to their initial values and
// the keys follow, so it no longer refers to a row loaded before.
void TDDAccess::InitData()
{
    // The dictionary's initial values are converted to their columns' classes once: a run of
    // inserts starts every record from them. A value that does not convert goes through
    // SetValue every time, which shows why.
    const QList<qsizetype> &entries = DescribedEntries();
    if (m_initValuesLayout != FieldValues.LayoutVersion()) {
        m_initValues.clear();
        for (int i = 0; i < TableDesc.Count(); ++i) {
            const TDDFieldDesc *d = TableDesc.FieldDescByIndex(i);
            QVariant value = d->IniValue;
            if (value.metaType().id() == QMetaType::Float)
                value = double(value.toFloat());
            TDDBasic::SetNull(FieldValues.GetFieldType(d->FieldName), value);
            QVariant converted;
            if (!ConvertToFieldClass(FieldValues.GetFieldType(d->FieldName), value, converted,
                                     nullptr)) {
                // One value that does not convert empties the whole list. The layout is still
                // noted below, so the attempt is not repeated, and the differing sizes then lead
                // to InitValuesFromDD on each call.
                m_initValues.clear();
                break;
            }
            m_initValues.append(std::move(converted));
        }
        m_initValuesLayout = FieldValues.LayoutVersion();
    }
    if (m_initValues.size() == entries.size()) {
        for (qsizetype i = 0; i < entries.size(); ++i)
            FieldValues.SetConvertedAt(entries[i], m_initValues[i]);
    } else {
        FieldValues.InitValuesFromDD(TableDesc);
    }
    CopyKeyValues();
}

// Pairs each described column's place in the result with the place of its value, once per
// statement instead of once per row. A new statement text, a new preparation or a changed field
// layout makes the map outdated. Result columns that the dictionary does not describe are ignored.
const TDDAccess::TColumnMap &TDDAccess::ColumnMap()
{
    TColumnMap &map = m_columnMap;
    if (map.sql == FQry->SQL() && map.generation == FQry->PreparedGeneration()
        && map.layoutVersion == FieldValues.LayoutVersion())
        return map;
    map.columns.clear();
    for (int i = 0; i < TableDesc.Count(); ++i) {
        const TDDFieldDesc *d = TableDesc.FieldDescByIndex(i);
        const int column = FQry->FieldIndex(d->FieldName);
        if (column < 0) {
            // The map is only partly filled at this moment. Were the old statement still noted, a
            // later call matching it would accept the partial list.
            map.sql.clear();
            throw EDatabaseError(
                QStringLiteral("%1: Feld '%2' nicht gefunden").arg(Tablename, d->FieldName));
        }
        // Values were made one per description in the same order, unless a class changed them.
        const qsizetype entry
            = FieldValues.NameAt(i).compare(d->FieldName, Qt::CaseInsensitive) == 0
            ? i
            : FieldValues.EntryOf(d->FieldName);
        map.columns.append({column, entry});
    }
    map.sql = FQry->SQL();
    map.generation = FQry->PreparedGeneration();
    map.layoutVersion = FieldValues.LayoutVersion();
    return map;
}

// Needs the query to stand on a row; Load checks that first. The values are converted like any
// other assignment.
void TDDAccess::GetData()
{
    for (const auto &[column, entry] : ColumnMap().columns)
        FieldValues.SetValueAt(entry, FQry->Field(column));
}

// Cuts values to the column's length before they are stored: with a MaxLength of 5, "Berlin"
// becomes "Berli". Zero or less means no limit. Values that fit are not written back and so keep
// their type.
void TDDAccess::SetData()
{
    for (int i = 0; i < TableDesc.Count(); ++i) {
        const TDDFieldDesc *d = TableDesc.FieldDescByIndex(i);
        if (d->MaxLength <= 0)
            continue;
        const QVariant v = FieldValues.GetValue(d->FieldName);
        const QString text = v.toString();
        if (text.size() > d->MaxLength)
            FieldValues.SetValue(d->FieldName, text.left(d->MaxLength));
    }
}

// Joins one bracketed comparison per key field. For keys A and B and the prefix K it gives, apart
// from quoting, "(A= :KA)and (B= :KB)". At least one key field is required, since the callers put
// the result directly after "where".
QString TDDAccess::KeyCondition(const QString &paramPrefix) const
{
    QString cond;
    for (int i = 0; i < KeyFieldNames.size(); ++i) {
        const QString col = QuoteIdent(DDBasic->cnBasis, KeyFieldNames[i]);
        cond += (i == 0 ? QStringLiteral("(") : QStringLiteral("and ("))
            + QStringLiteral("%1= :%2%3)").arg(col, paramPrefix, KeyFieldNames[i]);
    }
    return cond;
}

// Built at the first use and then kept, as are the update, insert and delete statements, so table
// name, key fields and descriptions must be settled by then.
const QString &TDDAccess::LoadSql()
{
    if (m_loadSql.isEmpty())
        m_loadSql = QStringLiteral("select * from %1 where %2")
                        .arg(QuoteIdent(DDBasic->cnBasis, Tablename), KeyCondition(QString()));
    return m_loadSql;
}

// New values use the column names as placeholders and the old key uses the prefix K, so a key can
// itself be changed: going from 5 to 7, ID is set from :ID with 7 while the row is found through
// :KID with 5.
const QString &TDDAccess::UpdateSql()
{
    if (m_updateSql.isEmpty()) {
        QStringList sets;
        // The order matters: ExecWrite binds these columns by place. The send state added below
        // has no placeholder and the key condition comes last, so neither shifts the positions.
        for (int i = 0; i < TableDesc.Count(); ++i) {
            const QString name = TableDesc.FieldDescByIndex(i)->FieldName;
            sets << QStringLiteral("%1=:%2").arg(QuoteIdent(DDBasic->cnBasis, name), name);
        }
        // A changed row of a table the web portal shares waits to be sent again; a row not
        // sent yet stays new.
        if (const QString status = PortalStatusColumn(Tablename); !status.isEmpty())
            sets << QStringLiteral("%1 = case when %1 = 1 then 1 else 2 end")
                        .arg(QuoteIdent(DDBasic->cnBasis, status));
        m_updateSql = QStringLiteral("update %1 set %2 where %3")
                          .arg(QuoteIdent(DDBasic->cnBasis, Tablename),
                               sets.join(QStringLiteral(", ")), KeyCondition(QStringLiteral("K")));
    }
    return m_updateSql;
}

// Columns and placeholders are listed in the descriptions' order, on which ExecWrite relies when
// it binds by place.
const QString &TDDAccess::InsertSql()
{
    if (m_insertSql.isEmpty()) {
        QStringList cols, params;
        for (int i = 0; i < TableDesc.Count(); ++i) {
            const QString name = TableDesc.FieldDescByIndex(i)->FieldName;
            cols << QuoteIdent(DDBasic->cnBasis, name);
            params << QStringLiteral(":") + name;
        }
        m_insertSql = QStringLiteral("insert into %1 (%2) values (%3)")
                          .arg(QuoteIdent(DDBasic->cnBasis, Tablename),
                               cols.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
    }
    return m_insertSql;
}

// No new values are involved, so the key placeholders carry no prefix; ExecWrite picks the
// matching names when called without columns.
const QString &TDDAccess::DeleteSql()
{
    if (m_deleteSql.isEmpty())
        m_deleteSql = QStringLiteral("delete from %1 where %2")
                          .arg(QuoteIdent(DDBasic->cnBasis, Tablename), KeyCondition(QString()));
    return m_deleteSql;
}

// Missing key values are bound as empty variants. When no row is found the result is false, and
// fields and keys remain as they were.
bool TDDAccess::Load(const QVariantList &AKeyFieldValues)
{
    SetSQL(LoadSql());
    for (int i = 0; i < KeyFieldNames.size(); ++i) {
        const QVariant v = i < AKeyFieldValues.size() ? AKeyFieldValues[i] : QVariant();
        FQry->SetParam(Placeholders().keys[i], v);
    }
    FQry->Open();
    bool found = false;
    if (!FQry->Eof()) {
        GetData();
        // The keys are kept as the caller passed them, possibly in another type than the column's;
        // IsLoadedRecord therefore converts both sides before comparing.
        KeyFieldValues = AKeyFieldValues;
        while (KeyFieldValues.size() < KeyFieldNames.size())
            KeyFieldValues.append(QVariant());
        found = true;
    }
    FQry->Close();
    return found;
}

// Spares building the names for every row written. The lists are made again when the number of
// columns or key fields differs.
const TDDAccess::TPlaceholders &TDDAccess::Placeholders()
{
    TPlaceholders &p = m_placeholders;
    if (p.columns.size() != TableDesc.Count() || p.keys.size() != KeyFieldNames.size()) {
        p = TPlaceholders();
        for (int i = 0; i < TableDesc.Count(); ++i)
            p.columns << QStringLiteral(":") + TableDesc.FieldDescByIndex(i)->FieldName;
        for (const QString &key : KeyFieldNames) {
            p.keys << QStringLiteral(":") + key;
            p.oldKeys << QStringLiteral(":K") + key;
        }
    }
    return p;
}

// The flags must fit the statement: both for an update, columns only for an insert, keys only for
// a delete. With columns, the statement has to begin with all described columns in order.
void TDDAccess::ExecWrite(const QString &sql, bool withKeys, bool withColumns)
{
    SetSQL(sql);
    const TPlaceholders &p = Placeholders();
    if (withColumns) {
        const QList<qsizetype> &entries = DescribedEntries();
        // By place: every write names all columns, in the descriptions' order.
        for (int i = 0; i < TableDesc.Count(); ++i)
            FQry->SetParamAt(i, p.columns[i], FieldValues.GetValueAt(entries[i]));
    }
    // Keys are bound by name. Together with columns the K names are needed, because the plain name
    // already stands for the new value.
    if (withKeys)
        for (int i = 0; i < KeyFieldNames.size(); ++i)
            FQry->SetParam(withColumns ? p.oldKeys[i] : p.keys[i], KeyFieldValues[i]);
    m_rowsAffected = FQry->ExecSQL();
}

bool TDDAccess::Update()
{
    return RunSave(QStringLiteral("Fehler beim Speichern des Datensatzes: "), [this] {
        // Has to come before CopyKeyValues, which replaces the keys of the row as stored.
        TTransaction::KeepForRollback(KeyFieldValues);
        ExecWrite(UpdateSql(), true, true);
        // If no row was hit, the method leaves before the keys are refreshed, so they still name
        // the row that was looked for.
        if (!RowStillThere())
            return false;
        CopyKeyValues();
        return true;
    });
}

// Remembers a single statement, the one for the last list of columns. The list must not be empty,
// and the order of its names counts as part of it.
const QString &TDDAccess::UpdateColumnsSql(const QStringList &columns)
{
    // A caller that writes rows one after another names the same columns each time.
    if (m_columnsSqlFor == columns && !m_columnsSql.isEmpty())
        return m_columnsSql;
    QStringList sets;
    for (const QString &column : columns) {
        // The name becomes part of the SQL text, so one the dictionary does not describe is
        // refused before anything is built or remembered.
        if (!TableDesc.FieldDescByName(column))
            throw EGastrionError(
                QStringLiteral("Das Feld %1 fehlt in der Tabelle %2.").arg(column, Tablename));
        sets << QStringLiteral("%1=:%2").arg(QuoteIdent(DDBasic->cnBasis, column), column);
    }
    m_columnsSql = QStringLiteral("update %1 set %2 where %3")
                       .arg(QuoteIdent(DDBasic->cnBasis, Tablename),
                            sets.join(QStringLiteral(", ")), KeyCondition(QStringLiteral("K")));
    m_columnsSqlFor = columns;
    return m_columnsSql;
}

bool TDDAccess::UpdateColumns(const QStringList &columns)
{
    // Built outside the save, so an unknown column throws before RunSave is entered.
    const QString sql = UpdateColumnsSql(columns);
    return RunSave(QStringLiteral("Fehler beim Speichern des Datensatzes: "), [&] {
        TTransaction::KeepForRollback(KeyFieldValues);
        SetSQL(sql);
        // Bound by name, since the statement holds only some of the columns and the places of the
        // full list do not apply.
        for (const QString &column : columns)
            FQry->SetParam(u':' + column, FieldValues.GetValue(column));
        for (int i = 0; i < KeyFieldNames.size(); ++i)
            FQry->SetParam(Placeholders().oldKeys[i], KeyFieldValues[i]);
        m_rowsAffected = FQry->ExecSQL();
        if (!RowStillThere())
            return false;
        CopyKeyValues();
        return true;
    });
}

bool TDDAccess::Insert()
{
    return RunSave(QStringLiteral("Fehler beim Einfügen des Datensatzes: "), [this] {
        // A number drawn by a rolled-back save is never used again by this record.
        TTransaction::KeepForRollback(KeyFieldValues);
        for (int i = 0; i < TableDesc.Count(); ++i) {
            const TDDFieldDesc *d = TableDesc.FieldDescByIndex(i);
            // The value is captured now, before SetAutoIncValues overwrites it, and written back
            // if the save is rolled back. The function holds this record's address, so the record
            // must still exist when it runs.
            if (d->AutoInc)
                TTransaction::AfterRollback(
                    [this, name = d->FieldName, value = FieldValues.GetValue(d->FieldName)] {
                        FieldValues.SetValue(name, value);
                    });
        }
        // The order is fixed: draw the numbers, write the row, then take over the keys. If the key
        // field draws 17, the insert stores 17 and CopyKeyValues makes 17 the key by which a later
        // Update finds the row.
        SetAutoIncValues();
        ExecWrite(InsertSql(), false, true);
        CopyKeyValues();
        return true;
    });
}

// Finds the row by KeyFieldValues, so a key field edited in memory but not saved does not change
// which row goes. The field values stay in memory afterwards.
bool TDDAccess::Delete()
{
    return RunSave(QStringLiteral("Fehler beim Entfernen des Datensatzes: "), [this] {
        ExecWrite(DeleteSql(), true, false);
        return RowStillThere();
    });
}

// Judges by the count of the last write, so it must be called straight after it. Any count that is
// not positive is treated as a missing row and reported to the user.
bool TDDAccess::RowStillThere() const
{
    if (m_rowsAffected > 0)
        return true;
    ShowMsgDlg(RowGoneText(), mtError, mbOK, 0);
    return false;
}

const QString &RowGoneText()
{
    static const QString text = QStringLiteral(
        "Der Datensatz ist nicht mehr vorhanden. Er wurde inzwischen an einem anderen "
        "Arbeitsplatz gelöscht.");
    return text;
}

bool TDDAccess::Lock()
{
    return true;
}

// Compares the row's key fields with KeyFieldValues, both brought to the field's class first: a
// 64-bit 5 from the database and the text "5" given to Load both become the int 5 and match. A
// value that cannot be converted means no match, without a message.
bool TDDAccess::IsLoadedRecord(const QSqlRecord &ADataSet) const
{
    for (int i = 0; i < KeyFieldNames.size(); ++i) {
        const TFieldType type = FieldValues.GetFieldType(KeyFieldNames[i]);
        QVariant a, b;
        QVariant rowValue = ADataSet.value(KeyFieldNames[i]);
        QVariant keyValue = KeyFieldValues.value(i);
        TDDBasic::SetNull(type, rowValue);
        TDDBasic::SetNull(type, keyValue);
        if (!ConvertToFieldClass(type, rowValue, a, nullptr)
            || !ConvertToFieldClass(type, keyValue, b, nullptr))
            return false;
        if (a != b)
            return false;
    }
    return true;
}

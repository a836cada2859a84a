/*
 * Turns the rows of a sheet already read into new customers, each with an optional property.
 * Import walks the rows and ImportRow fills the shared record m_knd, cutting texts through
 * CheckFieldLength, before it saves customer and property together. Each row is a save of its own,
 * so a failed row does not undo those before it. There is no lookup for existing customers:
 * importing the same sheet twice tries to insert its rows twice. What was cut or left out goes to
 * the log when logging is on.
 */
#include "interfaces/xlskndimport.h"

#include "db/tables/KND.h"
#include "db/tables/KNDEIG.h"
#include "foundation/core/dateinput.h"
#include "foundation/core/datetime.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/settings/configstatus.h"
#include "frontdesk/kndaccess.h"
#include "interfaces/hotelspider/hslog.h"
#include "interfaces/kndcolumns.h"

#include <QDir>

namespace {

namespace XK = tbl::KND;
namespace XE = tbl::KNDEIG;

constexpr qint64 kXlsLogSize = 1000000;
const QString kXlsTab = QStringLiteral("\t");

} // namespace

TXlsKndImport::TXlsKndImport(bool log) : m_log(log), m_knd(std::make_unique<TKndAccess>(true))
{
}

TXlsKndImport::~TXlsKndImport() = default;

QString TXlsKndImport::LogPath()
{
    // Without a configuration the directory is empty, which QDir takes as the working directory.
    return QDir(AppConfig ? AppConfig->DirLog() : QString()).filePath(LogFileName);
}

void TXlsKndImport::Log(const QString &entry)
{
    if (m_log)
        TXMLLogWriter::Append(LogPath(), entry, kXlsLogSize);
}

// The text is cut whether or not logging is on; a differing length is the sign that something was
// lost. The log entry holds row, column, old and new text, separated by tabs.
QString TXlsKndImport::CheckFieldLength(const QString &column, const QString &value, int row)
{
    const QString cut = CutToKndColumn(*m_knd, column, value);
    if (cut.size() != value.size())
        Log(QStringLiteral("Datensatz: ") + QString::number(row) + kXlsTab
            + QStringLiteral(" Spalte: ") + column + kXlsTab
            + QStringLiteral(" Inhalt gekürzt (von/nach)") + kXlsTab + value + u' ' + kXlsTab
            + cut);
    return cut;
}

// Neither part is trimmed and no word is shortened, unlike in ExtractHausnr. "Weg 12a" has its
// first digit at 4; a text that begins with a digit gives an empty street and still returns true.
bool TXlsKndImport::SplitStrasseHausnr(const QString &text, QString &Strasse, QString &Hausnr)
{
    Strasse.clear();
    Hausnr.clear();
    for (qsizetype p = 0; p < text.size(); ++p) {
        if (text[p] >= u'0' && text[p] <= u'9') {
            Strasse = text.left(p);
            Hausnr = text.mid(p);
            return true;
        }
    }
    return false;
}

bool TXlsKndImport::ImportRow(const TXlsSheet &sheet, int row)
{
    const auto cell = [&](int column) { return sheet.Cell(row, column); };
    // Column A is the last name. A row without it is left before the record is touched, and Import
    // does not count it.
    if (cell(1).isEmpty())
        return false;
    TKndAccess &k = *m_knd;
    // One record serves all rows, so it is reset first; otherwise a row with an empty street or
    // birth date, which are not set below, could keep those of the row before.
    k.InitData();
    const auto set = [&](const QString &column, const QString &value) {
        k.FieldValues.SetValue(column, CheckFieldLength(column, value, row));
    };
    k.FieldValues.SetValue(XK::KND_TYP, 0);
    // No column of the sheet is mapped to the country, so it is set empty explicitly.
    k.FieldValues.SetValue(XK::KND_LAND, QString());
    // The names as the log names them.
    set(QStringLiteral("KND_Name1"), cell(1));
    set(QStringLiteral("KND_Name2"), cell(2));
    set(QStringLiteral("KND_Matchcode"), cell(1));
    if (const QString street = cell(3); !street.isEmpty()) {
        QString strasse, hausnr;
        // Without a digit the whole text goes into the street, and the log notes that no number
        // was split off.
        if (SplitStrasseHausnr(street, strasse, hausnr)) {
            set(QStringLiteral("KND_Strasse"), strasse);
            set(QStringLiteral("KND_Hausnr"), hausnr);
        } else {
            set(QStringLiteral("KND_Strasse"), street);
            Log(QStringLiteral("Datensatz: ") + QString::number(row) + kXlsTab
                + QStringLiteral("Spalte: KND_Strasse") + kXlsTab
                + QStringLiteral("HausNr nicht extrahiert: ") + street);
        }
    }
    set(QStringLiteral("KND_PLZ"), cell(4));
    set(QStringLiteral("KND_ORT"), cell(5));
    set(QStringLiteral("KND_Tel1"), cell(7));
    set(QStringLiteral("KND_Tel2"), cell(8));
    set(QStringLiteral("KND_Fax1"), cell(9));
    set(QStringLiteral("KND_EMail"), cell(10));
    if (const QString born = cell(11).trimmed(); !born.isEmpty()) {
        // German notation whatever the workstation's: "17.03.1958".
        const std::optional<TDateInput> d = ParseGermanDate(born, QDate::currentDate());
        // A date that parses but is not after day zero is treated like an unreadable one: logged,
        // and the customer is stored without it.
        if (d && d->Date > TDateTime::DayZeroDate())
            k.FieldValues.SetValue(XK::KND_GEBDAT, QVariant::fromValue(TDateTime::fromDate(d->Date)));
        else
            Log(QStringLiteral("Datensatz: ") + QString::number(row) + kXlsTab
                + QStringLiteral("Spalte: KND_GebDat") + kXlsTab
                + QStringLiteral("Format ungültig, nicht importiert: ") + cell(11));
    }
    // L and M become one value: "Nichtraucher" and "Balkon" give "Nichtraucher, Balkon". If only
    // one is filled, it stands alone without the comma.
    QString property = cell(12);
    if (!cell(13).isEmpty())
        property = property.isEmpty() ? cell(13) : property + QStringLiteral(", ") + cell(13);
    set(QStringLiteral("KND_Anrede"), cell(14));

    // The property replaces its type's default; a type the hotel does not keep is written
    // beside the record's properties. Customer and property are stored together or not at all.
    const bool listed = !property.isEmpty() && k.KndEigList.SetEigValue(PropertyType, property);
    // Both inserts run inside one RunSave, so a property that cannot be written takes its customer
    // back as well.
    return RunSave(QStringLiteral("Fehler beim Einfügen des Kunden: "), [&] {
        if (!k.Insert())
            return false;
        // A listed property was already placed in the record's own list by SetEigValue; a second
        // row here would double it.
        if (property.isEmpty() || listed)
            return true;
        // Created for the first row that needs it and kept for the later ones.
        if (!m_eig)
            m_eig = DDBasic->NewQuery(
                QStringLiteral("insert into %1 (%2, %3, %4) values (:KNDNR, :TYP, :WERT)")
                    .arg(XE::TABLE, XE::KEIG_KNDNR, XE::KEIG_TYP, XE::KEIG_WERT));
        // The customer number is read after Insert, so the property row refers to the customer
        // just stored.
        m_eig->SetParam(QStringLiteral("KNDNR"), k.KndNr());
        m_eig->SetParam(QStringLiteral("TYP"), PropertyType);
        // This value does not pass through CheckFieldLength, so a cut at 255 characters is not
        // logged.
        m_eig->SetParam(QStringLiteral("WERT"), property.left(255));
        m_eig->ExecSQL();
        return true;
    });
}

int TXlsKndImport::Import(const TXlsSheet &sheet)
{
    int stored = 0;
    const int last = sheet.LastRow();
    for (int row = 2; row <= last; ++row) {
        // Progress is first called with row 2, as row 1 is the header. Stopping keeps the rows
        // stored so far, and the count returned covers them.
        if (Progress && !Progress(row, last))
            break;
        // Counts the rows left including this one: with 101 as the last row, row 2 gives 100. Rows
        // with an empty column A are counted too.
        m_knd->DrawNumbersInBlocks(KndImportNumberBlock(last - row + 1));
        if (ImportRow(sheet, row))
            ++stored;
    }
    return stored;
}

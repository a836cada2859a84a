#pragma once

#include "interfaces/xlssheet.h"

#include <QString>

#include <functional>
#include <memory>

class TKndAccess;
class TQuery;

// The customer import from a workbook's first sheet: row 1 is the header; every later row
// whose column A is filled becomes a new customer (columns by position: A name, B first name,
// C street with house number, D postal code, E city, G and H telephones, I fax, J e-mail,
// K birth date "dd.mm.yyyy", L and M the value of property 13, N salutation). Texts longer than
// their column are cut to the dictionary's length; with logging, each cut, street without a
// number and unreadable birth date is written to "KndImportLog.txt" in the log folder.
class TXlsKndImport
{
public:
    static constexpr int PropertyType = 13;
    static inline const QString LogFileName = QStringLiteral("KndImportLog.txt");

    explicit TXlsKndImport(bool log);
    ~TXlsKndImport();

    // Called before each row with the row and the last row; false stops before that row.
    std::function<bool(int row, int lastRow)> Progress;

    // Imports the sheet's rows; returns the customers stored. A row whose customer cannot be
    // stored keeps neither customer nor property (the message is shown) and the rows after it
    // go on.
    int Import(const TXlsSheet &sheet);
    // One row; false when the customer was not stored.
    bool ImportRow(const TXlsSheet &sheet, int row);

    // Street and number split at the first digit: "Weg 12a" -> "Weg " and "12a". False, both
    // empty, without a digit.
    static bool SplitStrasseHausnr(const QString &text, QString &Strasse, QString &Hausnr);

    // The log file's path.
    static QString LogPath();

private:
    QString CheckFieldLength(const QString &column, const QString &value, int row);
    void Log(const QString &entry);

    bool m_log;
    std::unique_ptr<TKndAccess> m_knd;
    std::unique_ptr<TQuery> m_eig;
};

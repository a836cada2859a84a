#pragma once

#include "foundation/money/money.h"
#include "foundation/core/datetime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

// The settings of the till exchange, section "Kasse1" of "kasse.ini" in the program's folder;
// without the file the exchange is off. A setting that cannot be taken is named in Warnungen.
struct TKasseIni
{
    bool Aktiv = false;
    QString Verzeichnis; // the folder of the exchange files, ending without separator
    std::array<int, 10> Leistung {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}; // per VAT code
    QString BelegTrenner = QStringLiteral("#");
    bool ZeigeBeleg = true;
    QStringList Warnungen;

    // Reads the ini file's text; dataDir stands for an empty "Verzeichnis".
    static TKasseIni FromText(const QString &text, const QString &dataDir);
};

// The sales of one receipt of one reservation on one date, per VAT code.
struct TDVRRechnung
{
    int ResNr = 0;
    int Zimmernummer = 0;
    TDateTime Rechnungsdatum;
    TDateTime Rechnungszeit;
    TMoneySum SummeGesamt;
    std::array<TMoneySum, 10> SummeStSatz {};
    quint8 Gastnummer = 0;
    int Belegnummer = 0;
};

// One line of the sales file as the till writes it; Fehler names why it cannot be used.
struct TDVRZeile
{
    int ResNr = 0;
    int Belegnummer = 0;
    TDateTime Datum;
    TDateTime Zeit;
    double Satz = 0;
    double Betrag = 0;
    QString Fehler;

    // The largest amount of one line, either sign; a larger one is no sale of a till.
    static constexpr double MaxBetrag = 100000;

    // Fields separated by ";", quoted with '"'; dates dd.mm.yyyy, times hh:mm[:ss], numbers
    // with a decimal comma or point and no grouping, on every workstation alike. Null when
    // the line has no more than 12 fields and is no sales line.
    static std::optional<TDVRZeile> Parse(const QString &line);
};

// The exchange of files with the till (the point-of-sale system) in the folder of "kasse.ini":
// "DV3CASH.OUT", the checked-in rooms with their guests, written by the program; "DV3CASH.IN",
// the sales charged to rooms, written by the till and posted by the program, one position per
// receipt and VAT code; lines that cannot be posted go with their reason to "DV3CASH.ERR".
class TDVRExchange
{
public:
    // The largest sales file read; a larger one is left where it is.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    TDVRExchange() = default;
    explicit TDVRExchange(const TKasseIni &Ini) : m_ini(Ini) { }

    // "kasse.ini" in the program's folder (empty: the running program's), checked against the
    // services; what cannot be taken is left out and named in Warnungen.
    static TKasseIni LoadKasseIni(const QString &programDir = QString());

    const TKasseIni &Ini() const { return m_ini; }
    bool Aktiv() const { return m_ini.Aktiv; }

    // Claims the sales file (by renaming it, so that two workstations never read one), posts
    // it in one transaction with its digest in KASSENIMPORT, and removes it after the commit.
    // A claimed file whose digest stands already is removed unposted. Main thread, outside a
    // transaction; a failure leaves the claimed file for the next load.
    void ReadKassenUmsaetze();
    // Replaces "DV3CASH.OUT" with the checked-in rooms (mode 0660, through a temporary file).
    void WriteKassenBelegungen();

    // The lines of "DV3CASH.OUT" as written, without line ends.
    static QStringList BelegungsZeilen();
    // The sales summaries of the lines in the order made, each sum to the cent, and the lines
    // that are left out with their reasons. A last line of too few fields is one the till was
    // still writing (a complete file ends with a line break, leaving an empty last line).
    std::vector<TDVRRechnung> Summaries(const QStringList &lines, QStringList &errors) const;

    QString InPath() const;
    QString OutPath() const;
    QString ErrPath() const;

private:
    bool PostFile(const QString &claimed);
    TKasseIni m_ini;
};

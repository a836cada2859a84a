/*
 * Finds the number a new invoice gets, either from a chosen range or from a format that may build
 * on the date. DrawRechNr locks the counter first, then reads the largest stored number and goes
 * on from it; the counter's own value is not used. The calculating functions report a refusal as 0
 * with a text, which DrawRechNr turns into an exception. Format and ranges start from defaults
 * when loaded, so missing table rows are no error.
 */
#include "billing/rechnummer.h"

#include "db/tables/RECHNUNG.h"
#include "db/tables/Setting.h"
#include "db/tables/tmpNumKreise.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"

#include <QLocale>

namespace R = tbl::RECHNUNG;
namespace S = tbl::Setting;
namespace N = tbl::tmpNumKreise;

namespace {

// R_NR is a 32-bit column.
constexpr qint64 kMaxNr = 2147483647;

const QString kFormat = QStringLiteral("RechNumFormat");
const QString kStellen = QStringLiteral("RechNumStellen");
const QString kStartwert = QStringLiteral("RechNumStartwert");

qint64 Pow10(int n)
{
    qint64 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

QString Grouped(qint64 n)
{
    return QLocale(QLocale::German, QLocale::Germany).toString(n);
}

qint64 LargestIn(qint64 von, qint64 bis)
{
    auto q = DDBasic->NewQuery(QStringLiteral("select max(%1) as NR from %2 where %1 >= :VON and %1 <= :BIS")
                                   .arg(R::R_NR, R::TABLE));
    q->SetParam(QStringLiteral("VON"), von);
    q->SetParam(QStringLiteral("BIS"), bis);
    q->Open();
    const QVariant v = q->FieldByName(QStringLiteral("NR"));
    // A max over no rows is one row holding null; 0 then stands for an empty range.
    return v.isNull() ? 0 : v.toLongLong();
}

qint64 LastRechNr()
{
    // The save's own stand-in number (StandInRechNr) is no invoice number.
    auto q = DDBasic->NewQuery(
        QStringLiteral("select max(%1) as NR from %2 where %1 > 0").arg(R::R_NR, R::TABLE));
    q->Open();
    const QVariant v = q->FieldByName(QStringLiteral("NR"));
    return v.isNull() ? 0 : v.toLongLong();
}

} // namespace

TRechNumFormat TRechNumFormat::Load()
{
    TRechNumFormat f;
    auto q = DDBasic->NewQuery(
        QStringLiteral("select %1, %2 from %3").arg(S::Set_Name, S::Set_Value, S::TABLE));
    for (q->Open(); !q->Eof(); q->Next()) {
        const QString name = q->AsString(S::Set_Name);
        bool ok = false;
        const qint64 value = q->AsString(S::Set_Value).trimmed().toLongLong(&ok);
        // Text that is no whole number leaves the field at its default, as does a missing row.
        if (!ok)
            continue;
        if (name.compare(kFormat, Qt::CaseInsensitive) == 0)
            f.Format = int(value);
        else if (name.compare(kStellen, Qt::CaseInsensitive) == 0)
            f.Stellen = int(value);
        else if (name.compare(kStartwert, Qt::CaseInsensitive) == 0)
            f.Startwert = value;
    }
    return f;
}

bool TRechNumFormat::Save() const
{
    return RunSave(QStringLiteral("Fehler beim Speichern des Nummernformats: "), [&] {
        const QList<QPair<QString, qint64>> values
            = {{kFormat, Format}, {kStellen, Stellen}, {kStartwert, Startwert}};
        auto upd = DDBasic->NewCommand(QStringLiteral("update %1 set %2 = :VALUE where %3 = :NAME")
                                           .arg(S::TABLE, S::Set_Value, S::Set_Name));
        auto ins = DDBasic->NewCommand(
            QStringLiteral("insert into %1 (%2, %3, %4, %5) values (:NAME, 1, :DEF, :VALUE)")
                .arg(S::TABLE, S::Set_Name, S::Set_Type, S::Set_Default, S::Set_Value));
        for (const auto &[name, value] : values) {
            upd->SetParam(QStringLiteral("VALUE"), QString::number(value));
            upd->SetParam(QStringLiteral("NAME"), name);
            // No row touched means the setting is not there yet and has to be inserted.
            if (upd->ExecSQL() > 0)
                continue;
            ins->SetParam(QStringLiteral("NAME"), name);
            ins->SetParam(QStringLiteral("DEF"), QString::number(value));
            ins->SetParam(QStringLiteral("VALUE"), QString::number(value));
            ins->ExecSQL();
        }
        return true;
    });
}

TNextRechNr CalcNextRechNr(const TRechNumFormat &Format, qint64 Last, const QDate &Heute)
{
    // With at most 9 digits Pow10 and the products below stay well inside 64 bits; a number too
    // big for the column is refused further down.
    const int stellen = std::clamp(Format.Stellen, 1, 9);
    const qint64 p = Pow10(stellen);
    const qint64 yyyy = Heute.year();
    const qint64 yyyymm = yyyy * 100 + Heute.month();
    qint64 candidate = Format.Startwert;
    qint64 period = -1; // the prefix of the period whose running part may not spill over
    switch (Format.Format) {
    case 2:
        period = yyyy;
        // With 3 digits in 2024 the first number is 2024001.
        candidate = yyyy * p + 1;
        break;
    case 3:
        period = yyyymm;
        candidate = yyyymm * p + 1;
        break;
    case 4: {
        // Here the running part goes on through the year while the month in front changes: with 3
        // digits, 202403015 followed by a day in April gives 202404016. A new year starts the
        // running part again at 1.
        qint64 run = 0;
        const QString last = QString::number(Last);
        if (last.left(4) == QString::number(yyyy))
            // A number of just year and month has no running part yet: it counts as 0.
            run = last.mid(6).toLongLong() + 1;
        // The width is a minimum: 999 is followed by 1000, giving 2024041000 in April; at 10000
        // the number exceeds kMaxNr and is refused.
        const QString part = QString::number(std::max<qint64>(run, 1)).rightJustified(stellen, u'0');
        bool ok = false;
        candidate = (QString::number(yyyymm) + part).toLongLong(&ok);
        if (!ok || candidate > kMaxNr)
            return {0, QStringLiteral("Es ist keine Rechnungsnummer mehr frei: die laufende "
                                      "Nummer %1 passt nicht mehr in die Rechnungsnummer. Bitte "
                                      "wählen Sie ein anderes Nummernformat.")
                           .arg(part)};
        break;
    }
    default:
        break;
    }
    // Where Last has already reached candidate, counting goes on from Last. In format 2 with 3
    // digits, Last 2024017 gives 2024018 and Last 2023250 gives 2024001 in 2024; an empty table
    // with Startwert 0 gives 1.
    const qint64 next = Last < candidate ? candidate : Last + 1;
    // Only a step out of the current period is refused: after 2024999 would come 2025000, which
    // reads as next year's. Format 4 and the default leave period at -1 and skip this.
    if (period >= 0 && Last / p == period && next / p != period)
        return {0, QStringLiteral("Es ist keine Rechnungsnummer mehr frei: die %1 Stellen der "
                                  "laufenden Nummer sind für %2 aufgebraucht. Bitte wählen Sie "
                                  "mehr Stellen nach dem Präfix.")
                       .arg(stellen)
                       .arg(period)};
    if (next > kMaxNr || next < 1)
        return {0, QStringLiteral("Es ist keine Rechnungsnummer mehr frei: die nächste Nummer "
                                  "%1 ist größer als %2.")
                       .arg(next)
                       .arg(kMaxNr)};
    return {next, QString()};
}

QList<TNumKreis> LoadNumKreise()
{
    QList<TNumKreis> kreise;
    // Defaults for rows the table lacks: 100000 to 199999, then the same from 200000 and 300000.
    // An entry's place in the list is Nkr - 1, which the loop below relies on.
    for (int n = 1; n <= 3; ++n)
        kreise << TNumKreis {n, QStringLiteral("Nummernkreis %1").arg(n), n * 100000LL,
                             n * 100000LL + 99999};
    auto q = DDBasic->NewQuery(QStringLiteral("select %1, %2, %3, %4 from %5")
                                   .arg(N::Nkr, N::Bez, N::Von, N::Bis, N::TABLE));
    for (q->Open(); !q->Eof(); q->Next()) {
        const int nkr = q->AsInteger(N::Nkr);
        // Other numbers would index outside the three entries.
        if (nkr < 1 || nkr > 3)
            continue;
        TNumKreis &k = kreise[nkr - 1];
        k.Bez = q->AsString(N::Bez);
        k.Von = q->FieldByName(N::Von).toLongLong();
        k.Bis = q->FieldByName(N::Bis).toLongLong();
    }
    return kreise;
}

QString CheckNumKreise(const QList<TNumKreis> &Kreise)
{
    // The size is tested first so that Kreise[0] exists. Testing just the first Von is enough: the
    // ascending order makes the later ones positive too.
    bool ok = Kreise.size() == 3 && Kreise[0].Von > 0;
    for (int i = 0; ok && i < Kreise.size(); ++i) {
        ok = Kreise[i].Von < Kreise[i].Bis && Kreise[i].Bis <= kMaxNr;
        // Bis itself belongs to the range, so 199999 followed by 200000 passes and 200000 followed
        // by 200000 does not.
        if (ok && i + 1 < Kreise.size())
            ok = Kreise[i].Bis < Kreise[i + 1].Von;
    }
    if (ok)
        return {};
    return QStringLiteral("Bitte tragen Sie gültige Werte ein !\rDie Nummernkreise müssen in "
                          "aufsteigender Reihenfolge\rangegeben sein und dürfen sich nicht "
                          "überschneiden !");
}

bool SaveNumKreise(const QList<TNumKreis> &Kreise)
{
    const QString problem = CheckNumKreise(Kreise);
    if (!problem.isEmpty()) {
        ShowMsgDlg(problem, mtError, mbOK);
        return false;
    }
    return RunSave(QStringLiteral("Fehler beim Speichern der Nummernkreise: "), [&] {
        auto upd = DDBasic->NewCommand(
            QStringLiteral("update %1 set %2 = :BEZ, %3 = :VON, %4 = :BIS where %5 = :NKR")
                .arg(N::TABLE, N::Bez, N::Von, N::Bis, N::Nkr));
        auto ins = DDBasic->NewCommand(
            QStringLiteral("insert into %1 (%2, %3, %4, %5) values (:NKR, :BEZ, :VON, :BIS)")
                .arg(N::TABLE, N::Nkr, N::Bez, N::Von, N::Bis));
        for (const TNumKreis &k : Kreise) {
            // Both statements use the same four parameter names, so the insert is bound before it
            // is known to be needed.
            for (TQuery *q : {upd.get(), ins.get()}) {
                q->SetParam(QStringLiteral("BEZ"), k.Bez.left(30));
                q->SetParam(QStringLiteral("VON"), k.Von);
                q->SetParam(QStringLiteral("BIS"), k.Bis);
                q->SetParam(QStringLiteral("NKR"), k.Nkr);
            }
            if (upd->ExecSQL() == 0)
                ins->ExecSQL();
        }
        return true;
    });
}

TNextRechNr NextNumKreisNr(const TNumKreis &Kreis)
{
    // With nothing stored the first term is 1 and Von wins; after 100041 comes 100042. Gaps below
    // the largest number are not filled, so a range up to 199999 is full once that number is
    // stored.
    const qint64 next = std::max(LargestIn(Kreis.Von, Kreis.Bis) + 1, Kreis.Von);
    if (next > Kreis.Bis)
        return {0,
                QStringLiteral("Der Nummernkreis \"%1\" ist voll: bis %2 ist keine Nummer mehr "
                               "frei. Bitte wählen Sie einen anderen Nummernkreis oder legen "
                               "Sie die Nummernkreise neu fest.")
                    .arg(Kreis.Bez, Grouped(Kreis.Bis))};
    return {next, QString()};
}

int VorgewaehlterNumKreis(const QList<TNumKreis> &Kreise, const QList<TNextRechNr> &Naechste,
                          qint64 Nr)
{
    int erster = -1;
    // The range holding Nr wins if it still has a number; otherwise the first that has one, and -1
    // when all are full. For Nr 200010 with the second range full, the first free range is taken.
    for (int i = 0; i < Kreise.size() && i < Naechste.size(); ++i) {
        if (!Naechste[i].Ok())
            continue;
        if (Nr > 0 && Kreise[i].Von <= Nr && Nr <= Kreise[i].Bis)
            return i;
        if (erster < 0)
            erster = i;
    }
    return erster;
}

int StandInRechNr()
{
    if (DbKindOf(DDBasic->Connection()) != TDbKind::Postgres)
        return -2;
    TQuery &q = DDBasic->KeptQuery(QStringLiteral("select pg_backend_pid() as PID"));
    q.Open();
    const int pid = q.AsInteger(QStringLiteral("PID"));
    q.Close();
    // Each open server session has its own process number, so two saves at once do not get the
    // same value here; being negative it stays clear of real invoice numbers, and the floor of 2
    // keeps it at -2 or below.
    return -std::max(pid, 2);
}

int DrawRechNr(const TNumKreis *Kreis, const QDate &Heute)
{
    if (!Kreis && RechNrAusNumKreisen)
        throw EGastrionError(QStringLiteral("Es ist kein Nummernkreis gewählt: jede neue Rechnung "
                                            "und jede Storno-Rechnung erhält ihre Nummer aus dem "
                                            "Nummernkreis, den Sie beim Speichern wählen."));
    // The counter's row stays locked until the save ends (on the embedded database the save's
    // write lock serialises anyway): a second workstation's draw waits, and reads the largest
    // number only once this save has stored or given back its own.
    DDBasic->GetAutoIncValue(R::TABLE, R::R_NR, 1, TNumberDraw::Gapless);
    // A chosen range takes precedence over the format, whose settings are read afresh for each
    // draw.
    const TNextRechNr next
        = Kreis ? NextNumKreisNr(*Kreis) : CalcNextRechNr(TRechNumFormat::Load(), LastRechNr(), Heute);
    if (!next.Ok())
        throw EGastrionError(next.Fehler);
    // Narrowing loses nothing: the format path ends at kMaxNr, and so does a range that passes
    // CheckNumKreise.
    return int(next.Nr);
}

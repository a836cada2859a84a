#include "booking/accounts/leistkontostkz.h"

#include "booking/accounts/kontomitschnitt.h"
#include "booking/accounts/leistkontopos.h"
#include "booking/buchungcontext.h"
#include "booking/buchungspeicher.h"
#include "booking/prices/preis.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"

#include "db/tables/LEISTKONTO.h"
#include "db/tables/RES.h"

#include <QList>
#include <QSet>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace L = tbl::LEISTKONTO;
namespace R = tbl::RES;

namespace {
// Open rows only: not invoiced, not cancelled, no counter-position, not soft-deleted.
QString Open()
{
    return QStringLiteral("(%1 = 0) and (%2 = 0) and (%3 = 0) and (%4 <> 1)")
        .arg(L::LK_ABGERECHNET, L::LK_STORNIERT, L::LK_STORNO, L::LK_DATASTORNO);
}

// The open lodging rows of a kind, tax code and reservation key (a category or a room) from a
// date on, each reservation's parents first.
QString SelectSql(QLatin1StringView keyColumn)
{
    return QStringLiteral(
               "select %1, %2, %3, %4 from %5 join %6 on (%7 = %8) where (%9 = "
               ":LKLSTART) and (%10 = :KEY) and (%11 = :LKSTKZ) and (%12 >= :LKVON) and ")
               .arg(L::LK_POS, L::LK_OBERPOS, L::LK_HATUNTERPOS, L::LK_BUCHNR, L::TABLE, R::TABLE,
                    L::LK_RESNR, R::RES_NR, L::LK_LSTART)
               .arg(keyColumn, L::LK_STKZ, L::LK_VON)
        + Open()
        + QStringLiteral(" order by %1, %2 desc, %3")
              .arg(L::LK_RESNR, L::LK_HATUNTERPOS, L::LK_POS);
}

QString ReadParentSql()
{
    return QStringLiteral("select %1, %2 from %3 where (%4 = :LKPOS) and ")
               .arg(L::LK_LSTART, L::LK_STKZ, L::TABLE, L::LK_POS)
        + Open();
}

QString ReadChildrenSql()
{
    return QStringLiteral(
               "select %1, %2, %3, %4, %5, %6 from %7 where (%8 = :LKOBERPOS) and (%9 <> 1)")
        .arg(L::LK_POS, L::LK_LSTART, L::LK_STKZ, L::LK_ABGERECHNET, L::LK_STORNIERT, L::LK_STORNO,
             L::TABLE, L::LK_OBERPOS, L::LK_DATASTORNO);
}

QString SetCodeSql()
{
    return QStringLiteral("update %1 set %2 = :LKSTKZ where (%3 = :LKPOS) and ")
               .arg(L::TABLE, L::LK_STKZ, L::LK_POS)
        + Open();
}

// A position as it stands, whatever its state.
QString StandSql()
{
    return QStringLiteral("select %1, %2, %3, %4, %5, %6 from %7 where (%8 = :LKPOS)")
        .arg(L::LK_STKZ, L::LK_ABGERECHNET, L::LK_ABGERECHNETAUF, L::LK_STORNIERT, L::LK_STORNO,
             L::LK_DATASTORNO, L::TABLE, L::LK_POS);
}

QString DeleteParentSql()
{
    return QStringLiteral("delete from %1 where (%2 = :LKPOS) and ").arg(L::TABLE, L::LK_POS)
        + Open();
}

QString FreeChildrenSql()
{
    return QStringLiteral("update %1 set %2 = 0 where (%2 = :LKOBERPOS) and (%3 <> 1)")
        .arg(L::TABLE, L::LK_OBERPOS, L::LK_DATASTORNO);
}

struct TFoundRow
{
    int Pos = 0;
    int OberPos = 0;
    bool HatUnterPos = false;
    int BuchNr = 0;
};

// The open lodging positions the change of the code concerns.
QList<TFoundRow> FindRows(TPreisKenner Kenner, const QVariant &KeyValue, int OldStKz,
                          const TDateTime &Datum)
{
    QList<TFoundRow> rows;
    auto q = DDBasic->NewQuery(SelectSql(Kenner == pkObjektTyp ? R::RES_OBJTYP : R::RES_OBJ));
    q->SetParam(QStringLiteral("LKLSTART"),
                int(Kenner == pkObjektTyp ? LKA_LOGISOBJTYP : LKA_LOGISOBJNR));
    q->SetParam(QStringLiteral("KEY"),
                Kenner == pkObjektTyp ? QVariant(KeyValue.toString()) : QVariant(KeyValue.toInt()));
    q->SetParam(QStringLiteral("LKSTKZ"), OldStKz);
    q->SetParam(QStringLiteral("LKVON"), QVariant::fromValue(Datum));
    q->Open();
    for (; !q->Eof(); q->Next())
        rows.append({q->AsInteger(L::LK_POS), q->AsInteger(L::LK_OBERPOS),
                     q->AsInteger(L::LK_HATUNTERPOS) != 0, q->AsInteger(L::LK_BUCHNR)});
    q->Close();
    return rows;
}

// Numbers as a message names them ("1", "1 und 2", "1, 2 und 3"); beyond a screenful the first
// ones and "und N <weitere> (alle in den Details)", and then *alle names every one after titel.
QString NrListe(const std::set<int> &nrs, const QString &weitere, const QString &titel,
                QString *alle)
{
    QStringList namen;
    for (int nr : nrs)
        namen << QString::number(nr);
    constexpr int kGezeigt = 20;
    if (namen.size() <= 1)
        return namen.value(0);
    if (namen.size() <= kGezeigt)
        return namen.mid(0, namen.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" und ")
            + namen.last();
    if (alle)
        *alle = titel + namen.join(QStringLiteral(", "));
    return namen.mid(0, kGezeigt).join(QStringLiteral(", "))
        + QStringLiteral(" und %1 %2 (alle in den Details)")
              .arg(namen.size() - kGezeigt)
              .arg(weitere);
}

// Why a round of the follow-up failed: the cause without the advice of the shared text (that
// nothing was stored: the price was), the driver's words for support.
struct TFehlschlag
{
    QString Grund;
    QString Details;
};

TFehlschlag FehlschlagAus(const std::exception &e)
{
    const auto *db = dynamic_cast<const EDatabaseError *>(&e);
    return {db ? db->Cause() : ExceptionText(e), ExceptionDetails(e)};
}

// What became of the positions a round asked about, read under its locks after its writes.
struct TVerbleib
{
    int Umgestellt = 0; // carry the new code (or were parents this round dissolved)
    std::map<int, int> Abgerechnet; // invoiced with the old code: position, invoice
    int Storniert = 0;
    int Geloescht = 0;
    int Anders = 0; // carry a third code
    int Belassen = 0; // open with the old code (a group holding something no longer open)
};

// The old and the new code, and the texts of a follow-up that failed after the new one was
// stored.
struct TNachzug
{
    int Alt = 0;
    int Neu = 0;

    // The positions could not be counted.
    TQuestion ZaehlenFehlgeschlagen(const TFehlschlag &f) const
    {
        return {TBuchungFrage::SteuerkennzeichenWiederholen,
                QStringLiteral("Die offenen Positionen mit dem Steuerkennzeichen %1 konnten nicht "
                               "ermittelt werden: %2\n\n")
                        .arg(QString::number(Alt), f.Grund)
                    + Gespeichert()
                    + QStringLiteral("offene Positionen tragen noch das bisherige "
                                     "Steuerkennzeichen %1. Möchten Sie es jetzt noch einmal "
                                     "versuchen?")
                          .arg(Alt),
                mbYes | mbNo, mtWarning, f.Details};
    }

    // The write failed; count positions still carry the old code.
    TQuestion Wiederholen(const TFehlschlag &f, int count) const
    {
        return {TBuchungFrage::SteuerkennzeichenWiederholen,
                QStringLiteral("Die offenen Positionen konnten nicht auf das Steuerkennzeichen %1 "
                               "umgestellt werden: %2\n\n")
                        .arg(QString::number(Neu), f.Grund)
                    + Gespeichert()
                    + (count == 1 ? QStringLiteral("die offene Position trägt noch das bisherige "
                                                   "Steuerkennzeichen %1. Möchten Sie sie jetzt "
                                                   "noch einmal aktualisieren?")
                                        .arg(Alt)
                                  : QStringLiteral("die %1 offenen Positionen tragen noch das "
                                                   "bisherige Steuerkennzeichen %2. Möchten Sie "
                                                   "sie jetzt noch einmal aktualisieren?")
                                        .arg(count)
                                        .arg(Alt)),
                mbYes | mbNo, mtWarning, f.Details};
    }

    // What a follow-up given up leaves: rows, the positions last counted (empty: not counted).
    // Beyond a screenful of booking numbers the text names the first and *alle every one.
    QString Belassen(const QList<TFoundRow> &rows, QString *alle = nullptr) const
    {
        const QString preis
            = QStringLiteral("; der Preis hat das Steuerkennzeichen %1. Rechnungen über diese "
                             "Positionen weisen die Steuer nach dem bisherigen Steuerkennzeichen "
                             "aus.")
                  .arg(Neu);
        if (rows.isEmpty())
            return QStringLiteral("Die offenen Positionen behalten das bisherige "
                                  "Steuerkennzeichen %1")
                       .arg(Alt)
                + preis;
        std::set<int> nrs;
        for (const TFoundRow &r : rows)
            nrs.insert(r.BuchNr);
        const QString buchungen = (nrs.size() == 1 ? QStringLiteral("der Buchung Nr. ")
                                                   : QStringLiteral("der Buchungen Nr. "))
            + NrListe(nrs, QStringLiteral("weiterer"), QStringLiteral("Buchungen Nr. "), alle);
        return (rows.size() == 1
                    ? QStringLiteral("1 offene Position %1 behält").arg(buchungen)
                    : QStringLiteral("%1 offene Positionen %2 behalten")
                          .arg(rows.size())
                          .arg(buchungen))
            + QStringLiteral(" das bisherige Steuerkennzeichen %1").arg(Alt) + preis;
    }

    // What a repeat did with the asked positions; *alle as in Belassen, with the invoices.
    QString Bericht(const TVerbleib &v, qsizetype gefragt, QString *alle) const
    {
        const auto anzahl = [](int n, const QString &eins, const QString &mehr) {
            return QString::number(n) + u' ' + (n == 1 ? eins : mehr);
        };
        QString text;
        if (v.Umgestellt == gefragt)
            text = gefragt == 1 ? QStringLiteral("Die offene Position wurde")
                                : QStringLiteral("Die %1 offenen Positionen wurden").arg(gefragt);
        else if (v.Umgestellt == 0)
            text = QStringLiteral("Keine der %1 offenen Positionen wurde").arg(gefragt);
        else
            text = QStringLiteral("%1 der %2 offenen Positionen %3")
                       .arg(v.Umgestellt)
                       .arg(gefragt)
                       .arg(v.Umgestellt == 1 ? QStringLiteral("wurde") : QStringLiteral("wurden"));
        text += QStringLiteral(" auf das Steuerkennzeichen %1 umgestellt.").arg(Neu);
        const int abgerechnet = int(v.Abgerechnet.size());
        if (abgerechnet > 0) {
            std::set<int> rechnungen;
            for (const auto &[pos, rnr] : v.Abgerechnet)
                rechnungen.insert(rnr);
            text += u' '
                + anzahl(abgerechnet, QStringLiteral("davon wurde"), QStringLiteral("davon wurden"))
                + QStringLiteral(" inzwischen mit dem bisherigen Steuerkennzeichen %1 "
                                 "abgerechnet, auf ")
                      .arg(Alt)
                + (rechnungen.size() == 1 ? QStringLiteral("der Rechnung Nr. ")
                                          : QStringLiteral("den Rechnungen Nr. "))
                + NrListe(rechnungen, QStringLiteral("weiteren"), QStringLiteral("Rechnungen Nr. "),
                          alle)
                + u'.';
        }
        if (v.Storniert > 0)
            text += u' '
                + anzahl(v.Storniert, QStringLiteral("davon wurde"), QStringLiteral("davon wurden"))
                + QStringLiteral(" inzwischen storniert.");
        if (v.Geloescht > 0)
            text += u' '
                + anzahl(v.Geloescht, QStringLiteral("davon wurde"), QStringLiteral("davon wurden"))
                + QStringLiteral(" inzwischen gelöscht.");
        if (v.Anders > 0)
            text += u' '
                + anzahl(v.Anders, QStringLiteral("davon trägt"), QStringLiteral("davon tragen"))
                + QStringLiteral(" inzwischen ein anderes Steuerkennzeichen.");
        if (v.Belassen > 0)
            text += u' '
                + anzahl(v.Belassen, QStringLiteral("davon trägt"), QStringLiteral("davon tragen"))
                + QStringLiteral(" weiterhin das bisherige Steuerkennzeichen %1; Rechnungen über "
                                 "diese Positionen weisen die Steuer nach dem bisherigen "
                                 "Steuerkennzeichen aus.")
                      .arg(Alt);
        return text;
    }

private:
    static QString Gespeichert()
    {
        return QStringLiteral("Das Steuerkennzeichen des Preises wurde gespeichert; ");
    }
};

struct TChildRow
{
    int Pos = 0;
    TLeistKtoPosArt LstArt = LKA_UNKNOWN;
    int StKz = 0;
    bool Open = true;
};

void SetCode(TQuery &q, int pos, int code)
{
    q.SetParam(QStringLiteral("LKPOS"), pos);
    q.SetParam(QStringLiteral("LKSTKZ"), code);
    q.ExecSQL();
}

// Brings one parent and its children to the new code; a group holding anything not open is
// left as it is, since its rows no longer change.
void FollowGroup(int parentPos, const QSet<int> &selected, int OldStKz, int NewStKz,
                 QSet<int> &dissolved)
{
    auto parent = DDBasic->NewQuery(ReadParentSql());
    parent->SetParam(QStringLiteral("LKPOS"), parentPos);
    parent->Open();
    if (parent->Eof())
        return;
    const auto parentArt = TLeistKtoPosArt(parent->AsInteger(L::LK_LSTART));
    const int parentCode = parent->AsInteger(L::LK_STKZ);
    parent->Close();

    QList<TChildRow> children;
    auto q = DDBasic->NewQuery(ReadChildrenSql());
    q->SetParam(QStringLiteral("LKOBERPOS"), parentPos);
    q->Open();
    for (; !q->Eof(); q->Next()) {
        TChildRow c;
        c.Pos = q->AsInteger(L::LK_POS);
        c.LstArt = TLeistKtoPosArt(q->AsInteger(L::LK_LSTART));
        c.StKz = q->AsInteger(L::LK_STKZ);
        c.Open = q->AsInteger(L::LK_ABGERECHNET) == 0 && q->AsInteger(L::LK_STORNIERT) == 0
            && q->AsInteger(L::LK_STORNO) == 0;
        children.append(c);
    }
    q->Close();
    if (std::any_of(children.begin(), children.end(), [](const TChildRow &c) { return !c.Open; }))
        return;

    auto set = DDBasic->NewQuery(SetCodeSql());
    for (TChildRow &c : children)
        if (selected.contains(c.Pos)) {
            SetCode(*set, c.Pos, NewStKz);
            c.StKz = NewStKz;
        }

    if (IsArrPosArt(parentArt)) {
        // A package parent holds the code of its lodging and may hold others beside it.
        const bool lodgingFollowed
            = std::all_of(children.begin(), children.end(), [&](const TChildRow &c) {
                  return !IsLogisPosArt(c.LstArt) || c.StKz == NewStKz;
              });
        if (parentCode == OldStKz && lodgingFollowed)
            SetCode(*set, parentPos, NewStKz);
        return;
    }
    std::set<int> codes;
    for (const TChildRow &c : children)
        codes.insert(c.StKz);
    if (codes.size() <= 1) {
        SetCode(*set, parentPos, codes.empty() ? NewStKz : *codes.begin());
        return;
    }
    // A parent cannot hold two tax codes: its children become top-level positions.
    auto del = DDBasic->NewQuery(DeleteParentSql());
    del->SetParam(QStringLiteral("LKPOS"), parentPos);
    del->ExecSQL();
    dissolved.insert(parentPos);
    auto free = DDBasic->NewQuery(FreeChildrenSql());
    free->SetParam(QStringLiteral("LKOBERPOS"), parentPos);
    free->ExecSQL();
}

// What became of the positions asked about (rows), read after the round's writes.
TVerbleib VerbleibLesen(const QList<TFoundRow> &rows, const QSet<int> &dissolved,
                        const TNachzug &nachzug)
{
    TVerbleib v;
    auto q = DDBasic->NewQuery(StandSql());
    for (const TFoundRow &r : rows) {
        if (dissolved.contains(r.Pos)) {
            ++v.Umgestellt;
            continue;
        }
        q->SetParam(QStringLiteral("LKPOS"), r.Pos);
        q->Open();
        if (q->Eof() || q->AsInteger(L::LK_DATASTORNO) == 1)
            ++v.Geloescht;
        else if (q->AsInteger(L::LK_STORNIERT) != 0 || q->AsInteger(L::LK_STORNO) != 0)
            ++v.Storniert;
        else if (const int code = q->AsInteger(L::LK_STKZ); code == nachzug.Neu)
            ++v.Umgestellt;
        else if (code != nachzug.Alt)
            ++v.Anders;
        else if (q->AsInteger(L::LK_ABGERECHNET) != 0)
            v.Abgerechnet[r.Pos] = q->AsInteger(L::LK_ABGERECHNETAUF);
        else
            ++v.Belassen;
        q->Close();
    }
    return v;
}

// Writes the new code into the positions found before, as far as they still stand as found:
// the body of the follow-up's transaction. With verbleib, says what became of each of them.
bool FollowRows(TPreisKenner Kenner, const QVariant &KeyValue, const TDateTime &Datum,
                const TNachzug &nachzug, const QList<TFoundRow> &rows, TVerbleib *verbleib)
{
    // Work for others: a window of this workstation that records its change does not take it in.
    const TKontoMitschnitt::TFremd fremd;
    // Every booking whose positions change, ascending, before any of its rows, as every writer
    // of a booking's positions does; then the positions found before that still stand as found.
    QList<int> bookings;
    for (const TFoundRow &r : rows)
        bookings << r.BuchNr;
    TBuchungSpeicher::LockBuchungen(bookings);
    QSet<int> asked;
    for (const TFoundRow &r : rows)
        asked.insert(r.Pos);
    QSet<int> selected;
    std::set<int> groups;
    QList<int> singles;
    for (const TFoundRow &r : FindRows(Kenner, KeyValue, nachzug.Alt, Datum)) {
        if (!asked.contains(r.Pos))
            continue;
        selected.insert(r.Pos);
        if (r.HatUnterPos)
            groups.insert(r.Pos);
        else if (r.OberPos > 0)
            groups.insert(r.OberPos);
        else
            singles.append(r.Pos);
    }
    auto set = DDBasic->NewQuery(SetCodeSql());
    for (int pos : singles)
        SetCode(*set, pos, nachzug.Neu);
    QSet<int> dissolved;
    for (int parentPos : groups)
        FollowGroup(parentPos, selected, nachzug.Alt, nachzug.Neu, dissolved);
    if (verbleib)
        *verbleib = VerbleibLesen(rows, dissolved, nachzug);
    return true;
}
} // namespace

bool UpdateLeistKontoSteuerKz(TPreisKenner Kenner, const QVariant &KeyValue, int OldStKz,
                              const TDateTime &Datum, int NewStKz)
{
    if (Kenner != pkObjektTyp && Kenner != pkObjekt)
        return true;
    const TNachzug nachzug {OldStKz, NewStKz};
    // Why the last write failed; none before the first.
    std::optional<TFehlschlag> fehlschlag;
    for (;;) {
        // Each round counts and asks before it takes a lock, so that no question is open while
        // bookings are locked; under the locks the positions are read again.
        QList<TFoundRow> rows;
        try {
            rows = FindRows(Kenner, KeyValue, OldStKz, Datum);
        } catch (const std::exception &e) {
            if (BuchungContext().Ask(nachzug.ZaehlenFehlgeschlagen(FehlschlagAus(e))) == mrYes) {
                fehlschlag.reset();
                continue;
            }
            ShowMsgDlg(nachzug.Belassen({}), mtWarning, mbOK);
            return false;
        }
        if (rows.isEmpty())
            return true;
        const TQuestion frage = fehlschlag
            ? nachzug.Wiederholen(*fehlschlag, rows.size())
            : TQuestion {TBuchungFrage::SteuerkennzeichenNachziehen,
                         QStringLiteral("Es wurden ") + QString::number(rows.size())
                             + QStringLiteral(" Positionen gefunden, ")
                             + QStringLiteral("die von der Änderung des "
                                              "Steuerkennzeichens betroffen sind. ")
                             + QStringLiteral("Möchten Sie diese Positionen aktualisieren ?"),
                         mbYes | mbNo};
        if (BuchungContext().Ask(frage) != mrYes) {
            if (!fehlschlag)
                return true;
            QString alle;
            ShowMsgDlg(nachzug.Belassen(rows, &alle), mtWarning, mbOK, 0, QString(), alle);
            return false;
        }
        // A repeat says what it did: the positions may have changed while it was offered.
        const bool wiederholt = fehlschlag.has_value();
        fehlschlag.reset();
        TVerbleib verbleib;
        if (RunSaveReporting(
                [&] {
                    return FollowRows(Kenner, KeyValue, Datum, nachzug, rows,
                                      wiederholt ? &verbleib : nullptr);
                },
                [&](const std::exception &e) { fehlschlag = FehlschlagAus(e); })) {
            if (wiederholt) {
                QString alle;
                const QString bericht = nachzug.Bericht(verbleib, rows.size(), &alle);
                ShowMsgDlg(bericht, verbleib.Umgestellt == rows.size() ? mtInformation : mtWarning,
                           mbOK, 0, QString(), alle);
            }
            return true;
        }
        if (!fehlschlag)
            return false; // refused with a message of its own
    }
}

bool UpdatePreisSteuerKz(const TPreis &Preis, int OldStKz, const TDateTime &Datum)
{
    if (Preis.Kenner != pkObjektTyp && Preis.Kenner != pkObjekt)
        return true;
    return UpdateLeistKontoSteuerKz(Preis.Kenner, Preis.KeyValue, OldStKz, Datum, Preis.SteuerKZ);
}

/*
 * Holds a package's service lines as a list and serves them to a grid as texts. Load fills the
 * list from the database, Add and SetEditText change it in memory only, and Save replaces the
 * stored lines with it. Text, EditText and PickList turn the stored numbers into words, and
 * SetEditText turns words back into numbers. The rhythm column needs RList, so LoadRhythmen has to
 * run before it is shown or edited.
 */
#include "masterdata/arrlstrel.h"

#include "db/tables/ARRANGDET.h"
#include "db/tables/LEISTUNG.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"

namespace AD = tbl::ARRANGDET;
namespace L = tbl::LEISTUNG;

namespace {

const QString kJa = QStringLiteral("Ja");
// SetEditText compares with this same constant, so the text offered and the text recognised can't
// drift apart.
const QString kNein = QStringLiteral("Nein");

} // namespace

const QStringList &TArrLstRel::ModeTexts()
{
    // The position in this list is the number stored in ADET_ANGLEICHEN: "Feste Menge" is 0,
    // "Kind1" is 3. Reordering or inserting texts would change the meaning of lines already
    // stored.
    static const QStringList texts
        = {QStringLiteral("Feste Menge"), QStringLiteral("Alle Personen"),
           QStringLiteral("Erwachsene"),  QStringLiteral("Kind1"),
           QStringLiteral("Kind2"),       QStringLiteral("Erw+ Kind1"),
           QStringLiteral("Erw+ Kind2"),  QStringLiteral("Kind1+ Kind2")};
    return texts;
}

int TArrLstRel::ModeIndexOf(const QString &text)
{
    // The match is exact, including case and blanks: "Erw+ Kind1" gives 5, "Erw+Kind1" gives -1.
    return int(ModeTexts().indexOf(text));
}

const QStringList &TArrLstRel::Headers()
{
    // In the order of TColumn, which Text and SetEditText switch on; a new column needs its place
    // in both.
    static const QStringList headers
        = {QStringLiteral("Leistung"), QStringLiteral("gilt für"), QStringLiteral("Menge"),
           QStringLiteral("Buchungsintervall"), QStringLiteral("In Logis inkludieren")};
    return headers;
}

void TArrLstRel::LoadRhythmen()
{
    RList.clear();
    // Without DMCommon the list stays empty, and PickList then offers no rhythms.
    if (DMCommon)
        PreisStamm().GetRhythmusList(pkLeistung, RList);
}

bool TArrLstRel::Load(int ArrNr)
{
    // Cleared before the query, so a failed load doesn't leave the previous package's lines
    // behind. Lines read before an error do remain.
    clear();
    try {
        // The left join keeps a line whose service no longer exists in LEISTUNG; an inner join
        // would drop it here, and the next Save would then delete it for good.
        auto q = DDBasic->NewQuery(
            QStringLiteral("select d.%1, d.%2, d.%3, d.%4, d.%5, d.%6, l.%7 from %8 d "
                           "left join %9 l on l.%10 = d.%2 where d.%1 = :ARRNR")
                .arg(AD::ADET_ARRNR, AD::ADET_LSTNR, AD::ADET_ANZAHL, AD::ADET_ANGLEICHEN,
                     AD::ADET_RHYTHMUS, AD::ADET_INKL, L::LST_BEZ, AD::TABLE, L::TABLE)
                .arg(L::LST_NR));
        q->SetParam(QStringLiteral("ARRNR"), ArrNr);
        for (q->Open(); !q->Eof(); q->Next()) {
            TArrLstRelInfo line;
            line.ArrNr = q->AsInteger(AD::ADET_ARRNR);
            line.LstNr = q->AsInteger(AD::ADET_LSTNR);
            line.LstAnzahl = q->AsInteger(AD::ADET_ANZAHL);
            line.LSTAngleichen = q->AsInteger(AD::ADET_ANGLEICHEN);
            line.LstRhythmus = q->AsInteger(AD::ADET_RHYTHMUS);
            line.LstInclude = q->AsInteger(AD::ADET_INKL);
            line.LstBez = q->AsString(L::LST_BEZ);
            append(line);
        }
        return true;
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
        return false;
    }
}

bool TArrLstRel::Delete(int ArrNr)
{
    return RunSave(QStringLiteral("Fehler beim Entfernen der Arrangementliste"), [&] {
        auto del = DDBasic->NewCommand(
            QStringLiteral("delete from %1 where %2 = :ARRNR").arg(AD::TABLE, AD::ADET_ARRNR));
        del->SetParam(QStringLiteral("ARRNR"), ArrNr);
        del->ExecSQL();
        // A package without stored lines counts as success too, which Save relies on for a new
        // package.
        return true;
    });
}

bool TArrLstRel::Save(int ArrNr)
{
    return RunSave(QStringLiteral("Fehler beim Speichern der Arrangementliste"), [&] {
        // Must come before the inserts, which would otherwise add the held lines to the stored
        // ones.
        if (!Delete(ArrNr))
            return false;
        auto ins = DDBasic->NewCommand(
            QStringLiteral("insert into %1 (%2, %3, %4, %5, %6, %7) values (:ARRNR, :LSTNR, "
                           ":ANZAHL, :ANGLEICHEN, :RHYTHMUS, :INKL)")
                .arg(AD::TABLE, AD::ADET_ARRNR, AD::ADET_LSTNR, AD::ADET_ANZAHL,
                     AD::ADET_ANGLEICHEN, AD::ADET_RHYTHMUS, AD::ADET_INKL));
        for (const TArrLstRelInfo &line : std::as_const(*this)) {
            // The number comes from the argument, not from line.ArrNr, which is still 0 in a line
            // made by Add.
            ins->SetParam(QStringLiteral("ARRNR"), ArrNr);
            ins->SetParam(QStringLiteral("LSTNR"), line.LstNr);
            ins->SetParam(QStringLiteral("ANZAHL"), line.LstAnzahl);
            ins->SetParam(QStringLiteral("ANGLEICHEN"), line.LSTAngleichen);
            ins->SetParam(QStringLiteral("RHYTHMUS"), line.LstRhythmus);
            ins->SetParam(QStringLiteral("INKL"), line.LstInclude);
            ins->ExecSQL();
        }
        // Memory says the lines belong to the package only once they are stored.
        TTransaction::AfterCommit([this, ArrNr] {
            for (TArrLstRelInfo &line : *this)
                line.ArrNr = ArrNr;
        });
        return true;
    });
}

bool TArrLstRel::validate(int LstNr) const
{
    for (const TArrLstRelInfo &line : *this)
        if (line.LstNr == LstNr)
            return true;
    return false;
}

bool TArrLstRel::Add(int LstNr, const QString &LstBez, int Anzahl)
{
    if (validate(LstNr)) {
        ShowMsgDlg(QStringLiteral("Leistungen können Arrangements nur einmal zugeordnet werden !"),
                   mtInformation, mbOK, 0);
        return false;
    }
    TArrLstRelInfo line;
    line.LstNr = LstNr;
    line.LstBez = LstBez;
    line.LstAnzahl = Anzahl;
    // Mode 1 computes the quantity, so the one given is kept but shown as "berechnet". Added with
    // 2, the line shows "2" only after its mode becomes "Feste Menge".
    line.LSTAngleichen = 1;
    line.LstRhythmus = TPreisStamm::GetVorgabeRythmus(pkLeistung);
    line.LstInclude = 0;
    append(line);
    return true;
}

QString TArrLstRel::Text(int row, int column) const
{
    if (row < 0 || row >= size())
        return QString();
    const TArrLstRelInfo &line = at(row);
    switch (column) {
    case colLeistung:
        return line.LstBez;
    case colGiltFuer:
        // value() gives an empty text for a stored number outside the list, such as 8, where at()
        // would fail.
        return ModeTexts().value(line.LSTAngleichen);
    case colMenge:
        return line.LSTAngleichen != 0 ? QStringLiteral("berechnet")
                                       : QString::number(line.LstAnzahl);
    case colRhythmus:
        return TPreisStamm::RhythmusNrToBez(RList, line.LstRhythmus);
    case colInkl:
        return line.LstInclude != 0 ? kJa : kNein;
    default:
        return QString();
    }
}

QString TArrLstRel::EditText(int row, int column) const
{
    // A computed quantity starts the editor empty, so the word "berechnet" doesn't get into it as
    // input.
    if (column == colMenge)
        return row >= 0 && row < size() && at(row).LSTAngleichen == 0
            ? QString::number(at(row).LstAnzahl)
            : QString();
    return Text(row, column);
}

QStringList TArrLstRel::PickList(int column) const
{
    switch (column) {
    case colGiltFuer:
        return ModeTexts();
    case colRhythmus: {
        QStringList texts;
        for (const TRhythmus &r : RList)
            texts << r.Bez;
        return texts;
    }
    case colInkl:
        return {kJa, kNein};
    default:
        return {};
    }
}

bool TArrLstRel::SetEditText(int row, int column, const QString &text)
{
    if (row < 0 || row >= size())
        return false;
    // A reference into the list: the changes below go straight into the held line.
    TArrLstRelInfo &line = (*this)[row];
    switch (column) {
    case colGiltFuer: {
        const int mode = ModeIndexOf(text);
        // An unchanged value also returns false, here and in the other columns, so true means that
        // the line really changed.
        if (mode < 0 || mode == line.LSTAngleichen)
            return false;
        // LstAnzahl is left alone, so switching to a computed mode and back brings the old fixed
        // quantity back.
        line.LSTAngleichen = mode;
        return true;
    }
    case colMenge: {
        if (line.LSTAngleichen != 0)
            return false;
        bool ok = false;
        // " 4 " is read as 4; "2,5" and an empty text fail the conversion and leave the quantity
        // as it is.
        const int n = text.trimmed().toInt(&ok);
        if (!ok || n == line.LstAnzahl)
            return false;
        if (n < 0) {
            ShowMsgDlg(QStringLiteral("Die Menge darf nicht negativ sein."), mtInformation, mbOK,
                       0);
            return false;
        }
        line.LstAnzahl = n;
        return true;
    }
    case colRhythmus: {
        int nr = TPreisStamm::RhythmusBezToNr(RList, text);
        if (nr < 0)
            nr = TPreisStamm::GetVorgabeRythmus(pkLeistung);
        // Compared after the fallback: an unknown text changes nothing when the line already has
        // the default rhythm.
        if (nr == line.LstRhythmus)
            return false;
        line.LstRhythmus = nr;
        return true;
    }
    case colInkl: {
        // Only the exact text "Nein" means 0; every other text, even an empty one, includes the
        // service.
        const int inkl = text == kNein ? 0 : 1;
        if (inkl == line.LstInclude)
            return false;
        line.LstInclude = inkl;
        return true;
    }
    default:
        return false;
    }
}

/*
 * Reads a reservation with its guests, computes the levy record of the chosen guest and feeds the
 * records to the report engine. Open follows the chain from reservation to booking to customer and
 * then reads the guests. Drucken builds m_saetze, sets m_next to the start and runs the print, in
 * which DefineFields delivers one record per call. A record's Gast is a row index in m_gaeste, so
 * records fit only the guest list they were built from. The helpers for address lines, nights and
 * number blocks need no TKurkarte object.
 */
#include "frontdesk/kurkarte.h"

#include "db/tables/BUCH.h"
#include "db/tables/BUCHGAST.h"
#include "db/tables/KND.h"
#include "db/tables/NUMKREISE.h"
#include "db/tables/RES.h"
#include "db/tables/RESDET.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/money/money.h"
#include "foundation/users/useradmin.h"
#include "printing/dmdruck.h"
#include "printing/llhelpers.h"

namespace KKB = tbl::BUCH;
namespace KKG = tbl::BUCHGAST;
namespace KKK = tbl::KND;
namespace KKR = tbl::RES;
namespace KKD = tbl::RESDET;

namespace {

// A null or absent column gives an empty string, so callers only have to test for empty.
QString KkText(const QSqlRecord &r, QLatin1StringView column)
{
    return r.value(QString(column)).toString().trimmed();
}

// Empty parts are left out before joining, so no double or leading blanks arise: "", "Dr.",
// "Muster" becomes "Dr. Muster".
QString KkJoin(const QStringList &parts)
{
    QStringList out;
    for (const QString &p : parts)
        if (!p.isEmpty())
            out << p;
    return out.join(u' ');
}

} // namespace

QStringList KurkarteKunde(const QSqlRecord &Knd)
{
    const QString name1 = KkText(Knd, KKK::KND_NAME1);
    QString name;
    // Any KND_TYP other than 0 uses KND_NAME1 alone; 0, and a null value too, is treated as a
    // person.
    if (Knd.value(QString(KKK::KND_TYP)).toInt() != 0) {
        name = name1;
    } else {
        // The salutation stands in only when the first name is missing. "Frau", "Dr.", "Eva",
        // "Muster" gives "Dr. Eva Muster", but without "Eva" it gives "Frau Dr. Muster".
        const QString titel = KkText(Knd, KKK::KND_TITEL);
        const QString vorname = KkText(Knd, KKK::KND_NAME2);
        const QString anrede = KkText(Knd, KKK::KND_ANREDE);
        if (!titel.isEmpty())
            name = vorname.isEmpty() ? KkJoin({anrede, titel, name1})
                                     : KkJoin({titel, vorname, name1});
        else
            name = vorname.isEmpty() ? KkJoin({anrede, name1}) : KkJoin({vorname, name1});
    }
    return {name, KkJoin({KkText(Knd, KKK::KND_STRASSE), KkText(Knd, KKK::KND_HAUSNR)}),
            KkJoin({KkText(Knd, KKK::KND_PLZ), KkText(Knd, KKK::KND_ORT)})};
}

// Only the calendar days count, not the times: from 10 March 22:00 to 12 March 08:00 is 2. A
// missing date gives 0, and a departure before the arrival gives a negative number.
int KurkarteTage(const TDateTime &Von, const TDateTime &Bis)
{
    if (Von.isZero() || Bis.isZero())
        return 0;
    return int(Von.date().daysTo(Bis.date()));
}

TKurkarte::TKurkarte(int ResNr) : m_resNr(ResNr)
{
    LL.OnDefineVariables = [](TL20_ *ll, int, bool, int &, bool &, int &) {
        if (DMDruck)
            DMDruck->SetLLVariables(ll);
    };
    // The lambda keeps a pointer to this object, which must therefore stay in place as long as LL
    // may call it.
    LL.OnDefineFields = [this](TL20_ *ll, int, bool designMode, int &percentage, bool &last,
                               int &) { DefineFields(ll, designMode, percentage, last); };
}

bool TKurkarte::Open()
{
    auto res = DDBasic->NewQuery(QStringLiteral("select * from %1 where %2 <> 1 and %3 = :NR")
                                     .arg(KKR::TABLE, KKR::RES_DATASTORNO, KKR::RES_NR));
    res->SetParam(QStringLiteral("NR"), m_resNr);
    m_res = ReadDruckRows(*res);
    const QSqlRecord *r = m_res.At(0);
    auto buch = DDBasic->NewQuery(
        QStringLiteral("select * from %1 where %2 = :NR").arg(KKB::TABLE, KKB::BUCH_NR));
    // When the step before found no row, -1 is bound instead of a number. The query still runs, so
    // the row set is read in the same way; the customer below is handled alike.
    buch->SetParam(QStringLiteral("NR"), r ? r->value(QString(KKR::RES_BUCHNR)).toInt() : -1);
    m_buch = ReadDruckRows(*buch);
    auto knd = DDBasic->NewQuery(
        QStringLiteral("select * from %1 where %2 = :NR").arg(KKK::TABLE, KKK::KND_NR));
    knd->SetParam(QStringLiteral("NR"),
                  m_buch.At(0) ? m_buch.At(0)->value(QString(KKB::BUCH_KNDNR)).toInt() : -1);
    m_knd = ReadDruckRows(*knd);
    ReadGaeste();
    // Only the reservation decides the result; a missing booking or customer does not make it
    // false.
    return r != nullptr;
}

// The left join keeps a guest whose address row is missing, with empty address columns. The
// address number as second sort key fixes the order of guests arriving at the same time.
void TKurkarte::ReadGaeste()
{
    // In arrival order, so that the list and the print show the guests alike.
    auto q = DDBasic->NewQuery(QStringLiteral("select bg.*, k.* from %1 bg left join %2 k on "
                                              "bg.%3 = k.%4 where bg.%5 = :NR order by bg.%6, bg.%3")
                                   .arg(KKG::TABLE, KKK::TABLE, KKG::BG_KNDNR, KKK::KND_NR,
                                        KKG::BG_RESNR, KKG::BG_VON));
    q->SetParam(QStringLiteral("NR"), m_resNr);
    m_gaeste = ReadDruckRows(*q);
}

// A row that does not exist gives a default key with KndNr 0 instead of failing.
TKurkarte::TGastKey TKurkarte::KeyOf(int GastRow) const
{
    const QSqlRecord *g = m_gaeste.At(GastRow);
    if (!g)
        return {};
    return {g->value(QString(KKG::BG_KNDNR)).toInt(),
            VariantToDateTime(g->value(QString(KKG::BG_VON)))};
}

QString TKurkarte::BetragFehler(double Betrag)
{
    // A levy of 0 is accepted; only values below it give a message.
    if (Betrag < 0)
        return QStringLiteral("Die Kurabgabe kann nicht negativ sein.");
    return QString();
}

QList<TKurkarte::TSatz> TKurkarte::Saetze(const TGastKey &Key, double Betrag)
{
    ReadGaeste();
    QList<TSatz> out;
    for (int i = 0; i < m_gaeste.Rows.size(); ++i) {
        TSatz s;
        s.Gast = i;
        const QSqlRecord &g = m_gaeste.Rows[i];
        const TDateTime von = VariantToDateTime(g.value(QString(KKG::BG_VON)));
        // Both parts are needed: the same address can stay twice in one reservation with different
        // arrivals. If no guest matches, every record stays unchosen, with its numbers at 0.
        s.Gewaehlt = g.value(QString(KKG::BG_KNDNR)).toInt() == Key.KndNr && von == Key.Von;
        if (s.Gewaehlt) {
            s.Tage = KurkarteTage(von, VariantToDateTime(g.value(QString(KKG::BG_BIS))));
            s.Betrag = Betrag;
            // The nights are multiplied first and the sum is rounded once: 3 nights at 2.35 give
            // 7.05.
            s.Summe = RoundMoneyAwayFromZero(s.Tage * Betrag);
            // The persons of the stay's details valid on the guest's arrival.
            auto det = DDBasic->NewQuery(
                QStringLiteral("select %1, %2, %3 from %4 where %5 = :NR "
                               "order by case when %6 <= :VON then 0 else 1 end, "
                               "case when %6 <= :VON2 then %6 end desc, %6")
                    .arg(KKD::RDET_ANZERW, KKD::RDET_ANZAK1, KKD::RDET_ANZAK2, KKD::TABLE,
                         KKD::RDET_RESNR, KKD::RDET_VON));
            // Only the first row is used, and the sort decides which: details begun by the arrival
            // day come first, the latest on top, then the later ones in ascending order. With
            // details from 1, 5 and 9 March, an arrival on 6 March takes the one of 5 March, and
            // an arrival on 28 February takes the one of 1 March.
            det->SetParam(QStringLiteral("NR"), g.value(QString(KKG::BG_RESNR)).toInt());
            det->SetParam(QStringLiteral("VON"), QVariant::fromValue(von.dateOnly()));
            det->SetParam(QStringLiteral("VON2"), QVariant::fromValue(von.dateOnly()));
            det->Open();
            // Without any detail the three person counts stay 0.
            if (!det->Eof()) {
                s.AK1 = det->Field(0).toInt();
                s.AK2 = det->Field(1).toInt();
                s.AK3 = det->Field(2).toInt();
            }
            det->Close();
        }
        out << s;
    }
    return out;
}

bool TKurkarte::Drucken(const TGastKey &Key, double Betrag)
{
    if (!DMDruck || !BetragFehler(Betrag).isEmpty())
        return false;
    // Records and position must be ready before the print manager starts, because the callback
    // reads both.
    m_saetze = Saetze(Key, Betrag);
    m_next = 0;
    return DMDruck->CallPrintManager(QStringLiteral("Kurkarte"), QStringList(), &LL);
}

void TKurkarte::DefineFields(TL20_ *ll, bool designMode, int &percentage, bool &isLastRecord)
{
    // An index outside the list gives a default record, so an empty list still defines all fields,
    // as for an unchosen guest.
    const TSatz s = m_saetze.value(m_next);
    const QSqlRecord *g = s.Gewaehlt ? m_gaeste.At(s.Gast) : nullptr;
    // The stay's columns and the address's, each with its own table's description.
    const QSqlRecord &row = g ? *g : m_gaeste.Columns;
    const QStringList stay = {QStringLiteral("BG_")};
    DefineLLFieldsFromDataSet(ll, QStringLiteral("KURKARTE"), DruckSpalten(row, stay), !g,
                              KKG::TABLE);
    // The same prefix list with true selects the columns outside it, which are those of the
    // address.
    DefineLLFieldsFromDataSet(ll, QStringLiteral("KURKARTE"), DruckSpalten(row, stay, true), !g,
                              KKK::TABLE);
    LLDefineFieldInt(ll, QStringLiteral("KURKARTE.ZAHLUNG.TAGE"), s.Tage);
    LLDefineFieldFloat(ll, QStringLiteral("KURKARTE.ZAHLUNG.BETRAG"), s.Betrag);
    LLDefineFieldFloat(ll, QStringLiteral("KURKARTE.ZAHLUNG.SUMME"), s.Summe);
    LLDefineFieldInt(ll, QStringLiteral("KURKARTE.PERSONEN.AK1"), s.AK1);
    LLDefineFieldInt(ll, QStringLiteral("KURKARTE.PERSONEN.AK2"), s.AK2);
    LLDefineFieldInt(ll, QStringLiteral("KURKARTE.PERSONEN.AK3"), s.AK3);
    percentage = ProzentValue(double(m_saetze.size()), m_saetze.isEmpty() ? 0 : m_next + 1);
    // The designer needs only the field definitions; returning here keeps m_next on the same
    // record.
    if (designMode)
        return;
    // The position goes back to 0 after the last record, so that another pass over the same
    // records starts at the first.
    if (++m_next >= m_saetze.size()) {
        isLastRecord = true;
        m_next = 0;
    }
}

bool NumKreisLoeschen(int Nr)
{
    namespace NK = tbl::NUMKREISE;
    return RunSave(QStringLiteral("Fehler beim Speichern des Datensatzes: "), [&] {
        auto upd = DDBasic->NewCommand(
            QStringLiteral("update %1 set %2 = 1, %3 = :DAT, %4 = :VON where %5 = :NR")
                .arg(NK::TABLE, NK::NUK_DATASTORNO, NK::NUK_AENDERDAT, NK::NUK_AENDERVON,
                     NK::NUK_NR));
        upd->SetParam(QStringLiteral("DAT"), QVariant::fromValue(TDateTime::Now()));
        // Without a logged-in user the change is stamped with an empty user ID.
        upd->SetParam(QStringLiteral("VON"), UserAdmin && UserAdmin->CurrentUser
                                                 ? UserAdmin->CurrentUser->UserID
                                                 : QString());
        upd->SetParam(QStringLiteral("NR"), Nr);
        upd->ExecSQL();
        // True says that the statement ran without an error; the number of rows is not looked at.
        return true;
    });
}

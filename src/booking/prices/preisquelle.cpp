/*
 * Answers the posting engine's questions from the database on first use and from hashes
 * afterwards. Each method looks for its key, queries on a miss and stores the answer, including
 * the answer that nothing was found. Nothing here drops an entry, so a change in the database
 * after the first read stays unseen by the same source.
 */
#include "booking/prices/preisquelle.h"

#include "db/tables/ARRANGDET.h"
#include "db/tables/ARRANGEMENT.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/dictionary/ddbasic.h"
#include "booking/prices/preisstamm.h"

namespace A = tbl::ARRANGEMENT;
namespace AD = tbl::ARRANGDET;

// The separator 0x1f keeps the parts apart: without it, list "A1" with kind 2 and list "A" with
// kind 12 would both begin "a12". The key value enters as text, so the number 5 and the text "5"
// share an entry.
QString PreisSchluessel(const QString &PLName, TPreisKenner Kenner, const QVariant &KeyValue)
{
    // Price-list names compare without case, as in the database: "Standard" is "STANDARD".
    return UnicodeLower(PLName) + QChar(0x1f) + QString::number(int(Kenner)) + QChar(0x1f) + KeyValue.toString();
}

// The returned price belongs to the source. The hash holds it by shared pointer, so later
// insertions may move the entry but not the price, and the pointer stays good while the source
// lives.
const TPreis *TDbPreisQuelle::FindPreis(const QString &PLName, TPreisKenner Kenner,
                                        const QVariant &KeyValue)
{
    const QString key = PreisSchluessel(PLName, Kenner, KeyValue);
    auto it = m_preise.find(key);
    if (it == m_preise.end()) {
        auto preis = std::make_shared<TPreis>();
        // False covers both a missing price and a database error; either is kept as a null entry
        // and not asked again.
        if (!preis->LoadPreis(PLName, Kenner, KeyValue))
            preis.reset();
        it = m_preise.insert(key, preis);
    }
    return it->get();
}

QVariant TDbPreisQuelle::KategorieKeyValue(TPreisKenner Kenner, const QVariant &KeyValue)
{
    const QString key = PreisSchluessel(QString(), Kenner, KeyValue);
    auto it = m_kategorien.find(key);
    // Without DMCommon the answer is a null value, and that is kept too.
    if (it == m_kategorien.end())
        it = m_kategorien.insert(
            key, DMCommon ? PreisStamm().GetKategorieKeyValue(Kenner, KeyValue) : QVariant());
    return *it;
}

QString TDbPreisQuelle::Bezeichnung(TPreisKenner Kenner, const QVariant &KeyValue)
{
    const QString key = PreisSchluessel(QString(), Kenner, KeyValue);
    auto it = m_bezeichnungen.find(key);
    if (it == m_bezeichnungen.end())
        it = m_bezeichnungen.insert(
            key, DMCommon ? PreisStamm().GetStammdatenBezeichung(Kenner, KeyValue) : QString());
    return *it;
}

std::optional<TArrangementDaten> TDbPreisQuelle::Arrangement(int ArrNr)
{
    auto it = m_arrangements.find(ArrNr);
    if (it != m_arrangements.end())
        return *it;
    // Stays empty when no row matches; storing the empty optional spares an unknown package number
    // a second query.
    std::optional<TArrangementDaten> arr;
    auto q = DDBasic->NewQuery(
        QStringLiteral("select * from %1 where %2 = :ARRNR").arg(A::TABLE, A::ARR_NR));
    q->SetParam(QStringLiteral("ARRNR"), ArrNr);
    q->Open();
    if (!q->Eof()) {
        TArrangementDaten a;
        a.Nr = ArrNr;
        a.Bez = q->AsString(A::ARR_BEZ);
        a.PosAusweis = q->AsInteger(A::ARR_POSAUSWEIS);
        a.Pauschale = q->AsInteger(A::ARR_PAUSCHALE) == 1;
        a.Uebernachtung = q->AsInteger(A::ARR_UEBERNACHTUNG) == 1;
        a.ObjTyp = q->AsString(A::ARR_OBJTYP);
        a.Aufenthalt = q->AsInteger(A::ARR_AUFENTHALT);
        a.Vorgabedauer = q->AsInteger(A::ARR_VORGABEDAUER) == 1;
        arr = a;
    }
    m_arrangements.insert(ArrNr, arr);
    return arr;
}

QList<TArrangementLeistung> TDbPreisQuelle::ArrangementLeistungen(int ArrNr)
{
    auto it = m_leistungen.find(ArrNr);
    if (it != m_leistungen.end())
        return *it;
    QList<TArrangementLeistung> rows;
    auto q = DDBasic->NewQuery(
        QStringLiteral("select * from %1 where %2 = :ARRNR").arg(AD::TABLE, AD::ADET_ARRNR));
    q->SetParam(QStringLiteral("ARRNR"), ArrNr);
    q->Open();
    // The values fill TArrangementLeistung by position, so their order must follow its member
    // order.
    for (; !q->Eof(); q->Next())
        rows.append({q->AsInteger(AD::ADET_LSTNR), q->AsInteger(AD::ADET_ANZAHL),
                     q->AsInteger(AD::ADET_ANGLEICHEN), q->AsInteger(AD::ADET_RHYTHMUS),
                     q->AsInteger(AD::ADET_INKL)});
    m_leistungen.insert(ArrNr, rows);
    return rows;
}

const TPreisKalender &TDbPreisQuelle::Kalender()
{
    if (!m_kalender) {
        m_kalender.emplace();
        m_kalender->Load();
    }
    return *m_kalender;
}

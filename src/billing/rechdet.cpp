/*
 * Reads and writes the lines of an invoice as one block. A save does not compare lines: it deletes
 * the rows stored under RechNr and inserts the list afresh, both inside one RunSave, so a failed
 * insert does not leave the invoice without its old lines. DeleteRows and InsertRows open no
 * transaction themselves and are to be called only within such a save.
 */
#include "billing/rechdet.h"

#include "foundation/db/query.h"
#include "foundation/db/rowmapping.h"
#include "foundation/dictionary/ddbasic.h"

#include <vector>

namespace RD = tbl::RECHDET;

namespace {

const QString &RechDetSaveError()
{
    static const QString text = QStringLiteral("Fehler beim Speichern der Rechnungspositionen: ");
    return text;
}

} // namespace

bool TRechDet::Load(int RNr)
{
    // Set before the read, so the object stands for invoice RNr even when there are no lines or
    // the read fails.
    RechNr = RNr;
    Liste.Items.clear();
    static const QString sql = QStringLiteral("select %1 from %2 where %3 = :RNR order by %4")
                                   .arg(RD::SelectList(), RD::TABLE, RD::RD_RNR, RD::RD_POSNR);
    try {
        // Kept prepared: the billing window and the prints load invoices again and again.
        TQuery &q = DDBasic->KeptQuery(sql);
        q.SetParam(QStringLiteral("RNR"), RNr);
        RD::TRow row;
        for (q.Open(); !q.Eof(); q.Next()) {
            RD::Read(q, row);
            Liste.Items.emplace_back().SetValues(row);
        }
        q.Close();
        return !Liste.Items.empty();
    } catch (const std::exception &) {
        // Lines read before the error are dropped, so a partial list is never taken for the whole
        // invoice. The caller cannot tell this false from that of an invoice without lines.
        Liste.Items.clear();
        return false;
    }
}

// Numbers becomes part of the statement's text, so values belong in Bindings. Lines is called only
// for invoices that have rows; a list belonging to an invoice without any is not touched or
// cleared here.
void TRechDet::LoadMany(const QString &Numbers, const QHash<QString, QVariant> &Bindings,
                        const std::function<TRechDet &(int RNr)> &Lines)
{
    TQuery q(DDBasic->Connection(), QStringLiteral("select %1 from %2 where %3 in (%4) order by %3, %5")
                                        .arg(RD::SelectList(), RD::TABLE, RD::RD_RNR, Numbers,
                                             RD::RD_POSNR));
    q.SetParams(Bindings);
    RD::TRow row;
    TRechDet *lines = nullptr;
    for (q.Open(); !q.Eof(); q.Next()) {
        RD::Read(q, row);
        // The rows come ordered by invoice number, so a change of number means the next invoice
        // begins and Lines is asked once for each. The reference it returned must stay valid until
        // then: a container that moves its elements when Lines adds one is fine only because the
        // old reference is no longer used.
        if (!lines || lines->RechNr != row.RD_RNR) {
            lines = &Lines(row.RD_RNR);
            lines->RechNr = row.RD_RNR;
            lines->Liste.Items.clear();
        }
        lines->Liste.Items.emplace_back().SetValues(row);
    }
}

void TRechDet::DeleteRows()
{
    // -1 means no invoice number yet, so there is nothing stored to remove.
    if (RechNr == -1)
        return;
    auto del = DDBasic->NewCommand(
        QStringLiteral("delete from %1 where %2 = :RNR").arg(RD::TABLE, RD::RD_RNR));
    del->SetParam(QStringLiteral("RNR"), RechNr);
    del->ExecSQL();
}

void TRechDet::InsertRows()
{
    // Several rows a statement on the server, where each statement is a round trip.
    std::vector<RD::TRow> rows(Liste.Items.size());
    for (size_t i = 0; i < Liste.Items.size(); ++i) {
        TRechnungsPos &p = Liste.Items[i];
        // The new number is also kept in the list in memory. After the line numbered 1 is removed
        // from 0, 1, 2, the remaining 0 and 2 are stored as 0 and 1.
        p.POSNR = int(i);
        p.ToRow(rows[i]);
    }
    RowInsertMany(rows, RowsPerInsert(DDBasic->Connection(), RD::MaxInsertRows), RD::InsertSql,
                  RD::Bind, [](const QString &sql) -> TQuery & { return DDBasic->KeptQuery(sql); });
}

bool TRechDet::Insert()
{
    // Returns before DeleteRows, so rows already stored stay; to empty an invoice, Update or
    // Delete is needed.
    if (Liste.Items.empty())
        return true;
    return RunSave(RechDetSaveError(), [&] {
        DeleteRows();
        InsertRows();
        return true;
    });
}

bool TRechDet::Update()
{
    return RunSave(RechDetSaveError(), [&] {
        DeleteRows();
        InsertRows();
        return true;
    });
}

bool TRechDet::Delete()
{
    if (RechNr == -1)
        return true;
    return RunSave(RechDetSaveError(), [&] {
        DeleteRows();
        return true;
    });
}

void TRechDet::SetRechnungsNr(int RNr)
{
    // The number is kept twice and both have to agree: DeleteRows goes by RechNr, while each line
    // carries its own RNR.
    RechNr = RNr;
    for (TRechnungsPos &p : Liste.Items)
        p.RNR = RNr;
}

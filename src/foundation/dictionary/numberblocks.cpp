/*
 * Serves record numbers from blocks held in memory, one block per table and field. Take cuts
 * numbers from a block, and when it answers 0 the caller has to draw new ones and hand them over
 * through Keep.
 */
#include "foundation/dictionary/numberblocks.h"

#include "foundation/dictionary/ddbasic.h"

#include <algorithm>

TNumberBlocks::TNumberBlocks() : m_blocks(std::make_shared<std::vector<TBlock>>()) { }

TNumberBlocks::~TNumberBlocks() = default;

void TNumberBlocks::SetAhead(int saves)
{
    m_ahead = std::clamp(saves, 1, MaxAhead);
}

int TNumberBlocks::Take(const QString &table, const QString &field, int count)
{
    for (TBlock &b : *m_blocks) {
        if (b.field != field || b.table != table)
            continue;
        // A block [10, 14) serves 3 numbers from 10; the next request for 3 finds only 13, gets 0
        // and leaves the block as it is.
        if (count > b.end - b.next)
            return 0;
        const int first = b.next;
        b.next += count;
        return first;
    }
    return 0;
}

void TNumberBlocks::Keep(const QString &table, const QString &field, int next, int end,
                         bool goesBack)
{
    auto block = std::find_if(m_blocks->begin(), m_blocks->end(), [&](const TBlock &b) {
        return b.field == field && b.table == table;
    });
    if (block == m_blocks->end())
        block = m_blocks->insert(m_blocks->end(), TBlock{table, field});
    block->next = next;
    block->end = end;
    if (!goesBack)
        return;
    // The numbers are no longer this run's.
    const std::weak_ptr<std::vector<TBlock>> weak = m_blocks;
    TTransaction::AfterRollback([weak, table, field, end] {
        // A block replaced since then has another end and is left alone; an emptied one makes Take
        // answer 0.
        if (const auto blocks = weak.lock())
            for (TBlock &b : *blocks)
                if (b.field == field && b.table == table && b.end == end)
                    b.next = b.end = 0;
    });
}

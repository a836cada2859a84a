#pragma once

#include <QString>

#include <memory>
#include <vector>

// Record numbers that may have gaps, drawn for several saves at once: a run of inserts (an
// import, the takeover of channel reservations) writes each counter once per block instead of
// once per save. The caller says before each save how many saves are still to come; a counter
// whose block cannot serve a draw gets a new block for that many draws of the size asked for
// (at most MaxAhead). Numbers a stopped run, a failed save or a draw of another size leaves
// unused stay gaps; a block whose draw goes back with its save (the embedded database draws
// inside the save) is dropped then. Drawn through TDDBasic::GetAutoIncValue.
class TNumberBlocks
{
public:
    static constexpr int MaxAhead = 32;

    TNumberBlocks();
    ~TNumberBlocks();
    TNumberBlocks(const TNumberBlocks &) = delete;
    TNumberBlocks &operator=(const TNumberBlocks &) = delete;

    // The saves still to come, this one included; 1 or less: no new blocks, each save draws
    // its own numbers once the block drawn last cannot serve it.
    void SetAhead(int saves);
    int Ahead() const { return m_ahead; }

    // The first of count numbers in a row from the counter's block; 0 when the block cannot
    // serve them.
    int Take(const QString &table, const QString &field, int count);
    // Keeps [next, end) as the counter's block, in place of what was left of the last one;
    // goesBack: drawn inside the open save, whose rollback gives the numbers back.
    void Keep(const QString &table, const QString &field, int next, int end, bool goesBack);

private:
    struct TBlock
    {
        QString table, field;
        int next = 0, end = 0; // end: the first number not drawn
    };
    // Shared with the rollback callbacks, which may outlive this object.
    std::shared_ptr<std::vector<TBlock>> m_blocks;
    int m_ahead = 1;
};

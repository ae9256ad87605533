/*
 * Keeps the newest rows in memory as a window of numbers from _offset to end(). When the window
 * grows past its limit, the oldest eighth is moved into the caller's vector.
 */
#include "vormek/access/busmonitor/RowBlock.h"

#include <iterator>

namespace qcl {

RowBlock::RowBlock() : _limit(1000), _offset(0) {}

void RowBlock::add(RowPtr row, std::vector<RowPtr>& dropped)
{
    _rows.push_back(std::move(row));
    if (static_cast<std::int64_t>(_rows.size()) > _limit) {
        // With the limit of 1000, the 1001st row drops 125 rows, leaving 876, and _offset grows by
        // 125.
        const std::int32_t drop = _limit / 8;
        dropped.insert(dropped.end(), std::make_move_iterator(_rows.begin()),
                       std::make_move_iterator(_rows.begin() + drop));
        _rows.erase(_rows.begin(), _rows.begin() + drop);
        _offset += drop;
    }
}

RowPtr RowBlock::at(std::int32_t number) const
{
    // With offset 125 and 876 rows, at(125) returns the first row. at(1001) is past the end and
    // gives nullptr, as does any number below the offset.
    if (number < _offset)
        return nullptr;
    const std::int64_t index = static_cast<std::int64_t>(number) - _offset;
    if (index >= static_cast<std::int64_t>(_rows.size()))
        return nullptr;
    return _rows[static_cast<std::size_t>(index)];
}

void RowBlock::clear()
{
    _rows.clear();
    _offset = 0;
}

void RowBlock::setOffset(std::int32_t offset)
{
    // Moves only the start of the window. The held rows are not touched.
    _offset = offset;
}

std::int32_t RowBlock::offset() const
{
    return _offset;
}

std::int32_t RowBlock::end() const
{
    return _offset + static_cast<std::int32_t>(_rows.size());
}

}  // namespace qcl

// RowBlock: the row store's in-memory window over the newest rows, addressed by a running number
// (the row store uses table positions). It holds at most 1000 rows and drops the oldest 125 at once
// when a 1001st arrives; the dropped rows go to the caller, who decides which thread lets them go.
// The row store owns one and serialises access to it; no lock of its own.
#pragma once

#include "vormek/access/busmonitor/Row.h"

#include <cstdint>
#include <vector>

namespace qcl {

class RowBlock {
public:
    RowBlock();

    // Appends the row; rows dropped to make room are appended to dropped.
    void add(RowPtr row, std::vector<RowPtr>& dropped);
    // The held row of that number, or empty below the offset or beyond the last held row.
    RowPtr at(std::int32_t number) const;
    // Drops every row; the offset becomes 0.
    void clear();
    // The number of the first held row from now on; the rows are not touched.
    void setOffset(std::int32_t offset);
    std::int32_t offset() const;
    // The number the next added row gets.
    std::int32_t end() const;

private:
    std::vector<RowPtr> _rows;
    std::int32_t _limit;
    std::int32_t _offset;
};

}  // namespace qcl

// Where the grids look up the transactions of their rows. The grids keep only transaction ids;
// the item store that owns the items answers for them, and an id it no longer knows (after a
// clear) simply shows as an empty row instead of reaching freed memory.
#pragma once

#include <cstdint>

#include "HttpItem.h"

class ItemSource {
public:
    // nullptr for an id the store does not hold.
    virtual const HttpItem* Find(uint32_t id) const = 0;

protected:
    ~ItemSource() = default;
};

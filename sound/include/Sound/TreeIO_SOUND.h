#pragma once
// Writing and reading item trees: one item with its subtree, depth first.

#include <cstdint>

#include "Sound/Result_SOUND.h"

namespace ZV::GP { class Stream; }

namespace ZV::SOUND {

class Item;
class ReadContext;
class WriteContext;

// Items nested deeper than this are refused on reading (result 8), so that a
// crafted file cannot exhaust the stack.
constexpr uint32_t kMaxNestingDepth = 200;

// Header, frames and child container of the item; fails with 12 at the
// first item whose frames were never read.
Result writeItem(Item& item, GP::Stream& stream, WriteContext& context);
Result writeChildren(Item& item, GP::Stream& stream, WriteContext& context);

// Reads into an item whose class the caller chose. The stream ends at the
// item's end on success, also when frames were skipped or the depth limit
// cut the children off (result 1).
Result readItem(Item& item, GP::Stream& stream, ReadContext& context);
Result readChildren(Item& item, GP::Stream& stream, ReadContext& context);

// Loads the frames of items that an earlier read with the same registry
// skipped, walking the read tree down to depth levels below the item.
Result loadSkippedItem(Item& item, GP::Stream& stream, ReadContext& context, uint32_t depth);

} // namespace ZV::SOUND

// GeomNode lists of the static solver's session, and the session's result rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fsvr/core/FSvrRecords.h"

namespace ORV {

// A new node (type 0, no data, next null) linked at the tail of *head (as head when the list is
// empty); id and kind are the caller's. Null when memory runs out (the list is unchanged).
GeomNode* fsvrListAppend(GeomNode** head);
// A new unlinked node, zero-filled like fsvrListAppend's; null when memory runs out.
GeomNode* fsvrNodeNew();
// Bytes of a node's data block by type: 48 for type 0, 24 for type 1, 0 otherwise.
std::size_t fsvrNodeDataSize(int32_t type);
// Unlinks and releases (with both data blocks) the first node whose id is id: 0, or -2 when no
// node has it.
int32_t fsvrListRemove(GeomNode** head, int32_t id);
// Releases every node from first on with its data blocks; the caller clears its head.
void fsvrListFree(GeomNode* first);
// std::free for a block that may be null.
void fsvrFree(void* block);
// Releases the session's result rows (kind 1 or 2; then kind 0, rows null): 0. No rows: 0 and
// nothing changes. Another kind: the rows stay, status -1 with "-I- Not Recognized Result Type",
// -1.
int32_t fsvrFreeResult(StaticSession* session);
// Sets the session's group count to 0.
void fsvrClearGroups(StaticSession* session);

}  // namespace ORV

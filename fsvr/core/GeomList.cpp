/*
 * Builds, searches and releases the session's singly linked node lists, and releases its result
 * rows. A node owns its two data blocks, which go with it. Append and remove walk the address of
 * each link instead of the node, so the head needs no case of its own.
 */
#include "fsvr/core/GeomList.h"

#include <cstdlib>

#include "fsvr/core/FSvrMessage.h"

namespace ORV {

GeomNode* fsvrNodeNew()
{
    return static_cast<GeomNode*>(std::calloc(1, sizeof(GeomNode)));
}

GeomNode* fsvrListAppend(GeomNode** head)
{
    if (!head) return nullptr;
    GeomNode* node = fsvrNodeNew();
    if (!node) return nullptr;
    // Walks the whole list on each append, so the cost grows with its length.
    GeomNode** slot = head;
    while (*slot) slot = &(*slot)->next;
    *slot = node;
    return node;
}

std::size_t fsvrNodeDataSize(int32_t type)
{
    if (type == 0) return 6 * sizeof(double);
    if (type == 1) return 3 * sizeof(double);
    return 0;
}

namespace {

void freeNode(GeomNode* node)
{
    std::free(node->data2);
    std::free(node->data);
    std::free(node);
}

}  // namespace

int32_t fsvrListRemove(GeomNode** head, int32_t id)
{
    if (!head) return -2;
    for (GeomNode** slot = head; *slot; slot = &(*slot)->next) {
        if ((*slot)->id == id) {
            GeomNode* node = *slot;
            *slot = node->next;
            freeNode(node);
            // Must return at once: slot pointed to a node's link that has just been rewired, and
            // later nodes with the same id stay.
            return 0;
        }
    }
    return -2;
}

void fsvrListFree(GeomNode* first)
{
    while (first) {
        // Read before the node is released, since its link goes with it.
        GeomNode* next = first->next;
        freeNode(first);
        first = next;
    }
}

void fsvrFree(void* block) { std::free(block); }

int32_t fsvrFreeResult(StaticSession* session)
{
    if (!session || !session->resultRows) return 0;
    // Checked before anything is freed, so a refused call leaves the rows intact.
    if (session->resultKind != 1 && session->resultKind != 2) {
        session->status = -1;
        fsvrStatusMessage(session->message, -1, "Not Recognized Result Type");
        return -1;
    }
    for (int32_t i = 0; i < session->resultCount; ++i) std::free(session->resultRows[i]);
    std::free(session->resultRows);
    // Makes a repeated call return early; resultCount keeps its old value.
    session->resultRows = nullptr;
    session->resultKind = 0;
    return 0;
}

// The group arrays stay allocated; groupRows still holds their number for the release.
void fsvrClearGroups(StaticSession* session)
{
    if (session) session->groupCount = 0;
}

}  // namespace ORV

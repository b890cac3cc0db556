/*
 * Picks the reader for a line-table source and looks up models and points in the list that the
 * reader fills. The file name decides first, then a text held in the context under textKey, then a
 * table file of that name. The lookups leave the list unchanged.
 */
#include "cmlib/rlgc/lcfModel.h"

#include "cmlib/core/cmContext.h"
#include "cmlib/util/cmHash.h"

#include <cctype>
#include <cstring>

namespace ORV {

namespace {

bool containsLcf(const char* name)
{
    static const char kExt[] = ".lcf";
    const size_t len = std::strlen(name);
    // The match may fall anywhere, so "A.LCF.bak" counts too. Writing i + 4 <= len keeps names
    // shorter than four characters from wrapping the unsigned length.
    for (size_t i = 0; i + 4 <= len; ++i) {
        size_t k = 0;
        while (k < 4 && std::tolower(static_cast<unsigned char>(name[i + k])) == kExt[k])
            ++k;
        if (k == 4)
            return true;
    }
    return false;
}

bool sameName(const char* a, const char* b)
{
    if (std::strlen(a) != std::strlen(b))
        return false;
    for (; *a; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b)))
            return false;
    return true;
}

} // namespace

int lcfReadSource(const cmContext* ctx, const char* fileName, const char* textKey, cmPool** pool,
                  lcfModel** head)
{
    if (!fileName)
        return LCF_CANNOT_OPEN;
    if (containsLcf(fileName))
        return lcfParseFile(fileName, pool, head);
    if (ctx && ctx->models && textKey)
        if (const char* text = static_cast<const char*>(cmHashFind(ctx->models, textKey)))
            return lcfReadTable(text, pool, head, 0);
    return lcfReadTable(fileName, pool, head, 1);
}

const lcfModel* lcfFindModel(const lcfModel* head, const char* name, int lineCount)
{
    // A null name matches nothing, a negative lineCount accepts any size, and of duplicates the
    // first in the list wins.
    for (const lcfModel* m = head; m && name; m = m->next)
        if (sameName(m->name, name) && (lineCount < 0 || m->lineCount == lineCount))
            return m;
    return nullptr;
}

const lcfPoint* lcfTopPoint(const lcfModel* model)
{
    const lcfPoint* top = model ? model->first : nullptr;
    // The strict comparison keeps the earlier of two points at equal frequency.
    for (const lcfPoint* p = top; p; p = p->next)
        if (p->frequency > top->frequency)
            top = p;
    return top;
}

} // namespace ORV

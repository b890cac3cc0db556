/*
 * Owns the library's single context and the pool behind its long-lived memory. The first request
 * builds the context and registers the clean-up that later tears it down, so pool memory lives
 * until process exit. The shared pointer has no lock, so calls must not overlap.
 */
#include "cmlib/core/cmContext.h"

#include "cmlib/core/cmReport.h"
#include "cmlib/util/cmHash.h"
#include "cmlib/util/cmPool.h"

#include <cstdlib>

namespace ORV {

namespace {
cmContext* gContext = nullptr;
}

cmContext* cmGetContext() { return gContext; }

cmContext* cmEnsureContext()
{
    if (gContext)
        return gContext;
    auto* ctx = static_cast<cmContext*>(std::calloc(1, sizeof(cmContext)));
    if (!ctx) {
        cmReport(nullptr, CM_FATAL, 2, nullptr, "device data");
        return nullptr;
    }
    ctx->nextBreak = 1.0;
    ctx->minDelay = 1.0;
    // The context is published only once its pool exists; after a failure here the next call
    // starts afresh.
    if (cmPoolCreate(CM_POOL_BLOCK, &ctx->pool) != 0) {
        std::free(ctx);
        return nullptr;
    }
    gContext = ctx;
    std::atexit(cmLibraryCleanup);
    return gContext;
}

void* cmPoolGet(unsigned long bytes)
{
    cmContext* ctx = cmEnsureContext();
    void* p = nullptr;
    if (!ctx || cmPoolAlloc(bytes, &ctx->pool, &p) != 0 || !p) {
        cmReport(ctx, CM_FATAL, 2, nullptr, "device data");
        return nullptr;
    }
    return p;
}

void cmLibraryCleanup()
{
    cmContext* ctx = gContext;
    if (!ctx)
        return;
    // Cleared before anything is freed, so cmGetContext never returns a context that is being torn
    // down.
    gContext = nullptr;
    cmPoolFree(ctx->pool);
    if (ctx->models)
        cmHashFree(&ctx->models);
    std::free(ctx);
}

} // namespace ORV

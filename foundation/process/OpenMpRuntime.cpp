// The OpenMP runtime's worker threads outlive the parallel regions that start them (the BLAS's
// and the field solver's): they stay in the runtime's pool, spinning and then waiting in its
// code. A host that unloads this library would unload the runtime with it, its code under those
// threads, and the process dies. The runtime this copy links, when it links one, is kept loaded
// for the life of the process from the copy's load on (as the first copy's load does for FFTW's
// planner, foundation/fft).
#include <dlfcn.h>

#include <initializer_list>

namespace ORV {

namespace {

bool KeepOpenMpRuntimeLoaded()
{
    Dl_info self;
    if (!dladdr(reinterpret_cast<void*>(&KeepOpenMpRuntimeLoaded), &self) || !self.dli_fname)
        return false;
    // This object and what it links, already loaded: no load, no constructor runs. A program
    // that holds the library itself (not a shared object) is never unloaded.
    void* own = dlopen(self.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!own)
        return false;
    // The runtime of the OpenMP API, and the one that GCC-compiled code (the BLAS) starts its
    // regions in: one object, or two when the compilers' runtimes are both linked.
    bool kept = false;
    for (const char* entry : {"omp_get_max_threads", "GOMP_parallel"}) {
        Dl_info runtime;
        void* at = dlsym(own, entry);
        if (at && dladdr(at, &runtime) && runtime.dli_fname)
            kept = dlopen(runtime.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) || kept;
    }
    dlclose(own);
    return kept;  // the runtimes' handles are never closed
}

[[maybe_unused]] const bool gOpenMpRuntimeKept = KeepOpenMpRuntimeLoaded();

}  // namespace

}  // namespace ORV

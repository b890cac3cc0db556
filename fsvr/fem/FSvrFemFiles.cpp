// The finite-element solver's geometry and mesh in the mesher's text formats, written only under
// names the caller gives.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"
#include "fsvr/fem/TFSvrFinite.h"
#include "fsvr/mesh/TriMeshFiles.h"

namespace ORV {

namespace {

int32_t writeTo(const std::string& path, void (*write)(std::FILE*, const void*), const void* arg)
{
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        fsvrMessage("Error: Cannot open file %s.\n", path.c_str());
        return FSvrCode::FOPEN_ERR;
    }
    write(f, arg);
    // Read before fclose, which ends the stream; fclose flushes, so a full disk may show only
    // there.
    const bool ok = std::ferror(f) == 0;
    return (std::fclose(f) == 0 && ok) ? 0 : FSvrCode::FOPEN_ERR;
}

}  // namespace

int32_t TFSvrFinite::WritePolyFile(const char* name, const FSvrTriangulateIo* record) const
{
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    if (!dot) {
        fsvrMessage("File name is in error \n");
        return FSvrCode::USAGE_ERR;
    }
    // Stays empty when the caller passes a record, so the triIoFree below releases only arrays
    // built here.
    FSvrTriangulateIo own{};
    if (!record) {
        const int32_t code = FillMesherInput(&own);
        if (code != 0) return code;
        record = &own;
    }
    // The last extension is replaced: "line.v2.fem" gives "line.v2.poly".
    const std::string path = std::string(name, dot) + ".poly";
    const int32_t code = writeTo(path, [](std::FILE* f, const void* r) {
        triWritePoly(f, static_cast<const FSvrTriangulateIo*>(r)->io, true, true);
    }, record);
    triIoFree(&own, 1);
    return code;
}

int32_t TFSvrFinite::WriteMeshFiles(const char* name) const
{
    // No name means no files were asked for, which counts as success.
    if (!name || !*name) return 0;
    // Either variable turns the counts off by merely being set, even to an empty value.
    const bool counts = !std::getenv("ORV_FEM_SOLUTION_DISPLAY") &&
                        !std::getenv("ORV_FEM_SOLUTION_DISPLAY_ED");
    const std::string base(name);
    struct Arg {
        const triangulateio* io;
        bool counts;
    } arg{&mOut.io, counts};
    int32_t code = writeTo(base + ".node", [](std::FILE* f, const void* a) {
        const Arg* p = static_cast<const Arg*>(a);
        triWriteNodes(f, *p->io, p->counts);
    }, &arg);
    if (code == 0)
        code = writeTo(base + ".ele", [](std::FILE* f, const void* a) {
            const Arg* p = static_cast<const Arg*>(a);
            triWriteElements(f, *p->io, p->counts);
        }, &arg);
    if (code == 0)
        code = writeTo(base + ".part", [](std::FILE* f, const void* a) {
            triWritePartition(f, *static_cast<const Arg*>(a)->io);
        }, &arg);
    return code;
}

}  // namespace ORV

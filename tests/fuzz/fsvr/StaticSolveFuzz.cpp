// Fuzz target of the static solver: arbitrary conductors (raw coordinate, size and conductivity
// bits), planes, layer mode and frequency through SetStack, AddConductor and Solve, and the
// kernel on raw arguments. A solve that reports success must give finite matrices; the kernel is
// symmetric and finite for positive finite sizes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fsvr/core/FSvrRecordOps.h"
#include "fsvr/core/TFSvrBase.h"
#include "fsvr/static/FSvrPartialL.h"
#include "fsvr/static/FSvrStaticTuning.h"
#include "fsvr/static/TFSvrStatic.h"

using namespace ORV;

namespace {

// A cursor over the input: p and n move together, and reads past the end give 0, so an input of
// any length still describes a complete case.
struct Bytes {
    const uint8_t* p;
    size_t n;
    uint8_t byte()
    {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    // A raw double, or for short tails a small value in micrometres.
    double value()
    {
        double v = 0.0;
        if (n >= 8) {
            std::memcpy(&v, p, 8);
            p += 8;
            n -= 8;
        } else {
            // With fewer than eight bytes left, each value costs one byte and lies from -512 to
            // 508 in steps of 4: 0xFF gives -4.
            v = double(int8_t(byte())) * 4.0;
        }
        return v;
    }
};

void kernel(Bytes& in)
{
    double a[7];
    for (double& v : a) v = in.value();
    // Written as "greater than" tests so that a nan size fails as well.
    const bool sizesOk = a[2] > 0 && a[3] > 0 && a[4] > 0 && a[5] > 0 && a[6] > 0;
    bool finite = true;
    for (double v : a) finite = finite && std::isfinite(v) && std::fabs(v) < 1e12;
    if (!sizesOk || !finite) return;
    // Each offset is raised to no less than minus the smaller of two sizes: a[0] = -5 with a[3] =
    // 2 and a[4] = 3 becomes -2.
    a[0] = std::max(a[0], -std::min(a[3], a[4]));
    a[1] = std::max(a[1], -std::min(a[2], a[5]));
    const double k = fsvrPartialL(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    // The same offsets with a[2] and a[5], and a[3] and a[4], exchanged. The result must be equal
    // exactly, without a tolerance, so both evaluations have to round alike.
    const double s = fsvrPartialL(a[0], a[1], a[5], a[4], a[3], a[2], a[6]);
    if (!std::isfinite(k) || k != s) std::abort();
}

void solve(Bytes& in)
{
    // Bounded work per input: a solve of thousands of filaments is valid but takes minutes under
    // the sanitizers.
    FSvrStaticTuning& tuning = fsvrStaticTuning();
    // The tuning is held by reference and outlives this call, so it is copied here and put back at
    // the end; otherwise the limits would carry over to later inputs.
    const FSvrStaticTuning saved = tuning;
    tuning.maxFilaments = 200;
    tuning.threads = 1;
    FSvrData* root = static_cast<FSvrData*>(std::calloc(1, sizeof(FSvrData)));
    root->flags = FSVR_FLAG_RESTART_NUMBERING | FSVR_FLAG_BUILD_LISTS;
    root->settings = static_cast<FSvrSettings*>(std::calloc(1, sizeof(FSvrSettings)));
    fsvrInitSettings(root->settings);
    FSvrData* previous = sFSvrDat;
    // The global record points at this case's root while the solver works; the earlier pointer is
    // restored after the clean-up.
    sFSvrDat = root;
    TFSvrStatic solver;
    solver.Start(&root->session, "fuzz");
    // One byte holds all switches: bits 0 to 4 set layer mode, regrid limit, mode, back plane and
    // layer, bits 5 and 6 the start frequency, bit 7 the second argument of Solve. 0xA9 gives 'P',
    // limit 1, mode 0, a back plane, no layer, 1e6 and 2.
    const uint8_t flags = in.byte();
    FSvrSettings settings;
    fsvrInitSettings(&settings);
    settings.layerMode = (flags & 1) ? 'P' : 'L';
    settings.inductMaxRegrid = 1 + (flags >> 1 & 1);
    settings.mode = flags >> 2 & 1;
    solver.SetSettings(&settings);
    // Plane and layer values are drawn even when their flags are clear, so the flags do not shift
    // the bytes that follow.
    FSvrPlane back{in.value() * 1e-6, in.value()};
    FSvrLayer layer{in.value() * 1e-6, 4.0, 0.0, 0.0, 0.0};
    FSvrStack stack{};
    if (flags & 8) stack.back = &back;
    if (flags & 16) {
        stack.layerCount = 1;
        stack.layers = &layer;
    }
    solver.SetStack(&stack);
    static const char* const shapes[] = {"RECTANGLE", "TRAPEZOIDAL", "POLYGON", "LONG", "X"};
    const int count = 1 + in.byte() % 3;
    int16_t signals = 0;
    for (int k = 0; k < count; ++k) {
        FSvrConductor c{};
        const uint8_t kind = in.byte();
        std::strcpy(c.shape, shapes[kind % 5]);
        // Signals are numbered from 1 without gaps, and bit 3 of kind gives 0 instead: kinds 1, 8
        // and 2 yield signals 1, 0 and 2.
        c.signal = (kind & 8) ? 0 : ++signals;
        c.index = k;
        c.sigma = in.value();
        c.x1 = in.value() * 1e-6;
        c.z1 = in.value() * 1e-6;
        c.width = in.value() * 1e-6;
        c.thickness = in.value() * 1e-6;
        c.topOffset = in.value() * 1e-6;
        c.topWidth = in.value() * 1e-6;
        solver.AddConductor(&c);
    }
    static const double freqs[] = {1.0, 1e6, 1e9, 1e10};
    root->settings->fStart = freqs[flags >> 5 & 3];
    int32_t n = 0;
    if (fsvrLineCount(root, &n) == 0) {
        FSvrRlgc* rlgc = nullptr;
        fsvrNewRlgc(n, &rlgc);
        // Only a return of 0 promises finite R and L; other codes are accepted as refusals.
        if (solver.Solve(rlgc, (flags & 128) ? 2 : 0) == 0)
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    if (!std::isfinite(rlgc->R[i][j]) || !std::isfinite(rlgc->L[i][j])) std::abort();
        fsvrFreeRlgc(rlgc);
    }
    // Release comes first because it takes the session inside root; then what root points to is
    // freed, and root last.
    solver.Release(root->session);
    fsvrFreeConductorList(root->conductors);
    fsvrFreeStack(root->stackUm);
    std::free(root->slabIds);
    std::free(root->condGeomIds);
    std::free(root->settings);
    std::free(root);
    sFSvrDat = previous;
    tuning = saved;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in{data, size};
    if (in.byte() & 1)
        kernel(in);
    else
        solve(in);
    return 0;
}

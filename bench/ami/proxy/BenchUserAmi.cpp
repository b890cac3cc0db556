// A user AMI library for the proxy benchmark: AMI_GetWave leaves the block as it is and writes a
// clock time for every bit the block starts (bits of AMI_Init's bit time over its sample
// interval, from the first block on), then -1.
#include <cmath>

namespace {

struct Instance {
    double samplesPerBit = 1.0;
    long long samples = 0;
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) long AMI_Init(double*, long, long, double sampleInterval,
                                                     double bitTime, char*, char**, void** handle,
                                                     char**)
{
    if (handle) {
        delete static_cast<Instance*>(*handle);
        *handle = new Instance{bitTime / sampleInterval, 0};
    }
    return 1;
}

__attribute__((visibility("default"))) long AMI_GetWave(double*, long size, double* clocks, char**,
                                                        void* handle)
{
    auto* inst = static_cast<Instance*>(handle);
    long n = 0;
    // Bit b starts at the first sample at or after b bit times.
    long long bit = (long long)std::ceil(double(inst->samples) / inst->samplesPerBit);
    for (;; ++bit) {
        const long long start = (long long)std::ceil(double(bit) * inst->samplesPerBit);
        if (start >= inst->samples + size)
            break;
        if (clocks)
            clocks[n] = double(bit) * 1e-10;
        ++n;
    }
    if (clocks)
        clocks[n] = -1.0;
    inst->samples += size;
    return 1;
}

__attribute__((visibility("default"))) long AMI_Close(void* handle)
{
    delete static_cast<Instance*>(handle);
    return 1;
}

}  // extern "C"

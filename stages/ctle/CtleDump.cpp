/*
 * Writes a response array as a csv table, and only when the response or its path differs from the
 * pair last recorded. DumpIfChanged digests the array and compares path and digest with its
 * members; on a difference it counts, has WriteDump write, and records the new pair. WriteDump
 * splits the array into columns and passes them to the first writer that fits the path.
 */
#include "stages/ctle/TCTLE.h"

#include <cmath>
#include <cstdint>

#include "foundation/FileNameLock.h"
#include "variants/stages/ctle/OlderCtle.h"
#include "wfm/core/TWfmMemory.h"
#include "wfm/csv/TCsvWriter.h"

namespace ORV {

namespace {
// Works on the bytes of the doubles, not their values, so 0.0 and -0.0 give different digests.
uint64_t Digest(const std::vector<double>& values)
{
    uint64_t h = 1469598103934665603ull;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(values.data());
    for (size_t i = 0, n = values.size() * sizeof(double); i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h ^ values.size();
}

}  // namespace

bool wfmWriteByPattern(TWfmMemory& wave, const std::string& path,
                       const std::vector<TWfmWriter<double*>*>& writers)
{
    // Null entries are skipped. The first writer that fits decides the result: when its Write
    // fails, no later one is tried.
    for (TWfmWriter<double*>* writer : writers)
        if (writer && writer->Fits(path))
            return writer->Write(&wave, path);
    return false;
}

bool TCTLE::WriteDump(const std::vector<double>& response, const std::string& path)
{
    // The form without the dump links no csv writer (the older build has none).
    if constexpr (OLDER_CTLE_NO_DUMP) {
        return false;
    } else {
        // N frequencies, then N pairs: 1200 doubles give n = 400, with the first pair at 400 and
        // 401.
        const size_t n = response.size() / 3;
        std::vector<double> freq(response.begin(), response.begin() + n);
        std::vector<double> mag(n), re(n), im(n);
        for (size_t k = 0; k < n; ++k) {
            re[k] = response[n + 2 * k];
            im[k] = response[n + 2 * k + 1];
            mag[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
        }
        TWfmMemory wave;
        wave.SetAxis(freq.data(), int(n));
        wave.AddColumn(mag.data(), "MEG");
        wave.AddColumn(re.data(), "REAL");
        wave.AddColumn(im.data(), "IMAG");
        TCsvWriter writer;
        // Lanes of one model write one dump: one writer at a time.
        const TFileNameLock named(path);
        return wfmWriteByPattern(wave, path, {&writer});
    }
}

void TCTLE::DumpIfChanged(const std::vector<double>& response, const std::string& path)
{
    const uint64_t digest = Digest(response);
    if (path == mDumpPath && digest == mDumpDigest)
        return;
    // Counts changes seen, not files written: it rises before WriteDump has a result.
    ++mDumpCount;
    WriteDump(response, path);
    mDumpPath = path;
    mDumpDigest = digest;
}

}  // namespace ORV

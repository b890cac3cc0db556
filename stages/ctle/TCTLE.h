// Continuous-time linear equaliser: a frequency response (from a table file, from poles and zeros,
// or a two-pole peaking curve) turned into an impulse response at the model's sample interval.
//
// Setup runs before every block of a stateless chain, so the stage keeps the last impulse response
// with the settings, sample interval and (for a table file) path, size and modification time it
// came from, and rebuilds only when one of them changed; while the setting texts stay the same
// they are not parsed again. The response dump is rewritten only when its content changed or its
// path is new.
//
// The older build has ten entries (no CTLE_OUPT_FILE, no dump), reads a table's columns as real
// and imaginary parts without resampling and the pole and zero lists in Hz with a fixed gain
// (variants/stages/ctle/OlderCtleResponse.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ami/stage/TStage.h"
#include "stages/ctle/CtleResponse.h"

namespace ORV {

class TWfmMemory;
template <class T>
class TWfmWriter;

// Writes the waveform with the first writer one of whose file-name patterns is found in path;
// false when none fits.
bool wfmWriteByPattern(TWfmMemory& wave, const std::string& path,
                       const std::vector<TWfmWriter<double*>*>& writers);

class TCTLE : public TStage<TCTLE> {
public:
    enum EKey {
        KEY_MODE, KEY_TYPE, KEY_FILE, KEY_INDX, KEY_PEAK, KEY_BW, KEY_BOOST, KEY_OFST, KEY_POLE,
        KEY_ZERO, KEY_OUPT, KEY_COUNT
    };
    static const TStageKey kKeys[KEY_COUNT];
    static const TStageKeyRule kKeyRule;
    static const int kEntryCount;
    enum EDataType { DATA_FILE = 0, DATA_PZDT = 1, DATA_PARM = 2 };
    // Most points of a response dump.
    static constexpr std::size_t MAX_DUMP_POINTS = std::size_t(1) << 22;

    TCTLE() = default;
    // A configured stage, as Clone makes it.
    TCTLE(TAMIParam& tree, TAMIModel* owner)
    {
        mOwner = owner;
        DefineKeys(tree);
    }
    ~TCTLE() override;

    bool Setup() override;
    bool Reset() override;
    bool KeepsState() const override { return false; }
    bool DefineKeys(TAMIParam& tree) override;

    // Builds the frequency response of the current settings (empty on failure). A setting that
    // must be a number and is not throws its text.
    bool BuildResponse(std::vector<double>& response);
    // Writes the response dump to path ("MEG", "REAL", "IMAG" columns over frequency).
    static bool WriteDump(const std::vector<double>& response, const std::string& path);

    // How many times Setup built a response (cache misses); for tests and benchmarks.
    long BuildCount() const { return mBuildCount; }
    long DumpCount() const { return mDumpCount; }

private:
    // The peaking settings (a setting that is no number, or a peak or bandwidth at 0 GHz or
    // below, is refused naming it).
    struct TPeaking {
        int mode;
        double bw, peak, boost, offset;
    };
    TPeaking Peaking() const;
    // The pole-zero settings: gain of the offset, poles and zeros in Hz.
    struct TPoleZero {
        double gain;
        std::vector<double> poles, zeros;
    };
    // The lists read and checked (a refusal names the setting): at most three poles and two
    // zeros (the older build: exactly), in GHz taken by magnitude (the older build: in Hz as
    // written, above 0), none at 0, no more zeros than poles.
    TPoleZero PoleZero() const;
    std::vector<std::string> ListItems(int key) const;
    std::vector<double> FrequencyList(int key, std::size_t maxCount, const char* what) const;
    // Refuses, naming it, a number setting given as text that is not wholly a number.
    void CheckNumbers() const;
    TCtleRational PoleZeroRational() const;
    // The table file to read: the given path, else AMI_LIB_PATH and its file name; empty when
    // neither exists.
    std::string ResolveTablePath() const;
    // Writes the dump unless the same content went to the same path last time. A failed write is
    // not retried (the dump does not change the result of Setup).
    void DumpIfChanged(const std::vector<double>& response, const std::string& path);
    // Text identifying everything the impulse response depends on.
    std::string CacheKey(int type, double dt);
    // mImpulse from the peaking curve, or from the array of a table file or poles and zeros;
    // false (with a logged reason where there is one) when there is none.
    bool BuildPeakingImpulse(double dt, const std::string& dumpPath);
    bool BuildArrayImpulse(double dt, const std::string& dumpPath);
    // mImpulse from the grid: its causal form (a table in the full build) or its causal half.
    bool ConvertResponse(TResponseGrid& grid, double dt, bool causalForm);
    // True for IMPULSE_OK; otherwise logs why there is no impulse response.
    bool Converted(EImpulseStatus status, double dt);
    static void LogNotFinite();

    std::string mCacheKey;       // key of mCachedImpulse; empty when none
    std::string mFileStamp;      // the table file mCachedImpulse came from
    std::vector<double> mCachedImpulse;
    std::string mDumpPath;       // path and content digest of the last dump written
    uint64_t mDumpDigest = 0;
    long mBuildCount = 0;
    long mDumpCount = 0;
};

}  // namespace ORV

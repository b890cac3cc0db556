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
// and imaginary parts without resampling and the pole and zero lists in Hz with a fixed gain, and
// takes the causal half of every sampled curve (variants/stages/ctle/OlderCtle.h).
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
    // Samples per bit a curve's causal filter (its bilinear transform) takes at least: it gives
    // half the bit rate the curve's gain at tan(x) / x times that frequency, x = pi / (2 x the
    // samples per bit): 1.27 at 2 (within 1 dB for curves of up to 20 dB), infinite at 1.
    static constexpr double MIN_CURVE_SAMPLES_PER_BIT = 2.0;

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
    // Process is the default convolution, which checks the block it is given when asked.
    bool ChecksItsInput() const override { return true; }
    bool DefineKeys(TAMIParam& tree) override;

    // Builds the frequency response of the settings the last Setup read (empty on failure).
    bool BuildResponse(std::vector<double>& response);
    // Writes the response dump to path ("MEG", "REAL", "IMAG" columns over frequency).
    static bool WriteDump(const std::vector<double>& response, const std::string& path);

    // How many times Setup built a response (cache misses); for tests and benchmarks.
    long BuildCount() const { return mBuildCount; }
    long DumpCount() const { return mDumpCount; }

private:
    // The settings, read and checked (CtleSettings.cpp).

    // The peaking settings (a setting that is no number or lies outside its range, a peak or
    // bandwidth at 0 GHz or below, or a mode that names none of the four, is refused naming it).
    // A disabled CTLE reads no curve.
    struct TPeaking {
        int mode;
        double bw, peak, boost, offset;
    };
    TPeaking Peaking() const;
    // Refuses a sample interval too coarse for the causal filter of a curve (type DATA_PARM or
    // DATA_PZDT).
    void RequireCurveSampling(int type) const;
    // The peak or bandwidth (GHz), the boost and the offset (dB), each read within its range.
    double FrequencySetting(int key) const;
    double BoostSetting() const;
    double OffsetSetting() const;
    // The pole-zero settings: gain of the offset, poles and zeros in Hz.
    struct TPoleZero {
        double gain;
        std::vector<double> poles, zeros;
    };
    // The lists read and checked (a refusal names the setting): at most three poles and two
    // zeros (the older build: exactly), in GHz taken by magnitude (the older build: in Hz as
    // written, above 0), each from 1 MHz to 1 THz, no more zeros than poles, and a peak over the
    // gain at 0 Hz of at most 40 dB.
    TPoleZero PoleZero() const;
    // CTLE_PARM_INDX: the first column of the table's value pair, from 1 (column 0 holds the
    // frequency).
    int TableColumn() const;
    std::vector<std::string> ListItems(int key) const;
    // The list's values in Hz, each within its row's range, at most its row's count of them.
    std::vector<double> FrequencyList(int key, const char* what) const;
    // Refuses, naming it, a setting given as text that is not wholly a value of its kind within
    // its range.
    void CheckNumbers() const;

    // The settings the curve of a data type is built from.
    struct TSettings {
        int type = -1;
        TPeaking peaking{};  // CTLE_DATA_PARM
        TPoleZero poleZero;  // CTLE_DATA_PZDT
        std::string table;   // CTLE_DATA_FILE: the file read (as given, or in AMI_LIB_PATH)
        int column = 0;
        std::string dump;    // CTLE_OUPT_FILE; empty: none
    };
    // Every setting given checked (CheckNumbers), then those the type's curve needs read and a
    // curve checked against the samples per bit (RequireCurveSampling); a refusal is thrown as its
    // text.
    TSettings ReadSettings(int type) const;

    // The response table's file (CtleTableFile.cpp).

    // The table file to read: the given path, else AMI_LIB_PATH and its file name; empty when
    // neither exists.
    std::string ResolveTablePath() const;
    // Refuses, naming the file, the line and the column, a table the response cannot be read
    // from: a value cell that is not wholly a finite number, a frequency outside 0 to 1e13 Hz or
    // not above the one before, a gain above 1e5, fewer than two rows, a value pair that
    // CTLE_PARM_INDX places beyond the rows' cells.
    void CheckTable(const TTable& table, const std::vector<std::size_t>& lines, int column,
                    const std::string& path) const;

    // The response dump (CtleDump.cpp).

    // Writes the dump unless the same content went to the same path last time. A failed write is
    // not retried (the dump does not change the result of Setup).
    void DumpIfChanged(const std::vector<double>& response, const std::string& path);

    // The impulse response (TCTLE.cpp).

    // The settings the curve of a data type comes from, for a refusal.
    std::string CurveText(int type) const;
    // Text identifying everything the impulse response depends on.
    std::string CacheKey(int type, double dt);
    // mImpulse from the peaking curve, or from the array of a table file or poles and zeros; a
    // curve that gives none is refused, its text thrown.
    bool BuildPeakingImpulse(double dt, const std::string& dumpPath);
    bool BuildArrayImpulse(double dt, const std::string& dumpPath);
    // mImpulse from the grid: its causal form (a table in the full build) or its causal half.
    bool ConvertResponse(TResponseGrid& grid, double dt, bool causalForm, int type);
    // True for IMPULSE_OK with finite taps; otherwise throws why there is no impulse response,
    // naming the settings of the curve.
    bool Converted(EImpulseStatus status, double dt, int type);
    [[noreturn]] void NotFinite(int type) const;

    TSettings mSettings;         // as the last Setup read them
    std::string mCacheKey;       // key of mCachedImpulse; empty when none
    std::string mFileStamp;      // the table file mCachedImpulse came from
    std::vector<double> mCachedImpulse;
    std::string mDumpPath;       // path and content digest of the last dump written
    uint64_t mDumpDigest = 0;
    long mBuildCount = 0;
    long mDumpCount = 0;
};

}  // namespace ORV

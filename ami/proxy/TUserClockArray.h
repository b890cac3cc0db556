// The clock array the proxy gives a user library's AMI_GetWave in place of the host's: as large
// as the block (wave_size + 1 entries, as the IBIS-AMI standard lets a model assume), with a
// guard region behind it whose every entry is checked after the call. The host's own array holds
// one entry per bit its block starts, plus one (foundation/BitGrid.h); only those go back to it.
// The buffer grows when a larger block comes and is kept otherwise (no allocation per block);
// a block costs a copy of the host's entries in and out and a pass over the guard.
#pragma once

#include <cstdint>
#include <vector>

namespace ORV {

class TUserClockArray {
public:
    // Entries of the guard behind the array.
    static constexpr int GUARD = 4096;

    // The array for a block of count samples (count + 1 entries; 1 for a block of none): the
    // host's first hostEntries entries, a mark behind them, then what the user wrote before.
    double* Prepare(const double* host, int count, int hostEntries);
    // After the user's call: the first entry of the guard that was written (counted from the
    // array's start), or -1 when the guard is as it was.
    int64_t GuardWritten();
    // Whether the user wrote more clock times than the host's array takes: the first
    // hostEntries entries hold no -1 and the entry behind them is neither the mark nor -1.
    bool WroteBeyond(int hostEntries) const;
    // The host's first hostEntries entries from the array.
    void CopyBack(double* host, int hostEntries) const;

    int Entries() const { return mEntries; }

private:
    std::vector<double> mBuffer;
    int mEntries = 0;
    // The guard is set behind the array of mEntries entries.
    bool mArmed = false;
};

}  // namespace ORV

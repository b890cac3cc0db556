#include "ami/proxy/TUserClockArray.h"

#include <algorithm>
#include <cstring>

namespace ORV {

namespace {

// A NaN of a payload of its own, which no clock time a library writes is: the guard's entries and
// the mark.
const uint64_t GUARD_BITS = 0x7ff40000ba5e0c1cULL;

double GuardValue()
{
    double value;
    std::memcpy(&value, &GUARD_BITS, sizeof value);
    return value;
}

uint64_t Bits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

double* TUserClockArray::Prepare(const double* host, int count, int hostEntries)
{
    const int entries = std::max(count, 0) + 1;
    if (entries != mEntries) {
        mEntries = entries;
        mArmed = false;
    }
    const std::size_t size = std::size_t(mEntries) + GUARD;
    if (mBuffer.size() < size)
        mBuffer.resize(size);
    const int given = host ? std::clamp(hostEntries, 0, mEntries) : 0;
    std::copy(host, host + given, mBuffer.begin());
    if (given < mEntries)
        mBuffer[std::size_t(given)] = GuardValue();
    if (!mArmed) {
        std::fill(mBuffer.begin() + mEntries, mBuffer.begin() + std::ptrdiff_t(size), GuardValue());
        mArmed = true;
    }
    return mBuffer.data();
}

int64_t TUserClockArray::GuardWritten()
{
    const double* guard = mBuffer.data() + mEntries;
    // Every entry equals the one after it and the first is the guard's value: one memcmp, at the
    // speed of the C library's; the entry is looked for only once a difference is seen.
    if (Bits(guard[0]) == GUARD_BITS &&
        std::memcmp(guard, guard + 1, (GUARD - 1) * sizeof(double)) == 0)
        return -1;
    mArmed = false;  // set again before the next call
    for (int k = 0; k < GUARD; ++k)
        if (Bits(guard[k]) != GUARD_BITS)
            return int64_t(mEntries) + k;
    return -1;
}

bool TUserClockArray::WroteBeyond(int hostEntries) const
{
    if (hostEntries < 0 || hostEntries >= mEntries)
        return false;
    const auto end = mBuffer.begin() + hostEntries;
    if (std::find(mBuffer.begin(), end, -1.0) != end)
        return false;
    const double behind = mBuffer[std::size_t(hostEntries)];
    return Bits(behind) != GUARD_BITS && behind != -1.0;
}

void TUserClockArray::CopyBack(double* host, int hostEntries) const
{
    if (!host)
        return;
    const int n = std::clamp(hostEntries, 0, mEntries);
    std::copy(mBuffer.begin(), mBuffer.begin() + n, host);
}

}  // namespace ORV

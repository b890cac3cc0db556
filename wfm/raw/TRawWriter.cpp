#include "wfm/raw/TRawWriter.h"

#include <cstdio>
#include <cstring>

#include "foundation/TimeUtil.h"

namespace ORV {

namespace {

// Made at first use, in whichever thread comes first.
const TPatternList& rawWriterPatterns()
{
    static const TPatternList list = {"\\.[Rr][Aa][Ww]$"};
    return list;
}

// Values of a record are 8-byte little-endian doubles.
inline void putDouble(unsigned char* out, double v)
{
    unsigned char b[8];
    std::memcpy(b, &v, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    for (int i = 0; i < 8; ++i)
        out[i] = b[7 - i];
#else
    std::memcpy(out, b, 8);
#endif
}

}  // namespace

TRawWriter::TRawWriter()
{
    rawWriterPatterns();
}

const TPatternList& TRawWriter::FilePatterns()
{
    return rawWriterPatterns();
}

std::string TRawWriter::HeaderText(TWfmReader<double*>* reader, const std::string& stamp)
{
    const int n = reader->PointCount();
    const int cols = reader->ItemCount();
    const double* x = reader->XData();
    const bool freq = n > 0 && x && x[n - 1] > 100.0;
    std::string h;
    h += "Title: Raw waveform by Ombrix\n";
    h += "Date: " + stamp + "\n";
    h += "Plotname: Ombrix analysis\n";
    h += "Flags: real\n";
    h += "No. Variables: " + std::to_string(cols + 1) + "\n";
    h += "No. Points: " + std::to_string(n < 0 ? 0 : n) + "\n";
    h += "Variables:\n";
    h += freq ? "\t0\tfreq\tfreq\n" : "\t0\ttime\ttime\n";
    const std::vector<std::string>& names = reader->ColumnNames();
    for (int k = 1; k <= cols; ++k) {
        const std::string name = k - 1 < int(names.size()) ? names[k - 1] : std::string();
        const bool volt = !name.empty() && (name[0] == 'v' || name[0] == 'V');
        h += "\t" + std::to_string(k) + "\t" + name + "\t" + (volt ? "voltage" : "current") + "\n";
    }
    h += "Binary:\n";
    return h;
}

bool TRawWriter::Write(TWfmReader<double*>* reader, const std::string& path)
{
    if (!reader)
        return false;
    const int n = reader->PointCount() < 0 ? 0 : reader->PointCount();
    const int cols = reader->ItemCount();
    const double* x = reader->XData();
    const std::vector<double*>& items = reader->Items();
    if (!reader->DataComplete())
        return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const std::string header = HeaderText(reader, gGetTimeStamp());
    bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();

    const std::size_t recBytes = std::size_t(cols + 1) * 8;
    const std::size_t recsPerChunk = recBytes > (1u << 20) ? 1 : (1u << 20) / recBytes;
    std::vector<unsigned char> chunk(recsPerChunk * recBytes);
    for (int i = 0; ok && i < n;) {
        std::size_t used = 0;
        for (std::size_t r = 0; r < recsPerChunk && i < n; ++r, ++i) {
            unsigned char* p = chunk.data() + used;
            putDouble(p, x[i]);
            for (int c = 0; c < cols; ++c)
                putDouble(p + 8 * (c + 1), items[c][i]);
            used += recBytes;
        }
        ok = std::fwrite(chunk.data(), 1, used, f) == used;
    }
    if (std::fclose(f) != 0)
        ok = false;
    return ok;
}

}  // namespace ORV

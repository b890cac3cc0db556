/*
 * Keeps network matrices by frequency and offers a lookup by frequency and a text dump. Points and
 * matrices run in parallel, point i of the axis belonging to item i, and the search needs the axis
 * in ascending order. The matrices are released through the reader's memory manager setting, while
 * the reference impedances are a separate heap array owned by this class.
 */
#include "wfm/net/TSpReader.h"

#include <cmath>

#include "wfm/core/WfmText.h"

namespace ORV {

namespace {

const std::vector<std::string>& matrixTypeNames()
{
    static const std::vector<std::string> names = {"S", "Y", "Z", "T", "A", "G", "H", "Smm"};
    return names;
}

const std::vector<std::string>& dataFormatNames()
{
    static const std::vector<std::string> names = {"RI", "DB", "MA"};
    return names;
}

}  // namespace

TSpReader::TSpReader(TMemMgr* mgr) : TWfmReader<TCplxMatrix>(mgr)
{
    matrixTypeNames();
    dataFormatNames();
}

TSpReader::~TSpReader()
{
    FreeData();
}

void TSpReader::FreeData()
{
    FreeItems(wfmFreeCMatrix);
    // SetRefImpedances takes mRefZ from plain new[] even when a memory manager is set, so it is
    // deleted here in either case.
    delete[] mRefZ;
    mRefZ = nullptr;
}

const std::string& TSpReader::MatrixTypeName(int index)
{
    const std::vector<std::string>& n = matrixTypeNames();
    return index >= 0 && index < int(n.size()) ? n[std::size_t(index)] : n[0];
}

const std::string& TSpReader::DataFormatName(int index)
{
    const std::vector<std::string>& n = dataFormatNames();
    return index >= 0 && index < int(n.size()) ? n[std::size_t(index)] : n[0];
}

void TSpReader::SetRefImpedances(const double* z, int n)
{
    delete[] mRefZ;
    mRefZ = nullptr;
    if (z && n > 0) {
        mRefZ = new double[std::size_t(n)];
        for (int i = 0; i < n; ++i)
            mRefZ[i] = z[i];
    }
}

TCplxMatrix TSpReader::MatrixAt(double f, bool exactOnly)
{
    const int n = std::min(mPointCount, int(mItems.size()));
    if (n <= 0 || !mX)
        return nullptr;
    // With frequencies 1, 2 and 4 and f = 3, mid 1 moves lo to 2, mid 2 moves hi to 1 and the loop
    // ends: item 1, the matrix at 2, is returned unless exactOnly is set.
    int lo = 0, hi = n - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        if (std::fabs(mX[mid] - f) <= 1e-14)
            return mItems[std::size_t(mid)];
        if (mX[mid] < f)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    if (exactOnly)
        return nullptr;
    // hi is now the last point below f
    if (hi < 0)
        return nullptr;
    return mItems[std::size_t(hi)];
}

void TSpReader::Dump(const std::string& path)
{
    std::string t = "======================================\n";
    t += "MdlName = " + mModelName + "\n";
    t += "MtxType = " + MatrixTypeName(mMatrixType) + "\n";
    t += "DatType = " + DataFormatName(mDataFormat) + "\n";
    t += "NumPort = " + std::to_string(mPortCount) + "\n";
    if (mRefZ) {
        for (int i = 0; i < mPortCount; ++i)
            t += "Ref. Z" + std::to_string(i) + " = " + wfmTextG(mRefZ[i]) + "\n";
    } else {
        t += "PortRef =  NOT SET\n";
    }
    const int n = mPortCount;
    for (int k = 0; k < mPointCount && k < int(mItems.size()); ++k) {
        wfmAppendG(t, mX[k]);
        TCplxMatrix m = mItems[std::size_t(k)];
        for (int i = 0; i < n; ++i) {
            // A null matrix still yields its n line ends, so each point takes up the same number
            // of lines.
            for (int j = 0; j < n && m; ++j) {
                t += '\t';
                wfmAppendG(t, m[i][j].real());
                t += '\t';
                wfmAppendG(t, m[i][j].imag());
            }
            t += '\n';
        }
    }
    wfmWriteFile(path, t);
}

}  // namespace ORV

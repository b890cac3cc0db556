// Base of the network-data readers: one complex n x n matrix per frequency point, with matrix
// type, number format, port count, reference impedances, model name and comment lines.
#pragma once

#include <string>
#include <vector>

#include "wfm/core/TWfmReader.h"

namespace ORV {

class TSpReader : public TWfmReader<TCplxMatrix> {
public:
    enum { MTX_S = 0, MTX_Y, MTX_Z, MTX_T, MTX_A, MTX_G, MTX_H, MTX_SMM, MTX_COUNT };
    enum { FMT_RI = 0, FMT_DB, FMT_MA, FMT_COUNT };

    explicit TSpReader(TMemMgr* mgr = nullptr);
    ~TSpReader() override;

    // Text summary of the data.
    virtual void Dump(const std::string& path);

    // Matrix of the point within 1e-14 Hz of f; otherwise null when exactOnly, else the matrix of
    // the lower point of the bracketing interval (the last point above the last frequency, null
    // below the first).
    TCplxMatrix MatrixAt(double f, bool exactOnly);

    // "S", "Y", "Z", "T", "A", "G", "H", "Smm"; "S" out of range.
    static const std::string& MatrixTypeName(int index);
    // "RI", "DB", "MA"; "RI" out of range.
    static const std::string& DataFormatName(int index);

    int MatrixType() const { return mMatrixType; }
    int DataFormat() const { return mDataFormat; }
    int PortCount() const { return mPortCount; }
    const double* RefImpedances() const { return mRefZ; }
    double* RefImpedances() { return mRefZ; }
    const std::string& ModelName() const { return mModelName; }
    const std::vector<std::string>& Comments() const { return mComments; }

    void SetMatrixType(int type) { mMatrixType = type; }
    void SetDataFormat(int format) { mDataFormat = format; }
    void SetPortCount(int n) { mPortCount = n; }
    // Copies n impedances (null: none).
    void SetRefImpedances(const double* z, int n);
    void SetModelName(const std::string& name) { mModelName = name; }
    void SetComments(const std::vector<std::string>& comments) { mComments = comments; }

protected:
    void FreeData();

    int mMatrixType = MTX_S;
    int mDataFormat = FMT_RI;
    int mPortCount = 0;
    double* mRefZ = nullptr;
    std::string mModelName;
    std::vector<std::string> mComments;
};

}  // namespace ORV

// A call record of one instance of a coupled-line device ("lltl" or "lytl" with n lines) of its
// own, as the simulator makes it: C(2n+2, 2) connections of one port each, the three parameters
// and instance variables, and the instance with its callback cell. The caller sets the port
// inputs, calls the code-model function and reads outputs, partials and AC gains.
#pragma once

#include "cmlib/core/cmDevice.h"
#include "cmlib/lines/cmLinePorts.h"

#include <cstring>
#include <string>
#include <vector>

namespace linefix {

using namespace ORV;

class TLineCall {
public:
    TLineCall(const std::string& family, int n, const std::string& file, const std::string& model,
              double lengthMetres)
        : mN(n), mCount(cmLineLayoutOf(n)->count), mFile(file), mModel(model), mConn(size_t(mCount)),
          mConnPtr(size_t(mCount)), mPort(size_t(mCount)), mPortPtr(size_t(mCount)),
          mPartial(size_t(mCount) * size_t(mCount)), mPartialValue(size_t(mCount) * size_t(mCount)),
          mGain(size_t(mCount) * size_t(mCount)), mGainValue(size_t(mCount) * size_t(mCount))
    {
        const std::string name = family + std::to_string(n);
        SPICEdev** table = cmDeviceTable();
        for (int i = 0; i < cmDeviceCount(); ++i)
            if (name == table[i]->DEVpublic.name)
                mFunction = table[i]->DEVpublic.cm_func;
        std::memset(&mInst, 0, sizeof mInst);
        mInst.MIFname = const_cast<char*>("a1");
        mif.callback = &mInst.callback;
        for (int k = 0; k < mCount; ++k) {
            Mif_Conn_Data_t& c = mConn[size_t(k)];
            c.size = 1;
            c.is_input = c.is_output = MIF_TRUE;
            mPortPtr[size_t(k)] = &mPort[size_t(k)];
            c.port = &mPortPtr[size_t(k)];
            for (int j = 0; j < mCount; ++j) {
                mPartial[at(k, j)].port = &mPartialValue[at(k, j)];
                mGain[at(k, j)].port = &mGainValue[at(k, j)];
            }
            mPort[size_t(k)].partial = &mPartial[at(k, 0)];
            mPort[size_t(k)].ac_gain = &mGain[at(k, 0)];
            mConnPtr[size_t(k)] = &c;
        }
        // an empty brace list sets only a union's first member: clear the whole values, as
        // the simulator's allocation does
        std::memset(mParamValue, 0, sizeof mParamValue);
        std::memset(mVarValue, 0, sizeof mVarValue);
        mParamValue[0].svalue = const_cast<char*>(mFile.c_str());
        mParamValue[1].svalue = const_cast<char*>(mModel.c_str());
        mParamValue[2].rvalue = lengthMetres;
        for (int i = 0; i < 3; ++i) {
            mParam[i].size = 1;
            mParam[i].element = &mParamValue[i];
            mParamPtr[i] = &mParam[i];
            mVar[i].size = 1;
            mVar[i].element = &mVarValue[i];
            mVarPtr[i] = &mVar[i];
        }
        mif.num_conn = mCount;
        mif.conn = mConnPtr.data();
        mif.num_param = 3;
        mif.param = mParamPtr;
        mif.num_inst_var = 3;
        mif.inst_var = mVarPtr;
    }
    bool Found() const { return mFunction != nullptr; }
    int Count() const { return mCount; }

    void Init()
    {
        mif.circuit.init = MIF_TRUE;
        mif.circuit.anal_type = MIF_DC;
        Call();
        mif.circuit.init = MIF_FALSE;
    }
    // One load call; t holds T(0), T(1), T(2) (AC: t0 is the angular frequency).
    void Load(Mif_Analysis_t type, bool first, double t0 = 0.0, double t1 = 0.0, double t2 = 0.0)
    {
        mif.circuit.anal_type = type;
        mif.circuit.frequency = type == MIF_AC ? t0 : 0.0;
        mif.circuit.anal_init = first ? MIF_TRUE : MIF_FALSE;
        mif.circuit.time = t0;
        mif.circuit.t[0] = t0;
        mif.circuit.t[1] = t1;
        mif.circuit.t[2] = t2;
        Call();
    }
    // As the simulator does, the instance is destroyed once when its circuit goes.
    ~TLineCall() { Destroy(); }
    TLineCall(const TLineCall&) = delete;
    TLineCall& operator=(const TLineCall&) = delete;
    // The simulator destroys the instance (or sets its circuit up again).
    void Destroy()
    {
        if (mInst.callback)
            mInst.callback(&mif, MIF_CB_DESTROY);
        mInst.callback = nullptr;
    }
    void SetInput(int k, double v) { mPort[size_t(k)].input.rvalue = v; }
    double Output(int k) const { return mPort[size_t(k)].output.rvalue; }
    double Partial(int k) const { return mPartialValue[at(k, k)]; }
    Mif_Complex_t Gain(int k) const { return mGainValue[at(k, k)]; }
    void* Record() const { return mVarValue[0].pvalue; }
    int ModelDone() const { return mVarValue[2].ivalue; }

    Mif_Private_t mif{};

private:
    size_t at(int k, int j) const { return size_t(k) * size_t(mCount) + size_t(j); }
    void Call()
    {
        for (int k = 0; k < mCount; ++k) {
            mPort[size_t(k)].output.rvalue = 0.0;
            mPartialValue[at(k, k)] = 0.0;
            mGainValue[at(k, k)] = Mif_Complex_t{0.0, 0.0};
        }
        if (mFunction)
            mFunction(&mif);
    }
    int mN, mCount;
    std::string mFile, mModel;
    void (*mFunction)(Mif_Private_t*) = nullptr;
    MIFinstance mInst;
    std::vector<Mif_Conn_Data_t> mConn;
    std::vector<Mif_Conn_Data_t*> mConnPtr;
    std::vector<Mif_Port_Data_t> mPort;
    std::vector<Mif_Port_Data_t*> mPortPtr;
    std::vector<Mif_Partial_t> mPartial;
    std::vector<double> mPartialValue;
    std::vector<Mif_AC_Gain_t> mGain;
    std::vector<Mif_Complex_t> mGainValue;
    Mif_Param_Data_t mParam[3]{};
    Mif_Param_Data_t* mParamPtr[3];
    Mif_Value_t mParamValue[3]{};
    Mif_Inst_Var_Data_t mVar[3]{};
    Mif_Inst_Var_Data_t* mVarPtr[3];
    Mif_Value_t mVarValue[3]{};
};

} // namespace linefix

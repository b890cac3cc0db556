// A call record of the device "ibis" of its own, as the simulator makes it: twelve connections of
// one port each, the parameters and instance variables, and the instance it belongs to.
#pragma once

#include "cmlib/core/cmDevice.h"
#include "cmlib/devices/ibis/ibisBuffer.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

namespace ibisfix {

using namespace ORV;

inline void (*ibisFunction())(Mif_Private_t*)
{
    SPICEdev** table = cmDeviceTable();
    for (int i = 0; i < cmDeviceCount(); ++i)
        if (std::strcmp(table[i]->DEVpublic.name, "ibis") == 0)
            return table[i]->DEVpublic.cm_func;
    return nullptr;
}

// One instance: its call record, connections (each with one port) and parameters.
class TInstance {
public:
    TInstance(const std::string& file, const std::string& model, const char* corner = "typ",
              std::initializer_list<int> absent = {})
        : mFile(file), mModel(model), mCorner(corner)
    {
        std::memset(&mInst, 0, sizeof mInst);
        mInst.MIFname = const_cast<char*>("a1");
        mif.callback = &mInst.callback;
        for (int k = 0; k < IBIS_CONNECTIONS; ++k) {
            Mif_Conn_Data_t& c = mConn[k];
            c.size = 1;
            c.is_input = c.is_output = MIF_TRUE;
            mPortPtr[k] = &mPort[k];
            c.port = &mPortPtr[k];
            for (int j = 0; j < IBIS_CONNECTIONS; ++j) {
                mPartial[k][j].port = &mPartialValue[k][j];
                mGain[k][j].port = &mGainValue[k][j];
            }
            mPort[k].partial = mPartial[k];
            mPort[k].ac_gain = mGain[k];
            mConnPtr[k] = &c;
        }
        for (int k : absent)
            mConn[k].is_null = MIF_TRUE;
        const char* strings[4] = {mFile.c_str(), mModel.c_str(), mCorner.c_str(), mPower};
        for (int i = 0; i < 6; ++i) {
            mParam[i].size = 1;
            mParam[i].element = &mParamValue[i];
            mParamPtr[i] = &mParam[i];
            if (i < 4)
                mParamValue[i].svalue = const_cast<char*>(strings[i]);
            else
                mParamValue[i].ivalue = 2;
        }
        for (int i = 0; i < 3; ++i) {
            mVar[i].size = 1;
            mVar[i].element = &mVarValue[i];
            mVarPtr[i] = &mVar[i];
        }
        mVar[1].size = 0;
        mVar[1].element = nullptr;
        mif.num_conn = IBIS_CONNECTIONS;
        mif.conn = mConnPtr;
        mif.num_param = 6;
        mif.param = mParamPtr;
        mif.num_inst_var = 3;
        mif.inst_var = mVarPtr;
    }
    ~TInstance()
    {
        Destroy();
        std::free(mVar[1].element);
    }
    void SetRampUsage(int rise, int fall) { mParamValue[4].ivalue = rise, mParamValue[5].ivalue = fall; }
    // Before Init: "off" takes the reference voltages from the vpu, vpd, vpc, vgc inputs.
    void SetPower(const char* power) { mParamValue[3].svalue = const_cast<char*>(power); }
    void SetInput(int k, double v) { mPort[k].input.rvalue = v; }

    // The simulator's teardown of the instance.
    void Destroy()
    {
        if (mInst.callback && !mDestroyed)
            mInst.callback(&mif, MIF_CB_DESTROY);
        mDestroyed = true;
    }

    void Init()
    {
        mif.circuit.init = MIF_TRUE;
        mif.circuit.anal_type = MIF_DC;
        Call();
        mif.circuit.init = MIF_FALSE;
    }
    // One load call at t (t1, t2 the accepted times before it) with the pin at v.
    void Load(Mif_Analysis_t type, bool first, double t, double t1, double t2, double inp, double out,
              double enb = 1.0)
    {
        mif.circuit.anal_type = type;
        mif.circuit.anal_init = first ? MIF_TRUE : MIF_FALSE;
        mif.circuit.time = t;
        mif.circuit.t[0] = t;
        mif.circuit.t[1] = t1;
        mif.circuit.t[2] = t2;
        mPort[IBIS_INP].input.rvalue = inp;
        mPort[IBIS_OUT].input.rvalue = out;
        mPort[IBIS_ENB].input.rvalue = enb;
        for (int k = IBIS_PU; k <= IBIS_GC; ++k)
            mPort[k].input.rvalue = out - Reference(k);  // (out, reference) branches
        Call();
    }
    // One accepted transient point: its first call sees the values of the point before, as the
    // simulator's first iteration does, the others the new values.
    void Step(double t, double t1, double t2, double inp, double out, double enb = 1.0)
    {
        Load(MIF_TRAN, true, t, t1, t2, mLast[0], mLast[1], mLast[2]);
        Load(MIF_TRAN, false, t, t1, t2, inp, out, enb);
        Load(MIF_TRAN, false, t, t1, t2, inp, out, enb);
        mLast[0] = inp, mLast[1] = out, mLast[2] = enb;
    }
    void SetLast(double inp, double out, double enb) { mLast[0] = inp, mLast[1] = out, mLast[2] = enb; }

    // Current into the pin: the out port plus the four branches drawn at out.
    double PinCurrent() const
    {
        double i = mPort[IBIS_OUT].output.rvalue;
        for (int k = IBIS_PU; k <= IBIS_GC; ++k)
            if (!mConn[k].is_null)
                i += mPort[k].output.rvalue;
        return i;
    }
    // d(current into the pin)/dV.
    double PinConductance() const
    {
        double g = mPartialValue[IBIS_OUT][IBIS_OUT];
        for (int k = IBIS_PU; k <= IBIS_GC; ++k)
            if (!mConn[k].is_null)
                g += mPartialValue[k][k];
        return g;
    }
    double Output(int k) const { return mPort[k].output.rvalue; }
    ibisBuffer* Buffer() const { return static_cast<ibisBuffer*>(mVarValue[0].pvalue); }

    Mif_Private_t mif{};

private:
    double Reference(int k) const
    {
        ibisBuffer* b = Buffer();
        if (!b)
            return 0.0;
        const double r[4] = {b->Vpu, b->Vpd, b->Vpc, b->Vgc};
        return r[k - IBIS_PU];
    }
    void Call()
    {
        for (int k = 0; k < IBIS_CONNECTIONS; ++k) {
            mPort[k].output.rvalue = 0.0;
            for (int j = 0; j < IBIS_CONNECTIONS; ++j)
                mPartialValue[k][j] = 0.0;
        }
        ibisFunction()(&mif);
    }
    std::string mFile, mModel, mCorner;
    const char* mPower = "on";
    double mLast[3] = {0.0, 0.0, 1.0};
    MIFinstance mInst;
    bool mDestroyed = false;
    Mif_Conn_Data_t mConn[IBIS_CONNECTIONS]{};
    Mif_Conn_Data_t* mConnPtr[IBIS_CONNECTIONS];
    Mif_Port_Data_t mPort[IBIS_CONNECTIONS]{};
    Mif_Port_Data_t* mPortPtr[IBIS_CONNECTIONS];
    Mif_Partial_t mPartial[IBIS_CONNECTIONS][IBIS_CONNECTIONS];
    double mPartialValue[IBIS_CONNECTIONS][IBIS_CONNECTIONS]{};
    Mif_AC_Gain_t mGain[IBIS_CONNECTIONS][IBIS_CONNECTIONS];
    Mif_Complex_t mGainValue[IBIS_CONNECTIONS][IBIS_CONNECTIONS]{};
    Mif_Param_Data_t mParam[6]{};
    Mif_Param_Data_t* mParamPtr[6];
    Mif_Value_t mParamValue[6]{};
    Mif_Inst_Var_Data_t mVar[3]{};
    Mif_Inst_Var_Data_t* mVarPtr[3];
    Mif_Value_t mVarValue[3]{};
};

} // namespace ibisfix

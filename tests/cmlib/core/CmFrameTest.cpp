// Device table records, entry points, reports and branch stamping of the code-model frame.

#include "cmlib/core/cmDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace ORV;

extern "C" {
SPICEdev** CMdevs(void);
int* CMdevNum(void);
Evt_Udn_Info_t** CMudns(void);
int* CMudnNum(void);
const coreInfo_t** CMgetCoreItfPtr(void);
}

namespace {

SPICEdev* findDevice(const char* name)
{
    SPICEdev** table = CMdevs();
    for (int i = 0; i < *CMdevNum(); ++i)
        if (table[i] && std::strcmp(table[i]->DEVpublic.name, name) == 0)
            return table[i];
    return nullptr;
}

// A call record whose instance is named, as the simulator lays them out.
struct TFakeCall {
    MIFinstance instance{};
    Mif_Private_t mif{};
    char name[8] = "X1";
    TFakeCall()
    {
        instance.MIFname = name;
        mif.callback = &instance.callback;
    }
};

} // namespace

TEST(CmFrame, DeviceRecordLaidOutLikeThePreprocessor)
{
    EXPECT_EQ(*CMdevNum(), cmDeviceCount());
    EXPECT_EQ(*CMudnNum(), 0);
    EXPECT_NE(CMudns(), nullptr);
    EXPECT_NE(CMgetCoreItfPtr(), nullptr);

    SPICEdev* d = findDevice("orvgain");
    ASSERT_NE(d, nullptr);
    const IFdevice& p = d->DEVpublic;
    EXPECT_STREQ(p.description, "Test gain block");
    EXPECT_EQ(*p.terms, 0);
    EXPECT_EQ(*p.numNames, 0);
    EXPECT_EQ(p.termNames, nullptr);
    EXPECT_EQ(p.flags, 0);

    // Instance variables are askable, numbered after the parameters.
    ASSERT_EQ(*p.numInstanceParms, 1);
    EXPECT_STREQ(p.instanceParms[0].keyword, "devPtr");
    EXPECT_EQ(p.instanceParms[0].id, 2);
    EXPECT_EQ(p.instanceParms[0].dataType, IF_ASK | IF_STRING);
    // Parameters are settable and askable.
    ASSERT_EQ(*p.numModelParms, 2);
    EXPECT_STREQ(p.modelParms[1].keyword, "fatal_at");
    EXPECT_EQ(p.modelParms[1].id, 1);
    EXPECT_EQ(p.modelParms[1].dataType, IF_SET | IF_ASK | IF_REAL);

    ASSERT_EQ(p.num_conn, 2);
    EXPECT_STREQ(p.conn[0].name, "in");
    EXPECT_EQ(p.conn[0].direction, MIF_IN);
    EXPECT_STREQ(p.conn[0].default_type, "v");
    ASSERT_EQ(p.conn[0].num_allowed_types, 2);
    EXPECT_STREQ(p.conn[0].allowed_type_str[1], "vd");
    EXPECT_EQ(p.conn[0].allowed_type[1], MIF_DIFF_VOLTAGE);
    ASSERT_EQ(p.num_param, 2);
    EXPECT_EQ(p.param[0].has_default, MIF_TRUE);
    EXPECT_DOUBLE_EQ(p.param[0].default_value.rvalue, 1.0);
    ASSERT_EQ(p.num_inst_var, 1);
    EXPECT_NE(p.cm_func, nullptr);

    // Slots of a code-model device; load and AC load are the same function.
    EXPECT_NE(d->DEVload, nullptr);
    EXPECT_EQ(d->DEVacLoad, d->DEVload);
    EXPECT_NE(d->DEVsetup, nullptr);
    EXPECT_NE(d->DEVunsetup, nullptr);
    EXPECT_NE(d->DEVtrunc, nullptr);
    EXPECT_NE(d->DEVmodDelete, nullptr);
    EXPECT_NE(d->DEVdelete, nullptr);
    EXPECT_NE(d->DEVask, nullptr);
    EXPECT_NE(d->DEVmodAsk, nullptr);
    EXPECT_NE(d->DEVconvTest, nullptr);
    EXPECT_NE(d->DEVmodParam, nullptr);
    EXPECT_EQ(d->DEVparam, nullptr);
    EXPECT_EQ(d->DEVdestroy, nullptr);
    EXPECT_EQ(d->DEVaccept, nullptr);
    ASSERT_NE(d->DEVinstSize, nullptr);
    EXPECT_EQ(*d->DEVinstSize, 152);
}

TEST(CmFrame, ReportLines)
{
    TFakeCall call;
    cmContext* ctx = cmEnsureContext();
    ASSERT_NE(ctx, nullptr);
    ctx->mif = &call.mif;
    cmClearFatal();

    struct Case {
        int severity;
        int code;
        const char* arg;
        std::string line;
    };
    const std::vector<Case> cases = {
        {CM_INFO, 0, "plain text", "X1: [I0000] plain text"},
        {CM_WARNING, 0, "100%s", "X1: [W0000] 100%s"},  // code 0 never formats its text
        {CM_ERROR, 1, "", "X1: [E0001] Device status error."},
        {CM_DEBUG, 3, "", "X1: [D0003] "},
        {CM_FATAL, 2, "hash", "X1: [F0002] Memory allocation error for hash"},
    };
    for (const Case& c : cases) {
        cmReport(ctx, c.severity, c.code, nullptr, c.arg);
        EXPECT_EQ(std::string(cmLastReport()), c.line);
    }
    EXPECT_TRUE(cmFatalPending());
    EXPECT_EQ(std::string(cmFatalText()), "X1: [F0002] Memory allocation error for hash");

    // Long texts are cut to 239 characters.
    std::string longText(400, 'x');
    cmReport(ctx, CM_INFO, 0, nullptr, longText.c_str());
    EXPECT_EQ(std::string(cmLastReport()), "X1: [I0000] " + std::string(239, 'x'));

    // A family lookup supplies the format.
    cmReport(ctx, CM_ERROR, 1001, [](cmContext* c, int code) -> const char* {
        std::snprintf(c->msg, sizeof c->msg, "%s", code == 1001 ? "line %d of %s" : "");
        return c->msg;
    }, 7, "a.lcf");
    EXPECT_EQ(std::string(cmLastReport()), "X1: [E1001] line 7 of a.lcf");

    // After a fatal report devices refuse to run until the flag is cleared.
    EXPECT_FALSE(cmDeviceBegin(&call.mif));
    cmClearFatal();
    EXPECT_TRUE(cmDeviceBegin(&call.mif));
    EXPECT_EQ(ctx->mif, &call.mif);
    ctx->mif = nullptr;
    EXPECT_STREQ(cmMessage(nullptr, 2), "Memory allocation error for %s");
    EXPECT_STREQ(cmMessage(ctx, 4), "");
}

TEST(CmFrame, StampBranchByAnalysis)
{
    // Two connections of one port each; every port is its own input.
    Mif_Partial_t partials[2][2] = {};
    Mif_AC_Gain_t gains[2][2] = {};
    double partialCells[2][2] = {};
    Mif_Complex_t gainCells[2][2] = {};
    Mif_Port_Data_t ports[2] = {};
    Mif_Port_Data_t* portPtr[2] = {&ports[0], &ports[1]};
    Mif_Conn_Data_t conns[2] = {};
    Mif_Conn_Data_t* connPtr[2] = {&conns[0], &conns[1]};
    for (int k = 0; k < 2; ++k) {
        for (int j = 0; j < 2; ++j) {
            partials[k][j].port = &partialCells[k][j];
            gains[k][j].port = &gainCells[k][j];
        }
        ports[k].partial = partials[k];
        ports[k].ac_gain = gains[k];
        conns[k].size = 1;
        conns[k].port = &portPtr[k];
    }
    Mif_Private_t mif{};
    mif.num_conn = 2;
    mif.conn = connPtr;
    cmContext* ctx = cmEnsureContext();
    ctx->mif = &mif;

    mif.circuit.anal_type = MIF_TRAN;
    ports[1].input.rvalue = 0.5;
    ports[1].output.rvalue = 1.0;
    cmStampBranch(1, 4.0, 9.0, true);
    EXPECT_DOUBLE_EQ(partialCells[1][1], 4.0);
    EXPECT_DOUBLE_EQ(ports[1].output.rvalue, 3.0);  // 1 + 4 * 0.5
    cmStampBranch(1, 2.0, 0.0, false);
    EXPECT_DOUBLE_EQ(partialCells[1][1], 2.0);
    EXPECT_DOUBLE_EQ(ports[1].output.rvalue, 3.0);
    EXPECT_DOUBLE_EQ(partialCells[0][0], 0.0);

    mif.circuit.anal_type = MIF_AC;
    ports[0].input.cvalue = {1.0, 2.0};
    cmStampBranch(0, 3.0, -1.0, true);
    EXPECT_DOUBLE_EQ(gainCells[0][0].real, 3.0);
    EXPECT_DOUBLE_EQ(gainCells[0][0].imag, -1.0);
    EXPECT_DOUBLE_EQ(ports[0].output.cvalue.real, 5.0);  // (1 + 2j)(3 - j) = 5 + 5j
    EXPECT_DOUBLE_EQ(ports[0].output.cvalue.imag, 5.0);

    // Out-of-range connections are ignored.
    cmStampBranch(2, 1.0, 1.0, true);
    cmStampBranch(-1, 1.0, 1.0, true);
    ctx->mif = nullptr;
}

TEST(CmFrame, StepTracking)
{
    cmContext* ctx = cmEnsureContext();
    ctx->stepStart = 0;
    ctx->t0 = ctx->t1 = ctx->t2 = 0.0;
    Mif_Private_t mif{};
    struct Case {
        double t0, t1, t2;
        int stepStart;
        double c0, c1, c2;  // captured history
    };
    const std::vector<Case> cases = {
        {1e-12, 0.0, 0.0, 1, 1e-12, 0.0, 0.0},
        {1e-12, 0.0, 0.0, 0, 1e-12, 0.0, 0.0},        // another iteration of the same point
        {3e-12, 1e-12, 0.0, 1, 3e-12, 1e-12, 0.0},    // next point
        {2e-12, 1e-12, 0.0, 1, 2e-12, 1e-12, 0.0},    // rejected point retried earlier
        {2e-12, 1e-12, 0.0, 0, 2e-12, 1e-12, 0.0},
    };
    for (const Case& c : cases) {
        mif.circuit.t[0] = c.t0;
        mif.circuit.t[1] = c.t1;
        mif.circuit.t[2] = c.t2;
        cmTrackStep(&mif);
        EXPECT_EQ(ctx->stepStart, c.stepStart) << c.t0;
        EXPECT_EQ(ctx->t0, c.c0);
        EXPECT_EQ(ctx->t1, c.c1);
        EXPECT_EQ(ctx->t2, c.c2);
    }
    // The initial call captures nothing.
    mif.circuit.init = MIF_TRUE;
    mif.circuit.t[0] = 9.0;
    cmTrackStep(&mif);
    EXPECT_EQ(ctx->t0, 2e-12);
}

// What a device asked of the step control holds for its own circuit: the first initial call of a
// new set-up (after ordinary calls) puts the smallest delay and the next breakpoint back.
TEST(CmFrame, StepLimitsEndWithTheirCircuit)
{
    cmClearFatal();
    TFakeCall call;
    cmContext* ctx = cmEnsureContext();
    struct Case {
        bool init;
        double before, after;  // smallest delay
    };
    const Case cases[] = {
        {false, 1e-12, 1e-12},  // a running circuit keeps it
        {true, 1e-12, 1.0},     // the next set-up starts afresh
        {true, 2e-12, 2e-12},   // further initial calls of that set-up do not
        {false, 3e-12, 3e-12},
        {false, 3e-12, 3e-12},
        {true, 3e-12, 1.0},
    };
    for (const Case& c : cases) {
        call.mif.circuit.init = c.init ? MIF_TRUE : MIF_FALSE;
        ctx->minDelay = c.before;
        ctx->nextBreak = c.before;
        ASSERT_TRUE(cmDeviceBegin(&call.mif));
        EXPECT_EQ(ctx->minDelay, c.after) << c.init << " " << c.before;
        EXPECT_EQ(ctx->nextBreak, c.after);
        cmDeviceEnd();
    }
}

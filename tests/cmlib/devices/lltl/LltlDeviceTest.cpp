// The device through its code-model function with call records of its own: the DC network, the
// AC refusal, the breakpoint one shortest delay ahead (also past 1 s), a transient without a DC
// point, and a rejected time point retried by the simulator.
#include "LltlCallRecord.h"

#include "cmlib/core/cmContext.h"
#include "cmlib/core/cmReport.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ORV;

namespace {

class TLltlDevice : public ::testing::Test {
protected:
    orvtest::TempDir dir;
    std::string file;
    void SetUp() override
    {
        ASSERT_NE(nullptr, cmEnsureContext());
        cmSetReportQuiet(true);
        cmClearFatal();
        file = dir.Path() + "/pair.lcf";
        orvtest::WriteFile(file, "MODEL \"PAIR\"\nL 1,1 = 3.5\nL 1,2 = 1\nL 2,2 = 3.5\n"
                                 "C 1,1 = 1.2\nC 1,2 = -0.3\nC 2,2 = 1.2\nEND\n");
    }
    void TearDown() override
    {
        cmClearFatal();
        cmSetReportQuiet(false);
    }
};

// Near ends driven by a ramp through 50 ohm, far ends into 50 ohm: the port voltages of one
// Newton iteration from the device's present outputs (a few fixed-point sweeps suffice for the
// test; the point is the same sequence in both runs).
struct TDriven {
    lltlfix::TLineCall call;
    const cmLineLayout* p;
    std::vector<double> v;
    explicit TDriven(const std::string& file) : call(2, file, "pair", 0.1), p(cmLineLayoutOf(2)), v(size_t(p->count), 0.0) {}
    void Apply()
    {
        for (int k = 0; k < call.Count(); ++k)
            call.SetInput(k, v[size_t(k)]);
    }
    void Set(double nearV, double farV)
    {
        for (int i = 0; i < 2; ++i) {
            v[size_t(p->nearRef[i])] = nearV * (i ? -0.5 : 1.0);
            v[size_t(p->farRef[i])] = farV * (i ? -0.5 : 1.0);
            v[size_t(p->series[i])] = v[size_t(p->nearRef[i])] - v[size_t(p->farRef[i])];
        }
        Apply();
    }
};

} // namespace

TEST_F(TLltlDevice, DcNetworkIsTheSeriesConductance)
{
    lltlfix::TLineCall call(2, file, "pair", 0.1);
    ASSERT_TRUE(call.Found());
    call.Init();
    ASSERT_NE(nullptr, call.Line());
    EXPECT_EQ(0, call.ModelDone());
    for (int k = 0; k < call.Count(); ++k)
        call.SetInput(k, 0.25 + 0.01 * k);
    call.Load(MIF_DC, true);
    EXPECT_EQ(1, call.ModelDone());
    EXPECT_FALSE(cmFatalPending()) << cmLastReport();
    const cmLineLayout* p = cmLineLayoutOf(2);
    for (int k = 0; k < call.Count(); ++k) {
        const bool series = k == p->series[0] || k == p->series[1];
        EXPECT_EQ(series ? 101.0 : 0.0, call.Partial(k)) << k;
        EXPECT_DOUBLE_EQ(series ? 101.0 * (0.25 + 0.01 * k) : 0.0, call.Output(k)) << k;
    }
    call.Load(MIF_AC, true);
    EXPECT_TRUE(cmFatalPending());
    EXPECT_NE(std::string::npos,
              std::string(cmLastReport()).find("a1: [F2017] lossless t-line does not support AC mode simulation."));
}

// The next breakpoint is the present time plus the shortest delay of all lines, also after 1 s;
// a transient without a DC point reads the table at its first call and starts at rest.
TEST_F(TLltlDevice, TransientWithoutDcAndBreakpointsPastOneSecond)
{
    lltlfix::TLineCall call(2, file, "pair", 0.1);
    call.Init();
    call.Load(MIF_TRAN, true, 1.5, 0.0, 0.0);
    EXPECT_FALSE(cmFatalPending()) << cmLastReport();
    EXPECT_EQ(1, call.ModelDone());
    LosslessLine* line = call.Line();
    ASSERT_EQ(0, line->shortLine);
    cmContext* ctx = cmGetContext();
    EXPECT_LE(ctx->minDelay, line->minDelay);
    EXPECT_DOUBLE_EQ(1.5 + ctx->minDelay, ctx->nextBreak);
    const cmLineLayout* p = cmLineLayoutOf(2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(0.0, call.Output(p->nearRef[i]));  // at rest: no history current
        EXPECT_GT(call.Partial(p->nearRef[i]), 0.0);
        EXPECT_EQ(0.0, call.Partial(p->series[i]));
    }
    // a wave launched at the near end, then a second transient without a DC point: it starts
    // at rest again instead of going on with the first one's history
    call.SetInput(p->nearRef[0], 1.0);
    for (int k = 1; k <= 3; ++k)
        call.Load(MIF_TRAN, true, 1.5 + 1e-12 * k, 1.5 + 1e-12 * (k - 1), 0.0);
    EXPECT_EQ(4, cmWaveHistoryCount(&line->history));
    call.SetInput(p->nearRef[0], 0.0);
    call.Load(MIF_TRAN, true, 1e-12, 0.0, 0.0);
    EXPECT_EQ(1, cmWaveHistoryCount(&line->history));
    call.Load(MIF_TRAN, true, 0.6e-9, 1e-12, 0.0);
    EXPECT_EQ(0.0, call.Output(p->farRef[0]));
}

// A point the simulator rejects (it tried t = 3.5 ps, then retries 3 ps with the same T(1)) leaves
// the line where it was: every later output equals that of a run without the rejection.
TEST_F(TLltlDevice, RejectedPointLeavesTheRunUnchanged)
{
    TDriven plain(file), retried(file);
    std::vector<double> outPlain, outRetried;
    for (TDriven* d : {&plain, &retried}) {
        d->call.Init();
        d->Set(0.0, 0.0);
        d->call.Load(MIF_DC, true);
        double t1 = 0.0, t2 = 0.0, nearV = 0.0, farV = 0.0;
        for (int k = 1; k <= 1200; ++k) {
            const double t0 = 1e-12 * k;
            if (d == &retried && k % 97 == 0) {
                d->Set(nearV, farV);
                d->call.Load(MIF_TRAN, true, t0 + 0.5e-12, t1, t2);
                d->Set(0.7, -0.2);  // an iterate that will not be accepted
                d->call.Load(MIF_TRAN, false, t0 + 0.5e-12, t1, t2);
            }
            d->Set(nearV, farV);  // the first call sees the accepted solution of t1
            d->call.Load(MIF_TRAN, true, t0, t1, t2);
            nearV = 0.5 * std::min(std::max((t0 - 100e-12) / 500e-12, 0.0), 1.0);
            farV = 0.3 * std::min(std::max((t0 - 700e-12) / 300e-12, 0.0), 1.0);
            d->Set(nearV, farV);
            d->call.Load(MIF_TRAN, false, t0, t1, t2);
            std::vector<double>& out = d == &plain ? outPlain : outRetried;
            for (int k2 = 0; k2 < d->call.Count(); ++k2)
                out.push_back(d->call.Output(k2));
            t2 = t1;
            t1 = t0;
        }
    }
    ASSERT_FALSE(cmFatalPending()) << cmLastReport();
    ASSERT_EQ(outPlain.size(), outRetried.size());
    for (size_t k = 0; k < outPlain.size(); ++k)
        ASSERT_EQ(outPlain[k], outRetried[k]) << k;
    EXPECT_EQ(cmWaveHistoryCount(&plain.call.Line()->history), cmWaveHistoryCount(&retried.call.Line()->history));
}

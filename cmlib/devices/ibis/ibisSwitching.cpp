// Switching decisions of the buffers of an "ibis" instance and its receiver.

#include "cmlib/devices/ibis/ibisBuffer.h"

#include "cmlib/core/cmContext.h"

#include <algorithm>
#include <cmath>

namespace ORV {

namespace {

// Decides which level or edge a buffer's driver is in and when that edge began, and tracks the
// level its receiver sees. ibisCommitStep takes the last accepted point and runs scheduled
// buffers, then submodels, then the main buffer, so the first two read what the parent kept from
// its earlier decision. Decisions start from the committed state and start; the outcome goes to
// the trial fields, and to the committed ones only when commit is set. Scheduled buffers and
// submodels also pull ctx->nextBreak forward to their next timed event.
constexpr double kDone = 1e-12;  // a transition is complete this close to its duration
constexpr double kReversalStep = 5e-12;

double coefficient(interpTable* t, double tau) { return t ? interpTableValue(t, tau) : 1.0; }

// Time at which a signal crossed thr between prev (value vPrev) and now (value v).
double crossing(double now, double prev, double v, double vPrev, double thr)
{
    // Interpolates linearly back from now: prev 8, now 10, vPrev 0, v 1 and thr 0.8 give f = 0.2
    // and the time 9.6. A flat signal gives now and avoids dividing by zero.
    const double dv = v - vPrev;
    if (std::fabs(dv) < 1e-15)
        return now;
    const double f = std::min(std::max((v - thr) / dv, 0.0), 1.0);
    return now - (now - prev) * f;
}

// A start that is not given means no edge is being timed, so nothing completes.
bool elapsed(double now, double start, double duration)
{
    return !cmNotGiven(start) && now - start >= duration - kDone;
}

void store(ibisBuffer* b, int commit, int state, double start)
{
    b->trialState = state;
    b->trialStart = start;
    if (commit) {
        b->state = state;
        b->start = start;
    }
}

} // namespace

// Each table is read at the voltage across its own device, then scaled by ku or kd. A side without
// a table adds nothing, whatever its coefficient.
double ibisPullCurrent(ibisBuffer* b, double ku, double kd, double V)
{
    double i = 0.0;
    if (b->pullup)
        i += ku * interpTableValue(b->pullup, b->Vpu - V);
    if (b->pulldown)
        i += kd * interpTableValue(b->pulldown, V - b->Vpd);
    return i;
}

// Finds how far into the new edge the buffer would have to be to carry, at the present pin
// voltage, the current the interrupted edge carries now. ibisDetectMain backdates start by that
// time, so the current does not jump when the input reverses in mid-transition.
double ibisReversalOffset(ibisBuffer* b, int rising, double now)
{
    const double V = b->parent ? b->parent->inputs[IBIS_OUT] : b->inputs[IBIS_OUT];
    const double tau = cmNotGiven(b->start) ? 0.0 : now - b->start;
    interpTable* oldKu = rising ? b->fallKu : b->riseKu;
    interpTable* oldKd = rising ? b->fallKd : b->riseKd;
    interpTable* newKu = rising ? b->riseKu : b->fallKu;
    interpTable* newKd = rising ? b->riseKd : b->fallKd;
    const double g = ibisPullCurrent(b, coefficient(oldKu, tau), coefficient(oldKd, tau), V);
    const double duration = rising ? b->riseDuration : b->fallDuration;
    // Scanning from the end of the new edge back to 0 makes the latest match win. A duration that
    // is not finite leaves only time 0 to test.
    double l = std::isfinite(duration) ? std::min(duration, 1e-6) : 0.0;
    double previous = 0.0;
    bool first = true;
    for (; l > -1e-15; l -= kReversalStep) {
        const double sum = ibisPullCurrent(b, coefficient(newKu, l), coefficient(newKd, l), V);
        if (std::fabs(g - sum) <= 1e-6)
            return l;
        // g lies between this sum and the one a step later, so the time is interpolated: sum 1,
        // previous 3 and g 2 give l + 2.5e-12.
        if (!first && ((g > sum && g < previous) || (g < sum && g > previous)))
            return l + (sum - g) * kReversalStep / (sum - previous);
        previous = sum;
        first = false;
    }
    return std::max(l + kReversalStep, 0.0);
}

void ibisDetectMain(cmContext* ctx, ibisBuffer* b, int commit, double now, double prev)
{
    // At time zero both thresholds close in on 0.5, so an input off the middle picks a side at
    // once. Later 0.2 and 0.8 give hysteresis: a value of 0.5 keeps the earlier decision.
    const bool atZero = std::fabs(now) <= 1e-15;
    const double hi = atZero ? 0.500000000000001 : 0.8;
    const double lo = atZero ? 0.499999999999999 : 0.2;
    const bool activeLow = b->view && b->view->enable && *b->view->enable == 2;
    const bool inverting = b->view && b->view->polarity && *b->view->polarity == 2;
    const double v = b->inputs[IBIS_INP], vPrev = b->oldVolt[IBIS_INP];
    // Without an enable connection the buffer is always enabled.
    const double e = b->connected[IBIS_ENB] ? b->inputs[IBIS_ENB] : (activeLow ? 0.0 : 1.0);
    const double ePrev = b->connected[IBIS_ENB] ? b->oldVolt[IBIS_ENB] : e;

    int enabled = b->enabled;
    if (enabled)
        enabled = !(activeLow ? e >= hi : e <= lo);
    else
        enabled = activeLow ? e <= lo : e >= hi;
    int high = b->inputHigh;
    if (high)
        high = !(inverting ? v >= hi : v <= lo);
    else
        high = inverting ? v <= lo : v >= hi;

    // The crossing that caused a change: the input's, or the enable's when the input is steady.
    auto changeStart = [&](bool rising) {
        if (high != b->inputHigh) {
            // Must match the tests on v above: an inverting buffer starts its rising edge when the
            // input drops through lo, a non-inverting one when it climbs through hi.
            const double thr = rising == inverting ? lo : hi;
            return crossing(now, prev, v, vPrev, thr);
        }
        return crossing(now, prev, e, ePrev, activeLow ? lo : hi);
    };

    int s = b->state;
    double start = b->start;
    // While disabled, state and start carry over, but inputHigh still follows the input. An input
    // that changed meanwhile begins its edge at the enable's crossing.
    if (enabled) {
        if (high) {
            switch (s) {
            case IBIS_UNDECIDED: s = IBIS_HIGH, start = NOT_GIVEN; break;
            // The offset reads the interrupted edge from b->start, which store changes only at the
            // end. An offset of 30 ps gives start = now - 30 ps.
            case IBIS_FALLING: start = now - ibisReversalOffset(b, 1, now), s = IBIS_RISING; break;
            case IBIS_LOW: s = IBIS_RISING, start = changeStart(true); break;
            case IBIS_RISING:
                if (elapsed(now, start, b->riseDuration))
                    s = IBIS_HIGH;
                break;
            default: break;
            }
        } else {
            switch (s) {
            case IBIS_UNDECIDED: s = IBIS_LOW, start = NOT_GIVEN; break;
            case IBIS_HIGH: s = IBIS_FALLING, start = changeStart(false); break;
            case IBIS_RISING: start = now - ibisReversalOffset(b, 0, now), s = IBIS_FALLING; break;
            case IBIS_FALLING:
                if (elapsed(now, start, b->fallDuration))
                    s = IBIS_LOW;
                break;
            default: break;
            }
        }
    }
    b->trialEnabled = enabled;
    // At time zero the levels are kept even on a trial call, so ibisDetectScheduled, which runs
    // first on commit, already finds inputHigh decided.
    if (commit || atZero) {
        b->inputHigh = high;
        b->enabled = enabled;
    }
    store(b, commit, s, start);
}

// Places one scheduled buffer by the time since the parent's edge began. With the parent's input
// high, on delay 1 ns and off delay 3 ns, it heads high from 1 to 3 ns and low after that. With on
// 3 ns and off 1 ns it heads low first, and high from 3 ns on.
void ibisDetectScheduled(cmContext* ctx, ibisBuffer* main, ibisScheduled* node, int commit,
                         double now, double prev)
{
    ibisBuffer* b = node->buffer;
    int s = b->state;
    double start = b->start;
    double d = 1.0;
    if (std::fabs(now) < 1e-15) {
        s = main->inputHigh ? IBIS_HIGH : IBIS_LOW;
        start = NOT_GIVEN;
    } else {
        const bool high = main->inputHigh;
        const double on = high ? node->riseOnDelay : node->fallOnDelay;
        const double off = high ? node->riseOffDelay : node->fallOffDelay;
        const double delta = cmNotGiven(main->start) ? -NOT_GIVEN : now - main->start;
        // Inside the window the buffer moves towards the parent's level, after it away from it.
        const int toward = high ? IBIS_RISING : IBIS_FALLING, towardEnd = high ? IBIS_HIGH : IBIS_LOW;
        const int away = high ? IBIS_FALLING : IBIS_RISING, awayEnd = high ? IBIS_LOW : IBIS_HIGH;
        const double towardDur = high ? b->riseDuration : b->fallDuration;
        const double awayDur = high ? b->fallDuration : b->riseDuration;
        auto complete = [&]() {
            if (s == IBIS_RISING && elapsed(now, start, b->riseDuration))
                s = IBIS_HIGH;
            else if (s == IBIS_FALLING && elapsed(now, start, b->fallDuration))
                s = IBIS_LOW;
        };
        if (!cmNotGiven(on) && delta >= on - 1e-14 && (off <= on || delta < off - 1e-14)) {
            if (s == toward) {
                if (elapsed(now, start, towardDur))
                    s = towardEnd;
            } else if (s != towardEnd) {
                s = toward;
                start = now;
            }
            // The time left in the window sets the next break: off 3 ns at delta 2 ns asks for one
            // 1 ns ahead. The default 1.0 matters only if no nearer break is set.
            d = off >= on ? off - delta : 1.0;
        } else if (!cmNotGiven(off) && delta >= off - 1e-14) {
            if (s == away) {
                if (elapsed(now, start, awayDur))
                    s = awayEnd;
            } else if (s != awayEnd) {
                s = away;
                start = now;
            }
        } else {
            complete();
        }
    }
    if (commit && ctx)
        ctx->nextBreak = std::min(ctx->nextBreak, now + d);
    store(b, commit, s, start);
}

bool ibisSubmodelActive(const ibisBuffer* main, const ibisSubmodelNode* node)
{
    // The parent's enable as its last decision saw it (its memory lags by a point).
    return node->mode == IBIS_ALL || (node->mode == IBIS_DRIVING && main->trialEnabled) ||
           (node->mode == IBIS_NON_DRIVING && !main->trialEnabled);
}

void ibisDetectSubmodel(cmContext* ctx, ibisBuffer* main, ibisSubmodelNode* node, int commit,
                        double now, double prev)
{
    if (!ibisSubmodelActive(main, node))
        return;
    ibisBuffer* b = node->buffer;
    ibisCornerView* view = b->view;
    const double offDelay = view->Off_delay ? *view->Off_delay : NOT_GIVEN;
    const double vtr = view->V_trigger_r ? *view->V_trigger_r : NOT_GIVEN;
    const double vtf = view->V_trigger_f ? *view->V_trigger_f : NOT_GIVEN;
    const double v = main->inputs[IBIS_OUT], vPrev = main->oldVolt[IBIS_OUT];
    int s = b->state;
    double start = b->start;
    double d = 1.0;
    // After the off delay the submodel turns back. The new start is the old one plus the delay,
    // not now: start 10 ns, delay 4 ns and now 14.5 ns give an edge that began at 14 ns.
    if (!cmNotGiven(offDelay) && !cmNotGiven(start) && now - start >= offDelay) {
        s = (s == IBIS_FALLING || s == IBIS_LOW) ? IBIS_RISING : IBIS_FALLING;
        start += offDelay;
    } else {
        switch (s) {
        case IBIS_UNDECIDED:
            // With a pull table of its own the submodel takes up the parent's state; without one
            // it begins low and its off delay counts from now.
            if (b->pullup || b->pulldown) {
                s = main->trialState;
                // A transition of the parent in progress starts here.
                start = (s == IBIS_RISING || s == IBIS_FALLING) ? now : NOT_GIVEN;
            } else {
                s = IBIS_LOW;
                start = now;
            }
            break;
        case IBIS_HIGH:
            // A given threshold is compared with the parent's output voltage and the start placed
            // at its crossing; without one the submodel follows the parent's edge, starting now.
            if (cmNotGiven(vtf) ? main->trialState == IBIS_FALLING : v <= vtf) {
                s = IBIS_FALLING;
                start = cmNotGiven(vtf) ? now : crossing(now, prev, v, vPrev, vtf);
            }
            break;
        case IBIS_FALLING:
            if (elapsed(now, start, b->fallDuration))
                s = IBIS_LOW;
            break;
        case IBIS_LOW:
            if (cmNotGiven(vtr) ? main->trialState == IBIS_RISING : v >= vtr) {
                s = IBIS_RISING;
                start = cmNotGiven(vtr) ? now : crossing(now, prev, v, vPrev, vtr);
            }
            break;
        case IBIS_RISING:
            if (elapsed(now, start, b->riseDuration))
                s = IBIS_HIGH;
            break;
        default: break;
        }
        if (!cmNotGiven(offDelay) && !cmNotGiven(start))
            d = start + offDelay - now;
    }
    if (commit && ctx)
        ctx->nextBreak = std::min(ctx->nextBreak, now + d);
    store(b, commit, s, start);
}

void ibisCommitStep(cmContext* ctx, ibisBuffer* main)
{
    // The values this step sees are those of the last accepted point (t1), after t2.
    const double now = ctx->t1, prev = ctx->t2;
    // A negative input skips the driver decisions; the receiver below is still updated.
    if (main->inputs[IBIS_INP] >= 0.0) {
        for (ibisScheduled* s = main->scheduled; s; s = s->next)
            ibisDetectScheduled(ctx, main, s, 1, now, prev);
        for (ibisSubmodelNode* s = main->submodels; s; s = s->next)
            ibisDetectSubmodel(ctx, main, s, 1, now, prev);
        ibisDetectMain(ctx, main, 1, now, prev);
    }
    const bool inverting = main->view && main->view->polarity && *main->view->polarity == 2;
    const double V = main->inputs[IBIS_OUT], Vprev = main->oldVolt[IBIS_OUT];
    double thr;
    if (std::fabs(now) <= 1e-15) {
        thr = 0.5 * (main->Vinl + main->Vinh);
        main->receiver = inverting ? V < thr : V >= thr;
    } else {
        // Hysteresis: the level leaves a state only past the threshold on the far side.
        const bool riseThreshold = (main->receiver == 0) != inverting;
        thr = riseThreshold ? main->Vinh : main->Vinl;
        // With Vinl 0.8 and Vinh 2.0 a non-inverting receiver at 0 flips at 2.0, then holds
        // through 1.2 until 0.8 is reached.
        if (riseThreshold ? V >= thr : V <= thr)
            main->receiver = !main->receiver;
    }
    if (std::fabs(V - Vprev) > 1e-15 && std::fabs(thr - V) > 0.001 &&
        (thr - V) / (V - Vprev) > 1e-15 && ctx->t0 - ctx->t1 > 100.0)
        ctx->nextBreak = std::min(ctx->nextBreak, ctx->t0 + (thr - V) / (V - Vprev) * (ctx->t0 - ctx->t1));
}

} // namespace ORV

// One transient run of the embedded simulator that goes on from block to block: the input is an
// external voltage source fed through the simulator's synchronous callback, the run stops after
// the last sample of each block and resumes at the next one, so the circuit's state stays in
// the simulator. Sample k of the run sits at time k * dt, the input is linear between samples,
// and every sample time is a breakpoint, so the output is read at the time points themselves,
// never interpolated.
//
// The accepted points go to a binary raw file that is read after each stop and emptied now and
// then, so neither memory nor files grow with the length of the run. The simulator keeps one
// run in progress per process: loading any other circuit ends this run (its circuit is removed
// first), which Live() then tells.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ORV {

// The layout of the binary raw file a continuing run writes: the names of its variables (time
// first) and the offset of the first point; false when the header is not complete.
bool cmStreamRawLayout(const std::string& data, std::vector<std::string>& names, size_t& body);

class cmSpiceStream {
public:
    // Samples one run can take (the simulator's time list is counted in an int).
    static constexpr int64_t kRunSamples = 1000000000;

    cmSpiceStream() = default;
    ~cmSpiceStream();
    cmSpiceStream(const cmSpiceStream&) = delete;
    cmSpiceStream& operator=(const cmSpiceStream&) = delete;

    // Loads the deck (its input source "VINP" external, ".tran dt <kRunSamples * dt>") and makes
    // the run ready; resultPath is the raw file the points pass through (a private file of the
    // library when the path cannot be given to the simulator as it is). False with the reason.
    // The lines come from cmPrepareDeck, which refuses cards too long for the simulator's table.
    bool Begin(const std::vector<std::string>& lines, double dt, const std::string& resultPath,
               std::string& error);
    // Runs on through n more input samples and writes the differential output at their times.
    // False with the reason (the run is then over).
    bool Advance(const double* input, int n, double* output, std::string& error);
    // True while the run is in progress in the simulator and can take n more samples.
    bool Live(int n = 0) const;
    // Removes the circuit when the run is still the simulator's current one; the run is over.
    void End();

    int64_t SamplesDone() const { return mDone; }

    // Called by the simulator for the external source's value at time t.
    double InputAt(double t);

private:
    // Reads the points written since the last read; the block's sample times among them go
    // to the output.
    bool ReadPoints(std::string& error);
    // The output of the first sample, when it comes alone, from an operating point analysis.
    bool OperatingPoint(double& output, std::string& error);

    bool mBegun = false;
    long mGeneration = 0;
    long mCircuit = 0;  // this run's circuit in the process's count of loaded circuits
    double mDt = 0.0;
    std::string mRawPath;
    bool mOwnRawFile = false;

    int64_t mDone = 0;          // samples whose output has been read
    int64_t mFed = 0;           // samples given to the source
    std::vector<double> mIn;    // input of samples mInBase .. mFed - 1
    int64_t mInBase = 0;
    int64_t mBreaks = 0;        // breakpoints are set up to the time of this sample index
    bool mOperatingPoint = false;
    double mReached = -1.0;     // time of the last accepted point read
    double mPrevValue = 0.0;    // output at that point

    // Raw file: layout found in the header, read position.
    bool mHeaderRead = false;
    int mColumns = 0;
    int mPlus = -1, mMinus = -1;
    int64_t mOffset = 0;
    double* mOut = nullptr;     // output of the block being advanced: samples mOutBase ..
    int64_t mOutBase = 0;       // .. mOutEnd - 1
    int64_t mOutEnd = 0;
};

} // namespace ORV

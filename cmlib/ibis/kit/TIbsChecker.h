// The IBIS parser and checker kit: version detection, the checks of a file with their counters
// and summary, and the parse of the last check. Messages name the file and line and go to the
// message stream (none by default).
#pragma once

#include "cmlib/ibis/kit/ibsFile.h"
#include "cmlib/ibis/kit/ibsMessages.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace ORV {

struct TIbsVersion {
    int major = 0;            // 1..5 from the first keyword [IBIS Ver]; 0 when not found
    unsigned long lines = 0;  // lines read to find it; 0 when the file did not open
    bool opened = false;
};

class TIbsChecker : public TIbsMessages {
public:
    TIbsChecker() = default;
    virtual ~TIbsChecker();

    // Stream that receives every message and summary line (null: dropped). Not owned.
    void SetMessageStream(FILE* stream) { mStream = stream; }
    FILE* MessageStream() const { return mStream; }

    static TIbsVersion DetectVersion(const std::string& path);
    static TIbsVersion DetectVersionText(const std::string& text);

    // Checks a version-1 file: counts its faults and keeps no parse. False when it does not open.
    bool CheckVersion1(const std::string& path);
    // Checks a version 2-5 file and makes its parse current. False when it does not open.
    bool Check(const std::string& path);
    // The same on text already read; name stands for the file in messages.
    void CheckText(const std::string& name, const std::string& text, bool keepParse = true);

    long Bugs() const { return mBugs; }
    long Errors() const { return mErrors; }
    long Warnings() const { return mWarnings; }
    long Cautions() const { return mCautions; }
    // The first bug or error message of the last check, as written ("ERROR (<file>, line <n>) -
    // <text>"); empty when there was none.
    const std::string& FirstFault() const { return mFirstFault; }
    // Every bug and error of the last check, in the order reported.
    const std::vector<TIbsFault>& Faults() const { return mFaults; }

    // The summary of the last check: counters that are not zero and "File Passed" or "File
    // Failed".
    std::string Summary() const;
    // Writes the summary to out (the message stream when null) and releases the parse.
    void PrintSummary(FILE* out = nullptr);

    // The parse of the last check, or null.
    const TIbsFile* Current() const { return mCurrent.get(); }
    TIbsFile* Current() { return mCurrent.get(); }
    void Release() { mCurrent.reset(); }

    // Counts and writes one message; a bug or error is kept as a fault of its owner.
    void Message(TSeverity severity, const std::string& file, unsigned long line,
                 const std::string& text, const TIbsOwner& owner = TIbsOwner()) override;

private:
    void ResetCounters();
    bool CheckFile(const std::string& path, bool keepParse);
    FILE* mStream = nullptr;
    long mBugs = 0, mErrors = 0, mWarnings = 0, mCautions = 0;
    std::string mFirstFault;
    std::vector<TIbsFault> mFaults;
    std::unique_ptr<TIbsFile> mCurrent;
};

} // namespace ORV

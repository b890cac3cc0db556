/*
 * Collects log lines in the text of the calling thread's innermost TInitLog; nested ones link
 * through mOuter, so they must be destroyed in reverse order of creation.
 */
#include "ami/model/TInitLog.h"

#include "foundation/TLogger.h"

namespace ORV {

namespace {

// The log capture of the AMI_Init call running on this thread (null outside one).
thread_local TInitLog* tInitLog = nullptr;

}  // namespace

TInitLog::TInitLog()
    : mOuter(tInitLog), mOuterStream(TLogger::Instance().SecondStream())
{
    tInitLog = this;
}

TInitLog::~TInitLog()
{
    TLogger::Instance().SetSecondStream(mOuterStream);
    tInitLog = mOuter;
}

void gAttachCapture(bool empty)
{
    TInitLog* log = tInitLog;
    if (!log)
        return;
    if (empty) {
        log->mText.str(std::string());
        // Replacing the text leaves the error flags set, and a failed stream would drop every
        // later line.
        log->mText.clear();
    }
    TLogger::Instance().SetSecondStream(&log->mText);
}

void gDetachCapture()
{
    if (TInitLog* log = tInitLog)
        TLogger::Instance().SetSecondStream(log->mOuterStream);
}

bool gCaptureAttached()
{
    TInitLog* log = tInitLog;
    return log && TLogger::Instance().SecondStream() == &log->mText;
}

std::string gCapturedText()
{
    TInitLog* log = tInitLog;
    // The text outlives gDetachCapture, which only switches the stream.
    return log ? log->mText.str() : std::string();
}

}  // namespace ORV

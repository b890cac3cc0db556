// The log capture of AMI_Init: the lines a call logs, gathered on its own thread for its message.
#pragma once

#include <ostream>
#include <sstream>
#include <string>

namespace ORV {

// The log capture of one AMI_Init call, on the calling thread: while it lives, the capture
// functions below work on its text (two threads' Init texts never mix); destroyed, it gives the
// thread's logger back the second stream it had before.
class TInitLog {
public:
    TInitLog();
    ~TInitLog();
    TInitLog(const TInitLog&) = delete;
    TInitLog& operator=(const TInitLog&) = delete;

private:
    friend void gAttachCapture(bool empty);
    friend void gDetachCapture();
    friend bool gCaptureAttached();
    friend std::string gCapturedText();

    TInitLog* mOuter;
    std::ostream* mOuterStream;
    std::ostringstream mText;
};

// The capture of the thread's running AMI_Init (nothing outside one): attach makes its text
// the thread's second log stream (emptied first when asked), detach gives the stream back.
void gAttachCapture(bool empty);
void gDetachCapture();
bool gCaptureAttached();
std::string gCapturedText();

}  // namespace ORV

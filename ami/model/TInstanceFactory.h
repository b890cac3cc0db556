// Creation, initialisation and closing of AMI instances, the current instance, the log capture
// into the message text, and the start banner.
#pragma once

#include <mutex>
#include <ostream>
#include <sstream>
#include <string>

namespace ORV {

class TAMIInterface;

// The model name of a parameter string: from its second character up to the next "(", trimmed.
std::string gModelNameOf(const std::string& paramsIn);

// Creates, configures and makes current an instance (proxy or built-in model) and prints its
// banner; attaches the capture of the calling thread's TInitLog (emptied first). Throws on
// failure, leaving no instance.
// The older build attaches no capture, names the proxy "OrvaneProxy" and the model not at all.
TAMIInterface* gCreateInstance(const char* paramsIn, double sampleInterval, double bitTime);
// Runs Init, hands back in msg the captured text followed by the message Init itself set (a
// proxy's user library's), detaches the capture stream. The older build hands back only the
// message Init set.
int gInitInstance(TAMIInterface& instance, double* impulseMatrix, int rows, int aggressors,
                  double sampleInterval, double bitTime, char* paramsIn, char** paramsOut,
                  char** msg);
// Destroys the instance and clears the current instance.
void gCloseInstance(TAMIInterface* instance);
// The instance that handle names when it is one made by gCreateInstance and not closed since;
// null for any other value.
TAMIInterface* gLiveInstance(const void* handle);

// The current instance (created last and not closed since, by any thread), held: no instance is
// made current or closed while an object of this class lives.
class TCurrentInstance {
public:
    TCurrentInstance();
    TAMIInterface* Get() const;

private:
    std::lock_guard<std::recursive_mutex> mLock;
};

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

// Writes the start banner of the instance's kind.
void gPrintBanner(std::ostream& out, const TAMIInterface& instance, bool proxy);

// A text in the calling thread's slot of failed creations (replaced at its next failure).
char* gHoldFailureText(const std::string& text);

}  // namespace ORV

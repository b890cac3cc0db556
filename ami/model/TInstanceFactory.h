// Creation, initialisation and closing of AMI instances, the current instance, the log capture
// into the message text, and the start banner.
#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace ORV {

class TAMIInterface;

// The model name of a parameter string: from its second character up to the next "(", trimmed.
std::string gModelNameOf(const std::string& paramsIn);

struct TInstanceSlot;

// One export's hold on an instance: while it lives, no call of another thread works on that
// instance and it is not closed (a call that the same thread makes inside it, a proxy's user
// library calling this library, may hold it too). Taking it waits only for the calls on that one
// instance; no lock of the process is held meanwhile.
class TInstanceCall {
public:
    TInstanceCall() = default;
    ~TInstanceCall();
    TInstanceCall(const TInstanceCall&) = delete;
    TInstanceCall& operator=(const TInstanceCall&) = delete;

    // Holds the live instance that handle names (one made by gCreateInstance and not closed
    // since); false, holding nothing, for any other value, which is never dereferenced.
    bool Enter(const void* handle);
    // Holds the current instance: the one created last, by any thread, unless an instance was
    // closed since (closing any instance clears it); false when there is none.
    bool EnterCurrent();
    // The instance held, or null.
    TAMIInterface* Get() const;
    // The handle of the instance held (what the host keeps; it names the instance while it is
    // live, also after gRenewInstance), or null.
    void* Handle() const;
    // Destroys the instance held: it is no longer live, and there is no current instance.
    void Close();

private:
    friend TAMIInterface* gCreateInstance(const char* paramsIn, double sampleInterval,
                                          double bitTime, TInstanceCall& call);
    friend TAMIInterface* gRenewInstance(const char* paramsIn, double sampleInterval,
                                         double bitTime, TInstanceCall& call);
    // Builds an instance (proxy or built-in model) from the parameter string and configures it:
    // current from the start, in a new slot that call then holds or in the one given (which call
    // holds), live once configured; prints its banner. Attaches the capture of the calling
    // thread's TInitLog (emptied first) and logs why, when given. Throws on failure, leaving the
    // slot's instance as it was and the new one destroyed.
    static TAMIInterface* Make(const char* paramsIn, double sampleInterval, double bitTime,
                               TInstanceCall& call, std::shared_ptr<TInstanceSlot> slot,
                               const std::string& why);
    bool Hold(const std::shared_ptr<TInstanceSlot>& slot);
    void Release();

    std::shared_ptr<TInstanceSlot> mSlot;
};

// Creates, configures and makes current an instance (proxy or built-in model), prints its
// banner and holds it in call; attaches the capture of the calling thread's TInitLog (emptied
// first). Throws on failure, leaving no instance.
// The older build attaches no capture, names the proxy "OrvaneProxy" and the model not at all.
TAMIInterface* gCreateInstance(const char* paramsIn, double sampleInterval, double bitTime,
                               TInstanceCall& call);
// For AMI_Init on the live instance that call holds: the instance itself when the parameter string,
// the sample interval and the bit time are those it was made from; otherwise a new instance made
// from them as gCreateInstance makes one (an info line says what changed), which takes the old
// one's place behind the same handle (the old one is destroyed). Throws on failure, leaving the
// old instance in place.
TAMIInterface* gRenewInstance(const char* paramsIn, double sampleInterval, double bitTime,
                              TInstanceCall& call);
// Runs Init, hands back in msg the captured text followed by the message Init itself set (a
// proxy's user library's), detaches the capture stream. The older build hands back only the
// message Init set.
int gInitInstance(TAMIInterface& instance, double* impulseMatrix, int rows, int aggressors,
                  double sampleInterval, double bitTime, char* paramsIn, char** paramsOut,
                  char** msg);

// Writes the start banner of the instance's kind.
void gPrintBanner(std::ostream& out, const TAMIInterface& instance, bool proxy);

// A text in the calling thread's slot of failed creations (replaced at its next failure).
char* gHoldFailureText(const std::string& text);

// What is wrong with a handle that names no live instance, to follow the argument's name: "is
// null: ..." or "<address> names no instance of this library ...".
std::string gNoInstanceText(const void* handle);

}  // namespace ORV

// Creation, initialisation and closing of AMI instances, the current instance, the log capture
// into the message text, and the start banner.
#pragma once

#include <ostream>
#include <string>

namespace ORV {

class TAMIInterface;

// The model name of a parameter string: from its second character up to the next "(", trimmed.
std::string gModelNameOf(const std::string& paramsIn);

// Creates, configures and makes current an instance (proxy or built-in model) and prints its
// banner; attaches the capture stream (emptied first). Throws on failure, leaving no instance.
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

// The current instance (created last and not closed since), or null.
TAMIInterface* gCurrentInstance();

// The capture stream and its control.
void gAttachCapture(bool empty);
void gDetachCapture();
std::string gCapturedText();

// Writes the start banner of the instance's kind.
void gPrintBanner(std::ostream& out, const TAMIInterface& instance, bool proxy);

// A text in the process-wide slot of failed creations (replaced at each failure).
char* gHoldFailureText(const std::string& text);

}  // namespace ORV

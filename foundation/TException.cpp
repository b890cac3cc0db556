/*
 * Carries an error as two owned C strings, message and location, plus a number, and throws it as a
 * heap pointer. The two throwing functions take different routes: gThrowException builds the
 * exception itself, while gRaiseFatal sends its text through the logger, catches the pointer the
 * logger throws and stamps the caller's place on it. A missing text is replaced before it is
 * copied, so neither string is null once construction is done.
 */
#include "foundation/TException.h"

#include <cstdarg>
#include <cstring>

#include "foundation/TLogger.h"

namespace ORV {

namespace {

const char* const NULL_TEXT = "N/A?";

char* CopyText(const char* text)
{
    if (!text)
        text = NULL_TEXT;
    const std::size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

// Base name of a source path ("foundation/TLogger.cpp" -> "TLogger.cpp").
const char* UnitName(const char* path)
{
    if (!path)
        return nullptr;
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    return base;
}

}  // namespace

TException::TException(const char* message, const char* location, int code)
    : mMessage(CopyText(message)), mLocation(nullptr), mCode(code)
{
    // The destructor does not run for an object whose constructor throws, so the message has to be
    // freed by hand when the second copy fails.
    try {
        mLocation = CopyText(location);
    } catch (...) {
        delete[] mMessage;
        throw;
    }
}

TException::TException(const TException& other)
    : std::exception(other), mMessage(CopyText(other.mMessage)), mLocation(nullptr),
      mCode(other.mCode)
{
    try {
        mLocation = CopyText(other.mLocation);
    } catch (...) {
        delete[] mMessage;
        throw;
    }
}

TException& TException::operator=(const TException& other)
{
    if (this == &other)
        return *this;
    // Both copies exist before anything is freed, so a failed allocation leaves this object as it
    // was.
    char* message = CopyText(other.mMessage);
    char* location;
    try {
        location = CopyText(other.mLocation);
    } catch (...) {
        delete[] message;
        throw;
    }
    std::exception::operator=(other);
    delete[] mMessage;
    delete[] mLocation;
    mMessage = message;
    mLocation = location;
    mCode = other.mCode;
    return *this;
}

TException::~TException()
{
    delete[] mMessage;
    delete[] mLocation;
}

void TException::SetLocation(const char* unit, int line)
{
    // Copied before the delete, because unit may be this object's own Location().
    char* location = CopyText(unit);
    delete[] mLocation;
    mLocation = location;
    mCode = line;
}

const char* TException::what() const noexcept { return mMessage; }

const char* TException::Location() const noexcept { return mLocation; }

int TException::Code() const noexcept { return mCode; }

void gThrowException(const char* message, const char* unit, int line)
{
    TException* e = new TException(message, "N/A", -1);
    e->SetLocation(UnitName(unit), line);
    throw e;
}

void gRaiseFatal(const char* unit, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text;
    try {
        text = gFormatLogText(format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    try {
        // The finished text goes in as an argument, so a percent sign in it is not read as a
        // format again. The exception's message keeps the logger's tag, as in "F disk full".
        TLogger::Instance().Log(TLogger::FATAL, "%s", text.c_str());
    } catch (TException* e) {
        e->SetLocation(UnitName(unit), line);
        throw;
    }
    // The logger always throws at FATAL; keep the contract if it ever does not.
    gThrowException(text.c_str(), unit, line);
}

}  // namespace ORV

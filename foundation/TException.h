// The library's exception: always thrown as a pointer to a heap object; the catcher deletes it.
#pragma once

#include <exception>
#include <string>

namespace ORV {

class TException : public std::exception {
public:
    // Copies both texts; a null text becomes "N/A?".
    TException(const char* message, const char* location = "N/A", int code = -1);
    TException(const TException& other);
    TException& operator=(const TException& other);
    ~TException() override;

    // The location becomes a copy of unit ("N/A?" for null), the code the line.
    void SetLocation(const char* unit, int line);

    const char* what() const noexcept override;  // the message
    const char* Location() const noexcept;
    int Code() const noexcept;

private:
    char* mMessage = nullptr;
    char* mLocation = nullptr;
    int mCode = -1;
};

// Builds a heap TException(message, "N/A", -1), sets its location to the base name of unit and
// line, and throws the pointer. Nothing is logged.
[[noreturn]] void gThrowException(const char* message, const char* unit, int line);

// Logs the formatted text at FATAL through TLogger, then throws the logger's heap TException with
// its location replaced by the base name of unit and line. Outside text must be a "%s" argument.
[[noreturn]] void gRaiseFatal(const char* unit, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace ORV

// Throw a TException* carrying this source file and line (no log line).
#define ORV_THROW(message) ::ORV::gThrowException((message), __FILE__, __LINE__)
// Log FATAL, then throw a TException* carrying this source file and line.
#define ORV_FATAL(...) ::ORV::gRaiseFatal(__FILE__, __LINE__, __VA_ARGS__)

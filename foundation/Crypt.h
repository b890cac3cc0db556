// Pass-phrase encryption with a MAC (DES-EDE2, SHA-1, HMAC-SHA1) over upper-case hex text.
// Failures (wrong pass phrase, damaged data, unreadable file) throw the crypto library's
// exception, which derives from std::exception.
#pragma once

#include <string>

namespace ORV {

// 1 when done, 0 when the source does not exist (nothing touched). An existing destination is
// deleted first; the destination is written only after the MAC verified.
int gDecryptFile(const std::string& source, const std::string& destination,
                 const std::string& passPhrase);
// The plain text of an encrypted file, never written to disk; empty when the source is missing.
std::string gDecryptFileToString(const std::string& source, const std::string& passPhrase);
// The plain text of hex text held in memory.
std::string gDecryptString(const std::string& hexText, const std::string& passPhrase);
// 1 when done, 0 when the source does not exist. Writes upper-case hex, no line breaks.
int gEncryptFile(const std::string& source, const std::string& destination,
                 const std::string& passPhrase);
// Hex text of the encrypted file; empty when the source is missing.
std::string gEncryptFileToString(const std::string& source, const std::string& passPhrase);
std::string gEncryptString(const std::string& plainText, const std::string& passPhrase);

}  // namespace ORV

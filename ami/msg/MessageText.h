// The numbered AMI messages, used as log formats: "[%03d]: %s" with the catalogue text.
#pragma once

namespace ORV {

// "[NNN]: text" for the message number (the bracketed number, ": " and nothing more when the
// number has no text). The result lives in a buffer of the calling thread that its next call replaces:
// pass it straight to TLogger::Log, e.g.
//   TLogger::Instance().Log(LOG_WARNING, MessageText(20), key.c_str(), "0.0");
// Numbers are those of the full build's catalogue. With OLDER_MESSAGE_CATALOGUE
// (variants/msg/OlderMessages.h) each shows under the older number, and one the older catalogue
// does not have gives "": its callers leave such messages out.
const char* MessageText(int number);
// The catalogue text alone ("" when there is none).
const char* MessageCatalogueText(int number);

}  // namespace ORV

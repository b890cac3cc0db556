/*
 * Turns a message number into a printf-style format for the logger. MessageText puts the bracketed
 * number before the text that MessageCatalogueText finds; the placeholders in that text stay
 * unfilled until the caller logs it. In a build with the older catalogue, both functions first
 * translate the number.
 */
#include "ami/msg/MessageText.h"

#include <cstdio>

#include "variants/msg/OlderMessages.h"

namespace ORV {

namespace {

// The position is the message number, so an entry may not be moved or removed; the empty texts at
// 6 and 28 keep the later numbers in place. Callers pass arguments to match the placeholders, so
// changing a "%s" or "%d" means changing every caller of that number.
const char* const CATALOGUE[] = {
    /* 0 */ "%s",
    /* 1 */ "Starting %s.exe %s ...",
    /* 2 */ "Exit program, status: %s",
    /* 3 */ "Status after %s: %s",
    /* 4 */ "Loading AMI library file %s...",
    /* 5 */ "AMI-API function %s identified? %s",
    /* 6 */ "",
    /* 7 */ "******** Entering AMI-API stage: %s ********",
    /* 8 */ "<<<<[ %s ]>>>>",
    /* 9 */ "Calling DLL's AMI API function %s ...",
    /* 10 */ "Calling command %s ...",
    /* 11 */ "Saving data to %s...",
    /* 12 */ "Loading data from %s...",
    /* 13 */ "Re-using data from %s...",
    /* 14 */ "File %s has been encrypted to %s? %s",
    /* 15 */ "Using parameters from preset/row %d of table %s...",
    /* 16 */ "%s: set %s to %s ...",
    /* 17 */ "Start simulating %s...",
    /* 18 */ "Done simulating %s...",
    /* 19 */ "No functions call are specified for AMI_Init and AMI_GetWave",
    /* 20 */ "Config setting %s not found, set to %s",
    /* 21 */ "Required Config setting %s is not set.",
    /* 22 */ "File %s does not exist and can't be loaded.",
    /* 23 */ "Error initialize proxy class: %s",
    /* 24 */ "Error executing %s of %s",
    /* 25 */ "Failed decrypting script %s.",
    /* 26 */ "Script %s is not set or not found. please check %s settings.",
    /* 27 */ "Row ID for pre-set table entry is invalid or no match",
    /* 28 */ "",
    /* 29 */ "Multi rows match selected criteria: %s",
};

const int CATALOGUE_SIZE = int(sizeof(CATALOGUE) / sizeof(CATALOGUE[0]));

// Longer than "[NNN]: " plus the longest catalogue text; one per thread.
thread_local char tMessageBuffer[256];

}  // namespace

const char* MessageCatalogueText(int number)
{
    // The number passed in is the full build's in either case; the translation happens here, so
    // callers must not translate it first.
    if constexpr (OLDER_MESSAGE_CATALOGUE)
        return gOlderCatalogueText(gOlderMessageNumber(number));
    // With 30 entries, the numbers 0 to 29 are valid; any other gives an empty text instead of
    // reading outside the array.
    return (number >= 0 && number < CATALOGUE_SIZE) ? CATALOGUE[number] : "";
}

const char* MessageText(int number)
{
    // In the full build, 22 gives "[022]: File %s does not exist and can't be loaded.". The
    // catalogue text goes in as an argument, not as the format, so its own "%s" comes through
    // unchanged.
    int shown = number;
    if constexpr (OLDER_MESSAGE_CATALOGUE) {
        // Under the older build's own number; a message it does not have is an empty text.
        shown = gOlderMessageNumber(number);
        // A negative number marks a message that the older catalogue lacks. The result is then a
        // literal, and the thread's buffer keeps its earlier text.
        if (shown < 0)
            return "";
    }
    // Integers format the same in every locale.
    std::snprintf(tMessageBuffer, sizeof tMessageBuffer, "[%03d]: %s", shown,
                  MessageCatalogueText(number));
    return tMessageBuffer;
}

}  // namespace ORV

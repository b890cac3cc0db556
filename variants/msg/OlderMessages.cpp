/*
 * Maps message numbers of the full catalogue to the older one and older numbers to their texts,
 * both through one constant table. The two functions chain: the -1 of a failed search lies outside
 * the table and so gives an empty text.
 */
#include "variants/msg/OlderMessages.h"

namespace ORV {

namespace {

struct TOlderMessage {
    // Can't serve as an index, since the numbers have gaps: 3, 8 and 15 are among those without a
    // row.
    int fullNumber;
    const char* text;
};

// Indexed by the older number.
const TOlderMessage CATALOGUE[] = {
    /* 0 */ {0, "%s"},
    /* 1 */ {1, "Starting %s.exe %s ..."},
    /* 2 */ {2, "Exit program, status: %s"},
    /* 3 */ {4, "Loading AMI library file %s..."},
    /* 4 */ {5, "AMI-API function %s identified? %s"},
    /* 5 */ {6, ""},
    /* 6 */ {7, "******** Entering AMI-API stage: %s ********"},
    /* 7 */ {9, "Calling DLL's AMI API function %s ..."},
    /* 8 */ {10, "Calling command %s ..."},
    /* 9 */ {11, "Saving data to %s..."},
    /* 10 */ {12, "Loading data from %s..."},
    /* 11 */ {13, "Re-using data from %s..."},
    /* 12 */ {14, "File %s has been encrypted to %s? %s"},
    /* 13 */ {16, "%s: set %s to %s ..."},
    /* 14 */ {19, "No functions call are specified for AMI_Init and AMI_GetWave"},
    /* 15 */ {22, "File %s does not exist and can't be loaded."},
    /* 16 */ {23, "Error initialize proxy class: %s"},
    /* 17 */ {24, "Error executing %s of %s"},
    /* 18 */ {25, "Failed decrypting script %s."},
    /* 19 */ {26, "Script %s is not set or not found. please check %s settings."},
};

// Follows the array, so a row added at the end is covered by both functions; one inserted earlier
// would renumber those behind it.
const int CATALOGUE_SIZE = int(sizeof(CATALOGUE) / sizeof(CATALOGUE[0]));

}  // namespace

// A linear search: 9 is found in row 7, and 8 gives -1.
int gOlderMessageNumber(int fullNumber)
{
    for (int n = 0; n < CATALOGUE_SIZE; ++n)
        if (CATALOGUE[n].fullNumber == fullNumber)
            return n;
    return -1;
}

const char* gOlderCatalogueText(int olderNumber)
{
    return (olderNumber >= 0 && olderNumber < CATALOGUE_SIZE) ? CATALOGUE[olderNumber].text : "";
}

}  // namespace ORV

// Call-record files: the arguments of one AMI_Init, AMI_GetWave or AMI_Resolve call as text, one
// item per line, so that a user's command can read or change them and the proxy can read them
// back.
//
// Layout: the header line "##### GENERATED ON <time stamp> by Orvane #####", then sections, each a
// line "# <name>" followed by its value lines (arrays one value per line; texts as they are, over
// several lines when they hold line ends, "NULL" for a null text pointer).
//
// Readers find the section headers of their record kind and read each section up to the next of
// those headers, so empty and multi-line texts come back unchanged. A file without any of these
// headers is read by position: empty lines and lines starting with "#" are skipped, an array takes
// the lines up to the next empty or "#" line, every other section one line.
#pragma once

#include <cstddef>
#include <string>

namespace ORV {

// A text section as read back from a record.
struct TRecordText {
    bool found = false;   // the record reached this section
    bool isNull = false;  // the section holds "NULL" (a null text pointer)
    std::string text;     // the text when found and not null

    void Clear() { found = false; isNull = false; text.clear(); }
};

// Writers: log "Saving data to <file>..." (message 11), replace the file, write the header and the
// sections of the call kind. False only when the file does not open for writing. Text arguments
// are addresses of text pointers as the host gives them; a null address or a null pointer is
// written as "NULL". Array values are written as "%.6e" in the "C" locale (nan and inf included).
// A GetWave record holds the clockCount entries of the host's clock array (one per bit the block
// starts, plus one: ami/model/THostClockArrays.h), "NULL" for a null array.
bool SaveInitRecord(const std::string& fileName, const double* impulseMatrix, int rowSize,
                    int aggressors, double sampleInterval, double bitTime,
                    const char* parametersIn, char* const* parametersOut, char* const* msg);
bool SaveGetWaveRecord(const std::string& fileName, const double* wave, int waveSize,
                       const double* clockTimes, int clockCount, char* const* parametersOut);
bool SaveResolveRecord(const std::string& fileName, double bitTime, const char* parametersIn,
                       char* const* parametersOut);

// Readers: a missing file logs message 22 at ERROR and gives false; otherwise message 12 at INFO.
// An empty file gives false with nothing changed. Arrays are filled in place, at most their count
// of values (count, waveSize, clockCount; fewer lines leave the rest unchanged); the text sections
// that the record reaches are handed back in the TRecordText results (untouched results keep
// found == false). A value line that does not read as a number throws that line as a
// std::string. A clock-time section holding "NULL" leaves the caller's clock times unchanged.
bool LoadInitRecord(const std::string& fileName, double* impulseMatrix, std::size_t count,
                    TRecordText& parametersOut, TRecordText& msg);
bool LoadGetWaveRecord(const std::string& fileName, double* wave, std::size_t waveSize,
                       double* clockTimes, std::size_t clockCount, TRecordText& parametersOut);
bool LoadResolveRecord(const std::string& fileName, double* bitTime, TRecordText& parametersOut);

// A name usable as one path component: "/", "\\" and ":" become "_", and so do leading dots.
// For file names derived from model or instance names (paths the user names stay as given).
std::string gSafeNameComponent(const std::string& name);

// The record name of call number n: "_<n>" inserted before the last "." of the file-name part of
// path (a "." in a directory part does not count), or appended when that part holds none. An
// empty path stays empty.
std::string gNumberedRecordName(const std::string& path, int n);

}  // namespace ORV

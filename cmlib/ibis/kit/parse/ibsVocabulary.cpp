/*
 * Answers yes or no questions about IBIS words by comparing them with fixed lists. The functions
 * do not depend on each other, and each set is built on the first call and only read afterwards.
 * They differ in how they treat case: the Model_type and pin model checks lower the word
 * themselves, while the keyword and drive lookups compare it as given.
 */
#include "cmlib/ibis/kit/parse/ibsVocabulary.h"

#include "cmlib/ibis/kit/parse/ibsLexer.h"

#include <set>

namespace ORV {

bool ibsSkippedKeyword(const std::string& key)
{
    static const std::set<std::string> s = {
        "file name", "file rev", "date", "source", "notes", "disclaimer", "copyright",
        "manufacturer", "package", "pin", "package model", "pin mapping", "diff pin",
        "series pin mapping", "series switch groups", "model selector", "define package model",
        "end package model", "oem", "description", "number of sections", "number of pins",
        "pin numbers", "model data", "end model data", "resistance matrix", "inductance matrix",
        "capacitance matrix", "bandwidth", "row", "alternate package models",
        "end alternate package models", "node declarations", "end node declarations",
        "circuit call", "end circuit call", "external model", "end external model",
        "external circuit", "end external circuit", "algorithmic model", "end algorithmic model",
        "receiver thresholds", "composite current", "isso pu", "isso pd", "test data",
        "end test data", "test load", "rising waveform near", "falling waveform near",
        "rising waveform far", "falling waveform far", "diff rising waveform near",
        "diff falling waveform near", "diff rising waveform far", "diff falling waveform far",
        "begin board description", "end board description", "begin emission model",
        "end emission model", "ibis ver", "comment char", "model"};
    // The match is exact and the entries are lower case with spaces, so "Pin Mapping" or
    // "pin_mapping" is not found.
    return s.count(key) != 0;
}

bool ibsKnownModelType(const std::string& type)
{
    // Entries must stay lower case because the argument is lowered before the search: "I/O" finds
    // "i/o".
    static const std::set<std::string> s = {
        "input", "output", "i/o", "3-state", "open_drain", "i/o_open_drain", "open_sink",
        "i/o_open_sink", "open_source", "i/o_open_source", "input_ecl", "output_ecl", "i/o_ecl",
        "3-state_ecl", "series", "series_switch", "terminator", "i/o_diff", "output_diff",
        "3-state_diff", "input_diff"};
    return s.count(ibsLower(type)) != 0;
}

bool ibsDrivesHigh(const std::string& type)
{
    // "Output" with a capital is not found. The open drain, open sink and ECL drivers are absent,
    // so they give false here and true in ibsDrivesLow.
    static const std::set<std::string> s = {
        "output", "i/o", "3-state", "open_source", "i/o_open_source", "output_diff", "i/o_diff",
        "3-state_diff"};
    return s.count(type) != 0;
}

bool ibsDrivesLow(const std::string& type)
{
    // A type can be in both drive sets ("i/o"), in one ("open_source" is only in the other) or in
    // neither ("input", "terminator").
    static const std::set<std::string> s = {
        "output", "i/o", "3-state", "open_drain", "i/o_open_drain", "open_sink", "i/o_open_sink",
        "output_ecl", "i/o_ecl", "3-state_ecl", "output_diff", "i/o_diff", "3-state_diff"};
    return s.count(type) != 0;
}

bool ibsReservedPinModel(const std::string& name)
{
    const std::string n = ibsLower(name);
    return n == "power" || n == "gnd" || n == "nc" || n == "na";
}

} // namespace ORV

// The words of IBIS the kit knows: the keywords it reads past, the Model_type values, the model
// types that drive the pin, the [Pin] model names that stand for no model.
#pragma once

#include <string>

namespace ORV {

// A keyword (normal form) whose content the kit does not read, or reads elsewhere.
bool ibsSkippedKeyword(const std::string& key);

// A Model_type of IBIS (any case).
bool ibsKnownModelType(const std::string& type);

// Model types (lower case) that drive the pin high through [Pullup], and low through [Pulldown].
bool ibsDrivesHigh(const std::string& type);
bool ibsDrivesLow(const std::string& type);

// [Pin] model names that stand for no model (POWER, GND, NC, NA in any case).
bool ibsReservedPinModel(const std::string& name);

} // namespace ORV

// Call-record files read back by the proxy and the model: Init, GetWave and Resolve records.
#include <cstdint>
#include <string>
#include <vector>

#include "ami/records/TCallRecord.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = orvfuzz::InputFile("r.txt", data, size);
    std::vector<double> matrix(64, 0.0), wave(64, 0.0), clocks(65, -1.0);
    ORV::TRecordText out, msg;
    double bitTime = 0.0;
    try {
        ORV::LoadInitRecord(path, matrix.data(), matrix.size(), out, msg);
    } catch (const std::string&) {
        // a value line that does not read
    }
    try {
        ORV::LoadGetWaveRecord(path, wave.data(), wave.size(), clocks.data(), clocks.size(), out);
    } catch (const std::string&) {
    }
    try {
        ORV::LoadResolveRecord(path, &bitTime, out);
    } catch (const std::string&) {
    }
    return 0;
}

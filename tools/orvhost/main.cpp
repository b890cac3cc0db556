// orvhost: drives an AMI library like a channel simulator.
//   orvhost --lib build/full/OrvaneAMI.so --ir examples/channel_ir.csv
//           --params examples/builtin.ami --out out/
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "tools/orvhost/HostFiles.h"
#include "tools/orvhost/OrvHost.h"

namespace {

void Usage(std::ostream& out)
{
    out << "usage: orvhost --lib FILE.so --ir IMPULSE.csv --params PARAMS.ami [--out DIR]\n"
           "               [--bits N] [--block SAMPLES] [--samples-per-bit X] [--bit-time S]\n"
           "               [--dt S] [--prbs ORDER]\n"
           "Writes DIR/impulse_response.csv, DIR/waveform.csv and DIR/clock_times.csv and\n"
           "prints a summary; the model's message text goes to standard output as well.\n";
}

bool NumberArg(const std::string& text, double& value)
{
    return orvhost::ParseNumber(text, value);
}

}  // namespace

int main(int argc, char** argv)
{
    orvhost::THostOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            Usage(std::cout);
            return 0;
        }
        if (i + 1 >= argc) {
            Usage(std::cerr);
            return 1;
        }
        const std::string value = argv[++i];
        double number = 0.0;
        if (arg == "--lib")
            options.library = value;
        else if (arg == "--ir")
            options.impulse = value;
        else if (arg == "--params")
            options.parameters = value;
        else if (arg == "--out")
            options.outDir = value;
        else if (arg == "--bits" && NumberArg(value, number) && number >= 1)
            options.bits = std::size_t(number);
        else if (arg == "--block" && NumberArg(value, number) && number >= 1)
            options.blockSize = std::size_t(number);
        else if (arg == "--samples-per-bit" && NumberArg(value, number) && number >= 1)
            options.samplesPerBit = number;
        else if (arg == "--bit-time" && NumberArg(value, number) && number > 0)
            options.bitTime = number;
        else if (arg == "--dt" && NumberArg(value, number) && number > 0)
            options.sampleInterval = number;
        else if (arg == "--prbs" && NumberArg(value, number))
            options.prbsOrder = int(number);
        else {
            std::cerr << "orvhost: bad option " << arg << " " << value << "\n";
            Usage(std::cerr);
            return 1;
        }
    }
    if (options.library.empty() || options.impulse.empty() || options.parameters.empty()) {
        Usage(std::cerr);
        return 1;
    }
    orvhost::THostResult result;
    std::string error;
    const int status = orvhost::RunHost(options, result, error);
    if (!result.initMessage.empty())
        std::cout << "---- AMI_Init message ----\n" << result.initMessage << "\n--------------------------\n";
    if (status == 0 || status >= 3)
        orvhost::PrintSummary(std::cout, result);
    if (status != 0)
        std::cerr << "orvhost: " << error << "\n";
    if ((status == 0 || status == 4) && !options.outDir.empty()) {
        std::string writeError;
        std::error_code ec;
        std::filesystem::create_directories(options.outDir, ec);
        if (!orvhost::WriteHostResults(options.outDir, result, writeError)) {
            std::cerr << "orvhost: " << writeError << "\n";
            return status ? status : 1;
        }
        std::cout << "results written to " << options.outDir << "\n";
    }
    return status;
}

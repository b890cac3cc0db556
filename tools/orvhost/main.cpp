// orvhost: drives an AMI library like a channel simulator.
//   orvhost --lib build/full/OrvaneAMI.so --ir examples/channel_ir.csv
//           --params examples/builtin.ami --out out/
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tools/orvhost/HostFiles.h"
#include "tools/orvhost/HostOptions.h"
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

}  // namespace

int main(int argc, char** argv)
{
    orvhost::THostOptions options;
    std::string error;
    // The vector starts behind argv[0], the program name. A refused command line gets its reason
    // and the usage on standard error, so standard output stays free of it.
    switch (orvhost::ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc), options,
                                      error)) {
    case orvhost::THostArgs::Help:
        Usage(std::cout);
        return 0;
    case orvhost::THostArgs::Refused:
        std::cerr << "orvhost: " << error << "\n";
        Usage(std::cerr);
        return 1;
    case orvhost::THostArgs::Run:
        break;
    }
    orvhost::THostResult result;
    const int status = orvhost::RunHost(options, result, error);
    // Printed before the status is looked at, so a message the run stored is shown even when a
    // later step failed.
    if (!result.initMessage.empty())
        std::cout << "---- AMI_Init message ----\n" << result.initMessage << "\n--------------------------\n";
    // Status 1 and 2 end before AMI_Init has run, which leaves nothing to summarise.
    if (status == 0 || status >= 3)
        orvhost::PrintSummary(std::cout, result);
    if (status != 0)
        std::cerr << "orvhost: " << error << "\n";
    // Status 4 still writes its files, since the model was initialised and the results gathered up
    // to the failure can help to find it.
    if ((status == 0 || status == 4) && !options.outDir.empty()) {
        std::string writeError;
        std::error_code ec;
        // With ec this call reports a failure without throwing; a folder that can't be written to
        // then shows up through WriteHostResults.
        std::filesystem::create_directories(options.outDir, ec);
        if (!orvhost::WriteHostResults(options.outDir, result, writeError)) {
            std::cerr << "orvhost: " << writeError << "\n";
            // The run's own status wins over the write failure: 4 stays 4, while 0 becomes 1.
            return status ? status : 1;
        }
        std::cout << "results written to " << options.outDir << "\n";
    }
    return status;
}

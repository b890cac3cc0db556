// orv_fieldsol -f FILE | --fieldsol FILE: solves a solver input or a ".fsv" stack-up and writes
// the W-element table model beside it (FILE with the extension ".tab"), unless that model is
// newer than FILE. Exit status 0 when the model was written or is up to date, 1 when the solve
// failed, 2 for a usage error.
#include <getopt.h>

#include <cstdio>

#include "fsvr/driver/FSvrEntry.h"

namespace {

void usage(std::FILE* out)
{
    std::fprintf(out,
                 "Usage: orv_fieldsol -f FILE | --fieldsol FILE\n"
                 "  Solves the field-solver input or \".fsv\" stack-up FILE and writes its W-element\n"
                 "  table model beside it (extension \".tab\") unless that file is newer than FILE.\n"
                 "  Exit status: 0 written or up to date, 1 the solve failed, 2 usage error.\n");
}

}  // namespace

int main(int argc, char** argv)
{
    static const option kOptions[] = {{"fieldsol", required_argument, nullptr, 'f'},
                                      {"help", no_argument, nullptr, 'h'},
                                      {nullptr, 0, nullptr, 0}};
    int c;
    while ((c = getopt_long(argc, argv, "hf:", kOptions, nullptr)) != -1) {
        if (c == 'f') {
            ORV::FSvrOutcome outcome = ORV::FSvrOutcome::Failed;
            ORV::fsvrSolveFileOutcome(optarg, "TAB", nullptr, 1, &outcome);
            return outcome == ORV::FSvrOutcome::Failed ? 1 : 0;
        }
        if (c == 'h') {
            usage(stdout);
            return 0;
        }
        usage(stderr);
        return 2;
    }
    usage(stderr);
    return 2;
}

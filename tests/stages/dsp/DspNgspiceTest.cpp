// The stage's magnitude-response raw file loads in the real ngspice program.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "ami/model/TAMIModel.h"
#include "ami/param/TAMIParam.h"
#include "stages/dsp/TDSP.h"
#include "stages/dsp/DspTestUtil.h"

namespace ORV {
namespace {

// Builds a filter stage that writes its response file, then has ngspice load that file in batch
// mode and checks the log for the point count and the peak gain. Setup must run before the deck,
// since it writes the file. Without ngspice on the path the test is skipped.
TEST(DspNgspice, ResponseFileLoads)
{
    if (std::system("command -v ngspice > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ngspice not installed";
    dsptest::TTempDir dir;
    const std::string report = dir.File("lp.txt");
    TAMIParam tree;
    tree.Parse("(ng (MDL_SUB_MODS DSP) (AMI_DSP_FC 5e10) (AMI_DSP_Q 2) (AMI_DSP_FILE \"" + report + "\"))");
    std::unique_ptr<TAMIModel> model(TAMIModel::BuildModel(tree, "ng", 1e-12, 1e-10));
    ASSERT_FALSE(model->Chain().empty());
    ASSERT_TRUE(model->Chain()[0]->Setup());

    const std::string deck = dir.File("load.cir");
    // The inner scope closes the deck before ngspice reads it.
    const std::string log = dir.File("load.log");
    {
        std::ofstream out(deck);
        // The points are 1 MHz apart from 0, so index 50000 is the cutoff of 5e10 Hz.
        out << "* load the filter response\n.control\nload " << dir.File("lp.raw")
            << "\nlet n = length(freq)\necho POINTS $&n\nprint mag_db[50000]\nquit\n.endc\n.end\n";
    }
    const std::string cmd = "cd '" + dir.Path() + "' && ngspice -b load.cir > load.log 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("POINTS 100000"), std::string::npos) << text;
    // |H(f0)| = Q = 2: 6.0206 dB.
    EXPECT_NE(text.find("6.0206"), std::string::npos) << text;
}

}  // namespace
}  // namespace ORV

// Code-model cards too long for the simulator's card table are refused before the embedded
// simulator reads them; cards up to the table's size run. The table holds 512 entries: a summer
// card of n inputs takes 2 (n + 5) + 2 of them, and three more
// when its output carries "%v" (two more tokens, one default type less).

#include "cmlib/AmiHost.h"

#include <string>
#include <vector>

using namespace cmhost;

namespace {

class TCardTable : public TNgspiceTest {
protected:
    LowerCaseTempDir files;  // the simulator lower-cases the deck's file names

    // The sub-circuit doubles its input and holds the extra cards beside it.
    std::string model(const std::string& name, const std::string& extra)
    {
        const std::string ckt = files.Write(name + ".sp", ".subckt LONG inp inn outp outn\n"
                                                          "E1 outp outn inp inn 2\n" +
                                                              extra + ".ends\n");
        return "(m (MDL_SUB_MODS SPICE)(SPC_CKT_FILE \"" + ckt + "\")(SPC_SUB_NAME LONG))";
    }
};

// The card broken into continuation lines, as deck writers do: the simulator joins them.
std::string summer(int inputs, bool typedOutput)
{
    std::string card = "asum [";
    for (int i = 0; i < inputs; ++i)
        card += (i % 40 == 39 ? "\n+ inp" : " inp");
    return card + " ] " + (typedOutput ? "%v " : "") + "y msum\nry y 0 1k\n.model msum summer\n";
}

// An n-line lossless line (short card) between 50 ohm terminations, line 0 driven from the input.
std::string lines(const std::string& lcf, int n)
{
    std::string cards = "rd inp n0 50\n", nearEnds, farEnds;
    for (int i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        nearEnds += " n" + k;
        farEnds += " f" + k;
        if (i > 0)
            cards += "rn" + k + " n" + k + " 0 50\n";
        cards += "rf" + k + " f" + k + " 0 50\n";
    }
    return cards + "ATX1" + nearEnds + " 0" + farEnds + " 0 mbus\n.model mbus lltl" + std::to_string(n) +
           "(file=\"" + lcf + "\" model=\"bus\" length=0.1)\n";
}

// The short card of an n-port block (no data: the card is refused before any is read).
std::string sparam(int ports)
{
    std::string card = "ASX2";
    for (int i = 0; i < ports; ++i)
        card += " p" + std::to_string(i);
    return card + " 0 msp\n.model msp sprm" + std::to_string(ports) + "(file=\"net.s" +
           std::to_string(ports) + "p\")\n";
}

std::string table(int n)
{
    std::string t = "MODEL \"BUS\"\nFREQ = 1e9\n";
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j)
            t += "L " + std::to_string(i) + "," + std::to_string(j) + " = " + (i == j ? "3.5" : "0.3") +
                 "\nC " + std::to_string(i) + "," + std::to_string(j) + " = " + (i == j ? "1.2" : "-0.05") + "\n";
    return t + "END\n";
}

} // namespace

TEST_F(TCardTable, CardsOverTheTableAreRefusedAndCardsUpToItRun)
{
    TAmiLib& lib = deliverableLib();
    ASSERT_TRUE(lib.ok());
    const std::string lcf6 = files.Write("bus6.lcf", table(6));
    const std::string lcf7 = files.Write("bus7.lcf", table(7));
    struct Case {
        const char* what;
        std::string extra;
        int entries;  // 0: the deck runs
        const char* instance;
    };
    const std::vector<Case> cases = {
        {"lltl6", lines(lcf6, 6), 0, ""},
        {"lltl7", lines(lcf7, 7), 604, "ATX1"},
        {"summer of 248 inputs and a typed output", summer(248, true), 0, ""},
        {"summer of 250 inputs", summer(250, false), 0, ""},
        {"summer of 249 inputs and a typed output", summer(249, true), 513, "asum"},
        {"summer of 251 inputs", summer(251, false), 514, "asum"},
        {"sprm14", sparam(14), 534, "ASX2"},
        {"summer of 251 inputs in a library file", ".lib \"" + files.Write("long.lib", ".lib long\n" + summer(251, false) + ".endl\n") + "\" long\n", 514, "asum"},
        {"summer of 250 inputs in a library file", ".lib \"" + files.Write("fits.lib", ".lib fits\n" + summer(250, false) + ".endl\n") + "\" fits\n", 0, ""},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAmiModel m(lib, model("long" + std::to_string(k++), c.extra));
        ASSERT_NE(m.handle, nullptr);
        std::vector<double> in = testBlock(64, 0.0), x = in;
        if (c.entries == 0) {
            EXPECT_EQ(m.initResult, 1) << m.message;
            ASSERT_EQ(m.getWave(x), 1) << m.message;
            for (size_t i = 1; i < x.size(); ++i)
                ASSERT_NEAR(x[i], 2.0 * in[i], 1e-9) << "sample " << i;
            continue;
        }
        EXPECT_EQ(m.initResult, 0);
        const std::string text = std::string("code-model card ") + c.instance + " takes " +
                                 std::to_string(c.entries) + " entries of the simulator's card table of 512";
        EXPECT_NE(m.message.find(text), std::string::npos) << m.message;
        EXPECT_EQ(m.getWave(x), 0);
        EXPECT_EQ(x, in);
    }
}

// Eight threads of mixed chains (a proxy and a preset table among them), three block sizes.
#include "ThreadsHost.h"

using namespace amithreads;

namespace {

TEST_F(AmiThreads, EightThreadsOfMixedChainsGiveTheSerialResults)
{
    const TLibrary lib(LibraryPath());
    ASSERT_TRUE(lib.Ok()) << LibraryPath() << ": " << dlerror();
    const std::string table = mDir.Write("presets.csv",
                                         "FFE_PARM_PRE1,FFE_PARM_POS1,FFE_PARM_POS2\n"
                                         "-0.05,-0.2,0.02\n"
                                         "-0.1,-0.15,-0.05\n");
    const std::string ctle = "(CTLE_PARM_TYPE CTLE_DATA_PARM)(CTLE_PARM_MODE CTLE_MODE_AGC)"
                             "(CTLE_PARM_PEAK 5)(CTLE_PARM_BW 10)(CTLE_PARM_BOOST 6)";
    const std::string dfe = "(DFE_PARM_GAIN 1e-4)(DFE_PARM_NTAP 5)(DFE_PARM_LEVEL 0.5)"
                            "(DFE_PARM_NAVE 16)(DFE_PARM_BAND 0)(DFE_PARM_BOPT F)"
                            "(CDR_PARM_DELTA 0.5)(CDR_PARM_ALPHA 1)(CDR_PARM_LOCK 64)"
                            "(CDR_PARM_LOCTOL 2)(CDR_PARM_LOCLEN 8)";
    struct TChain {
        const char* name;
        std::string params;
    };
    const std::vector<TChain> chains = {
        {"builtin.ami", AmiFileText(std::string(ORV_SOURCE_DIR) + "/examples/builtin.ami")},
        {"FFE", "(ffe (MDL_SUB_MODS FFE)(FFE_PARM_PRE1 -0.1)(FFE_PARM_MAIN 0.7)"
                "(FFE_PARM_POS1 -0.2)(FFE_PARM_POS2 0.05)(FFE_PARM_POS3 0))"},
        {"DSP Butterworth", "(bw (MDL_SUB_MODS DSP)(AMI_DSP_FTNAME FLT_NAME_BUTTER)"
                            "(AMI_DSP_FTFORM FLT_FORM_DIRECT2)(AMI_DSP_ORDER 4)(AMI_DSP_FC 2e10))"},
        {"DSP elliptic", "(el (MDL_SUB_MODS DSP)(AMI_DSP_FTNAME FLT_NAME_ELLIPT)"
                         "(AMI_DSP_FTFORM FLT_FORM_TRANSP1)(AMI_DSP_SMOOTH TRUE)(AMI_DSP_ORDER 5)"
                         "(AMI_DSP_FC 3e10)(AMI_DSP_RIPPLE 1)(AMI_DSP_W 0.2))"},
        {"CTLE", "(ctle (MDL_SUB_MODS CTLE)" + ctle + ")"},
        {"DFE", "(dfe (MDL_SUB_MODS DFE)" + dfe + ")"},
        {"proxy", "(prox (IBISAMI_PROXY_TYPE x)(ORVPROXY_LOAD_LIBS \"" FAKE_USER_AMI "\")(A 1))"},
        {"preset table", "(preset (MDL_SUB_MODS \"FFE CTLE\")(MDL_IDX_FILE \"" + table +
                             "\")(MDL_IDX_VALU 1)(FFE_PARM_PRE1 0)(FFE_PARM_MAIN 0.6)"
                             "(FFE_PARM_POS1 0)(FFE_PARM_POS2 0)(FFE_PARM_POS3 0.01)" + ctle + ")"},
    };
    // Block sizes with their wave lengths: one sample per call costs the most calls.
    const struct {
        int block, samples;
    } cuts[] = {{1, 400}, {333, 1665}, {4096, 8192}};
    // A proxy that records every GetWave under fixed file names: the instances of all threads
    // write and read the same files.
    const std::string records = "(precs (IBISAMI_PROXY_TYPE x)(ORVPROXY_LOAD_LIBS \"" FAKE_USER_AMI
                                "\")(ORVPROXY_GWAV_SAVE gw.txt)(ORVPROXY_GWAV_LOAD gwback.txt))";
    std::vector<TJob> jobs = {{"proxy records block 333", records, 333, 1665},
                              {"proxy records block 4096", records, 4096, 8192}};
    for (const TChain& chain : chains)
        for (const auto& cut : cuts)
            jobs.push_back({std::string(chain.name) + " block " + std::to_string(cut.block),
                            chain.params, cut.block, cut.samples});
    // Each thread takes six jobs of other chains and cuts, from its own place in the list and
    // every other one going the other way round, so that most jobs run twice or more at once
    // and creations and closings of the threads interleave.
    const int threads = 8, perThread = 6;
    std::vector<std::vector<int>> orders(threads);
    const int count = int(jobs.size());
    for (int t = 0; t < threads; ++t)
        for (int k = 0; k < perThread; ++k)
            orders[std::size_t(t)].push_back(t % 2 ? (3 * t + count - 4 * k) % count
                                                   : (3 * t + 4 * k) % count);
    const std::vector<std::string> failures = RunThreads(lib, jobs, orders);
    EXPECT_TRUE(failures.empty()) << Join(failures);
}

}  // namespace

namespace {

// Lanes of one model whose settings differ but name the same output files: after every round of
// threads creating them at once, the files are those of one lane, whole (never the bytes of two
// writers mixed).
TEST_F(AmiThreads, LanesNamingOneFileLeaveOneLanesWholeFile)
{
    const TLibrary lib(LibraryPath());
    ASSERT_TRUE(lib.Ok()) << LibraryPath() << ": " << dlerror();
    struct TFileCase {
        const char* name;
        std::vector<std::string> files;
        std::string (*params)(int lane);
        bool fullBuildOnly;
    };
    const TFileCase cases[] = {
        {"filter report", {"report.txt", "report.raw"},
         [](int lane) {
             return "(bw (MDL_SUB_MODS DSP)(AMI_DSP_FTNAME FLT_NAME_BUTTER)"
                    "(AMI_DSP_FTFORM FLT_FORM_DIRECT2)(AMI_DSP_ORDER " +
                    std::to_string(2 + lane) + ")(AMI_DSP_FC " + std::to_string(3 + 3 * lane) +
                    "e9)(AMI_DSP_FILE report.txt))";
         },
         false},
        {"CTLE dump", {"dump.csv"},
         [](int lane) {
             return "(ctle (MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_PARM)"
                    "(CTLE_PARM_MODE CTLE_MODE_AGC)(CTLE_PARM_PEAK " +
                    std::to_string(3 + 2 * lane) + ")(CTLE_PARM_BW 10)(CTLE_PARM_BOOST " +
                    std::to_string(2 + 3 * lane) + ")(CTLE_OUPT_FILE dump.csv))";
         },
         true},
    };
    // An Init and a Close at 4 samples per bit of 100 ps (the CTLE's dump grows with the rate).
    const auto initAndClose = [&](const std::string& params) {
        std::vector<char> text(params.begin(), params.end());
        text.push_back('\0');
        std::vector<double> impulse = ImpulseResponse();
        char* out = nullptr;
        char* msg = nullptr;
        void* handle = nullptr;
        const long result = lib.init(impulse.data(), IR_ROWS, 0, 25e-12, 100e-12, text.data(),
                                     &out, &handle, &msg);
        return result == 1 && lib.close(handle) == 1;
    };
    const int lanes = 3, threads = 6, rounds = 4;
    for (const TFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fullBuildOnly && !lib.simulator)
            continue;
        // The files' bytes, a raw file's time stamp aside.
        const auto files = [&] {
            std::vector<std::string> texts;
            for (const std::string& f : c.files) {
                std::string text = orvtest::ReadFile(mDir.File(f));
                const std::size_t date = text.find("\nDate: ");
                if (date != std::string::npos)
                    text.erase(date + 7, text.find('\n', date + 1) - date - 7);
                texts.push_back(text);
            }
            return texts;
        };
        // Each lane's files, written alone.
        std::vector<std::vector<std::string>> alone;
        for (int lane = 0; lane < lanes; ++lane) {
            EXPECT_TRUE(initAndClose(c.params(lane)));
            alone.push_back(files());
            ASSERT_FALSE(alone.back().front().empty());
        }
        for (int round = 0; round < rounds; ++round) {
            TBarrier start(threads);
            std::vector<int> ok(threads, 0);
            std::vector<std::thread> running;
            for (int t = 0; t < threads; ++t)
                running.emplace_back([&, t] {
                    const std::string params = c.params(t % lanes);
                    start.Wait();
                    ok[std::size_t(t)] = initAndClose(params);
                });
            for (std::thread& t : running)
                t.join();
            EXPECT_EQ(std::count(ok.begin(), ok.end(), 1), threads);
            EXPECT_TRUE(std::find(alone.begin(), alone.end(), files()) != alone.end())
                << "round " << round << ": the files are no lane's own";
        }
    }
}

}  // namespace

// IBIS import: records filed by file and model, the copy rules of typ/min/max and "NA", the
// two passes for driver-scheduled models, submodels, results of faulty files and the check log.

#include <gtest/gtest.h>

#include "cmlib/core/cmContext.h"
#include "cmlib/core/cmReport.h"
#include "cmlib/ibis/import/ibisImport.h"
#include "cmlib/ibis/kit/TIbsChecker.h"
#include "cmlib/util/cmHash.h"
#include "cmlib/devices/ibis/IbisFixtures.h"
#include "common/TempDir.h"

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace ORV;

namespace {

// Builds small IBIS texts, writes them into a temporary directory and drives ibisLoadFiles over
// them, then inspects the result code, the messages and the filed records. The fixture holds the
// two hash tables, which start null, go to the loader by address and are freed in TearDown; tests
// that load the same file and model again free the model table first, so that no older record
// answers. Working directory, fatal state, quiet switch and log variable belong to the whole
// process, so SetUp and TearDown reset them. Expected messages quote line numbers, so adding a
// line to a text shifts them.
const char* kHead = "[IBIS Ver] 3.2\n[Component] CHIP\n[Manufacturer] Nobody\n";

// The header with a [Package] and a [Pin] row for each [Model] of the models' text.
std::string withHead(const std::string& models)
{
    return kHead + std::string("[Package]\nR_pkg 0 NA NA\n") + ibisfix::PinsFor(models) + models;
}

// What a driver needs besides C_comp.
const char* kDrive = "[Voltage Range] 3.3 NA NA\n[Pullup]\n-1 0.02 NA NA\n1 -0.02 NA NA\n"
                     "[Pulldown]\n-1 -0.02 NA NA\n1 0.02 NA NA\n[Ramp]\ndV/dt_r 1/1n NA NA\ndV/dt_f 1/1n NA NA\n";

// Runs in a fresh working directory (the check log is written there) and restores the old one.
class TImport : public ::testing::Test {
protected:
    // Declared as a member so that it outlives TearDown, which leaves the directory before the
    // object is destroyed.
    orvtest::TempDir tmp;
    std::string oldDir;
    // Null until a load or conversion fills it. Records stay in it across loads, keyed by file and
    // model.
    cmHashTable* models = nullptr;
    cmHashTable* submodels = nullptr;

    void SetUp() override
    {
        // The old directory must be read before chdir, since TearDown has no other way back.
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        oldDir = buf;
        ASSERT_EQ(chdir(tmp.Path().c_str()), 0);
        ASSERT_NE(cmEnsureContext(), nullptr);
        cmClearFatal();
        cmSetReportQuiet(true);
        // A variable inherited from the shell would keep the log and break the tests that expect
        // it to be gone.
        unsetenv("NG_KEEP_IBSPARSELOG");
    }
    void TearDown() override
    {
        // Tests that never get as far as a table, or have just freed it, leave the pointer null,
        // hence the guard.
        if (models)
            cmHashFree(&models);
        if (submodels)
            cmHashFree(&submodels);
        // The unreadable-file test ends with a fatal error pending; left in place, it would leak
        // into whatever runs next in this process.
        cmClearFatal();
        cmSetReportQuiet(false);
        unsetenv("NG_KEEP_IBSPARSELOG");
        EXPECT_EQ(chdir(oldDir.c_str()), 0);
    }
    // Loads one model from one file into the fixture's tables and returns the loader's code. The
    // reason for a refusal is not collected here; tests that compare it call ibisLoadFiles
    // themselves with a string as the last argument.
    int Load(const std::string& model, const std::string& file)
    {
        const char* m = model.c_str();
        const char* f = file.c_str();
        return ibisLoadFiles(1, &m, &f, &models, &submodels, cmGetContext());
    }
    // Looks a record up by the key the importer files it under. A non-null result does not mean
    // the model was converted: a requested or scheduled name has a record even when its converted
    // field is still 0.
    ibisModelRecord* Find(const std::string& file, const std::string& model)
    {
        return static_cast<ibisModelRecord*>(cmHashFind(models, ibisKey(file.c_str(), model.c_str()).c_str()));
    }
};

} // namespace

TEST_F(TImport, CopiesTheModelWithTheTypMinMaxRules)
{
    const std::string text = withHead(
                           "[Model] Buf_1\nModel_type 3-state\nPolarity Inverting\nEnable Active-Low\n"
                           "Vinl = 0.8\nC_comp 1p NA 2p\n"
                           "[Voltage Range] NA 3.0 NA\n"
                           "[Ramp]\ndV/dt_r 1.0/0.5n NA 1.2/0.4n\ndV/dt_f NA 1/1n NA\n"
                           "[Pullup]\n-1 0.02 NA 0.03\n1 -0.02 -0.01 NA\n"
                           "[Rising Waveform]\nR_fixture = 50\nV_fixture = 0\n0 0 NA NA\n1n 1 NA NA\n"
                           "[Rising Waveform]\nR_fixture = 50\nV_fixture = 3.3\n0 2 NA NA\n1n 3 NA NA\n"
                           "[Model Spec]\nVinh 2.0 1.9 NA\n"
                           "[End]\n");
    tmp.Write("a.ibs", text);
    // IBIS allows NA in typ columns of tables and keywords nowhere (and a 3-state needs its
    // [Pulldown]): the import refuses the file, naming the first fault. Its parse, converted,
    // shows the copy rules for what is not given.
    std::string reason;
    // Asked for in lower case while the file says Buf_1 and the lookup below uses BUF_1: the case
    // of a model name does not matter, unlike that of the file name.
    const char* m = "buf_1";
    const char* f = "a.ibs";
    EXPECT_EQ(ibisLoadFiles(1, &m, &f, &models, &submodels, cmGetContext(), &reason), IBIS_IMPORT_FAULTY);
    EXPECT_EQ(reason, "ERROR (a.ibs, line 14) - [Model] Buf_1: [Voltage Range] typ column is NA");
    TIbsChecker checker;
    checker.CheckText("a.ibs", text);
    // Works on the table left by the refused load, which already names BUF_1 as wanted. Conversion
    // picks up wanted models rather than everything in the file, so this call relies on the load
    // above having run first.
    ASSERT_EQ(ibisConvertModels(models, &submodels, "a.ibs", checker.Current(), &cmGetContext()->pool), 0);
    ibisModelRecord* r = Find("a.ibs", "BUF_1");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->modelType, IBIS_3STATE);
    EXPECT_EQ(r->polarity, 2);
    EXPECT_EQ(r->enable, 2);
    EXPECT_EQ(r->Vinl, 0.8);
    // The file gives Vinh under [Model Spec], not as a model parameter. The two are kept apart:
    // this field stays not given while modelSpec[SPEC_VINH] gets 2.0.
    EXPECT_EQ(r->Vinh, NOT_GIVEN);
    struct Triple {
        const char* name;
        const ibisTriple* t;
        double typ, min, max;
    };
    // A missing min or max takes typ: C_comp 1p NA 2p becomes 1p, 1p, 2p, and Vinh 2.0 1.9 NA gets
    // max 2.0. Nothing flows the other way, so a range of NA 3.0 NA keeps min 3.0 and leaves typ
    // and max not given. Ramp entries are split into dV and dt, and the rule is applied to both
    // halves.
    const Triple triples[] = {
        {"C_comp", r->C_comp, 1e-12, 1e-12, 2e-12},
        {"[Voltage Range]", r->voltageRange, NOT_GIVEN, 3.0, NOT_GIVEN},
        {"[Pullup Reference] absent", r->pullupReference, NOT_GIVEN, NOT_GIVEN, NOT_GIVEN},
        {"rise dV", r->rampRiseDv, 1.0, 1.0, 1.2},
        {"rise dt", r->rampRiseDt, 0.5e-9, 0.5e-9, 0.4e-9},
        {"fall dV", r->rampFallDv, NOT_GIVEN, 1.0, NOT_GIVEN},
        {"fall dt", r->rampFallDt, NOT_GIVEN, 1e-9, NOT_GIVEN},
        {"Model Spec Vinh", r->modelSpec[SPEC_VINH], 2.0, 1.9, 2.0},
        {"Model Spec Vinl absent", r->modelSpec[SPEC_VINL], NOT_GIVEN, NOT_GIVEN, NOT_GIVEN},
    };
    for (const Triple& t : triples) {
        // Even a keyword absent from the file has a triple, filled with NOT_GIVEN, so readers of a
        // converted record test the values and not the pointer.
        ASSERT_NE(t.t, nullptr) << t.name;
        EXPECT_DOUBLE_EQ(t.t->typ, t.typ) << t.name;
        EXPECT_DOUBLE_EQ(t.t->min, t.min) << t.name;
        EXPECT_DOUBLE_EQ(t.t->max, t.max) << t.name;
    }
    EXPECT_EQ(r->rampLoad, NOT_GIVEN);
    // Table rows keep NA as not given, without falling back to typ.
    ASSERT_NE(r->iv, nullptr);
    // Column 0 of a row is the voltage, followed by typ, min and max. Row 0 is -1 0.02 NA 0.03, so
    // index 2 is not given although typ is 0.02, where a triple would have taken typ.
    ASSERT_EQ(r->iv->nPullup, 2);
    EXPECT_EQ(r->iv->nPulldown, 0);
    EXPECT_EQ(r->iv->pullup[0][2], NOT_GIVEN);
    EXPECT_EQ(r->iv->pullup[0][3], 0.03);
    EXPECT_EQ(r->iv->pullup[1][3], NOT_GIVEN);
    // Waveforms in file order.
    ASSERT_NE(r->rising, nullptr);
    EXPECT_EQ(r->rising->V_fixture, 0.0);
    ASSERT_NE(r->rising->next, nullptr);
    EXPECT_EQ(r->rising->next->V_fixture, 3.3);
    EXPECT_EQ(r->rising->next->rows[1][1], 3.0);
    EXPECT_EQ(r->rising->L_fixture, NOT_GIVEN);
    EXPECT_EQ(r->falling, nullptr);
    EXPECT_EQ(std::string(r->fileName), "a.ibs");
    // The file part of the key is as written.
    EXPECT_EQ(Find("A.IBS", "BUF_1"), nullptr);
    // The log is removed.
    EXPECT_FALSE(orvtest::FileExists("ngIbsCheck.log"));
}

TEST_F(TImport, DriverScheduledModelsAreConvertedInTheSecondPass)
{
    // MAIN schedules EARLY (met before MAIN: second pass) and LATE (met after MAIN: first pass);
    // EARLY schedules DEEP, which nothing converts.
    tmp.Write("s.ibs", withHead(
                           "[Model] DEEP\nModel_type Output\nC_comp 1p 1p 1p\n" + std::string(kDrive) +
                           "[Model] early\nModel_type Output\nC_comp 1p 1p 1p\n"
                           "[Driver Schedule]\nDEEP 1n NA NA NA\n"
                           "[Model] MAIN\nModel_type Output\nC_comp 1p 1p 1p\n"
                           "[Driver Schedule]\nEarly 1n NA 2n NA\nlate NA 3n NA 4n\n"
                           "[Model] LATE\nModel_type Output\nC_comp 2p 2p 2p\n" + kDrive +
                           "[End]\n"));
    // MAIN and early have a schedule but no tables or ramp of their own, and the load still
    // accepts them.
    ASSERT_EQ(Load("Main", "s.ibs"), 0);
    ibisModelRecord* main = Find("s.ibs", "MAIN");
    ASSERT_NE(main, nullptr);
    ASSERT_NE(main->schedule, nullptr);
    // Schedule rows are pushed at the front of the list, so late, the second row, comes first. Its
    // delays NA 3n NA 4n leave the rise-on delay not given and put 4n in the fall-off delay.
    EXPECT_STREQ(main->schedule->model, "LATE");  // newest first
    EXPECT_EQ(main->schedule->riseOnDelay, NOT_GIVEN);
    EXPECT_DOUBLE_EQ(main->schedule->fallOffDelay, 4e-9);
    ASSERT_NE(main->schedule->next, nullptr);
    EXPECT_STREQ(main->schedule->next->model, "EARLY");
    ibisModelRecord* early = Find("s.ibs", "EARLY");
    ibisModelRecord* late = Find("s.ibs", "LATE");
    ASSERT_NE(early, nullptr);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(early->modelType, IBIS_OUTPUT);
    EXPECT_EQ(late->C_comp->typ, 2e-12);
    ibisModelRecord* deep = Find("s.ibs", "DEEP");
    ASSERT_NE(deep, nullptr);  // registered by EARLY's schedule
    // DEEP stands ahead of early in the file and was named only in the second pass, so its record
    // remains a bare entry: type 0, not converted.
    EXPECT_EQ(deep->modelType, 0);
    EXPECT_EQ(deep->converted, 0);
}

TEST_F(TImport, SubmodelsAreLinkedToTheirRows)
{
    tmp.Write("b.ibs", withHead(
                           "[Model] BH\nModel_type I/O\nC_comp 1p 1p 1p\n" + std::string(kDrive) +
                           "[Add Submodel]\nhold Non-Driving\nclamp All\n"
                           "[Submodel] Hold\nSubmodel_type Bus_hold\n"
                           "[Submodel Spec]\nV_trigger_r 2.0 NA NA\nOff_delay NA 1n NA\n"
                           "[Pullup]\n0 0 NA NA\n1 1m NA NA\n"
                           "[Ramp]\ndV/dt_r 1/1n NA NA\n"
                           "[Submodel] clamp\nSubmodel_type Dynamic_clamp\n"
                           "[POWER Pulse Table]\n0 0 NA NA\n1n 0.2 NA NA\n"
                           "[Submodel] unused\nSubmodel_type Fall_back\n"
                           "[End]\n"));
    ASSERT_EQ(Load("bh", "b.ibs"), 0);
    ibisModelRecord* r = Find("b.ibs", "BH");
    ASSERT_NE(r, nullptr);
    // Like the schedule, this list runs newest first: clamp is the second row of [Add Submodel]
    // and becomes the head.
    ibisAddSubmodelEntry* clamp = r->submodels;
    ASSERT_NE(clamp, nullptr);
    ibisAddSubmodelEntry* hold = clamp->next;
    ASSERT_NE(hold, nullptr);
    EXPECT_STREQ(hold->name, "hold");
    EXPECT_EQ(hold->mode, IBIS_NON_DRIVING);
    EXPECT_EQ(clamp->mode, IBIS_ALL);
    ASSERT_NE(hold->submodel, nullptr);
    EXPECT_EQ(hold->submodel->submodelType, IBIS_BUS_HOLD);
    EXPECT_EQ(hold->submodel->V_trigger_r->typ, 2.0);
    EXPECT_EQ(hold->submodel->V_trigger_f->typ, NOT_GIVEN);
    // Off_delay NA 1n NA shows that submodel triples follow the rule for model triples: min does
    // not stand in for typ.
    EXPECT_EQ(hold->submodel->Off_delay->typ, NOT_GIVEN);
    EXPECT_EQ(hold->submodel->Off_delay->min, 1e-9);
    EXPECT_EQ(hold->submodel->iv->nPullup, 2);
    EXPECT_EQ(hold->submodel->rampRiseDt->typ, 1e-9);
    ASSERT_NE(clamp->submodel, nullptr);
    EXPECT_EQ(clamp->submodel->submodelType, IBIS_DYNAMIC_CLAMP);
    ASSERT_NE(clamp->submodel->powerPulse, nullptr);
    EXPECT_EQ(clamp->submodel->powerPulse->count, 2);
    EXPECT_EQ(clamp->submodel->gndPulse, nullptr);
    // A submodel that no converted model adds is left out of the table, although the file defines
    // it.
    EXPECT_EQ(cmHashFind(submodels, ibisKey("b.ibs", "UNUSED").c_str()), nullptr);
    // Filed by the upper-cased name: "hold" and "Hold" are one submodel.
    EXPECT_EQ(cmHashFind(submodels, ibisKey("b.ibs", "HOLD").c_str()), hold->submodel);
}

// A [Model Selector] asked for as a model is filed as a copy of the model it offers first, its
// default, which is converted as well.
TEST_F(TImport, ASelectorIsFiledAsItsFirstModel)
{
    const std::string drivers = "[Model] FULL\nModel_type Output\nC_comp 2p 2p 2p\n" + std::string(kDrive) +
                                "[Model] HALF\nModel_type Output\nC_comp 1p 1p 1p\n" + kDrive;
    tmp.Write("s.ibs", withHead("[Model Selector] Dq\nfull strong\nHALF weak\n" + drivers + "[End]\n"));
    ASSERT_EQ(Load("dq", "s.ibs"), 0);
    ibisModelRecord* dq = Find("s.ibs", "DQ");
    ibisModelRecord* full = Find("s.ibs", "FULL");
    ASSERT_TRUE(dq && full);
    EXPECT_EQ(dq->converted, 1);
    EXPECT_STREQ(dq->selector, "DQ");
    EXPECT_STREQ(dq->modelName, "FULL");
    EXPECT_EQ(dq->modelType, IBIS_OUTPUT);
    // Compares pointers, not values: the copy is shallow, and both records refer to the same
    // C_comp triple. Changing or releasing it through one record would affect the other.
    EXPECT_EQ(dq->C_comp, full->C_comp);
    // The selector field marks the copy alone; the record under the model's own name keeps it
    // null.
    EXPECT_EQ(full->selector, nullptr);
    EXPECT_EQ(Find("s.ibs", "HALF"), nullptr);  // not asked for
}

TEST_F(TImport, ResultsOfFilesThatCannotBeUsed)
{
    struct Case {
        const char* name;
        std::string text;
        int result;
        const char* printed;
    };
    // The order matters at the end: the last case leaves its table in place, and the checks after
    // the loop look at the record of M from that case.
    const Case cases[] = {
        {"no [Submodel] needed", withHead("[Model] M\nModel_type Input\nC_comp 1p 1p 1p\n[End]\n"), 0, ""},
        {"errors", withHead("[Model] M\nModel_type Input\n[End]\n"), IBIS_IMPORT_FAULTY, ""},
        {"version 1", "[IBIS Ver] 1.1" + withHead("[Model] M\nModel_type Input\nC_comp 1p 1p 1p\n[End]\n").substr(14),
         IBIS_IMPORT_FAULTY, "\nFile Passed\n"},
        {"version not known", "| x\n[IBIS Ver] 7.0\n[Component] C\n", IBIS_IMPORT_NO_VERSION,
         "ERROR (line    2) - IBIS Version Cannot Be Determined.  Exiting.\n"},
        {"empty file", "", IBIS_IMPORT_NO_VERSION, "ERROR (line    0) - IBIS"},
        {"model not in the file", withHead("[Model] OTHER\nModel_type Input\nC_comp 1p 1p 1p\n[End]\n"),
         0, ""},
    };
    // The model table is freed between cases because file and model names repeat; a record
    // converted in an earlier case would otherwise still be found under the same key.
    for (const Case& c : cases) {
        tmp.Write("f.ibs", c.text);
        if (models)
            cmHashFree(&models);
        testing::internal::CaptureStdout();
        EXPECT_EQ(Load("M", "f.ibs"), c.result) << c.name;
        const std::string out = testing::internal::GetCapturedStdout();
        // Where a case names a text, finding it within the output is enough; where it names none,
        // the import must print nothing at all, which includes the faulty file without C_comp.
        if (*c.printed)
            EXPECT_NE(out.find(c.printed), std::string::npos) << c.name << ": " << out;
        else
            EXPECT_EQ(out, "") << c.name;
        // A faulty file or one of unknown version is reported by the result code alone. A pending
        // fatal error is reserved for files that cannot be read, as the next test shows.
        EXPECT_FALSE(cmFatalPending()) << c.name;
        EXPECT_FALSE(orvtest::FileExists("ngIbsCheck.log")) << c.name;
    }
    // The model that is not in the file stays unconverted (the device reports it missing).
    ibisModelRecord* r = Find("f.ibs", "M");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->converted, 0);
}

TEST_F(TImport, UnreadableFileStopsTheRunNamingIt)
{
    // Covers a path that does not exist and one that exists but is a directory. Clearing the fatal
    // state at the top makes the second path prove its own error and not that of the first.
    for (const std::string& path : {tmp.File("missing.ibs"), tmp.Path()}) {
        cmClearFatal();
        EXPECT_EQ(Load("M", path), IBIS_IMPORT_UNREADABLE) << path;
        EXPECT_TRUE(cmFatalPending());
        EXPECT_NE(std::string(cmFatalText()).find("[F0000] IBIS file " + path + " cannot be read."),
                  std::string::npos)
            << cmFatalText();
    }
}

TEST_F(TImport, CheckLogIsKeptOnRequestAndNeverFollowsALink)
{
    const std::string good = withHead("[Model] M\nModel_type Input\nC_comp 1p 1p 1p\n[End]\n");
    tmp.Write("g.ibs", good);
    tmp.Write("bad.ibs", withHead("[Model] M\nModel_type Input\nC_comp x 1p 1p\n[End]\n"));
    setenv("NG_KEEP_IBSPARSELOG", "", 1);
    EXPECT_EQ(Load("M", "bad.ibs"), IBIS_IMPORT_FAULTY);
    std::string log = orvtest::ReadFile("ngIbsCheck.log");
    EXPECT_NE(log.find("\n\n**** Parsing Results for bad.ibs :\n"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR (bad.ibs, line 10) - [Model] M: C_comp typ \"x\" is not a number"), std::string::npos) << log;
    EXPECT_NE(log.find("\nFile Failed\n"), std::string::npos) << log;
    // The failed load's table is not freed here, which does no harm because the file name is part
    // of the key. The log, in contrast, is rewritten by this load and not appended to.
    EXPECT_EQ(Load("M", "g.ibs"), 0);
    log = orvtest::ReadFile("ngIbsCheck.log");
    EXPECT_EQ(log.find("bad.ibs"), std::string::npos) << log;  // the last import only
    EXPECT_NE(log.find("\nFile Passed\n"), std::string::npos) << log;

    // A link in the log's place is neither followed nor removed.
    ASSERT_EQ(unlink("ngIbsCheck.log"), 0);
    const std::string target = tmp.Write("precious.txt", "keep me");
    ASSERT_EQ(symlink(target.c_str(), "ngIbsCheck.log"), 0);
    // With the variable unset the import would normally remove its log, so this load tests both
    // writing and removal against the link.
    unsetenv("NG_KEEP_IBSPARSELOG");
    if (models)
        cmHashFree(&models);
    EXPECT_EQ(Load("M", "g.ibs"), 0);
    EXPECT_EQ(orvtest::ReadFile(target), "keep me");
    char link[512] = {};
    // readlink returns -1 if the name is gone or is no longer a link, so a positive length proves
    // that the link survived.
    EXPECT_GT(readlink("ngIbsCheck.log", link, sizeof link - 1), 0);
}

// A file that fails the check is still used for a model that none of its faults concerns: the
// device refuses a model for a fault of the file's frame, of the model itself (or a [Model
// Selector] of its name), of a model its [Driver Schedule] names or of a submodel it adds. A row
// whose typ is NA concerns no model: it gives no typ point.
TEST_F(TImport, OnlyFaultsOfTheModelOrTheFrameRefuseIt)
{
    const std::string good = "[Model] GOOD\nModel_type Output\nC_comp 1p 1p 1p\n" + std::string(kDrive);
    const std::string other = "[Model] OTHER\nModel_type Input\nC_comp 1p 1p 1p\n";
    // Three rows, of which the last two have NA for typ and values for min and max. Placed after a
    // model's text, they become part of that model.
    const std::string gap = "[GND Clamp]\n-1 -0.1 NA NA\n0.846 NA 0 0\n1.8 NA 0 0\n";
    // Inserts a second [Pin] section just ahead of the GOOD model, with a row whose model name is
    // defined nowhere. The text is taken by value, so the caller's string is not changed.
    auto pinned = [](std::string text) {
        return text.insert(text.find("[Model] GOOD"), "[Pin] signal_name model_name\n9 s9 NOWHERE\n");
    };
    struct Case {
        const char* name;
        std::string text;
        int result;
        const char* reason;  // the refusal, from the file's name on
    };
    // The first five cases have a fault that must not stop GOOD from loading; the other five have
    // one that must. In the refused cases the line number points at the faulty line itself, such
    // as 16 for PART's C_comp: eight lines of prefix with two pin rows, five of GOOD, then the
    // third line of PART.
    const Case cases[] = {
        {"NA typ rows of another model", withHead(good + other + gap + "[End]\n"), 0, ""},
        {"NA typ rows of the model", withHead(good + gap + other + "[End]\n"), 0, ""},
        {"another model without C_comp", withHead(good + "[Model] OTHER\nModel_type Input\n[End]\n"), 0, ""},
        {"a [Pin] row naming no model", pinned(withHead(good + "[End]\n")), 0, ""},
        {"a selector naming no model", withHead("[Model Selector] SEL\nGOOD\nGONE\n" + good + "[End]\n"), 0, ""},
        {"the model without C_comp",
         withHead("[Model] GOOD\nModel_type Output\n" + std::string(kDrive) + other + "[End]\n"),
         IBIS_IMPORT_FAULTY, "f.ibs, line 9) - [Model] GOOD has no C_comp"},
        {"a scheduled model's fault",
         withHead(std::string("[Model] GOOD\nModel_type Output\nC_comp 1p 1p 1p\n[Driver Schedule]\nPART 0 NA 0 NA\n"
                              "[Model] PART\nModel_type Output\nC_comp p1 1p 1p\n") + kDrive + "[End]\n"),
         IBIS_IMPORT_FAULTY, "f.ibs, line 16) - [Model] PART: C_comp typ \"p1\" is not a number"},
        {"an added submodel's fault",
         withHead(good + "[Add Submodel]\nhold All\n[Submodel] hold\nSubmodel_type Bus_hold\n[Pullup]\n0 0 NA NA\n"
                  "1 x NA NA\n[End]\n"),
         IBIS_IMPORT_FAULTY, "f.ibs, line 27) - [Submodel] hold: [Pullup] typ current \"x\" is not a number"},
        {"the frame: no [Manufacturer]",
         "[IBIS Ver] 3.2\n[Component] CHIP\n[Package]\nR_pkg 0 NA NA\n" + ibisfix::PinsFor(good) + good + "[End]\n",
         IBIS_IMPORT_FAULTY, "f.ibs, line 2) - [Component] CHIP has no [Manufacturer]"},
        {"the frame: the file ends without [End]", withHead(good + other), IBIS_IMPORT_FAULTY,
         "f.ibs, line 24) - file ends without [End]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& text = c.text;
        tmp.Write("f.ibs", text);
        if (models)
            cmHashFree(&models);
        if (submodels)
            cmHashFree(&submodels);
        // A separate check of the same text, used to prove that the accepted files really contain
        // a fault. Without it, an accepted case could pass merely because its text had none.
        TIbsChecker checker;
        checker.CheckText("f.ibs", text);
        std::string reason;
        const char* m = "good";
        const char* f = "f.ibs";
        EXPECT_EQ(ibisLoadFiles(1, &m, &f, &models, &submodels, cmGetContext(), &reason), c.result) << reason;
        EXPECT_EQ(reason.empty() ? std::string() : reason.substr(reason.find('(') + 1), c.reason);
        if (c.result == 0) {
            EXPECT_GT(checker.Errors(), 0) << "the check still reports the fault";
            ibisModelRecord* r = Find("f.ibs", "GOOD");
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->modelType, IBIS_OUTPUT);
        }
    }
}

// The rows whose typ is NA stay in the record with typ not given (the other corners use them) and
// are listed with their line and the check's text.
TEST_F(TImport, RowsWithoutTypAreListed)
{
    tmp.Write("g.ibs", withHead("[Model] IN\nModel_type Input\nC_comp 1p 1p 1p\n[GND Clamp]\n-1 -0.1 NA NA\n"
                                "846.00000000E-3 NA 0 1m\n1.8 NA 0 2m\n[End]\n"));
    ASSERT_EQ(Load("in", "g.ibs"), 0);
    ibisModelRecord* r = Find("g.ibs", "IN");
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->iv, nullptr);
    // Rows with NA for typ still count: all three are stored, and row 1 keeps its max of 1m as
    // 1e-3 in column 3.
    ASSERT_EQ(r->iv->nGndClamp, 3);
    EXPECT_EQ(r->iv->gndClamp[1][1], NOT_GIVEN);
    EXPECT_EQ(r->iv->gndClamp[1][3], 1e-3);
    std::vector<std::pair<unsigned long, std::string>> gaps;
    for (const ibisTypGap* g = r->typGaps; g; g = g->next) {
        EXPECT_EQ(g->table, IBIS_TABLE_GND_CLAMP);
        gaps.push_back({g->line, g->text});
    }
    // The message repeats the voltage as the file spells it, 846.00000000E-3, and not as a
    // converted number.
    EXPECT_EQ(gaps, (std::vector<std::pair<unsigned long, std::string>>{
                        {13, "[Model] IN: [GND Clamp] row of 846.00000000E-3 has NA in its typ column"},
                        {14, "[Model] IN: [GND Clamp] row of 1.8 has NA in its typ column"}}));
}

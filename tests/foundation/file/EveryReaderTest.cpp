// Every reader of the library, handed a device without end, a FIFO nobody writes to and a
// directory under the file name it expects: each refuses at once (a reader that waited or read on
// would be ended by the child's time limit) and, where it reports, names the reason.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "ami/param/TAMIParam.h"
#include "ami/abi/TAmiLibrary.h"
#include "ami/records/TCallRecord.h"
#include "cmlib/expand/cmDeckInclude.h"
#include "cmlib/ibis/kit/TIbsChecker.h"
#include "cmlib/rlgc/lcfModel.h"
#include "cmlib/util/cmPool.h"
#include "cmlib/devices/vptn/vpsPattern.h"
#include "common/ChildProcess.h"
#include "common/TempDir.h"
#include "foundation/Crypt.h"
#include "foundation/DataTable.h"
#include "foundation/Digest.h"
#include "foundation/FileRewrite.h"
#include "foundation/FileUtil.h"
#include "foundation/TCfgObject.h"
#include "foundation/TException.h"
#include "foundation/TLogger.h"
#include "foundation/TextLines.h"
#include "wfm/citi/TCTReader.h"
#include "wfm/raw/TRawReader.h"
#include "wfm/tab/TTabReader.h"
#include "wfm/tr0/TTr0Reader.h"
#include "wfm/ts/TTSReader.h"

namespace {

using namespace ORV;
using orvtest::RunChild;
using orvtest::TempDir;

// What a reader did: refused (no data, failure result) and the text it reported, if any.
struct TOutcome {
    // Starts as false, so an outcome counts as a refusal only where a reader's lambda or Catching
    // sets it.
    bool refused = false;
    // Left empty by readers that have no way to hand back a reason; the test then skips its checks
    // on the text.
    std::string report;
};

// One row of the table: read calls a library reader on the path and translates that reader's own
// sign of failure (false, 0, a negative count, an empty string or an exception) into a TOutcome.
struct TReader {
    const char* name;
    const char* fileName;  // the name the reader's callers give such files
    std::function<TOutcome(const std::string& path)> read;
};

// The smallest settings class the tests can load: one entry, KEY, and a Validate that accepts
// anything, so validation cannot be the cause of a failed Load.
class TSettings : public TCfgObject {
public:
    TSettings() : TCfgObject(1, 0, nullptr) { DefineEntry(0, "KEY", "a key"); }
    bool Validate() override { return true; }
};

// Runs f and turns what it throws into the reported text.
template <class F>
TOutcome Catching(F f)
{
    // Without an exception f's own verdict stands; with one of the types below the outcome is a
    // refusal carrying the thrown text. An exception of another type leaves this function.
    try {
        return f();
    } catch (TException* e) {
        // TException is thrown by pointer, so the handler has to delete it. The text is copied
        // into the outcome first, because what() may point into the object.
        TOutcome o{true, e->what()};
        delete e;
        return o;
    } catch (const std::exception& e) {
        return {true, e.what()};
    } catch (const std::string& text) {
        // A bare std::string is not a std::exception and would pass the handler above.
        return {true, text};
    }
}

// Builds the table anew for a given scratch directory, which receives the output of the readers
// that copy or rewrite a file. Those lambdas capture scratch by value, as they outlive this call.
// The lambdas create their reader objects and result containers inside the call, so no reader sees
// what another left behind.
std::vector<TReader> Readers(const std::string& scratch)
{
    return {
        {"gReadLines", "t.txt", [](const std::string& p) {
             std::vector<std::string> lines;
             std::string error;
             // A count of 0 is a clear sign of refusal here, since even an empty file yields one
             // line. The vector must be empty too, so that no partly read text is passed on.
             const bool refused = gReadLines(p, lines, false, &error) == 0 && lines.empty();
             return TOutcome{refused, error};
         }},
        {"gReadTable", "t.csv", [](const std::string& p) {
             TTable t;
             return TOutcome{gReadTable(p, t, ",", true) == 0 && t.empty(), ""};
         }},
        {"gReadDataTable", "t.csv", [](const std::string& p) {
             // This reader may fail by a false result or by throwing; Catching makes both count as
             // a refusal.
             return Catching([&] {
                 TTable t;
                 return TOutcome{!gReadDataTable(p, -1, nullptr, t, LOG_ERROR), ""};
             });
         }},
        {"gReadNamedColumns", "t.csv", [](const std::string& p) {
             TTable t;
             // A count of 0 and a negative error result are both taken as refusal; a positive
             // count would mean that data was read.
             return TOutcome{gReadNamedColumns(p, {"a"}, ",", t) <= 0, ""};
         }},
        {"gReadMatchingColumns", "t.csv", [](const std::string& p) {
             TTable t;
             return TOutcome{gReadMatchingColumns(p, {"a.*"}, t, ",") <= 0, ""};
         }},
        {"gReadXYTable", "t.txt", [](const std::string& p) {
             std::vector<std::vector<double>> t;
             return TOutcome{gReadXYTable(p, t, false) <= 0, ""};
         }},
        {"gCheckFileDigest", "t.txt", [](const std::string& p) {
             return TOutcome{!gCheckFileDigest(p, "MARK"), ""};
         }},
        {"gFileSize", "t.txt", [](const std::string& p) { return TOutcome{gFileSize(p) <= 0, ""}; }},
        {"gCopyTextFile", "t.txt", [scratch](const std::string& p) {
             // The call's own result is not looked at. The verdict comes from the copy, whose size
             // must be 0: content taken from the endless device would make it larger.
             gCopyTextFile(p, scratch + "/copy.txt");
             return TOutcome{gFileSize(scratch + "/copy.txt") == 0, ""};
         }},
        {"gRewriteFileByPatterns", "t.txt", [scratch](const std::string& p) {
             return TOutcome{!gRewriteFileByPatterns(p, scratch + "/rw.txt", {"a"}, {"b"}, false), ""};
         }},
        {"gSubstituteNames", "t.txt", [scratch](const std::string& p) {
             return TOutcome{!gSubstituteNames(p, scratch + "/sub.txt", {"a"}, {"b"}, "<@>", "@"), ""};
         }},
        {"gDecryptFileToString", "t.ens", [](const std::string& p) {
             // The function returns the decrypted text itself, so an empty string stands for
             // failure unless it throws, which Catching turns into a refusal with a reason.
             return Catching([&] { return TOutcome{gDecryptFileToString(p, "phrase").empty(), ""}; });
         }},
        {"TCfgObject::Load", "t.cfg", [](const std::string& p) {
             TSettings settings;
             return TOutcome{!settings.Load(p), ""};
         }},
        {"TAMIParam::ParseFile", "t.ami", [](const std::string& p) {
             TAMIParam tree;
             return TOutcome{!tree.ParseFile(p), ""};
         }},
        {"LoadInitRecord", "r.txt", [](const std::string& p) {
             double matrix[4] = {0, 0, 0, 0};
             TRecordText out, msg;
             return TOutcome{!LoadInitRecord(p, matrix, 4, out, msg), ""};
         }},
        {"LoadGetWaveRecord", "r.txt", [](const std::string& p) {
             double wave[4] = {0, 0, 0, 0}, clocks[4] = {0, 0, 0, 0};
             TRecordText out;
             return TOutcome{!LoadGetWaveRecord(p, wave, 4, clocks, 4, out), ""};
         }},
        {"LoadResolveRecord", "r.txt", [](const std::string& p) {
             double bitTime = 0;
             TRecordText out;
             return TOutcome{!LoadResolveRecord(p, &bitTime, out), ""};
         }},
        {"TRawReader", "w.raw", [](const std::string& p) {
             TRawReader r(nullptr);
             // A false result alone is not enough: items left over from a partial read would still
             // be visible to a caller.
             return TOutcome{!r.Read(p) && r.ItemCount() == 0, ""};
         }},
        {"TTr0Reader", "w.tr0", [](const std::string& p) {
             TTr0Reader r(nullptr);
             return TOutcome{!r.Read(p), ""};
         }},
        {"TTSReader", "n.s2p", [](const std::string& p) {
             TTSReader r(nullptr);
             return TOutcome{!r.Read(p), ""};
         }},
        {"TTabReader", "m.tab", [](const std::string& p) {
             return Catching([&] {
                 TTabReader r(nullptr);
                 return TOutcome{!r.Read(p), ""};
             });
         }},
        {"TCTReader", "s.cti", [](const std::string& p) {
             TCTReader r(nullptr);
             return TOutcome{!r.Read(p), ""};
         }},
        {"cmReadDeckLines", "d.sp", [](const std::string& p) {
             std::vector<std::string> lines;
             return TOutcome{!cmReadDeckLines(p, lines) && lines.empty(), ""};
         }},
        {"TIbsChecker::Check", "b.ibs", [](const std::string& p) {
             TIbsChecker checker;
             // Current() must be null as well, so that a refused file leaves no half-built model
             // behind.
             return TOutcome{!checker.Check(p) && !checker.Current(), ""};
         }},
        {"TAmiLibrary::Load", "u.so", [](const std::string& p) {
             TAmiLibrary lib;
             std::string error;
             // Hands the error text on, so the checks on the path and the reason apply to this
             // reader too.
             return TOutcome{!lib.Load(p, error), error};
         }},
    };
}

// A file of the given kind under the given name in dir.
std::string MakeFile(const TempDir& dir, const std::string& kind, const std::string& name)
{
    const std::string path = dir.File(name);
    // A link to /dev/zero puts an endless device under the wanted name without the privileges that
    // mknod would need. The FIFO has no writer, so a plain blocking open for reading would wait on
    // it. A kind that matches neither string becomes a directory.
    if (kind == "endless device")
        EXPECT_EQ(0, ::symlink("/dev/zero", path.c_str()));
    else if (kind == "FIFO")
        EXPECT_EQ(0, ::mkfifo(path.c_str(), 0600));
    else
        EXPECT_EQ(0, ::mkdir(path.c_str(), 0700));
    return path;
}

TEST(EveryReader, RefusesDevicesFifosAndDirectoriesAtOnce)
{
    for (const char* kind : {"endless device", "FIFO", "directory"}) {
        TempDir dir;
        // Several readers expect the same file name, such as t.txt, so the entry is removed at the
        // end of each turn; otherwise the next symlink, mkfifo or mkdir would fail with EEXIST.
        // unlink takes away a link or FIFO and rmdir a directory, and the call that does not fit
        // the kind simply fails.
        for (const TReader& reader : Readers(dir.Path())) {
            SCOPED_TRACE(std::string(reader.name) + " on " + kind);
            // The prefix goes in front so that the extension stays as the reader expects it: t.csv
            // becomes ft.csv for the FIFO and xt.csv for the other two kinds. Only "FIFO" starts
            // with a capital F.
            const std::string path = MakeFile(dir, kind, std::string(kind[0] == 'F' ? "f" : "x") + reader.fileName);
            // The read happens in a child process, so a reader that blocks fails the test instead
            // of hanging it. Two results come back: the reported text through the report file, and
            // the verdict through the exit status, 0 for refused and 1 for accepted.
            const orvtest::TChildResult r = RunChild(dir, [&](const std::string& report) {
                const TOutcome o = reader.read(path);
                orvtest::WriteFile(report, o.report);
                return o.refused ? 0 : 1;
            }, 20);
            // A child that was stopped or killed has no exit status to judge, so these two
            // assertions come before the status check. Either one ends the whole test, leaving the
            // remaining readers and kinds untried; TempDir still clears the directory.
            ASSERT_FALSE(r.timedOut) << "the reader waited or read on";
            ASSERT_TRUE(r.exited) << "signal " << r.signal;
            EXPECT_EQ(0, r.status) << "the reader took it for a file: " << r.report;
            // A reported reason names the file and, for a device or FIFO, says what is wrong.
            if (!r.report.empty()) {
                // The full path is looked for, not just the file name, so the message must
                // identify the very file that was passed in.
                EXPECT_NE(std::string::npos, r.report.find(path)) << r.report;
                if (std::string(kind) != "directory")
                    EXPECT_NE(std::string::npos, r.report.find("is not a regular file")) << r.report;
            }
            ::unlink(path.c_str());
            ::rmdir(path.c_str());
        }
    }
}

// A UTF-8 byte-order mark before the first line (Windows editors write one) is no part of a
// text file: every text reader reads such a file as it reads the file without it.
TEST(EveryTextReader, ByteOrderMarkIsNoPartOfTheText)
{
    // A sample text together with a function that reads it and condenses the result into a string.
    // Comparing two such strings stands in for comparing the readers' different result types.
    struct TTextReader {
        const char* name;
        const char* fileName;
        std::string text;
        std::function<std::string(const std::string& path)> summary;  // empty when refused
    };
    const std::vector<TTextReader> readers = {
        {"TTSReader", "n.s1p", "# Hz S RI R 50\n1e9 0.5 0.25\n2e9 0.4 0.125\n", [](const std::string& p) {
             TTSReader r(nullptr);
             // The count is checked before index 1 is used below, and it also catches a file whose
             // first data line got lost.
             if (!r.Read(p) || r.PointCount() != 2)
                 return std::string();
             return std::to_string(r.XData()[1]) + " " + std::to_string(r.Items()[1][0][0].imag());
         }},
        {"TCTReader", "s.cti",
         "CITIFILE A.01.00\nNAME N\nVAR FREQ MAG 2\nDATA S[1,1] RI\nVAR_LIST_BEGIN\n1E9\n2E9\nVAR_LIST_END\n"
         "BEGIN\n0.5,0.25\n0.4,0.125\nEND\n",
         [](const std::string& p) {
             TCTReader r(nullptr);
             if (!r.Read(p) || r.PointCount() != 2)
                 return std::string();
             // Joins a value from the header and one from the last data row, so the summary
             // depends on both ends of the file.
             return r.ModelName() + " " + std::to_string(r.Items()[1][0][0].imag());
         }},
        {"lcfParseFile", "m.lcf", "MODEL \"LINE\"\nL 1,1 = 3\nC 1,1 = 1\nEND\n", [](const std::string& p) {
             cmPool* pool = nullptr;
             cmPoolCreate(4096, &pool);
             lcfModel* head = nullptr;
             std::string out;
             // 0 means success for this parser, the reverse of the readers that return true.
             if (lcfParseFile(p.c_str(), &pool, &head) == 0 && head)
                 out = std::string(head->name) + " " + std::to_string(head->first->L[0][0]);
             // Freed only after the name and the L value were copied into out, because the model
             // comes from a parse that was given this pool. The call is reached on failure as
             // well.
             cmPoolFree(pool);
             return out;
         }},
        {"TIbsChecker::Check", "b.ibs",
         "[IBIS Ver] 3.2\n[Component] C\n[Manufacturer] M\n[Package]\nR_pkg 0 NA NA\nL_pkg 0 NA NA\n"
         "C_pkg 0 NA NA\n[Pin] signal_name model_name\n1 in RCV\n[Model] RCV\nModel_type Input\n"
         "C_comp 1p NA NA\n[Voltage Range] 3.3 NA NA\n[End]\n",
         [](const std::string& p) {
             TIbsChecker checker;
             // DetectVersion is a separate static call on the path, so it has to cope with the
             // mark independently of Check. Warnings count as failure too, since a mark taken for
             // text might cause no more than a warning.
             if (TIbsChecker::DetectVersion(p).major != 3 || !checker.Check(p) || checker.Errors() ||
                 checker.Warnings() || !checker.Current())
                 return std::string();
             return checker.Current()->version + " " + checker.Current()->models.at(0).name;
         }},
        {"cmReadDeckLines", "d.sp", "deck title\nR1 1 0 1k\n.end\n", [](const std::string& p) {
             std::vector<std::string> lines;
             // The title is the first line, the one a mark would stick to if it were kept.
             return cmReadDeckLines(p, lines) ? lines.at(0) : std::string();
         }},
        {"gReadLines", "t.txt", "first\nsecond\n", [](const std::string& p) {
             std::vector<std::string> lines;
             // At least 2 rather than exactly 2, because the final line break adds an empty third
             // line.
             return gReadLines(p, lines, false) >= 2 ? lines[0] + "|" + lines[1] : std::string();
         }},
        {"TCfgObject::Load", "t.cfg", "KEY = value\n", [](const std::string& p) {
             TSettings settings;
             // KEY opens the file, so a mark left in place would become part of the key and the
             // lookup would not find the entry.
             return settings.Load(p) ? settings.GetValue("KEY") : std::string();
         }},
        {"vpsBitText", "p.txt", "1100\n0011\n", [](const std::string& p) {
             std::string bits;
             return vpsBitText(p, 0, bits) == VPS_OK ? bits : std::string();
         }},
        {"TAMIParam::ParseFile", "t.ami", "(model (Gain 2))\n", [](const std::string& p) {
             TAMIParam tree;
             std::string value;
             return tree.ParseFile(p) && tree.FindText("Gain", value) ? value : std::string();
         }},
    };
    TempDir dir;
    for (const TTextReader& reader : readers) {
        SCOPED_TRACE(reader.name);
        const std::string plain = reader.summary(dir.Write(reader.fileName, reader.text));
        // Has to come first: if a reader refused both files, two empty summaries would compare
        // equal and the test would pass without having read anything.
        ASSERT_FALSE(plain.empty()) << "the plain file does not read";
        // Write truncates, so the same path now holds the three bytes EF BB BF followed by the
        // same text. The plain summary was taken before this overwrite.
        EXPECT_EQ(plain, reader.summary(dir.Write(reader.fileName, "\xEF\xBB\xBF" + reader.text)));
    }
}

}  // namespace

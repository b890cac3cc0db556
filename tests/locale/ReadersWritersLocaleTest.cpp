// Every reader and writer of the library under a host's decimal-comma locale: the numbers read
// and the files written are those of the "C" locale, byte for byte. The inputs are the fuzz
// targets' seed files (every reader has them) and a few fixtures of numbers with decimal points.

#include "locale/LocaleRun.h"

#include "ami/exports/AMIExports.h"
#include "ami/param/TAMIParam.h"
#include "ami/records/TCallRecord.h"
#include "cmlib/convolution/integrator.h"
#include "cmlib/devices/port/portTouchstone.h"
#include "cmlib/devices/sprm/sparamData.h"
#include "cmlib/devices/sprm/sparamSettings.h"
#include "cmlib/devices/vptn/vpsPattern.h"
#include "cmlib/fit/diffModel.h"
#include "cmlib/ibis/kit/TIbsChecker.h"
#include "cmlib/ibis/kit/ibsFile.h"
#include "cmlib/rlgc/lcfModel.h"
#include "cmlib/util/cmPool.h"
#include "foundation/DataTable.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "foundation/TException.h"
#include "foundation/TLogger.h"
#include "fsvr/core/FSvrComplex.h"
#include "fsvr/core/FSvrRecordOps.h"
#include "fsvr/driver/TORVFSvr.h"
#include "fsvr/mesh/FSvrTriangulateIo.h"
#include "fsvr/mesh/TriMeshFrontEnd.h"
#include "fsvr/stackup/TStackup.h"
#include "fsvr/stub/FSvrParsedInput.h"
#include "fsvr/stub/FSvrStubSolvers.h"
#include "fsvr/writers/FSvrModelWriters.h"
#include "fuzz/foundation/FuzzSettings.h"
#include "stages/ctle/CtleResponse.h"
#include "variants/stages/ctle/OlderCtleResponse.h"
#include "wfm/citi/TCTReader.h"
#include "wfm/core/WfmText.h"
#include "wfm/csv/TCsvWriter.h"
#include "wfm/raw/TRawReader.h"
#include "wfm/raw/TRawWriter.h"
#include "wfm/tab/TTabReader.h"
#include "wfm/tr0/TTr0Reader.h"
#include "wfm/ts/TTSReader.h"
#include "wfm/wfm.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <regex>

using namespace orvlocale;
using orvtest::ReadFile;
using orvtest::WriteFile;

namespace {

// For seeds whose target takes the whole file as input. Seeds that start with a selector byte go
// through AfterSelector instead, or that byte would be read as data.
std::string Bytes(const std::string& seed) { return ReadFile(seed); }

// The seed file without its first byte (the fuzz targets' selector), written to name.
std::string AfterSelector(const std::string& seed, const std::string& name, unsigned char& selector)
{
    // The file lands in the row's current folder and replaces what an earlier seed left under the
    // same name. A seed of the bytes 3, "a", "b" gives selector 3 and a file "ab"; an empty seed
    // gives selector 0 and an empty file, so substr(1) is not called on an empty string.
    const std::string all = ReadFile(seed);
    selector = all.empty() ? 0 : static_cast<unsigned char>(all[0]);
    WriteFile(name, all.empty() ? std::string() : all.substr(1));
    return name;
}

// The bar keeps cell borders visible: the cells "a", "" and "b" become "a||b", so an empty or
// shifted cell changes the text. A row without cells still gives an empty line.
std::string Table(const ORV::TTable& table)
{
    std::string s;
    for (const ORV::TRow& row : table) {
        for (size_t i = 0; i < row.size(); ++i)
            s += (i ? "|" : "") + row[i];
        s += "\n";
    }
    return s;
}

// Also called on a reader whose read was refused, so a missing axis or column (a null pointer)
// must print as an empty list. Whatever a refused read left behind is compared too.
std::string WaveReader(ORV::TWfmReader<double*>& r)
{
    std::string s = "points " + std::to_string(r.PointCount()) + " x " + r.XName() + "\n";
    for (const std::string& n : r.ColumnNames())
        s += n + " ";
    s += "\nx: " + Nums(r.XData(), r.XData() ? r.PointCount() : 0) + "\n";
    for (int k = 0; k < r.ItemCount(); ++k)
        s += std::to_string(k) + ": " + Nums(r.Data(k), r.Data(k) ? r.PointCount() : 0) + "\n";
    return s;
}

// Prints one line per matrix, its entries row by row as "re,im". Like WaveReader it must cope with
// a refused read: null impedances, a null axis or a null matrix add no numbers, and the lines
// around them stay.
std::string NetReader(ORV::TSpReader& r)
{
    const int n = r.PortCount();
    std::string s = "ports " + std::to_string(n) + " points " + std::to_string(r.PointCount()) +
                    " type " + std::to_string(r.MatrixType()) + " format " + std::to_string(r.DataFormat()) +
                    " model " + r.ModelName() + "\nz: " + Nums(r.RefImpedances(), r.RefImpedances() ? n : 0) +
                    "\nx: " + Nums(r.XData(), r.XData() ? r.PointCount() : 0) + "\n";
    for (int k = 0; k < r.ItemCount(); ++k) {
        ORV::TCplxMatrix m = r.Data(k);
        for (int i = 0; m && i < n; ++i)
            for (int j = 0; j < n; ++j)
                s += Num(m[i][j].real()) + "," + Num(m[i][j].imag()) + " ";
        s += "\n";
    }
    return s;
}

// Masks the texts that change from run to run (dates, times).
std::string WithoutDates(const std::string& text)
{
    // The two child processes run one after the other, so a time of writing that is left in would
    // make a row differ without any locale fault. The patterns are static because building a regex
    // is slow and this function runs for nearly every file written.
    static const std::regex date(R"(\d{2}-\d{2}-\d{4} \d{2}:\d{2}:\d{2})");
    // The word borders keep the mask to runs of exactly 14 digits that start with 2. Longer
    // numbers stay, but a plain 14-digit value starting with 2 would be masked as well and its
    // digits no longer compared.
    static const std::regex digits(R"(\b2\d{13}\b)");  // yyyymmddhhmmss
    // The dot does not match a line end, so the mask stays within one line, where it reaches to
    // the last " by".
    static const std::regex stamp(R"(GENERATED ON .* by)");
    std::string t = std::regex_replace(text, date, "<date>");
    t = std::regex_replace(t, digits, "<date>");
    // Runs last and takes whatever stands between the two words, so a stamp whose date became
    // "<date>" above still ends as "GENERATED ON <time> by".
    return std::regex_replace(t, stamp, "GENERATED ON <time> by");
}

// Keeps three cases apart that a bare number would merge: "-" for an absent triple, "NA" for one
// value not given, and a real 0. With typ 3.3, no min and max 3.6 the text is "3.3/NA/3.6".
std::string Triple(const ORV::TIbsTriple& t)
{
    if (!t.present)
        return "-";
    auto v = [](const ORV::TIbsValue& x) { return x.given ? Num(x.value) : std::string("NA"); };
    return v(t.typ) + "/" + v(t.min) + "/" + v(t.max);
}

// Each row reads "x:typ,min,max" with NA for a value not given. A table without rows gives an
// empty line, so the tables printed after it keep their place.
std::string IbisRows(const std::vector<ORV::TIbsRow>& rows)
{
    std::string s;
    for (const ORV::TIbsRow& r : rows)
        s += Num(r.x) + ":" + (r.typ.given ? Num(r.typ.value) : "NA") + "," +
             (r.min.given ? Num(r.min.value) : "NA") + "," + (r.max.given ? Num(r.max.value) : "NA") + " ";
    return s + "\n";
}

// The AMI exports on a channel pulse and an aggressor, a block of bits through GetWave, and the
// files the model writes into the current folder.
std::string AmiModel(const std::string& params)
{
    // A bit of 100 ps holds 32 samples of 3.125 ps. The impulse matrix stores its columns one
    // after the other, 256 entries for the channel and then 256 for the aggressor, which is why it
    // has 2 * rows entries while AMI_Init is told of one aggressor.
    const long rows = 256;
    const double dt = 3.125e-12, ui = 100e-12;
    std::vector<double> impulse(2 * rows, 0.0);
    // A Gaussian centred on sample 40. The integral of exp(-x * x) is the square root of pi, and
    // one unit of x is 12 samples of dt, so the divisor gives the pulse an area of 1. The
    // aggressor gets a tenth of it.
    for (long i = 0; i < rows; ++i) {
        const double x = (i - 40.0) / 12.0;
        impulse[size_t(i)] = std::exp(-x * x) / (12.0 * std::sqrt(M_PI) * dt);
        impulse[size_t(rows + i)] = 0.1 * impulse[size_t(i)];
    }
    // AMI_Init takes the parameters as a writable, zero-ended string, so they are copied into a
    // buffer of their own and the end is added by hand.
    std::vector<char> in(params.begin(), params.end());
    in.push_back('\0');
    char* out = nullptr;
    char* msg = nullptr;
    void* handle = nullptr;
    const long rc = AMI_Init(impulse.data(), rows, 1, dt, ui, in.data(), &out, &handle, &msg);
    // The impulse is printed after the call because AMI_Init changes it in place. The texts are
    // copied into s at once, since the pointers belong to the model and must not be read after
    // AMI_Close. Null pointers print as empty text.
    std::string s = "init " + std::to_string(rc) + "\nout: " + (out ? out : "") + "\nmsg: " + (msg ? msg : "") +
                    "\nimpulse: " + Nums(impulse) + "\n";
    // Without a handle there is no model to run or close. The return code and message are in the
    // text by then, so a refused model is compared too.
    if (handle) {
        // 640 samples are 20 bits of 32 samples. The clocks have one entry more than the wave,
        // which leaves room for an end mark behind the last clock time.
        std::vector<double> wave(640), clocks(wave.size() + 1, 0.0);
        // A fixed bit pattern that repeats every 7 bits: bit 0 gives 3 and is high, bit 1 gives 8
        // % 7 = 1 and is high, bit 2 gives 13 % 7 = 6 and is low. The seven bits read 1100110, the
        // same in both runs without a random source.
        for (size_t i = 0; i < wave.size(); ++i)
            wave[i] = ((i / 32) * 5 + 3) % 7 < 4 ? 0.5 : -0.5;
        char* waveOut = nullptr;
        const long w = AMI_GetWave(wave.data(), long(wave.size()), clocks.data(), &waveOut, handle);
        s += "wave " + std::to_string(w) + ": " + Nums(wave) + "\nclocks: " + Nums(clocks) +
             "\nout: " + (waveOut ? waveOut : "") + "\n";
        AMI_Close(handle);
    }
    // Listed after AMI_Close, so files written on closing are in the text as well. The folder
    // belongs to the row and is not emptied between calls: the row's own inputs and files left by
    // earlier seeds show up again.
    for (const std::string& f : orvtest::ListFolder("."))
        s += "file " + f + ":\n" + WithoutDates(ReadFile(f)) + "\n";
    return s;
}

// A plain, case-sensitive search in the whole text, kept broad on purpose of staying local: one
// slash anywhere, even in a value that is no path, leaves the seed out. True means that the seed
// is skipped.
bool RefusedAmi(const std::string& text)
{
    // Seeds that name other files or programs (the proxy, the SPICE stage) run elsewhere.
    return text.find_first_of("/\\") != std::string::npos || text.find("PROXY") != std::string::npos ||
           text.find("SPICE") != std::string::npos || text.find("SPC_") != std::string::npos;
}

// RLGC matrices of n lines at three frequencies, values over many decades.
struct TRlgcPoints {
    // The list starts with three null pointers, which fsvrNewRlgc then fills through the reference
    // p. The count of three must stay equal to the number of entries in freqs and to the 3 the
    // callers pass to the writer.
    explicit TRlgcPoints(int32_t n) : points(3, nullptr)
    {
        // k counts on across matrices and points, so equal places in different matrices get
        // different values. The exponents run 0, -3, -6, -9, -12, -2 and so on through all 13
        // values from 0 to -12. Dividing by 3 gives numbers without a short decimal form, so the
        // writers must round. The first value is 1.25 / 3 = 0.41666...
        int k = 0;
        for (ORV::FSvrRlgc*& p : points) {
            ORV::fsvrNewRlgc(n, &p);
            for (double** M : {p->R, p->L, p->G, p->C})
                for (int32_t i = 0; i < n; ++i)
                    for (int32_t j = 0; j < n; ++j)
                        M[i][j] = (i == j ? 1.25 : -0.125) * std::pow(10.0, -(3 * k++ % 13)) / 3.0;
        }
    }
    // The object owns its points. Keep it where it is made and hand on the pointers only, because
    // a copy would hold the same pointers and free them a second time.
    ~TRlgcPoints()
    {
        for (ORV::FSvrRlgc* p : points)
            ORV::fsvrFreeRlgc(p);
    }
    std::vector<ORV::FSvrRlgc*> points;
    // Belongs to points by index: freqs[k] is the frequency of points[k]. The values rise.
    const std::vector<double> freqs = {1.5e6, 2.25e9, 1e10};
};

// A W-element table model of two lines as the field solver writes it.
std::string WrittenTableModel()
{
    // The points must live until the writer returns, which is why they are held in a local here
    // and not made inside the call.
    const TRlgcPoints pair(2);
    std::string text;
    ORV::fsvrWriteTableModel(text, 3, pair.points.data(), pair.freqs.data(), "PAIR", false);
    return text;
}

// Each row runs in a folder of its own, so rows may use the same file names, while the seeds
// within one row share the folder. The text a row returns must not be empty and must not hold
// anything that changes between runs, such as times or pointer values. Results are matched by the
// row's index.
const std::vector<TRow>& Rows()
{
    static const std::vector<TRow> rows = {
        {"text and number helpers",
         [] {
             std::string s;
             // Each input aims at one edge. "1,5" is the sharpest: a parser bound to the locale
             // stops at the comma under C and gives 1, but reads 1.5 under de_DE. "1.5e400" is too
             // large for a double, "2.5e-320" is below the normal range, and " 42abc" has a blank
             // before and letters behind.
             for (const char* t : {"1.5", "-2.5e-3V", ".5", "1e3", "1,5", "1.5e400", " 42abc", "2.5e-320"}) {
                 s += std::string(t) + ": ";
                 // strToDouble reports a bad number by throwing text, while the two readers below
                 // return false. All of them end as "refused", so one line shows how the four
                 // parsers treat the same input.
                 try {
                     s += Num(ORV::strToDouble(t));
                 } catch (const std::string&) {
                     s += "refused";
                 }
                 // Set back for each input, since gReadReal and wfmReadDouble share it. It is
                 // printed only when the reader says it succeeded.
                 double v = 0.0;
                 s += " " + (ORV::gReadReal(t, v) ? Num(v) : std::string("refused"));
                 s += " " + Num(ORV::gStrtod(t, nullptr));
                 s += " " + (ORV::wfmReadDouble(t, t + std::strlen(t), v) ? Num(v) : std::string("refused"));
                 s += "\n";
             }
             // The other direction, numbers to text. The integer 1234567 is there because a
             // decimal-comma locale may also group digits, as in 1.234.567, which the fractions
             // would not show.
             s += ORV::toText(0.1) + " " + ORV::toText(1234567.0) + " " + ORV::toText(1234567) + " " +
                  ORV::gFormat("%g %f %.3e", 2.5, -0.125, 6.02e23) + " " + ORV::wfmTextG(1.5e-9) + "\n";
             return s;
         }},
        {"configuration files",
         [] {
             std::string s;
             for (const std::string& seed : Seeds("foundation", "Config")) {
                 WriteFile("s.cfg", Bytes(seed));
                 // New settings for each seed, so no value carries over from the seed before. The
                 // child with the prefix "SUB_" is linked before Load, so that the file can reach
                 // both.
                 orvfuzz::TFuzzSettings root(""), child("SUB_");
                 root.child = &child;
                 // A file that does not load is not skipped: the values and the saved file that
                 // follow then show the state a failed load leaves.
                 s += BaseName(seed) + ": " + (root.Load("s.cfg") ? "loaded" : "not loaded");
                 for (int i = 0; i < 3; ++i)
                     s += " [" + root.Value(i) + "] [" + child.Value(i) + "]";
                 root.Save("saved.cfg");
                 s += "\n" + WithoutDates(ReadFile("saved.cfg")) + "\n";
             }
             return s;
         }},
        {"comma tables and number columns",
         [] {
             std::string s;
             for (const std::string& seed : Seeds("foundation", "Csv")) {
                 WriteFile("t.csv", Bytes(seed));
                 ORV::TTable table;
                 s += BaseName(seed) + ": " + std::to_string(ORV::gReadNamedColumns("t.csv", {"time", "v(out)", "a"}, ", \t", table)) +
                      "\n" + Table(table);
                 // The same file is read with the flag off and on, each time into an empty list,
                 // so rows of the first reading cannot hide a failure of the second.
                 for (bool columns : {false, true}) {
                     std::vector<std::vector<double>> xy;
                     s += "xy " + std::to_string(ORV::gReadXYTable("t.csv", xy, columns)) + ":";
                     for (const std::vector<double>& r : xy)
                         s += " [" + Nums(r) + "]";
                     s += "\n";
                 }
                 // Writes the table of named columns back with another separator and reads the
                 // file as plain text, so the writer is covered as well as the reader.
                 ORV::gWriteRows(table, "rows.txt", ";");
                 s += ReadFile("rows.txt");
             }
             for (const std::string& seed : Seeds("foundation", "DataTable")) {
                 unsigned char selector = 0;
                 const std::string text = ReadFile(AfterSelector(seed, "d.csv", selector));
                 const std::vector<std::string> names = {"freq", "MAG", "ph", "a", "$"};
                 ORV::TTable table;
                 try {
                     // The low three bits give the number argument from -1 to 6, and the next bit
                     // decides whether the column names are passed. Selector 11 gives 11 % 8 - 1 =
                     // 2 and, as 11 & 8 is set, the names.
                     s += BaseName(seed) + ": " +
                          (ORV::gParseDataTable(text, int(selector % 8) - 1, (selector & 8) ? &names : nullptr, table,
                                                ORV::LOG_DEBUG, "d.csv") ? "read" : "not read");
                 } catch (ORV::TException* e) {
                     // The exception comes as a pointer, so the catcher must free it. It leaves
                     // before anything is appended to s, which is why the seed's name is written
                     // again below.
                     delete e;
                     s += BaseName(seed) + ": refused";
                 }
                 s += "\n" + Table(table);
             }
             return s;
         }},
        {"call records",
         [] {
             std::string s;
             for (const std::string& seed : Seeds("ami", "CallRecord")) {
                 WriteFile("r.txt", Bytes(seed));
                 // The sizes are passed along as the room the loaders may fill. The clocks start
                 // at -1 and not at 0, so entries that a loader did not touch can be told from a
                 // clock time of zero.
                 std::vector<double> matrix(64, 0.0), wave(64, 0.0), clocks(65, -1.0);
                 ORV::TRecordText out, msg;
                 double bitTime = 0.0;
                 // The three loaders run on the same file, each in a try of its own, so a refusal
                 // by one does not keep the others from running. When a call throws, its whole
                 // statement is dropped and the line holds only "refused" and the reason.
                 try {
                     s += BaseName(seed) + ": init " + std::to_string(ORV::LoadInitRecord("r.txt", matrix.data(), matrix.size(), out, msg));
                 } catch (const std::string& t) {
                     s += "refused " + t;
                 }
                 try {
                     s += " wave " + std::to_string(ORV::LoadGetWaveRecord("r.txt", wave.data(), wave.size(), clocks.data(), clocks.size(), out));
                 } catch (const std::string& t) {
                     s += "refused " + t;
                 }
                 try {
                     s += " resolve " + std::to_string(ORV::LoadResolveRecord("r.txt", &bitTime, out));
                 } catch (const std::string& t) {
                     s += "refused " + t;
                 }
                 // Printed after refusals too, so values stored before a loader gave up are
                 // compared. The output text is shared by the three loaders and shows what is left
                 // after the last of them.
                 s += "\n" + Nums(matrix) + "\n" + Nums(wave) + "\n" + Nums(clocks) + "\n" + Num(bitTime) + " " + out.text +
                      " " + msg.text + "\n";
             }
             // Values for the writers: 6.02e23 and 1e-300 need exponents, and 0.1 has no exact
             // binary form. The count 5 in the calls below is the length of this array.
             const double matrix[] = {1.5, -2.25e-3, 6.02e23, 1e-300, 0.1};
             char text[] = "(rx (gain 0.5))";
             char* outText = text;
             ORV::SaveInitRecord("init.txt", matrix, 5, 0, 3.125e-12, 1e-10, "(rx (a 1.5))", &outText, &outText);
             ORV::SaveGetWaveRecord("wave.txt", matrix, 5, matrix, 5, &outText);
             ORV::SaveResolveRecord("resolve.txt", 1.25e-10, "(p 0.5)", &outText);
             for (const char* f : {"init.txt", "wave.txt", "resolve.txt"})
                 s += WithoutDates(ReadFile(f));
             return s;
         }},
        {"parameter trees",
         [] {
             std::string s;
             std::vector<std::string> seeds = Seeds("ami", "ParamTree");
             for (const std::string& seed : Seeds("ami", "AmiParam"))
                 seeds.push_back(seed);
             for (const std::string& seed : seeds) {
                 ORV::TAMIParam tree;
                 tree.Parse(Bytes(seed));
                 s += BaseName(seed) + ":";
                 // The names are copied before the lookups, so FindParam is not called while the
                 // index is being walked.
                 std::vector<std::string> names;
                 for (const auto& entry : tree.NameIndex())
                     names.push_back(entry.first);
                 for (const std::string& name : names) {
                     // Every name is asked for as a float, whatever it holds. A value that does
                     // not convert is thrown as text and noted, and the loop goes on with the next
                     // name.
                     try {
                         ORV::TAMIParamNode* node = tree.FindParam(name, ORV::TAMIParam::TYPE_FLOAT);
                         if (node)
                             s += " " + name + "=" + Num(node->realValue);
                     } catch (const std::string&) {
                         s += " " + name + " not a number";
                     }
                 }
                 // A new stream takes the C++ global locale, which EnterLocale has set. Under
                 // de_DE the tree's writer is therefore handed a stream that would write 1.5 as
                 // 1,5.
                 std::ostringstream written;
                 tree.WriteTree(written, tree.Root());
                 s += "\n" + written.str() + "\n";
             }
             return s;
         }},
        {"AMI models (stages, their settings and parameters out)",
         [] {
             std::string s;
             for (const std::string& seed : Seeds("ami", "AmiParam")) {
                 std::string text = Bytes(seed);
                 // The exports see a zero-ended string, so the seed is cut at its first zero byte.
                 // RefusedAmi then judges just the part the model would read. Without a zero byte,
                 // find returns npos and the whole text stays.
                 text = text.substr(0, text.find('\0'));
                 if (!RefusedAmi(text))
                     s += "== " + BaseName(seed) + "\n" + AmiModel(text);
             }
             return s;
         }},
        {"AMI models that write files (CTLE dump, DSP report, FFE optimiser result)",
         [] {
             // The comma separates columns here and the point is the decimal sign. A reader bound
             // to the locale would stop at the point of 0.95 and take it as 0, which changes the
             // response and everything the model writes after it.
             WriteFile("ctle.csv", "FREQ,RE,IM\n0,1,0\n1.5e10,0.95,-0.05\n2.5e10,0.8,-0.125\n4e10,0.5,-0.25\n");
             WriteFile("pulse.csv", "time,pulse\n0,0\n1e-10,0\n2e-10,0.05\n3e-10,0.25\n4e-10,0.9\n"
                                    "5e-10,0.4\n6e-10,0.15\n7e-10,0.02\n8e-10,0\n9e-10,0\n");
             // All file names are relative, so the outputs land in the row's folder, where
             // AmiModel lists them and adds their contents to the text.
             return AmiModel("(rx (MDL_SUB_MODS \"CTLE DSP FFEOPT\") (CTLE_PARM_TYPE CTLE_DATA_FILE) (CTLE_PARM_INDX 1)"
                             " (CTLE_PARM_FILE ctle.csv) (CTLE_OUPT_FILE dump.csv)"
                             " (AMI_DSP_FTNAME FLT_NAME_BUTTER) (AMI_DSP_FTTYPE FLT_TYPE_LP) (AMI_DSP_ORDER 4)"
                             " (AMI_DSP_FC 2.5e10) (AMI_DSP_FILE dsp.txt)"
                             " (AMI_FFEO_CHAN pulse.csv) (AMI_FFEO_NPRE 1) (AMI_FFEO_NPOS 2) (AMI_FFEO_FILE ffeo.txt))");
         }},
        {"preset tables",
         [] {
             std::string s;
             for (const std::string& seed : Seeds("ami", "PresetTable")) {
                 unsigned char selector = 0;
                 AfterSelector(seed, "p.csv", selector);
                 // The index runs from -1 to 4, so values below and possibly beyond the table's
                 // rows are tried: selector 0 gives -1, selector 9 gives 9 % 6 - 1 = 2. The model
                 // reads p.csv, which is replaced for each seed.
                 s += "== " + BaseName(seed) + "\n" +
                      AmiModel("(rx (MDL_SUB_MODS \"PTH CTLE DFE\") (PTH_PARM_GAIN 2) (CTLE_PARM_PEAK 5) (DFE_PARM_NTAP 3)"
                               " (MDL_IDX_FILE p.csv) (MDL_IDX_VALU " + std::to_string(int(selector % 6) - 1) + "))");
             }
             return s;
         }},
        {"CTLE response tables (both builds)",
         [] {
             std::string s;
             for (const std::string& seed : Seeds("stages", "CtleTable")) {
                 unsigned char selector = 0;
                 const std::string text = ReadFile(AfterSelector(seed, "c.csv", selector));
                 ORV::TTable table;
                 // Fresh for each seed and printed even when the table is refused, so the text
                 // shows an empty or partly filled response together with the reason.
                 std::vector<double> response;
                 std::string reason;
                 try {
                     if (ORV::gParseDataTable(text, 0, nullptr, table, ORV::LOG_DEBUG, "c.csv"))
                         s += BaseName(seed) + " " + (ORV::gCtleTableResponse(table, selector % 5, response, reason) ? "read" : "refused");
                 } catch (ORV::TException* e) {
                     delete e;
                     s += BaseName(seed) + " table refused";
                 } catch (const std::string& t) {
                     s += BaseName(seed) + " number refused " + t;
                 }
                 s += " " + reason + "\n" + Nums(response) + "\n";
             }
             for (const std::string& seed : Seeds("variants", "OlderCtle")) {
                 unsigned char selector = 0;
                 const std::string text = ReadFile(AfterSelector(seed, "o.csv", selector));
                 std::vector<double> response;
                 std::string reason;
                 try {
                     // Splits the selector as the fuzz target does, so a seed takes the same path
                     // here. An even byte reads a table: 6 gives the column argument 6 / 2 % 5 - 1
                     // = 2. An odd byte reads two lists.
                     if (selector % 2 == 0) {
                         ORV::TTable table;
                         if (ORV::gParseDataTable(text, 0, nullptr, table, ORV::LOG_DEBUG, "o.csv"))
                             ORV::gOlderCtleTableResponse(table, int(selector / 2) % 5 - 1, response, reason);
                     } else {
                         // The first line is one list and all text behind it the other. Without a
                         // line end, substr(0, npos) takes the whole text as the first list and
                         // the second is empty.
                         const size_t eol = text.find('\n');
                         ORV::gOlderCtleListResponse(text.substr(0, eol), eol == std::string::npos ? "" : text.substr(eol + 1),
                                                     response, reason);
                     }
                 } catch (ORV::TException* e) {
                     delete e;
                     reason += " table refused";
                 } catch (const std::string& t) {
                     reason += " number refused " + t;
                 }
                 s += BaseName(seed) + " " + reason + "\n" + Nums(response) + "\n";
             }
             return s;
         }},
        {"raw files (reader, raw and csv writers)",
         [] {
             std::string s;
             for (const std::string& seed : Seeds("wfm", "Raw")) {
                 WriteFile("w.raw", Bytes(seed));
                 s += "== " + BaseName(seed) + "\n";
                 try {
                     ORV::TRawReader reader(nullptr);
                     bool more = reader.Read("w.raw");
                     // Added before the result is looked at, so the state after a refused read is
                     // compared as well.
                     s += WaveReader(reader);
                     // Both writers take the plot the reader stands on, so they must run before
                     // ReadNext moves it on. Only the first plot is written back, and only if it
                     // has points.
                     if (more && reader.PointCount() > 0) {
                         ORV::TRawWriter raw;
                         ORV::TCsvWriter csv;
                         raw.Write(&reader, "again.raw");
                         csv.Write(&reader, "again.csv");
                         s += WithoutDates(ReadFile("again.raw")) + "\n" + WithoutDates(ReadFile("again.csv")) + "\n";
                     }
                     // At most 8 further plots, so a file with very many stays cheap. When
                     // ReadNext fails, the state it leaves is still printed once, and then the
                     // loop ends.
                     for (int plots = 0; more && !reader.IsLastPlot() && plots < 8; ++plots) {
                         more = reader.ReadNext();
                         s += WaveReader(reader);
                     }
                 } catch (const std::string& t) {
                     s += "refused " + t + "\n";
                 }
             }
             return s;
         }},
        {"binary transient and AC result files",
         [] {
             std::string s;
             for (const std::string& seed : Seeds("wfm", "Tr0")) {
                 WriteFile("w.tr0", Bytes(seed));
                 s += "== " + BaseName(seed) + "\n";
                 try {
                     ORV::TTr0Reader reader(nullptr);
                     s += reader.Read("w.tr0") ? "read\n" : "not read\n";
                     s += "points " + std::to_string(reader.PointCount()) + "\n";
                     // Starts at -1, one below the first column, and leaves out any index for
                     // which Data gives a null pointer.
                     for (int k = -1; k < reader.ItemCount(); ++k)
                         if (double* d = reader.Data(k))
                             s += std::to_string(k) + ": " + Nums(d, reader.PointCount()) + "\n";
                 } catch (const std::string& t) {
                     s += "refused " + t + "\n";
                 }
             }
             return s;
         }},
        {"Touchstone files (reader, its summary and the writer)",
         [] {
             std::string s;
             for (const std::string& seed : Seeds("wfm", "Touchstone")) {
                 const std::string all = ReadFile(seed);
                 // The first byte is needed before the file is written, because it decides the
                 // file's name, and the extension of a Touchstone file tells the port count. Byte
                 // 7 gives 7 % 5 = 2 and "n.s2p"; byte 5 gives 0 and "n.ts".
                 unsigned char selector = all.empty() ? 0 : static_cast<unsigned char>(all[0]);
                 const std::string name = selector % 5 ? "n.s" + std::to_string(selector % 5) + "p" : "n.ts";
                 AfterSelector(seed, name, selector);
                 s += "== " + BaseName(seed) + "\n";
                 try {
                     ORV::TTSReader reader(nullptr);
                     s += reader.Read(name) ? "read\n" : "not read\n";
                     s += NetReader(reader);
                     // Runs after a refused read as well, so the summary of a reader without data
                     // is compared too.
                     reader.Dump("summary.txt");
                     s += WithoutDates(ReadFile("summary.txt"));
                 } catch (const std::string& t) {
                     s += "refused " + t + "\n";
                 }
                 char* model = nullptr;
                 int nport = 0, nfreq = 0;
                 double* refZ = nullptr;
                 double* freqs = nullptr;
                 double**** mats = nullptr;
                 // Reads the same file a second time through the C functions. Their output then
                 // feeds the writer, which gives a round trip from file to arrays to file.
                 if (wfmTsOpen(name.c_str(), &model, &nport, &refZ, &nfreq, &freqs, &mats)) {
                     std::vector<char*> portNames;
                     std::vector<std::string> names;
                     for (int i = 0; i < nport; ++i)
                         names.push_back("p" + std::to_string(i + 1));
                     // A loop of its own, after all names are in place: a push_back that grows the
                     // vector moves the strings, and pointers taken earlier would then be stale.
                     for (std::string& n : names)
                         portNames.push_back(&n[0]);
                     // The arrays are handed straight to the writer, so wfmTsClose must come after
                     // it. The output has the same name for every port count, and only its text
                     // counts.
                     s += "written " + std::to_string(wfmTsWrite("again.s2p", nfreq, nport, portNames.data(), model, refZ, freqs, mats)) + "\n";
                     s += WithoutDates(ReadFile("again.s2p"));
                     wfmTsClose(&mats);
                 }
             }
             return s;
         }},
        {"CITIfiles",
         [] {
             std::string s;
             for (const std::string& seed : Seeds("wfm", "Citi")) {
                 WriteFile("s.cti", Bytes(seed));
                 s += "== " + BaseName(seed) + "\n";
                 try {
                     ORV::TCTReader reader(nullptr);
                     s += reader.Read("s.cti") ? "read\n" : "not read\n";
                     // Also runs when the file was not read, so the ports and points a refusal
                     // leaves are part of the text.
                     s += NetReader(reader);
                 } catch (const std::string& t) {
                     s += "refused " + t + "\n";
                 }
             }
             return s;
         }},
        {"W-element table models (reader and its summary)",
         [] {
             std::string s;
             std::vector<std::string> inputs = Seeds("wfm", "TabModel");
             // Not a path but a mark: the loop below puts the output of the project's own writer
             // in its place, so the reader also meets numbers as fsvrWriteTableModel prints them.
             // BaseName returns it unchanged, as it has no slash.
             inputs.push_back("written");
             for (const std::string& seed : inputs) {
                 WriteFile("m.tab", seed == "written" ? WrittenTableModel() : Bytes(seed));
                 s += "== " + BaseName(seed) + "\n";
                 char* model = nullptr;
                 int lines = 0, nfreq = 0;
                 double* freqs = nullptr;
                 double**** sets = nullptr;
                 // The last argument says that the first is a file name and not the table's text.
                 // A refused file adds nothing here, and the summary below still runs.
                 if (wfmTabOpen("m.tab", &model, &lines, &nfreq, &freqs, &sets, 1)) {
                     s += std::string(model ? model : "") + " " + std::to_string(lines) + " " + Nums(freqs, nfreq) + "\n";
                     // Four n x n matrices for each frequency, one line of text per matrix row.
                     // They are copied into s before wfmTabClose, after which the arrays must not
                     // be used.
                     for (int k = 0; k < nfreq; ++k)
                         for (int m = 0; m < 4; ++m)
                             for (int i = 0; i < lines; ++i)
                                 s += Nums(sets[k][m][i], lines) + "\n";
                     wfmTabClose();
                 }
                 try {
                     ORV::TTabReader reader(nullptr);
                     if (reader.Read("m.tab")) {
                         reader.Dump("summary.txt");
                         s += ReadFile("summary.txt");
                     }
                 } catch (const std::string& t) {
                     s += "refused " + t + "\n";
                 }
             }
             return s;
         }},
        {"RLGC tables of the line devices",
         [] {
             std::string s;
             for (const std::string& seed : Seeds("cmlib", "LcfParse")) {
                 const std::string text = Bytes(seed);
                 ORV::cmPool* pool = nullptr;
                 // A new pool for each seed. Without one the row ends at once with this text.
                 if (ORV::cmPoolCreate(4096, &pool) != 0)
                     return std::string("no pool");
                 ORV::lcfModel* head = nullptr;
                 s += BaseName(seed) + ": " + std::to_string(ORV::lcfParseText(text.data(), text.size(), &pool, &head)) + "\n";
                 // Walks the list of models and, in each, the list of points. A matrix a point
                 // does not have is a null pointer and adds nothing. The walk must be over before
                 // cmPoolFree, since the parser was given that pool to build the models.
                 for (const ORV::lcfModel* m = head; m; m = m->next) {
                     s += std::string(m->name ? m->name : "") + " " + std::to_string(m->lineCount) + "\n";
                     for (const ORV::lcfPoint* p = m->first; p; p = p->next) {
                         s += Num(p->frequency) + ":";
                         for (double** M : {p->R, p->L, p->G, p->C})
                             for (int i = 0; M && i < m->lineCount; ++i)
                                 s += " " + Nums(M[i], m->lineCount);
                         s += "\n";
                     }
                 }
                 ORV::cmPoolFree(pool);
             }
             return s;
         }},
        {"S-parameter data of the S-parameter blocks",
         [] {
             std::string s;
             static const char* const kNames[] = {"data.citi", "data.s2p", "data.s3p", "data.ts"};
             for (const std::string& seed : Seeds("cmlib", "SparamRead")) {
                 const std::string all = ReadFile(seed);
                 unsigned char selector = all.empty() ? 0 : static_cast<unsigned char>(all[0]);
                 // The low two bits choose the name and with it the format: byte 6 gives 6 & 3 = 2
                 // and "data.s3p". The selector must hold the byte before this call, because it
                 // picks the name that AfterSelector writes to.
                 const std::string path = AfterSelector(seed, kNames[selector & 3], selector);
                 ORV::SparamData d;
                 std::vector<ORV::SparamNotice> notes;
                 s += BaseName(seed) + ": " + std::to_string(ORV::sparamRead(path, d, notes)) + " ports " +
                      std::to_string(d.portCount) + "\nf: " + Nums(d.freq) + "\n";
                 for (const ORV::SparamElement& e : d.elements)
                     s += Num(e.refZ) + " " + Num(e.delay) + ": " + Nums(e.points) + "\n";
                 for (const ORV::SparamNotice& n : notes)
                     s += "notice " + std::to_string(n.code) + " " + Num(n.value) + "\n";
             }
             return s;
         }},
        {"S-parameter blocks' filter setting (NG_SPARAM_FILTER)",
         [] {
             std::string s;
             // The setting arrives as text, so its parsing is what is compared. With "1,5" a
             // parser bound to the locale would see 1 under C and 1.5 under de_DE.
             for (const char* text : {"0.5", "0.05", "0.995", "1,5"})
                 s += std::string(text) + ": " + Num(ORV::sparamFilter(0.75, text)) + "\n";
             return s;
         }},
        {"S-parameter resampling dump (NG_SPARAM_INTERP_DEBUG)",
         [] {
             ORV::SparamData d;
             std::vector<ORV::SparamNotice> notes;
             // Two ports at 0.5, 1.5 and 2.5 GHz: each line is the frequency and four real and
             // imaginary pairs, nine numbers in all. The grid is even but does not start at zero.
             WriteFile("line.s2p", "# GHz S RI R 50\n0.5 0.1 0.05 0.9 -0.1 0.9 -0.1 0.1 0.05\n"
                                   "1.5 0.2 0.1 0.8 -0.3 0.8 -0.3 0.2 0.1\n2.5 0.25 0.125 0.7 -0.5 0.7 -0.5 0.25 0.125\n");
             std::string s = std::to_string(ORV::sparamRead("line.s2p", d, notes)) + "\n";
             ORV::sparamResample(d, 2, 1, "interp.dat");
             return s + ReadFile("interp.dat");
         }},
        {"IBIS files",
         [] {
             std::string s;
             std::vector<std::string> seeds = Seeds("cmlib", "IbsKit");
             for (const std::string& seed : Seeds("cmlib", "IbisBuild"))
                 seeds.push_back(seed);
             for (const std::string& seed : seeds) {
                 ORV::TIbsChecker checker;
                 // Opened for writing, so each seed starts with an empty log and its text holds
                 // only its own messages.
                 std::FILE* log = std::fopen("check.log", "w");
                 checker.SetMessageStream(log);
                 checker.CheckText(BaseName(seed), Bytes(seed));
                 // Must come before the log is read below, since messages still in the stream's
                 // buffer would be missing from the text.
                 if (log)
                     std::fclose(log);
                 s += "== " + BaseName(seed) + "\n" + checker.Summary() + ReadFile("check.log");
                 // Null when the checker has no file to show; then only the summary and the
                 // messages are compared. The pointer is used only while this seed's checker
                 // lives.
                 if (const ORV::TIbsFile* f = checker.Current()) {
                     for (const ORV::TIbsModel& m : f->models) {
                         s += m.name + " " + Triple(m.cComp) + " " + Triple(m.voltageRange) + " " + Triple(m.temperatureRange) + " " +
                              Triple(m.ramp.dvRise) + " " + Triple(m.ramp.dtRise) + " " + Triple(m.ramp.dvFall) + " " +
                              Triple(m.ramp.dtFall) + " " + (m.vinl.given ? Num(m.vinl.value) : "NA") + " " +
                              (m.vinh.given ? Num(m.vinh.value) : "NA") + "\n";
                         // The order is fixed and empty tables still print a line, so a table that
                         // moves from one place to another shows as a difference.
                         for (const ORV::TIbsTable* t : {&m.pullup, &m.pulldown, &m.powerClamp, &m.gndClamp})
                             s += IbisRows(t->rows);
                         for (const std::vector<ORV::TIbsWaveform>* w : {&m.rising, &m.falling})
                             for (const ORV::TIbsWaveform& wave : *w)
                                 s += (wave.rFixture.given ? Num(wave.rFixture.value) : "NA") + " " + IbisRows(wave.rows);
                     }
                 }
             }
             return s;
         }},
        {"pattern source patterns",
         [] {
             WriteFile("bits.txt", "1100 1010\n0111\n");
             std::string s;
             // The names carry numbers in several spellings: 100.0 and 1e2 are the same value with
             // a point and with an exponent. "bits.txt" names the file written above, whose bits
             // are broken up by a blank and a line end.
             for (const char* pat : {"1011", "/10 x 3/01", "bits.txt", "PRBS7_100.0", "PRBS7_1e2", "PRBS5_31.9",
                                     "PRBS7", "PRBS9_2.5e1", "1x01"}) {
                 std::string bits, cause;
                 const ORV::vpsStatus st = ORV::vpsBitText(pat, 7, bits, &cause);
                 s += std::string(pat) + ": " + std::to_string(int(st)) + " " + bits + " " + cause + "\n";
                 // No bits means there is nothing to build a wave from. The status and cause are
                 // already in the text, so the refusal itself is compared.
                 if (!bits.empty()) {
                     ORV::vpsWave wave(bits, 1, 0.8, 1e-10, 2.5e-11, 3e-11, 1.5e-10);
                     // The first 40 points are enough to compare the numbers and keep long
                     // patterns from filling the text.
                     for (int64_t p = 0; p < wave.PointCount() && p < 40; ++p)
                         s += Num(wave.Time(p)) + "," + Num(wave.Value(p)) + " ";
                     s += "\n";
                 }
             }
             return s;
         }},
        {"extraction port: raw results to Touchstone files",
         [] {
             std::string s;
             for (const std::string& seed : Seeds("cmlib", "PortRaw")) {
                 unsigned char selector = 0;
                 AfterSelector(seed, "run.raw", selector);
                 // One to three ports: byte 5 gives 1 + 5 % 3 = 3. Port 2 is then "P2" with the
                 // signals v(s2) and v(p2) and 50 ohms.
                 const int n = 1 + selector % 3;
                 std::vector<ORV::portProbe> ports;
                 for (int i = 1; i <= n; ++i)
                     ports.push_back({"P" + std::to_string(i), "v(s" + std::to_string(i) + ")", "v(p" + std::to_string(i) + ")", 50.0});
                 std::FILE* out = std::fopen("convert.log", "w");
                 const bool written = ORV::portConvert("run.raw", ports, out, 0);
                 if (out)
                     std::fclose(out);
                 // The log has been closed by now, so all of its text is on disk. The output's
                 // name depends on the port count, so it is asked for and not spelled out.
                 s += "== " + BaseName(seed) + " " + (written ? "written" : "failed") + "\n" + ReadFile("convert.log") +
                      WithoutDates(ReadFile(ORV::portOutputPath("run.raw", n)));
                 // Removed because seeds with the same port count share the output name. If a
                 // later conversion failed, the file of an earlier seed would be read as its
                 // result.
                 std::remove(ORV::portOutputPath("run.raw", n).c_str());
             }
             return s;
         }},
        {"stack-ups to solver inputs",
         [] {
             std::string s;
             for (const std::string& seed : Seeds("fsvr", "Stackup")) {
                 WriteFile("input.fsv", Bytes(seed));
                 s += "== " + BaseName(seed) + "\n";
                 try {
                     // The file is read on construction, so the constructor stands inside the try.
                     // Lines are printed only if WriteSolverInput succeeds; otherwise the seed
                     // leaves just its heading.
                     ORV::TStackup stackup("input.fsv");
                     std::vector<std::string> lines;
                     if (stackup.WriteSolverInput(lines))
                         for (const std::string& l : lines)
                             s += WithoutDates(l) + "\n";
                 } catch (const std::string& t) {
                     s += "refused " + t + "\n";
                 }
             }
             return s;
         }},
        {"solver inputs to model files (solvers stood in for)",
         [] {
             std::string s;
             std::vector<std::string> seeds = Seeds("fsvr", "SolveFlow");
             for (const std::string& seed : Seeds("fsvr", "InputLanguage"))
                 seeds.push_back(seed);
             for (const std::string& seed : seeds) {
                 for (int32_t form : {ORV::FSVR_FORM_TABLE, ORV::FSVR_FORM_RLGC}) {
                     // Made anew for each run, so its log holds the calls of this run alone. It is
                     // declared before the driver and so outlives it.
                     orvtest::StubSolvers stub;
                     ORV::TORVFSvr driver;
                     s += "== " + BaseName(seed) + " form " + std::to_string(form) + ": ";
                     try {
                         const int32_t rc = driver.ParseAndSolve(orvtest::TrimmedLines(Bytes(seed)), form);
                         s += std::to_string(rc) + "\n";
                         std::string model;
                         // A model is asked for only after a solve that returned 0. Should
                         // FormatModel throw, the code is already in the text and "refused"
                         // follows it.
                         if (rc == 0 && driver.FormatModel(driver.Root()->fsvrRes, nullptr, form, model))
                             s += WithoutDates(model);
                     } catch (...) {
                         s += "refused\n";
                     }
                     // The numbers that reached the solvers show how the input was parsed. They
                     // are printed after a refusal too, so a misread permittivity or frequency is
                     // seen even if no model was written.
                     for (double e : stub.Log().finiteStackEr)
                         s += " er " + Num(e);
                     for (double f : stub.Log().solveFrequencies)
                         s += " f " + Num(f);
                     s += "\n";
                 }
             }
             return s;
         }},
        {"W-element table model writer",
         [] {
             std::string s;
             // One line gives matrices of a single entry and three lines give the off-diagonal
             // ones too, so both shapes go through the writers.
             for (int32_t n : {1, 3}) {
                 const TRlgcPoints set(n);
                 std::string text;
                 ORV::fsvrWriteTableModel(text, 3, set.points.data(), set.freqs.data(), "LINE A", false);
                 s += WithoutDates(text);
                 std::string rlgc;
                 ORV::fsvrWriteRlgcModel(rlgc, 2.5e9, set.points[0], set.points[2], "LINE B");
                 s += WithoutDates(rlgc);
             }
             return s;
         }},
        {"diagnostic dumps (difference model, its plots, integrator, complex matrix)",
         [] {
             ORV::DiffModel* model = nullptr;
             // Called by diffModelFit for each frequency it wants. An empty slot gets a new 2 x 2
             // sample and a filled one is used again, so every field set below must be set on each
             // call. Returning 0 reports success.
             auto sample = [](void*, double f, int, ORV::DiffSample** slot) {
                 if (!*slot)
                     *slot = ORV::diffSampleNew(2);
                 ORV::DiffSample* node = *slot;
                 node->freq = f;
                 // A smooth curve that falls from 1 at 0 Hz to 0.5 at 1.5e8 Hz. The off-diagonal
                 // value is constant, and trace must stay the sum of the two diagonal values,
                 // hence the factor 2.
                 node->values[0][0] = node->values[1][1] = 1.0 / (1.0 + f / 1.5e8);
                 node->values[0][1] = node->values[1][0] = 0.125;
                 node->trace = 2.0 * node->values[0][0];
                 return 0;
             };
             std::string s = "fit " + std::to_string(ORV::diffModelFit(sample, nullptr, 0.0, 1e9, 2, 0.9999, &model)) + "\n";
             if (model) {
                 ORV::diffModelDump(model, "model.txt", "el");
                 ORV::cmPool* pool = nullptr;
                 ORV::cmPoolCreate(4096, &pool);
                 ORV::integrator* rec = nullptr;
                 if (ORV::integratorSetup(&rec, model, &pool) == 0 && rec) {
                     const double u[] = {1.0, 2.5};
                     // The first step sets the state at time 0 and the second accepts a step to
                     // 1.5 ps with the same two inputs, so the dump has a history to show. The
                     // order matters, as the second step builds on the first.
                     ORV::integratorStep(rec, 0.0, u, ORV::INTEG_INITIALISE);
                     ORV::integratorStep(rec, 1.5e-12, u, ORV::INTEG_ACCEPT);
                     ORV::integratorDump(rec, std::fopen("integrator.txt", "w"));
                 }
                 // Freed only after the integrator was dumped, as that was set up with this pool
                 // and this model.
                 ORV::cmPoolFree(pool);
                 ORV::diffModelFree(&model);
             }
             ORV::cxMatrix* m = ORV::cxMatNew(1, 2);
             // A whole negative imaginary part in one entry and a zero one in the other, so signs
             // and zeros of the printer are compared.
             ORV::cxMatSet(m, 0, 0, ORV::cxNumber(1.5, -2));
             ORV::cxMatSet(m, 0, 1, ORV::cxNumber(-0.25, 0));
             std::FILE* f = std::fopen("matrix.txt", "w");
             ORV::cxMatPrint(f, m, "Z");
             // Closed before the folder is read below, so the printed matrix is on disk in full.
             std::fclose(f);
             ORV::cxMatFree(m);
             for (const std::string& name : orvtest::ListFolder("."))
                 s += "file " + name + ":\n" + ReadFile(name) + "\n";
             return s;
         }},
        {"mesher switches and mesh files",
         [] {
             // The corners of a rectangle of 2.5 by 1.25, listed around its edge. The segments use
             // these indices from 0 and end at corner 0 again, so the outline is closed.
             std::vector<ORV::acisNode> points = {{0.0, 0.0, 0.0, 1}, {2.5, 0.0, 0.0, 1}, {2.5, 1.25, 0.0, 2}, {0.0, 1.25, 0.0, 2}};
             std::vector<ORV::acisEdge> segments = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
             // Only a count and a pointer into the vectors, so the vectors must neither grow nor
             // go away while the mesher uses them.
             const ORV::acisNodeArray pa{int32_t(points.size()), points.data()};
             const ORV::acisEdgeArray sa{int32_t(segments.size()), segments.data()};
             char sw[ORV::FSVR_MESH_SWITCH_SIZE];
             // The limit 0.3 becomes text inside the switches. A formatter bound to the locale
             // would write 0,3 there, and the mesher would be steered by another number.
             ORV::triMeshSwitches(sw, 0.3);
             std::string s = std::string("switches ") + sw + "\n";
             // Zeroed on creation, so fields that are not filled stay null or 0 when the mesher
             // and triIoFree look at them.
             ORV::FSvrTriangulateIo in{};
             s += "input " + std::to_string(ORV::triMeshBuildInput(&pa, &sa, &in, "geom.in")) + "\n";
             ORV::FSvrTriangulateIo out{};
             // The output of this step is what triMeshWriteFiles writes, so the three calls must
             // keep their order. Each return code goes into the text.
             s += "mesh " + std::to_string(ORV::triMeshGenerate(&in, &out, 0.3, nullptr, nullptr)) + "\n";
             s += "files " + std::to_string(ORV::triMeshWriteFiles(&out, "geom.msh")) + "\n";
             ORV::triIoFree(&out, 0);
             ORV::triIoFree(&in, 1);
             for (const std::string& f : orvtest::ListFolder("."))
                 s += "file " + f + ":\n" + WithoutDates(ReadFile(f)) + "\n";
             return s;
         }},
    };
    return rows;
}

} // namespace

TEST(ReadersWritersLocale, SameNumbersAndFilesUnderADecimalCommaLocale)
{
    // No row here carries a pending mark, so any difference fails the test and names the row and
    // its first differing line. If the decimal-comma locale cannot be made on the machine, the
    // test is skipped and no row runs.
    ExpectSameUnderDecimalComma(Rows());
}

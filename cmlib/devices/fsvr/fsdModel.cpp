/*
 * Runs the field solver on an input file and delivers the line model as a file beside the input or
 * as text filed by name. In fsdProduceModel the model name picks the destination, and the trace
 * text decides whether the solver reads the input itself or a temporary copy from
 * fsdWriteTraceCopy. Failures come back as a sentence for the caller to report, and an empty
 * string means success.
 */
#include "cmlib/devices/fsvr/fsdModel.h"

#include "cmlib/core/cmContext.h"
#include "cmlib/core/cmReport.h"
#include "cmlib/util/cmHash.h"
#include "foundation/Digest.h"
#include "foundation/FileUtil.h"
#include "foundation/InputFile.h"
#include "foundation/Settings.h"
#include "foundation/StrUtil.h"
#include "foundation/TextLines.h"
#include "fsvr/driver/FSvrEntry.h"
#include "fsvr/driver/FSvrRunFolder.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace ORV {

namespace {

bool writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing first flushes the stream, so a full disk shows up in fail() too.
    out.close();
    return !out.fail();
}

// The model text, copied into the context's pool (kept until process exit), under its name.
bool fileModelText(cmContext* ctx, const char* name, const char* text)
{
    const size_t n = std::strlen(text);
    // One byte more than the length, so that the copy takes the terminator along.
    auto* kept = static_cast<char*>(cmPoolGet(n + 1));
    if (!kept)
        return false;
    std::memcpy(kept, text, n + 1);
    if (!ctx->models && cmHashCreate(&ctx->models, 10) != 0)
        return false;
    return cmHashInsert(ctx->models, name, kept) == 0;
}

// Frees the solver's text with std::free on every way out, early returns included.
struct FreeText {
    void operator()(char* p) const { std::free(p); }
};
using SolvedText = std::unique_ptr<char, FreeText>;

} // namespace

bool fsdInMemory(const char* modelName)
{
    // A name such as "0xLINE" is kept in memory, "TLMDL" is written to a file. A one-character
    // name is fine: its second character is the terminator.
    return modelName && modelName[0] == '0' && (modelName[1] == 'x' || modelName[1] == 'X');
}

bool fsdHasTraces(const char* traces)
{
    std::string text = traces ? traces : "";
    return !text.empty() && strToUpper(text) != "NA";
}

bool fsdWriteTraceCopy(const std::string& input, const char* traces, const std::string& copyPath,
                       std::string& error)
{
    std::string text;
    std::string why;
    if (!gReadInputText(input, text, &why)) {
        error = "cannot read the input file " + input + (why.empty() ? "" : " (" + why + ")");
        return false;
    }
    // Checked before anything is added, as the added lines would change the text that the stamp
    // covers.
    const bool stamped = gCheckTextDigest(text, gDigestMarker());
    // Without this line feed the first added line would run on from the input's last line.
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    int count = 0;
    const std::string all = traces ? traces : "";
    // "a!!b" gives TRACE_0=a, TRACE_1=b and NUM_TRACE=2: an empty piece takes no number. At the
    // last piece end is the text's size, so from passes it and the loop stops.
    for (size_t from = 0; from <= all.size();) {
        size_t end = all.find('!', from);
        if (end == std::string::npos)
            end = all.size();
        if (end > from)
            text += "TRACE_" + std::to_string(count++) + "=" + all.substr(from, end - from) + "\n";
        from = end + 1;
    }
    text += "NUM_TRACE=" + std::to_string(count) + "\n";
    if (stamped) {
        std::vector<std::string> lines;
        gSplitLines(text, lines, true);
        const size_t firstEnd = text.find('\n');
        // The new stamp takes the place of the first line; the rest starts at that line's own line
        // feed, so none is added.
        text = gMakeFileDigest(lines, gDigestMarker()) + text.substr(firstEnd);
    }
    if (!writeText(copyPath, text)) {
        error = "cannot write the copy of the input with its traces";
        return false;
    }
    return true;
}

std::string fsdProduceModel(cmContext* ctx, const char* input, const char* kind,
                            const char* modelName, const char* traces)
{
    if (!ctx)
        return "no device context";
    if (!input || !*input)
        return "no field-solver input file given";
    const bool write = !fsdInMemory(modelName);
    const bool rlgc = fsvrKindIsRlgc(kind);
    const std::string path = input;
    FSvrOutcome outcome = FSvrOutcome::Failed;
    SolvedText text;
    std::string copy;  // the input with the traces, where the solve names it
    if (!fsdHasTraces(traces)) {
        text.reset(fsvrSolveFileOutcome(input, kind, modelName, write ? 1 : 0, &outcome));
    } else {
        const std::string modelPath = fsvrModelPath(path, rlgc);
        if (!gFileExists(path))
            return "cannot read the input file " + path;
        // Only a model file strictly newer than the input is kept without a solve; an in-memory
        // model has no file to compare and is solved each time.
        if (write && gFileExists(modelPath) && !gFileNotNewer(modelPath, path))
            return std::string();
        const std::string folder = fsvrMakeRunFolder();
        if (folder.empty())
            return "cannot make a folder for the copy of the input with its traces";
        // The copy keeps the input's name, so a stack-up stays one and names the same model.
        copy = folder + "/" + gFileBaseName(path, true);
        std::string error;
        // The write flag is 0 here because the copy's folder is removed next; the returned text is
        // written to modelPath below.
        if (fsdWriteTraceCopy(path, traces, copy, error))
            text.reset(fsvrSolveFileOutcome(copy.c_str(), kind, modelName, 0, &outcome));
        // Removed before the results are looked at, so no return from here on leaves the folder
        // behind.
        fsvrRemoveRunFolder(folder);
        if (!error.empty())
            return error;
        if (outcome == FSvrOutcome::Solved && write) {
            const std::string model = text ? text.get() : "";
            if (!gReplaceFile(modelPath, [&model](const std::string& t) { return writeText(t, model); }))
                return "cannot write the model file " + modelPath;
            return std::string();
        }
    }
    if (outcome == FSvrOutcome::Failed) {
        std::string cause = fsvrLastFailure();
        // The caller adds the closing full stop, so the solver's own end marks come off first.
        while (!cause.empty() && (cause.back() == '.' || cause.back() == '!'))
            cause.pop_back();
        // The report names the input: the cause goes on from the solver's naming of it (of the
        // copy, which is gone, where the traces went).
        const std::string& named = copy.empty() ? path : copy;
        const size_t at = cause.find(named);
        if (at != std::string::npos) {
            size_t from = at + named.size();
            while (from < cause.size() && (cause[from] == ',' || cause[from] == ' '))
                ++from;
            cause = (copy.empty() ? "" : "in its copy with trc's pieces as TRACE_0 on, ") + cause.substr(from);
        }
        // The report ends with a full stop; a long folder path gives way to the cause.
        return cmFitPath("field solve of " + path + " failed" + (cause.empty() ? "" : ": " + cause), path,
                         CM_REPORT_TEXT_MAX - 1);
    }
    // A solve that did not fail but returned no text is an error here, since there is nothing to
    // file under the name.
    if (!write && (!text || !fileModelText(ctx, modelName, text.get())))
        return "the model text cannot be kept";
    return std::string();
}

} // namespace ORV

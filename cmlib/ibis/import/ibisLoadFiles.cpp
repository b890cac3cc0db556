/*
 * Turns pairs of file and model names into converted records in two hash tables. ibisLoadFiles
 * first files a record for each pair, then takes the distinct files in sorted order and stops at
 * the first that does not give IBIS_IMPORT_OK. Within a file the order is version detection,
 * check, fault filter, conversion and last the summary, because printing the summary releases the
 * parse that conversion reads. The model table doubles as the work list: a model is converted only
 * if it has a record there, and conversion adds records as it meets selectors and driver
 * schedules.
 */
#include "cmlib/ibis/import/ibisConvert.h"
#include "cmlib/ibis/import/ibisImport.h"

#include "cmlib/core/cmContext.h"
#include "cmlib/core/cmReport.h"
#include "cmlib/ibis/kit/TIbsChecker.h"
#include "cmlib/util/cmHash.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <set>
#include <unistd.h>

namespace ORV {

namespace {

// A relative name: ibisLoadFiles removes the log by the same name, so the working directory must
// not change between opening and removal.
const char* kLogName = "ngIbsCheck.log";

// The check log in the working directory, truncated; a symbolic link there is not followed.
FILE* openLog()
{
    const int fd = ::open(kLogName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    FILE* f = ::fdopen(fd, "w");
    // When fdopen fails the descriptor still belongs to this function and must be closed here;
    // when it succeeds, the later fclose closes it.
    if (!f)
        ::close(fd);
    return f;
}

// The [Model Selector] of that (upper-cased) name when no [Model] has it, else null.
const TIbsSelector* selectorOnly(const TIbsFile& parse, const std::string& name)
{
    // Models are searched first, so a [Model] wins over a [Model Selector] of the same name. The
    // pointer returned below points into the parse and is good only until that is released.
    for (const TIbsModel& m : parse.models)
        if (ibisUpper(m.name) == name)
            return nullptr;
    for (const TIbsSelector& s : parse.modelSelectors)
        if (ibisUpper(s.name) == name)
            return &s;
    return nullptr;
}

// The first fault of the check that concerns the wanted models: a fault of the file's frame, of a
// wanted model (or of a [Model Selector] of that name, and then of the model it offers first), of
// a model its [Driver Schedule] names or of a submodel it adds. A table row whose typ is NA is no
// such fault: the typ corner skips it. Empty when there is none.
std::string faultFor(const TIbsChecker& checker, const std::vector<std::string>& wanted)
{
    if (checker.Faults().empty())
        return std::string();
    // The set starts with the wanted names and grows by the names they lead to, so the filter
    // below needs just one lookup per fault. Duplicates in wanted do no harm.
    std::set<std::string> models(wanted.begin(), wanted.end());
    std::set<std::string> submodels;
    if (const TIbsFile* parse = checker.Current()) {
        // This must come before the walk over the models: the model a selector offers first has to
        // be in the set for its own schedule and submodels to be followed.
        for (const std::string& w : wanted)
            if (const TIbsSelector* s = selectorOnly(*parse, w))
                if (!s->entries.empty())
                    models.insert(ibisUpper(s->entries[0].model));
        for (const TIbsModel& m : parse->models) {
            if (!models.count(ibisUpper(m.name)))
                continue;
            for (const TIbsScheduleRow& r : m.driverSchedule)
                models.insert(ibisUpper(r.model));
            for (const TIbsAddSubmodelRow& r : m.addSubmodels)
                submodels.insert(ibisUpper(r.submodel));
        }
    }
    for (const TIbsFault& f : checker.Faults()) {
        const TIbsOwner& o = f.owner;
        if (o.typGap)
            continue;
        const std::string name = ibisUpper(o.name);
        // A frame fault counts whatever its name. Other kinds are looked up by name, submodels in
        // their own set, since a model and a submodel may share a name. With only BUF1 wanted, an
        // error owned by model BUF2 is passed over.
        const bool concerns = o.kind == TIbsOwner::FRAME ||
                              (o.kind == TIbsOwner::SUBMODEL ? submodels.count(name) != 0 : models.count(name) != 0);
        if (concerns)
            return f.text;
    }
    return std::string();
}

// wanted: the upper-cased model names asked of the file, sorted.
int checkFile(const std::string& file, const std::vector<std::string>& wanted, FILE* log,
              cmHashTable* models, cmHashTable** submodels, cmContext* ctx, std::string& reason)
{
    if (log)
        std::fprintf(log, "\n\n**** Parsing Results for %s :\n", file.c_str());
    // A fresh checker for each file, so counters, faults and parse do not carry over. A null log
    // is accepted: messages are then counted but not written.
    TIbsChecker checker;
    checker.SetMessageStream(log);
    const TIbsVersion version = TIbsChecker::DetectVersion(file);
    auto unreadable = [&]() {
        cmReport(ctx, CM_FATAL, 0, nullptr, ("IBIS file " + file + " cannot be read.").c_str());
        return int(IBIS_IMPORT_UNREADABLE);
    };
    // Reported through cmReport alone; reason stays as it was.
    if (!version.opened)
        return unreadable();
    if (version.major == 1) {
        if (!checker.CheckVersion1(file))
            return unreadable();
        // Given stdout, the summary goes there instead of to the log, while the messages of the
        // check went to the log.
        checker.PrintSummary(stdout);
        reason = "IBIS file " + file + " is of version 1, of which no model is converted";
        return IBIS_IMPORT_FAULTY;  // the version-1 check keeps no parse: no [Model] to convert
    }
    if (version.major == 0) {
        std::printf("ERROR (line %*lu) - IBIS Version Cannot Be Determined.  Exiting.\n", 4,
                    version.lines);
        std::fflush(stdout);
        checker.Message(TIbsChecker::ERROR, file, version.lines, "IBIS Version Cannot Be Determined.");
        reason = checker.FirstFault();
        checker.PrintSummary();
        return IBIS_IMPORT_NO_VERSION;
    }
    if (!checker.Check(file))
        return unreadable();
    // Faults of other models leave the wanted ones usable (the log keeps them all).
    const std::string fault = faultFor(checker, wanted);
    if (!fault.empty()) {
        reason = fault;
        checker.PrintSummary();
        return IBIS_IMPORT_FAULTY;
    }
    // Must run before PrintSummary, which frees the parse passed here. The records are filled from
    // it and have to be complete by then.
    const int rc = ibisConvertModels(models, submodels, file.c_str(), checker.Current(), &ctx->pool);
    if (rc == IBIS_IMPORT_FAULTY)
        reason = "IBIS file " + file + " defines no [Model], or no [Submodel] that [Add Submodel] names";
    checker.PrintSummary();
    return rc;
}

// The submodels the converted models add (their upper-cased names), filed by file and name.
int convertSubmodels(const std::vector<ibisModelRecord*>& converted, cmHashTable** submodels, const char* file,
                     const TIbsFile& parse, std::vector<std::string>& submodelNames, cmPool** pool)
{
    if (submodelNames.empty())
        return IBIS_IMPORT_OK;
    // unique drops only neighbouring duplicates, so the names must be sorted first.
    std::sort(submodelNames.begin(), submodelNames.end());
    submodelNames.erase(std::unique(submodelNames.begin(), submodelNames.end()), submodelNames.end());
    if (!*submodels && cmHashCreate(submodels, long(submodelNames.size())) != 0)
        return IBIS_IMPORT_NO_MEMORY;
    for (const std::string& name : submodelNames) {
        const std::string key = ibisKey(file, name.c_str());
        // The table may already hold the key from an earlier call; that record is kept and shared.
        if (cmHashFind(*submodels, key.c_str()))
            continue;
        auto* s = ibisPoolNew<ibisSubmodelRecord>(pool);
        if (!s || !(s->name = ibisPoolString(pool, name)) ||
            cmHashInsert(*submodels, key.c_str(), s) != 0)
            return IBIS_IMPORT_NO_MEMORY;
    }
    // Only a file that names submodels must define one.
    if (parse.submodels.empty())
        return IBIS_IMPORT_FAULTY;
    for (const TIbsSubmodel& sub : parse.submodels) {
        // The lookup gives null for a submodel that no converted model adds, and it is skipped.
        // The converted flag keeps a record that is already filled from being filled again.
        auto* s = static_cast<ibisSubmodelRecord*>(
            cmHashFind(*submodels, ibisKey(file, ibisUpper(sub.name).c_str()).c_str()));
        if (s && !s->converted && ibisConvertSubmodel(sub, s, pool) != 0)
            return IBIS_IMPORT_NO_MEMORY;
    }
    // Linking waits until the records are filed. The entry keeps its name as written, so it is
    // upper-cased here to match the key.
    for (ibisModelRecord* r : converted)
        for (ibisAddSubmodelEntry* e = r->submodels; e; e = e->next)
            e->submodel = static_cast<ibisSubmodelRecord*>(
                cmHashFind(*submodels, ibisKey(file, ibisUpper(e->name).c_str()).c_str()));
    return IBIS_IMPORT_OK;
}

} // namespace

std::string ibisKey(const char* file, const char* name)
{
    // File "a.ibs" and name "BUF1" give "a.ibs : BUF1". The name is not upper-cased here, so
    // callers must do that first or lookups miss. Null counts as empty.
    return std::string(file ? file : "") + " : " + (name ? name : "");
}

int ibisRegisterModel(cmHashTable* table, const char* file, const char* model, cmPool** pool)
{
    const std::string name = ibisUpper(model ? model : "");
    const std::string key = ibisKey(file, name.c_str());
    // An existing key is success, not an error, so the same model may be asked for twice or named
    // by several schedules.
    if (cmHashFind(table, key.c_str()))
        return 0;
    auto* r = ibisPoolNew<ibisModelRecord>(pool);
    if (!r || !(r->modelName = ibisPoolString(pool, name)) ||
        !(r->fileName = ibisPoolString(pool, file ? file : "")))
        return 1;
    return cmHashInsert(table, key.c_str(), r);
}

int ibisConvertModels(cmHashTable* table, cmHashTable** submodels, const char* file,
                      TIbsFile* parse, cmPool** pool)
{
    if (!parse || parse->models.empty())
        return IBIS_IMPORT_FAULTY;
    // A [Model Selector] asked for as a model stands for the model it offers first, its default:
    // that model is converted and its record copied under the selector's name.
    std::vector<std::pair<ibisModelRecord*, std::string>> selected;
    for (const TIbsSelector& s : parse->modelSelectors) {
        const std::string name = ibisUpper(s.name);
        auto* r = static_cast<ibisModelRecord*>(cmHashFind(table, ibisKey(file, name.c_str()).c_str()));
        // Skipped are selectors nobody asked for, those already settled, those offering nothing
        // and those whose name a [Model] also has.
        if (!r || r->converted || s.entries.empty() || !selectorOnly(*parse, name))
            continue;
        const std::string first = ibisUpper(s.entries[0].model);
        // Registering the offered model puts it on the work list, so the passes below convert it
        // like any wanted model.
        if (ibisRegisterModel(table, file, first.c_str(), pool) != 0)
            return IBIS_IMPORT_NO_MEMORY;
        selected.push_back({r, first});
    }
    std::vector<ibisModelRecord*> converted;
    std::vector<std::string> submodelNames;
    // The second pass picks up scheduled models that stand earlier in the file. If A comes before
    // B and only B is wanted, pass one skips A, converts B and registers A; pass two converts A
    // and skips B as converted.
    for (int pass = 0; pass < 2; ++pass)
        for (TIbsModel& m : parse->models) {
            // Changes the parse itself, so from here on the name matches the table keys directly.
            m.name = ibisUpper(m.name);
            auto* r = static_cast<ibisModelRecord*>(cmHashFind(table, ibisKey(file, m.name.c_str()).c_str()));
            if (!r || r->converted)
                continue;
            std::vector<std::string> scheduled;
            if (ibisConvertModel(m, r, pool, scheduled, submodelNames) != 0)
                return IBIS_IMPORT_NO_MEMORY;
            for (const std::string& s : scheduled)
                if (ibisRegisterModel(table, file, s.c_str(), pool) != 0)
                    return IBIS_IMPORT_NO_MEMORY;
            converted.push_back(r);
        }
    // Runs after both passes, when submodelNames holds the names from all models converted in this
    // call, scheduled ones included.
    const int rc = convertSubmodels(converted, submodels, file, *parse, submodelNames, pool);
    for (const auto& s : selected) {
        auto* model = static_cast<ibisModelRecord*>(cmHashFind(table, ibisKey(file, s.second.c_str()).c_str()));
        if (!model || !model->converted)
            continue;
        // The assignment overwrites the whole record, so the asked name is saved first. If
        // selector DQ offers DQ_40 first, the record under DQ ends with modelName "DQ_40" and
        // selector "DQ". The copy is shallow: tables and lists are shared with the model's own
        // record.
        char* selector = s.first->modelName;
        *s.first = *model;
        s.first->selector = selector;
    }
    return rc;
}

int ibisLoadFiles(int count, const char* const* modelNames, const char* const* fileNames,
                  cmHashTable** models, cmHashTable** submodels, cmContext* ctx, std::string* reason)
{
    if (count <= 0 || !ctx)
        return IBIS_IMPORT_OK;
    // A table passed in is reused, so models converted by earlier calls stay and are not converted
    // again.
    if (!*models && cmHashCreate(models, count) != 0)
        return IBIS_IMPORT_NO_MEMORY;
    std::vector<std::string> files;
    std::map<std::string, std::vector<std::string>> wanted;  // upper-cased models of each file
    for (int i = 0; i < count; ++i) {
        // All pairs are registered before any file is read, so one check of a file serves every
        // model wanted from it.
        if (ibisRegisterModel(*models, fileNames[i], modelNames[i], &ctx->pool) != 0)
            return IBIS_IMPORT_NO_MEMORY;
        files.push_back(fileNames[i] ? fileNames[i] : "");
        wanted[files.back()].push_back(ibisUpper(modelNames[i] ? modelNames[i] : ""));
    }
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    for (auto& w : wanted)
        std::sort(w.second.begin(), w.second.end());

    FILE* log = openLog();
    int result = IBIS_IMPORT_OK;
    std::string why;
    for (const std::string& file : files) {
        result = checkFile(file, wanted[file], log, *models, submodels, ctx, why);
        if (result != IBIS_IMPORT_OK)
            break;
    }
    // Written on success too, then as an empty string. The early returns above leave it untouched.
    if (reason)
        *reason = why;
    if (log) {
        std::fclose(log);
        // Setting the variable to any value, even an empty one, keeps the log.
        if (!std::getenv("NG_KEEP_IBSPARSELOG"))
            ::unlink(kLogName);
    }
    return result;
}

} // namespace ORV

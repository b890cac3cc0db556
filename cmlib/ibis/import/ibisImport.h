// IBIS file import: checks each file once with the checker kit and copies the wanted models and
// their submodels into pool records, filed by "<file> : <MODEL>" and "<file> : <SUBMODEL>". A
// [Model Selector] asked for as a model is filed as a copy of the model it offers first.
#pragma once

#include "cmlib/ibis/import/ibisRecords.h"

#include <string>

namespace ORV {

struct cmContext;
struct cmHashTable;
struct cmPool;
struct TIbsFile;

enum {
    IBIS_IMPORT_OK = 0,
    IBIS_IMPORT_NO_VERSION = 4,  // the IBIS version cannot be determined
    IBIS_IMPORT_FAULTY = 5,      // bugs or errors, no [Model], or [Add Submodel] without [Submodel]
    IBIS_IMPORT_UNREADABLE = 6,  // the file cannot be read (reported fatal, naming it)
    IBIS_IMPORT_NO_MEMORY = 7    // the pool gave no memory (reported fatal)
};

// The key of a file and a model or submodel name.
std::string ibisKey(const char* file, const char* name);

// reason (when given) receives why a file cannot be used: the check's first bug or error with
// its file and line, or what else made the result non-zero.
int ibisLoadFiles(int count, const char* const* modelNames, const char* const* fileNames,
                  cmHashTable** models, cmHashTable** submodels, cmContext* ctx,
                  std::string* reason = nullptr);

// Files a fresh record for the file and (upper-cased) model unless the key is there. 0 on
// success.
int ibisRegisterModel(cmHashTable* table, const char* file, const char* model, cmPool** pool);

// Converts the registered models of the parse, then their submodels.
int ibisConvertModels(cmHashTable* table, cmHashTable** submodels, const char* file,
                      TIbsFile* parse, cmPool** pool);

} // namespace ORV

// Text files searched and rewritten line by line: names placed in a template (a placeholder
// within a text) found or substituted, and lines rewritten by regular expressions.
#pragma once

#include <string>
#include <vector>

namespace ORV {

// A name is found when some line contains the template with the placeholder replaced by it.
int gFindNamesInFile(const std::string& path, const std::vector<std::string>& names,
                     std::vector<std::string>& found, const std::string& nameTemplate,
                     const std::string& placeholder);
// Replaces each old name's probe by the new name in every line; writes destination only when a
// replacement was made.
bool gSubstituteNames(const std::string& source, const std::string& destination,
                      const std::vector<std::string>& oldNames, const std::vector<std::string>& newNames,
                      const std::string& nameTemplate, const std::string& placeholder);
// Rewrites each line with case-insensitive regex/format pairs ('@' in a format stands for the
// first match). False when a file does not open or the lists differ in length.
bool gRewriteFileByPatterns(const std::string& source, const std::string& destination,
                            const std::vector<std::string>& patterns,
                            const std::vector<std::string>& replacements, bool firstOnly);

}  // namespace ORV

/*
 * Reads the leading lines of a table's labels file into a list indexed by class number, with the
 * number itself as the fallback name.
 */
#include "data/ClassLabels.h"

#include <fstream>

#include "base/Utf16.h"
#include "base/funcU.h"

namespace zelvan {

std::string ClassLabelsFileName(const std::string& tablePath) { return ChangeFileExt(tablePath, ".labels"); }

std::vector<std::string> ReadClassNames(const std::string& tablePath) {
    std::vector<std::string> names;
    if (tablePath.empty()) return names;
    std::ifstream file(ClassLabelsFileName(tablePath), std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        // The list is empty only at the first line, as each line kept adds a name.
        if (names.empty() && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
        // Must precede the blank test, which would take a lone CR for a name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) break;
        names.push_back(ValidUtf8(line));
    }
    return names;
}

std::string ClassName(const std::vector<std::string>& names, int cls) {
    if (cls >= 0 && static_cast<std::size_t>(cls) < names.size()) return names[static_cast<std::size_t>(cls)];
    return std::to_string(cls);
}

}  // namespace zelvan

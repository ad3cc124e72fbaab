#include "data/ClassLabels.h"

#include <fstream>

#include "base/funcU.h"

namespace zelvan {

std::string LabelsFileName(const std::string& tablePath) { return ChangeFileExt(tablePath, ".labels"); }

std::vector<std::string> ReadClassLabels(const std::string& labelsPath) {
    std::vector<std::string> names;
    std::ifstream in(labelsPath, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (names.empty() && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) break;
        names.push_back(line);
    }
    return names;
}

}  // namespace zelvan

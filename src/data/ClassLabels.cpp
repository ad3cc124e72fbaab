#include "data/ClassLabels.h"

#include <fstream>

namespace zelvan {

namespace {

std::string Unescaped(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        out += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
    }
    return out;
}

}  // namespace

std::vector<std::string> ReadClassLabels(const std::string& labelsPath) {
    std::vector<std::string> names;
    std::ifstream in(labelsPath, std::ios::binary);
    bool inClasses = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A section starts with an unescaped "[".
        if (line.starts_with('[')) {
            if (inClasses) break;
            inClasses = line == "[classes]";
            continue;
        }
        if (inClasses) names.push_back(Unescaped(line));
    }
    return names;
}

}  // namespace zelvan

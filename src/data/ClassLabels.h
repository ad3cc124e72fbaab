#pragma once

// The class names of a table: "NAME.labels" beside "NAME.csv", as the import
// mode writes it. Its leading lines, up to the first empty one, name the
// classes 0, 1, … in order; whatever follows the empty line (the import's
// other sections) is not read here.

#include <string>
#include <vector>

namespace zelvan {

// "NAME.labels" for the table "NAME.csv".
std::string LabelsFileName(const std::string& tablePath);

// The class names the file gives, without line ends; none when the file
// does not exist or cannot be read. A UTF-8 byte order mark is skipped.
std::vector<std::string> ReadClassLabels(const std::string& labelsPath);

}  // namespace zelvan

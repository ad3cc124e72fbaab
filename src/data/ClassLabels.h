#pragma once

// The class names of a table, from the labels file the import mode writes
// beside it (see app/TableImport.h): the values of its "[classes]" section,
// the names of classes 0, 1, … in order.

#include <string>
#include <vector>

namespace zelvan {

// The names, their escapes ("\\", "\r", "\n", a leading "\[") resolved; none
// when the file does not exist, cannot be read or has no "[classes]" section.
std::vector<std::string> ReadClassLabels(const std::string& labelsPath);

}  // namespace zelvan

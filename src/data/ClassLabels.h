#pragma once

// The class names of a table, from the file NAME.labels beside NAME.csv:
// one name per line for the classes 0, 1, 2 … in order. Only the leading
// lines count, up to the first blank line (empty, or blanks and tabs only)
// or the end of the file; whatever
// follows a blank line (the maps of other columns, renamed columns) is left
// to whoever reads it.

#include <string>
#include <vector>

namespace zelvan {

// The path of the labels file of the table at `tablePath`.
std::string ClassLabelsFileName(const std::string& tablePath);

// The class names of the table at `tablePath`; empty when it has no labels
// file or the file cannot be read. A UTF-8 byte order mark, a CR before the
// line end and bytes that are not UTF-8 are dropped or replaced, so the
// names are safe to show and to write.
std::vector<std::string> ReadClassNames(const std::string& tablePath);

// The name of a class: its line of the labels file, or its number when the
// file names fewer classes.
std::string ClassName(const std::vector<std::string>& names, int cls);

}  // namespace zelvan

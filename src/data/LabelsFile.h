#pragma once

// The labels file NAME.labels beside a table NAME.csv: what the numbers of a
// table made by the import stand for. It holds sections, each a line "[...]"
// followed by one value a line, CR LF ended:
//   [classes]      the name of class 0, 1, ... (text or recoded classes only)
//   [columns]      ORIGINAL=NEW for every column whose name was changed
//   [codes NEW]    the value of code 0, 1, ... of the text column NEW
// In a value a backslash is written "\\", a CR "\r" and an LF "\n", and a
// value starting with "[" gets a backslash before it.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvan {

struct TTableLabels {
    std::vector<std::string> Classes;
    std::vector<std::pair<std::string, std::string>> Renamed;             // original, new
    std::vector<std::pair<std::string, std::vector<std::string>>> Codes;  // column, values by code
};

// NAME.labels for NAME.csv.
std::string LabelsFileName(const std::string& table);

// One value as a line of the file, escaped.
std::string LabelsValueLine(std::string_view value);

// The file's text for the labels.
std::string LabelsText(const TTableLabels& labels);

// Reads a labels text; lines before the first section and sections of
// other names are passed over, so a later format can add some.
TTableLabels ParseLabels(std::string_view text);

// The labels beside the table: empty when there is no such file or it cannot
// be read. Bytes that are not UTF-8 are replaced, so the names are safe to
// show and to write.
TTableLabels LabelsBesideTable(const std::string& table);

// The name of a class: its name in the labels, or its number when they name
// fewer classes.
std::string ClassName(const std::vector<std::string>& names, int cls);

}  // namespace zelvan

/*
 * Turns table labels into sectioned text and back. LabelsText builds the text through Section,
 * which escapes each value with LabelsValueLine; ParseLabels splits it into lines and undoes the
 * escapes with Unescape. The two directions must change together, because a value is told from a
 * section header only by its escaped leading bracket. LabelsBesideTable feeds the parser from
 * disk, and ClassName looks up a parsed name.
 */
#include "data/LabelsFile.h"

#include <fstream>
#include <sstream>

#include "base/Utf16.h"
#include "base/funcU.h"

namespace zelvan {

namespace {

std::string Unescape(std::string_view line) {
    if (line.starts_with("\\[")) line.remove_prefix(1);
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A lone backslash at the end of the line is kept as it is, so next is never read past the
        // end.
        if (line[i] != '\\' || i + 1 == line.size()) {
            out.push_back(line[i]);
            continue;
        }
        const char next = line[++i];
        out.push_back(next == 'r' ? '\r' : next == 'n' ? '\n' : next);
    }
    return out;
}

std::string Section(std::string_view name, const std::vector<std::string>& values) {
    std::string text = "[" + std::string(name) + "]\r\n";
    for (const std::string& value : values) text += LabelsValueLine(value);
    return text;
}

}  // namespace

std::string LabelsFileName(const std::string& table) { return ChangeFileExt(table, ".labels"); }

std::string LabelsValueLine(std::string_view value) {
    std::string out;
    if (value.starts_with('[')) out.push_back('\\');
    for (const char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out.push_back(c);
    }
    return out + "\r\n";
}

std::string LabelsText(const TTableLabels& labels) {
    std::string text;
    if (!labels.Classes.empty()) text += Section("classes", labels.Classes);
    if (!labels.Renamed.empty()) {
        std::vector<std::string> pairs;
        // The pair is joined before Section escapes it, so the parser must unescape the line
        // before it looks for the "=".
        for (const auto& [from, to] : labels.Renamed) pairs.push_back(from + "=" + to);
        text += Section("columns", pairs);
    }
    for (const auto& [column, values] : labels.Codes) text += Section("codes " + column, values);
    return text;
}

TTableLabels ParseLabels(std::string_view text) {
    TTableLabels labels;
    std::vector<std::string>* values = nullptr;
    bool columns = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Only the line ending's CR can go here, since a CR inside a written value is escaped.
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with('[') && line.ends_with(']')) {
            const std::string_view name = line.substr(1, line.size() - 2);
            columns = name == "columns";
            // Reset at every header, so lines under an unknown name are dropped and no pointer
            // into Codes outlives the emplace_back below, which may move its elements.
            values = nullptr;
            if (name == "classes") {
                values = &labels.Classes;
            } else if (name.starts_with("codes ")) {
                labels.Codes.emplace_back(std::string(name.substr(6)), std::vector<std::string>{});
                values = &labels.Codes.back().second;
            }
            continue;
        }
        const std::string value = Unescape(line);
        if (values) {
            // An empty line counts as a value too; skipping it would shift the numbers of all
            // values after it.
            values->push_back(value);
        } else if (columns) {
            // The new name is an identifier, so the last "=" divides the two.
            const std::size_t equals = value.rfind('=');
            // "a=b=c" gives "a=b" renamed to "c"; a line without "=" is dropped.
            if (equals != std::string::npos)
                labels.Renamed.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        }
    }
    return labels;
}

TTableLabels LabelsBesideTable(const std::string& table) {
    std::ifstream file(LabelsFileName(table), std::ios::binary);
    if (!file) return {};
    std::ostringstream text;
    text << file.rdbuf();
    return ParseLabels(ValidUtf8(text.str()));
}

std::string ClassName(const std::vector<std::string>& names, int cls) {
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (cls >= 0 && static_cast<std::size_t>(cls) < names.size()) return names[static_cast<std::size_t>(cls)];
    return std::to_string(cls);
}

}  // namespace zelvan

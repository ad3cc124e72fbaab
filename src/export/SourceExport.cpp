#include "export/SourceExport.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "base/Errors.h"
#include "base/NumberText.h"
#include "base/Utf16.h"
#include "data/BigDataUnit.h"
#include "data/ColumnSet.h"
#include "export/RuleTranslation.h"
#include "tree/TreeStore.h"

namespace zelvan {

namespace {

constexpr const char* kCrLf = "\r\n";

// Where a branch leads: another split (its place in the written order) or
// an answer.
struct TTarget {
    int node = -1;  // -1 for an answer
    std::int32_t answer = -1;
    double weight = 0;
};

struct TSourceNode {
    std::int32_t derevo = 0;  // index in Derevo
    bool hasRule = false;     // false: the node answers -1, as the Pascal text gives no answer there
    bool noSplit = false;     // the tree of no split: `less` holds its one answer
    TSplitRule rule;
    TTarget less, great;
};

std::vector<std::string> InputNames() {
    std::vector<std::string> names;
    if (!BigData) return names;
    for (std::int32_t c = 0; c <= BigData->ColLearn && c < static_cast<std::int32_t>(BigData->Header.size());
         ++c)
        names.push_back(BigData->Header[static_cast<std::size_t>(c)]);
    return names;
}

// The node's rule from its own split; only the threshold is read from the
// Pascal rule, as the text after the expression.
TSplitRule NodeRule(const TRecUzelDereva& node, std::int32_t n) {
    if (!BigData) throw EArgumentError("Tree export: no table");
    // Raises for a column outside the table before the text reads its name.
    ExpressionCost(node.Column, *BigData);
    const std::string expression = ExpressionRuleText(node.Column, BigData->Header);
    if (expression.empty() || !node.Pravilo.starts_with(expression))
        throw EArgumentError(Format("Tree export: the rule of node %d is not its split's", {n}));
    return SplitRule(node.Column, node.Pravilo.substr(expression.size()));
}

// The splits reachable from node 0 in pre-order, the less subtree first, as
// the Pascal export writes them.
std::vector<TSourceNode> SourceNodes() {
    std::vector<TSourceNode> nodes;
    std::vector<std::int32_t> todo{0};
    std::map<std::int32_t, int> place;
    while (!todo.empty()) {
        const std::int32_t n = todo.back();
        todo.pop_back();
        if (n < 0 || static_cast<std::size_t>(n) >= Derevo.size() || place.count(n) != 0)
            throw EArgumentError(Format("Tree export: node %d is outside the tree or reached twice", {n}));
        place[n] = static_cast<int>(nodes.size());
        const TRecUzelDereva& node = Derevo[static_cast<std::size_t>(n)];
        TSourceNode out;
        out.derevo = n;
        if (node.NoSplit) {
            out.noSplit = true;
            out.less = {-1, node.NoSplitOtvet, node.NoSplitWeight};
            nodes.push_back(std::move(out));
            break;
        }
        out.hasRule = HasUsableRule(node);
        if (out.hasRule) {
            out.rule = NodeRule(node, n);
            out.less = {-1, node.OtvetLess, node.OtvetLessWeight};
            out.great = {-1, node.OtvetGreat, node.OtvetGreatWeight};
            // The greater child is pushed first, so the less subtree comes out first.
            if (node.IdxGreat > 0) todo.push_back(node.IdxGreat);
            if (node.IdxLess > 0) todo.push_back(node.IdxLess);
        }
        nodes.push_back(std::move(out));
    }
    for (TSourceNode& node : nodes) {
        const TRecUzelDereva& d = Derevo[static_cast<std::size_t>(node.derevo)];
        if (!node.hasRule) continue;
        if (d.IdxLess > 0) node.less.node = place[d.IdxLess];
        if (d.IdxGreat > 0) node.great.node = place[d.IdxGreat];
    }
    return nodes;
}

// Text for a comment in either language: well-formed UTF-8, as Python reads
// its source; never opens or closes a C comment; never breaks a line.
std::string CommentText(const std::string& raw) {
    std::string text = ValidUtf8(raw);
    for (std::size_t pos = 0; (pos = text.find("*/", pos)) != std::string::npos;) text.replace(pos, 2, "* /");
    for (std::size_t pos = 0; (pos = text.find("/*", pos)) != std::string::npos;) text.replace(pos, 2, "/ *");
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

std::string SourceName() {
    if (!BigData) return {};
    const std::string& path = BigData->CSVFilename;
    const std::size_t slash = path.rfind('/');
    return path.substr(slash == std::string::npos ? 0 : slash + 1);
}

std::string CBranch(const TTarget& target) {
    if (target.node >= 0) return "goto n" + std::to_string(target.node) + ";";
    return "return " + std::to_string(target.answer) + "; /* p=" + FloatToStr(target.weight) + " */";
}

std::string PythonTarget(const TTarget& target) {
    if (target.node >= 0) return std::to_string(target.node);
    return "(" + std::to_string(target.answer) + ",)";
}

// The kinds of expression the splits read.
std::set<TExpressionKind> SplitKinds(const std::vector<TSourceNode>& nodes) {
    std::set<TExpressionKind> kinds;
    for (const TSourceNode& node : nodes)
        if (node.hasRule) kinds.insert(ExpressionKind(node.rule.set));
    return kinds;
}

// Code written with "\n" as the file writes it.
std::string WithCrLf(std::string code) {
    for (std::size_t pos = 0; (pos = code.find('\n', pos)) != std::string::npos; pos += 2)
        code.replace(pos, 1, kCrLf);
    return code;
}

}  // namespace

std::string ExportC() {
    const std::vector<std::string> header = InputNames();
    const std::vector<TSourceNode> nodes = SourceNodes();
    const std::string helpers = SplitValueHelpersC(SplitKinds(nodes));
    std::string text = "/* The decision tree built by ZelvanTree Build from " + CommentText(SourceName()) +
                       "." + kCrLf + "   x holds one row's values in the table's column order:" + kCrLf;
    for (std::size_t c = 0; c < header.size(); ++c)
        text += "     x[" + std::to_string(c) + "]  " + CommentText(header[c]) + kCrLf;
    text += std::string("   The result is the class, or -1 where the tree gives no answer.") + kCrLf;
    text += std::string("   Constants ending in L are long double, as Free Pascal reads them in") + kCrLf;
    // A tree of single columns computes nothing: it decides every row as
    // the Pascal does.
    if (helpers.empty())
        text += std::string("   TreeResult.pas, so that both decide every row alike. */") + kCrLf + kCrLf;
    else
        text += std::string("   TreeResult.pas, and compared exactly. */") + kCrLf + kCrLf;
    text += std::string("#include <math.h>") + kCrLf + kCrLf;
    if (!helpers.empty()) text += WithCrLf(helpers) + kCrLf;
    text += std::string("int zelvan_tree_classify(const double *x)") + kCrLf + "{" + kCrLf;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const TSourceNode& node = nodes[k];
        const TRecUzelDereva& d = Derevo[static_cast<std::size_t>(node.derevo)];
        if (k > 0) text += "n" + std::to_string(k) + ":" + kCrLf;
        if (node.noSplit) {
            text += std::string("    (void)x;") + kCrLf + "    " + CBranch(node.less) + kCrLf;
            continue;
        }
        if (!node.hasRule) {
            if (k == 0) text += std::string("    (void)x;") + kCrLf;
            text += std::string("    return -1;") + kCrLf;
            continue;
        }
        text += "    /* " + CommentText(d.Pravilo) + ", Time " + std::to_string(d.Time) + " */" + kCrLf;
        text += "    if (" + RuleToC(node.rule) + ")" + kCrLf;
        text += "        " + CBranch(node.less) + kCrLf;
        text += std::string("    else") + kCrLf;
        text += "        " + CBranch(node.great) + kCrLf;
    }
    text += std::string("}") + kCrLf;
    return text;
}

std::string ExportPython() {
    const std::vector<std::string> header = InputNames();
    const std::vector<TSourceNode> nodes = SourceNodes();
    std::string text = "# The decision tree built by ZelvanTree Build from " + CommentText(SourceName()) +
                       "." + kCrLf +
                       "# classify(row) takes one row's values in the table's column order:" + kCrLf;
    for (std::size_t c = 0; c < header.size(); ++c)
        text += "#   row[" + std::to_string(c) + "]  " + CommentText(header[c]) + kCrLf;
    text += std::string("# and returns the class, or -1 where the tree gives no answer.") + kCrLf + kCrLf;
    const std::string helpers = SplitValueHelpersPython(SplitKinds(nodes));
    if (!helpers.empty()) text += WithCrLf(helpers) + kCrLf + kCrLf;
    if (!nodes.front().hasRule) {
        const std::int32_t answer = nodes.front().noSplit ? nodes.front().less.answer : -1;
        text += std::string("def classify(row):") + kCrLf + "    return " + std::to_string(answer) + kCrLf;
        return text;
    }
    // One entry per split: its test, then where the less and the greater
    // branch lead, the place of another entry or a one-element tuple holding
    // the answer. A table instead of nested ifs keeps deep trees within
    // Python's limit on nested blocks.
    text += std::string("_TREE = (") + kCrLf;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const TSourceNode& node = nodes[k];
        const TRecUzelDereva& d = Derevo[static_cast<std::size_t>(node.derevo)];
        text += "    # " + std::to_string(k) + ": " + CommentText(d.Pravilo) + ", Time " +
                std::to_string(d.Time) + kCrLf;
        if (!node.hasRule) {
            text += std::string("    (lambda x: True, (-1,), (-1,)),") + kCrLf;
            continue;
        }
        text += "    (lambda x: " + RuleToPython(node.rule) + ", " + PythonTarget(node.less) + ", " +
                PythonTarget(node.great) + ")," + kCrLf;
    }
    text += std::string(")") + kCrLf + kCrLf + kCrLf;
    // The inputs as doubles, as the Pascal function's parameters take them,
    // whatever kind of real number the caller holds them in.
    text += std::string("def classify(row):") + kCrLf;
    text += "    x = [float(v) for v in row[:" + std::to_string(header.size()) + "]]" + kCrLf;
    text += std::string("    node = _TREE[0]") + kCrLf;
    text += std::string("    while True:") + kCrLf;
    text += std::string("        step = node[1] if node[0](x) else node[2]") + kCrLf;
    text += std::string("        if type(step) is tuple:") + kCrLf;
    text += std::string("            return step[0]") + kCrLf;
    text += std::string("        node = _TREE[step]") + kCrLf;
    return text;
}

}  // namespace zelvan

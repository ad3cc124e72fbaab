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
#include "data/LabelsFile.h"
#include "export/RuleTranslation.h"
#include "tree/TreeRowCounts.h"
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
    int leaf = -1;  // an answer's place among the leaves, in the written order
};

struct TSourceNode {
    std::int32_t derevo = 0;  // index in Derevo
    bool hasRule = false;     // false: the node answers -1, as the Pascal text gives no answer there
    bool noSplit = false;     // the tree of no split: `less` holds its one answer
    TSplitRule rule;
    TTarget less, great;
    int leaf = -1;  // without a rule: its place among the leaves
};

// A leaf of the written tree: its answer and the training rows of each
// class that reach it.
struct TSourceLeaf {
    std::int32_t answer = -1;
    std::vector<std::int64_t> rows;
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
    int leaves = 0;
    for (TSourceNode& node : nodes) {
        const TRecUzelDereva& d = Derevo[static_cast<std::size_t>(node.derevo)];
        if (!node.hasRule) {
            node.leaf = leaves++;
            continue;
        }
        if (d.IdxLess > 0)
            node.less.node = place[d.IdxLess];
        else
            node.less.leaf = leaves++;
        if (d.IdxGreat > 0)
            node.great.node = place[d.IdxGreat];
        else
            node.great.leaf = leaves++;
    }
    return nodes;
}

// The training rows of each class 0..classes-1: the root's histogram.
std::vector<std::int64_t> RootClassRows(std::size_t classes) {
    const THistogrammArray& all = Derevo[0].Histogramm;
    return std::vector<std::int64_t>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(classes));
}

// The leaves in the written order, each with the training rows of each
// class that the walk brings to it; none for a node without a rule, which
// answers no row.
std::vector<TSourceLeaf> SourceLeaves(const std::vector<TSourceNode>& nodes, const TTreeRowCounts& counts) {
    std::vector<TSourceLeaf> leaves;
    for (const TSourceNode& node : nodes) {
        if (node.noSplit) {
            // Every training row reaches the one leaf.
            leaves.push_back({node.less.answer, RootClassRows(counts.classes)});
            continue;
        }
        if (!node.hasRule) {
            leaves.push_back({-1, std::vector<std::int64_t>(counts.classes, 0)});
            continue;
        }
        for (const bool greater : {false, true}) {
            const TTarget& target = greater ? node.great : node.less;
            if (target.leaf >= 0) leaves.push_back({target.answer, counts.BranchRows(node.derevo, greater)});
        }
    }
    return leaves;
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

// Where a branch goes in C: to another split, or a return of the answer
// with its weight, or, in the walk to a leaf, of the leaf's place.
std::string CBranch(const TTarget& target, bool leafPlace) {
    if (target.node >= 0) return "goto n" + std::to_string(target.node) + ";";
    if (leafPlace) return "return " + std::to_string(target.leaf) + ";";
    return "return " + std::to_string(target.answer) + "; /* p=" + FloatToStr(target.weight) + " */";
}

// The body of a C function over x that walks the splits with gotos: the
// classifier's, each split with its rule and cost in a comment, or the walk
// that returns the place of the leaf a row reaches.
std::string CWalk(const std::vector<TSourceNode>& nodes, bool leafPlace) {
    std::string text;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const TSourceNode& node = nodes[k];
        const TRecUzelDereva& d = Derevo[static_cast<std::size_t>(node.derevo)];
        if (k > 0) text += "n" + std::to_string(k) + ":" + kCrLf;
        if (node.noSplit) {
            text += std::string("    (void)x;") + kCrLf + "    " +
                    (leafPlace ? "return " + std::to_string(node.leaf) + ";" : CBranch(node.less, false)) +
                    kCrLf;
            continue;
        }
        if (!node.hasRule) {
            if (k == 0) text += std::string("    (void)x;") + kCrLf;
            text += "    return " + std::to_string(leafPlace ? node.leaf : -1) + ";" + kCrLf;
            continue;
        }
        if (!leafPlace)
            text += "    /* " + CommentText(d.Pravilo) + ", Time " + std::to_string(d.Time) + " */" + kCrLf;
        text += "    if (" + RuleToC(node.rule) + ")" + kCrLf;
        text += "        " + CBranch(node.less, leafPlace) + kCrLf;
        text += std::string("    else") + kCrLf;
        text += "        " + CBranch(node.great, leafPlace) + kCrLf;
    }
    return text;
}

// A leaf's training rows of each class as a list of numbers: "50, 0, 3".
std::string RowsList(const std::vector<std::int64_t>& rows) {
    std::string text;
    for (std::size_t c = 0; c < rows.size(); ++c) text += (c > 0 ? ", " : "") + std::to_string(rows[c]);
    return text;
}

// zelvan_tree_proba and the tables it reads, after zelvan_tree_classify.
std::string CProbability(const std::vector<TSourceNode>& nodes, const TTreeRowCounts& counts) {
    const std::vector<TSourceLeaf> leaves = SourceLeaves(nodes, counts);
    const std::string count = std::to_string(leaves.size());
    std::string text = kCrLf;
    text += std::string("/* zelvan_tree_proba(x, p) answers as zelvan_tree_classify(x) and fills") + kCrLf;
    text += std::string("   p[0] .. p[ZELVAN_TREE_CLASSES - 1] with the share of each class among") + kCrLf;
    text += std::string("   the training rows that reach the row's leaf. A leaf no training row") + kCrLf;
    text += std::string("   reaches gives its own class 1; where the tree gives no answer every") + kCrLf;
    text += std::string("   share is 0. */") + kCrLf;
    text += "#define ZELVAN_TREE_CLASSES " + std::to_string(leaves.front().rows.size()) + kCrLf + kCrLf;
    text += std::string("/* The training rows of each class at each leaf, and the leaf's class. */") + kCrLf;
    text += "static const double zelvan_tree_leaf_rows[" + count + "][ZELVAN_TREE_CLASSES] = {" + kCrLf;
    for (const TSourceLeaf& leaf : leaves) text += "    {" + RowsList(leaf.rows) + "}," + kCrLf;
    text += std::string("};") + kCrLf;
    text += "static const int zelvan_tree_leaf_class[" + count + "] = {";
    for (std::size_t k = 0; k < leaves.size(); ++k)
        text += (k > 0 ? ", " : "") + std::to_string(leaves[k].answer);
    text += std::string("};") + kCrLf + kCrLf;
    text += std::string("static int zelvan_tree_leaf(const double *x)") + kCrLf + "{" + kCrLf;
    text += CWalk(nodes, true) + "}" + kCrLf + kCrLf;
    text += std::string("int zelvan_tree_proba(const double *x, double *p)") + kCrLf + "{" + kCrLf;
    text += std::string("    const int leaf = zelvan_tree_leaf(x);") + kCrLf;
    text += std::string("    const int cls = zelvan_tree_leaf_class[leaf];") + kCrLf;
    text += std::string("    double total = 0;") + kCrLf;
    text += std::string("    int k;") + kCrLf;
    text += std::string("    for (k = 0; k < ZELVAN_TREE_CLASSES; ++k)") + kCrLf;
    text += std::string("        total += zelvan_tree_leaf_rows[leaf][k];") + kCrLf;
    text += std::string("    for (k = 0; k < ZELVAN_TREE_CLASSES; ++k)") + kCrLf;
    text += std::string(
                "        p[k] = total > 0 ? zelvan_tree_leaf_rows[leaf][k] / total : (k == cls ? 1 : 0);") +
            kCrLf;
    text += std::string("    return cls;") + kCrLf + "}" + kCrLf;
    return text;
}

// A Python string literal of UTF-8 text.
std::string PythonString(const std::string& text) {
    constexpr const char* kHex = "0123456789abcdef";
    std::string literal = "'";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '\'') {
            literal += '\\';
            literal += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            literal += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
        } else {
            literal += c;
        }
    }
    return literal + "'";
}

// CLASS_NAMES when the table's classes have names, and predict_proba with
// the table it reads, after classify.
std::string PythonProbability(const std::vector<TSourceNode>& nodes, std::size_t inputs,
                              const TTreeRowCounts& counts) {
    const std::vector<TSourceLeaf> leaves = SourceLeaves(nodes, counts);
    const std::size_t classes = leaves.front().rows.size();
    std::string text = std::string(kCrLf) + kCrLf;
    text += std::string("# predict_proba(row) answers for the same row with a list of the share of") + kCrLf;
    text += std::string("# each class among the training rows that reach the row's leaf, one for") + kCrLf;
    text += std::string("# each class 0, 1, ... A leaf no training row reaches gives its own class") + kCrLf;
    text += std::string("# 1; where the tree gives no answer every share is 0.") + kCrLf;
    const std::vector<std::string> names = LabelsBesideTable(BigData->CSVFilename).Classes;
    if (!names.empty()) {
        text += std::string("# CLASS_NAMES holds the name of each class, in the same order.") + kCrLf;
        text += "CLASS_NAMES = (";
        for (std::size_t c = 0; c < classes; ++c)
            text += (c > 0 ? ", " : "") + PythonString(ClassName(names, static_cast<int>(c)));
        text += std::string(classes == 1 ? ",)" : ")") + kCrLf;
    }
    text += "_CLASSES = " + std::to_string(classes) + kCrLf + kCrLf + kCrLf;
    if (nodes.front().noSplit) {
        text +=
            "_ROWS = (" + RowsList(leaves.front().rows) + (classes == 1 ? ",)" : ")") + kCrLf + kCrLf + kCrLf;
        text += std::string("def predict_proba(row):") + kCrLf + "    total = sum(_ROWS)" + kCrLf;
        text += std::string("    return [n / total for n in _ROWS]") + kCrLf;
        return text;
    }
    if (!nodes.front().hasRule) {
        text += std::string("def predict_proba(row):") + kCrLf + "    return [0.0] * _CLASSES" + kCrLf;
        return text;
    }
    const auto entry = [&leaves](std::size_t k, int side, int leaf) {
        return "    (" + std::to_string(k) + ", " + std::to_string(side) + "): (" +
               RowsList(leaves[static_cast<std::size_t>(leaf)].rows) + ")," + kCrLf;
    };
    text +=
        std::string("# The training rows of each class at each leaf, by entry of _TREE and branch") + kCrLf;
    text += std::string("# (1 the less, 2 the greater).") + kCrLf;
    text += std::string("_LEAF_ROWS = {") + kCrLf;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const TSourceNode& node = nodes[k];
        // An entry without a rule takes its less branch, to no answer.
        if (!node.hasRule) text += entry(k, 1, node.leaf);
        if (node.hasRule && node.less.leaf >= 0) text += entry(k, 1, node.less.leaf);
        if (node.hasRule && node.great.leaf >= 0) text += entry(k, 2, node.great.leaf);
    }
    text += std::string("}") + kCrLf + kCrLf + kCrLf;
    text += std::string("def predict_proba(row):") + kCrLf;
    text += "    x = [float(v) for v in row[:" + std::to_string(inputs) + "]]" + kCrLf;
    text += std::string("    k = 0") + kCrLf;
    text += std::string("    while True:") + kCrLf;
    text += std::string("        side = 1 if _TREE[k][0](x) else 2") + kCrLf;
    text += std::string("        step = _TREE[k][side]") + kCrLf;
    text += std::string("        if type(step) is tuple:") + kCrLf;
    text += std::string("            break") + kCrLf;
    text += std::string("        k = step") + kCrLf;
    text += std::string("    rows = _LEAF_ROWS[k, side]") + kCrLf;
    text += std::string("    total = sum(rows)") + kCrLf;
    text += std::string("    if total > 0:") + kCrLf;
    text += std::string("        return [n / total for n in rows]") + kCrLf;
    text += std::string("    return [1.0 if c == step[0] else 0.0 for c in range(_CLASSES)]") + kCrLf;
    return text;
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

namespace {

// The walk of the training rows, made here unless the caller made it. The
// splits are read and checked before the rows walk them.
const TTreeRowCounts& TrainingCounts(const TTreeRowCounts* training, TTreeRowCounts& walked) {
    if (training) return *training;
    if (!BigData) throw EArgumentError("Tree export: no table");
    walked = CountTreeRows(*BigData);
    return walked;
}

std::string CText(const std::vector<TSourceNode>& nodes, const TTreeRowCounts* training) {
    const std::vector<std::string> header = InputNames();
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
    text += CWalk(nodes, false);
    text += std::string("}") + kCrLf;
    TTreeRowCounts walked;
    return text + CProbability(nodes, TrainingCounts(training, walked));
}

std::string PythonText(const std::vector<TSourceNode>& nodes, const TTreeRowCounts* training) {
    const std::vector<std::string> header = InputNames();
    TTreeRowCounts walked;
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
        return text + PythonProbability(nodes, header.size(), TrainingCounts(training, walked));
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
    return text + PythonProbability(nodes, header.size(), TrainingCounts(training, walked));
}

}  // namespace

std::string ExportC() { return CText(SourceNodes(), nullptr); }
std::string ExportC(const TTreeRowCounts& training) { return CText(SourceNodes(), &training); }
std::string ExportPython() { return PythonText(SourceNodes(), nullptr); }
std::string ExportPython(const TTreeRowCounts& training) { return PythonText(SourceNodes(), &training); }

}  // namespace zelvan

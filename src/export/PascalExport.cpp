#include "export/PascalExport.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "base/Errors.h"
#include "base/NumberText.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "tree/BuildParams.h"
#include "tree/TreeStore.h"

namespace zelvan {

namespace {

constexpr const char* kCrLf = "\r\n";

// A floating division that fails on a zero divisor instead of giving an
// infinity, so an empty table never shows up as INF in the comments.
double Divide(double a, double b) {
    if (b == 0)
        throw EZelvanError(a == 0 ? "Invalid floating point operation" : "Floating point division by zero");
    return a / b;
}

std::size_t TrainingRows() { return BigData ? BigData->MainArr.size() : 0; }

const TRecUzelDereva& Node(std::int32_t n) {
    if (n < 0 || static_cast<std::size_t>(n) >= Derevo.size()) {
        throw EArgumentError(Format("ExportPas: node %d is outside the tree", {std::int64_t{n}}));
    }
    return Derevo[static_cast<std::size_t>(n)];
}

// The line of the training rows the leaves answer right; left out, with the
// failure logged, when it cannot be formatted.
std::string TrainingAccuracyLine() {
    const auto rows = static_cast<std::int64_t>(TrainingRows());
    const std::int64_t good = GoodCountTotal.load();
    try {
        return Format("{ Число правильных %d из %d, число правильных %.4g }",
                      {good, rows, Divide(static_cast<double>(good), static_cast<double>(rows))}) +
               kCrLf;
    } catch (const std::exception& e) {
        WriteLog(std::string("Error ExportPas ") + e.what(), 5);
        return {};
    }
}

// One piece of the text still to write: either a node to expand or a
// literal text (node < 0).
struct TPending {
    std::int32_t node;
    std::string literal;
};

// Queues a branch so that it comes out as "begin " ... "end" around a
// child's text, or as one leaf line.
void PushBranch(std::vector<TPending>& todo, std::int32_t child, std::int32_t answer, double weight) {
    if (child > 0) {
        // Popped last first: "begin ", the child, then "end".
        todo.push_back({-1, std::string("end") + kCrLf});
        todo.push_back({child, {}});
        todo.push_back({-1, std::string("begin ") + kCrLf});
    } else {
        todo.push_back({-1, "begin Result:=" + Format("%d", {std::int64_t{answer}}) + WeightComment(weight) +
                                " end" + kCrLf});
    }
}

// Writes the tree below `top` depth-first, the less subtree before the
// greater one. Appending to one text keeps deep trees linear in time, and
// the explicit stack keeps them off the call stack.
void WriteSubtree(std::string& out, std::int32_t top) {
    std::vector<TPending> todo;
    todo.push_back({top, {}});
    // A tree reaches each node once; more expansions than nodes mean the
    // links form a loop, which would otherwise never end.
    std::size_t expanded = 0;
    while (!todo.empty()) {
        TPending piece = std::move(todo.back());
        todo.pop_back();
        if (piece.node < 0) {
            out += piece.literal;
            continue;
        }
        const std::int32_t n = piece.node;
        const TRecUzelDereva& node = Node(n);
        if (++expanded > Derevo.size()) throw EArgumentError("ExportPas: the node links form a loop");
        if (!HasUsableRule(node)) {
            // A node without a usable rule: a marker stands for its subtree.
            out += " правило короткое для " + Format("%d", {std::int64_t{n}});
            continue;
        }
        if (n == 0) {
            out += TrainingAccuracyLine();
            ExportTimeSum = 0;
        }
        const double allRows = BigData ? static_cast<double>(BigData->MaxIdx) + 1 : 0;
        out += Format("{Time %d, count %.3f, mean %.3g, entropy %.3g range %.3g .. %.3g }",
                      {std::int64_t{node.Time}, Divide(node.StatCount, allRows), node.StatMean,
                       node.StatEntropy, node.StatMin, node.StatMax}) +
               kCrLf;
        out += "if (" + node.Pravilo + ") then " + kCrLf;
        ExportTimeSum += std::int64_t{node.Time} * node.StatCount;
        // Pushed in reverse: the less branch, "else", the greater branch.
        PushBranch(todo, node.IdxGreat, node.OtvetGreat, node.OtvetGreatWeight);
        todo.push_back({-1, std::string("else") + kCrLf});
        PushBranch(todo, node.IdxLess, node.OtvetLess, node.OtvetLessWeight);
    }
}

}  // namespace

std::string WeightComment(double weight) { return "{p:=" + FloatToStr(weight) + "}"; }

std::string ExportPas(std::int32_t N) {
    if (N == 0 && Node(0).NoSplit) {
        // The tree of no split is its one answer: nothing to pay, nothing to tune.
        ExportTimeSum = 0;
        return TrainingAccuracyLine() + "Result:=" + Format("%d", {std::int64_t{Node(0).NoSplitOtvet}}) +
               WeightComment(Node(0).NoSplitWeight);
    }
    std::string tree;
    WriteSubtree(tree, N);
    // Only the whole export, from a root with a rule, carries the cost line
    // and the parameter lines.
    if (N != 0 || !HasUsableRule(Node(0))) return tree;
    std::string text =
        Format("{Time %:2g}",
               {Divide(static_cast<double>(ExportTimeSum), static_cast<double>(TrainingRows()))}) +
        kCrLf;
    text += tree;
    text += kCrLf;
    text +=
        Format("{ AbsMinTreeRecords=%d; MinTreeRecords=%d; MinError=%g; TreeTimePress=%g EdgePenalty=%g }",
               {std::int64_t{AbsMinTreeRecords}, std::int64_t{MinTreeRecords}, MinError, TreeTimePress,
                EdgePenalty}) +
        kCrLf;
    text += Format("{ MLR_use=%d; MLR_level=%d; MLR_min_coll=%d MLR_max_coll=%d MLR_smart=%d }",
                   {std::int64_t{MLR_use}, std::int64_t{MLR_level}, std::int64_t{MLR_min_coll},
                    std::int64_t{MLR_max_coll}, std::int64_t{MLR_smart}}) +
            kCrLf;
    text += Format("{ Deep=%d; FastDeep=%d; }", {std::int64_t{Deep.load()}, std::int64_t{FastDeep}});
    // Only a tree built with it says so, so that every other file reads as
    // it did before the option existed.
    if (CostOncePerPath > 0) text += std::string(kCrLf) + "{ CostOncePerPath=1; }";
    return text;
}

}  // namespace zelvan

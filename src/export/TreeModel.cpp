/*
 * Turns the JSON text of an exported tree into a TTreeModel and classifies rows with it.
 * ReadTreeJson parses the text and passes it to TModelReader, which fills the model while checking
 * ranges and counts, and throws EDataError at a misfit. Columns and classes are read before the
 * splits, whose checks depend on those counts. Classify then follows child indices without
 * checking them again, relying on what was verified during reading.
 */
#include "export/TreeModel.h"

#include <utility>

#include "base/Errors.h"
#include "base/JsonReader.h"
#include "export/TreeJson.h"
#include "tree/TreeEvaluation.h"

namespace zelvan {

namespace {

struct TKindName {
    TExpressionKind kind;
    const char* name;
};

// Serves both directions: the writer through ExpressionKindName and the reader through Expression,
// so the two agree on the names. Changing a name makes files already written with it unreadable.
constexpr TKindName kKindNames[] = {
    {TExpressionKind::Column, "column"},
    {TExpressionKind::Product, "product"},
    {TExpressionKind::TripleProduct, "product3"},
    {TExpressionKind::Quotient, "quotient"},
    {TExpressionKind::QuotientPlusThird, "quotient_plus"},
    {TExpressionKind::Regression, "regression"},
};

std::string NodeText(std::size_t k) { return "node " + std::to_string(k); }

// Both bounds are inclusive and are tested on the 64-bit value before narrowing, so 4294967296 is
// refused instead of wrapping to 0. A max below min refuses every value, which Target makes use
// of.
std::int32_t Int32(const TJsonValue& value, std::string_view what, std::int64_t min, std::int64_t max) {
    const std::int64_t n = value.Int(what);
    if (n < min || n > max)
        throw EDataError(std::string(what) + " " + std::to_string(n) + " is not in " + std::to_string(min) +
                         ".." + std::to_string(max));
    return static_cast<std::int32_t>(n);
}

// Keeps only a reference to the parsed document, which must outlive the reader. Read moves the
// model out at the end, so it can be called once per reader.
class TModelReader {
public:
    explicit TModelReader(const TJsonValue& doc) : doc_(doc) {}

    TTreeModel Read() {
        const std::int64_t format = doc_.At("format").Int("format");
        if (format != kTreeJsonFormat)
            throw EDataError("format " + std::to_string(format) + " (this program reads format " +
                             std::to_string(kTreeJsonFormat) + ")");
        for (const TJsonValue& column : doc_.At("columns").Array("columns")) {
            model_.columnNames.push_back(column.At("name").String("a column's name"));
            // Source name and codes are optional, but a column adds an entry for them even when
            // they are absent. That keeps the column vectors equally long, so one index serves
            // them all.
            const TJsonValue* source = column.Find("source_name");
            model_.columnSourceNames.push_back(source ? source->String("a column's source name") : "");
            std::vector<std::string>& codes = model_.columnCodes.emplace_back();
            if (const TJsonValue* values = column.Find("codes"))
                for (const TJsonValue& value : values->Array("a column's codes"))
                    codes.push_back(value.String("a column's code"));
            model_.columnCosts.push_back(Int32(column.At("cost"), "a column's cost", 0, INT32_MAX));
        }
        model_.classColumn = doc_.At("class_column").String("class_column");
        if (const TJsonValue* source = doc_.Find("class_source_name"))
            model_.classSourceName = source->String("class_source_name");
        model_.classes = Int32(doc_.At("classes"), "classes", 1, 256);
        if (const TJsonValue& names = doc_.At("class_names"); !names.IsNull())
            for (const TJsonValue& name : names.Array("class_names"))
                model_.classNames.push_back(name.String("a class name"));
        // Null and an empty list both leave the names unknown. Otherwise the count must match, so
        // a non-empty classNames can be indexed by any class from 0 to classes - 1.
        if (!model_.classNames.empty() &&
            model_.classNames.size() != static_cast<std::size_t>(model_.classes))
            throw EDataError("class_names should name all " + std::to_string(model_.classes) + " classes");
        // Any nonzero value counts as true. Classify does not consult this flag; it adds the time
        // stored with each split.
        model_.costOncePerPath = doc_.At("parameters").At("CostOncePerPath").Int("CostOncePerPath") != 0;
        const std::vector<TJsonValue>& nodes = doc_.At("nodes").Array("nodes");
        for (std::size_t k = 0; k < nodes.size(); ++k)
            model_.nodes.push_back(Split(nodes[k], k, nodes.size()));
        // The count of 0 leaves Target a child range of 1..-1, so a node reference is refused here
        // and only a leaf can be read. Without the key, rootLeaf keeps its class of -1.
        if (const TJsonValue* leaf = doc_.Find("root_leaf")) {
            if (!model_.nodes.empty()) throw EDataError("root_leaf beside splits");
            model_.rootLeaf = Target(*leaf, 0, 0).leaf;
        }
        return std::move(model_);
    }

private:
    std::int32_t Column(const TJsonValue& value, std::size_t k) const {
        return Int32(value, NodeText(k) + ": column", 0,
                     static_cast<std::int64_t>(model_.columnNames.size()) - 1);
    }

    TColumnSet Expression(const TJsonValue& value, std::size_t k) const {
        const std::string& name = value.At("kind").String(NodeText(k) + ": kind");
        const TKindName* known = nullptr;
        for (const TKindName& entry : kKindNames)
            if (name == entry.name) known = &entry;
        if (!known) throw EDataError(NodeText(k) + ": unknown kind \"" + name + "\"");
        const std::vector<TJsonValue>& columns = value.At("columns").Array(NodeText(k) + ": columns");
        TColumnSet set;
        if (known->kind == TExpressionKind::Regression) {
            const std::vector<TJsonValue>& koeff =
                value.At("coefficients").Array(NodeText(k) + ": coefficients");
            if (columns.empty() || koeff.size() != columns.size())
                throw EDataError(NodeText(k) + ": a regression needs one coefficient per column");
            set.UseMLR = true;
            for (const TJsonValue& col : columns) set.Mcols.push_back(Column(col, k));
            for (const TJsonValue& c : koeff) set.Mkoeff.push_back(c.Number(NodeText(k) + ": coefficient"));
            // The constant goes in last, after the coefficients, so Mkoeff ends one longer than
            // Mcols.
            set.Mkoeff.push_back(value.At("constant").Number(NodeText(k) + ": constant"));
            return set;
        }
        const bool pair = known->kind != TExpressionKind::Column;
        const bool triple = known->kind == TExpressionKind::TripleProduct ||
                            known->kind == TExpressionKind::QuotientPlusThird;
        // The flags add as 0 or 1: column reads 1, quotient 1 + 1 = 2, and quotient_plus 1 + 1 + 1
        // = 3 columns.
        if (columns.size() != std::size_t{1} + pair + triple)
            throw EDataError(NodeText(k) + ": " + name + " reads " + std::to_string(1 + pair + triple) +
                             " columns");
        set.Col1 = Column(columns[0], k);
        if (pair) set.Col2 = Column(columns[1], k);
        if (triple) set.Col3 = Column(columns[2], k);
        // Operacija is -1 for a single column, 0 for products and 1 for quotients. Kinds with two
        // and three columns share a value; Col3 tells them apart.
        set.Operacija =
            !pair                                                                                        ? -1
            : (known->kind == TExpressionKind::Product || known->kind == TExpressionKind::TripleProduct) ? 0
                                                                                                         : 1;
        return set;
    }

    // A child comes after its parent in pre-order, so no walk can loop.
    TTreeTarget Target(const TJsonValue& value, std::size_t k, std::size_t count) const {
        TTreeTarget target;
        if (const TJsonValue* node = value.Find("node")) {
            // For split 2 of 5 the child must be 3 or 4. The last split gets the empty range 5..4,
            // so both its branches have to be leaves.
            target.node = Int32(*node, NodeText(k) + ": child", static_cast<std::int64_t>(k) + 1,
                                static_cast<std::int64_t>(count) - 1);
            return target;
        }
        // Class -1 is accepted because the writer gives it to a child without a rule. Code that
        // indexes by cls must test for it first.
        target.leaf.cls = Int32(value.At("class"), NodeText(k) + ": class", -1, model_.classes - 1);
        target.leaf.p = value.At("p").Number(NodeText(k) + ": p");
        for (const TJsonValue& n : value.At("rows").Array(NodeText(k) + ": rows"))
            target.leaf.rows.push_back(n.Int(NodeText(k) + ": rows"));
        if (target.leaf.rows.size() != static_cast<std::size_t>(model_.classes))
            throw EDataError(NodeText(k) + ": rows should count each of the " +
                             std::to_string(model_.classes) + " classes");
        return target;
    }

    // Classify uses the set, threshold, time and two targets; thresholdText and rule play no part
    // in the decision.
    TTreeSplit Split(const TJsonValue& value, std::size_t k, std::size_t count) const {
        TTreeSplit split;
        split.set = Expression(value.At("expression"), k);
        split.threshold = value.At("threshold").Number(NodeText(k) + ": threshold");
        split.thresholdText = value.At("threshold_text").String(NodeText(k) + ": threshold_text");
        split.rule = value.At("rule").String(NodeText(k) + ": rule");
        split.time = Int32(value.At("time"), NodeText(k) + ": time", 0, INT32_MAX);
        split.less = Target(value.At("less"), k, count);
        split.greater = Target(value.At("greater"), k, count);
        return split;
    }

    const TJsonValue& doc_;
    TTreeModel model_;
};

}  // namespace

// The result points to a string literal, so nobody frees it. A kind missing from the table gives
// an empty string, not null.
const char* ExpressionKindName(TExpressionKind kind) {
    for (const TKindName& entry : kKindNames)
        if (entry.kind == kind) return entry.name;
    return "";
}

// Cost is added to and not reset, so the caller sets its starting value. Passing a root of time 3
// and a split of time 5 adds 8; a tree without splits adds nothing. The returned reference points
// into this model and is valid only while the model lives unchanged.
const TTreeLeaf& TTreeModel::Classify(const float* row, std::int64_t& cost) const {
    if (nodes.empty()) return rootLeaf;
    for (std::size_t k = 0;;) {
        const TTreeSplit& split = nodes[k];
        cost += split.time;
        // The value is computed in single precision, and TakesGreaterBranch alone settles which
        // side a value equal to the threshold takes.
        const TTreeTarget& next = TakesGreaterBranch(ExpressionValueSingle(row, split.set), split.threshold)
                                      ? split.greater
                                      : split.less;
        if (next.node < 0) return next.leaf;
        // Target only lets through children beyond their parent, so k grows at every step and the
        // walk ends. A model filled in by other means must keep that order.
        k = static_cast<std::size_t>(next.node);
    }
}

// The parsed document is a temporary that lives until the end of this full expression, which is
// long enough for the reference inside TModelReader. Split into several statements, it would need
// a named variable.
TTreeModel ReadTreeJson(std::string_view text) { return TModelReader(ParseJson(text)).Read(); }

}  // namespace zelvan

/*
 * Writes the tree in Derevo, with its table's columns, build parameters and figures, as one JSON
 * object built in memory. ExportJson checks that BigData exists, lets the Write functions add
 * their keys to one shared TJsonWriter, and last has TJsonTreeWriter add the splits. The text
 * numbers splits by their pre-order place, not by their index in Derevo, so that order is settled
 * before the first split is written. Tree, table and totals are read from globals, which must not
 * change until the text is returned.
 */
#include "export/TreeJson.h"

#include <cstddef>
#include <cstdint>
#include <map>

#include "base/Errors.h"
#include "base/JsonWriter.h"
#include "base/NumberText.h"
#include "data/BigDataUnit.h"
#include "data/ColumnSet.h"
#include "export/PascalExport.h"
#include "export/TreeModel.h"
#include "tree/BuildParams.h"
#include "tree/LeafCounts.h"
#include "tree/TreeStore.h"

namespace zelvan {

namespace {

// The splits reachable from node 0 in pre-order, the less subtree first, as
// "TreeResult.pas" writes them; a child without a rule is no split.
std::vector<std::int32_t> PreOrderSplits() {
    std::vector<std::int32_t> order;
    std::vector<std::int32_t> todo;
    if (HasUsableRule(Derevo[0]) && !Derevo[0].NoSplit) todo.push_back(0);
    while (!todo.empty()) {
        const std::int32_t n = todo.back();
        todo.pop_back();
        // More visits than Derevo has nodes can only mean a cycle or a shared child. Without this
        // check a cycle would keep the loop running for ever.
        if (order.size() >= Derevo.size()) throw EArgumentError("Tree export: a node is reached twice");
        order.push_back(n);
        const TRecUzelDereva& node = Derevo[static_cast<std::size_t>(n)];
        // The stack hands back the last child pushed, so the greater one goes in first and the
        // less subtree comes out first. Index 0 is the root and is not accepted as a child.
        for (const std::int32_t child : {node.IdxGreat, node.IdxLess})
            if (child > 0 && static_cast<std::size_t>(child) < Derevo.size() &&
                HasUsableRule(Derevo[static_cast<std::size_t>(child)]))
                todo.push_back(child);
    }
    return order;
}

// A regression's Mkoeff is one entry longer than its Mcols, with the constant last.
// TModelReader::Expression rebuilds that layout, so the two must change together.
void WriteExpression(TJsonWriter& json, const TColumnSet& set) {
    const TExpressionKind kind = ExpressionKind(set);
    json.Key("kind").String(ExpressionKindName(kind));
    json.Key("columns").BeginArray();
    if (kind == TExpressionKind::Regression) {
        for (const std::int32_t col : set.Mcols) json.Int(col);
        json.EndArray();
        json.Key("coefficients").BeginArray();
        for (std::size_t k = 0; k < set.Mcols.size(); ++k) json.Real(set.Mkoeff[k]);
        json.EndArray();
        json.Key("constant").Real(set.Mkoeff.back());
        return;
    }
    // A negative index marks an unused place: Col1 = 4, Col2 = 2, Col3 = -1 gives [4,2].
    for (const std::int32_t col : {set.Col1, set.Col2, set.Col3})
        if (col >= 0) json.Int(col);
    json.EndArray();
}

// counts_ is indexed by a node's place in Derevo, while the text refers to splits by their place
// in order_; place_ translates from the first to the second. BigData must be set before
// construction.
class TJsonTreeWriter {
public:
    explicit TJsonTreeWriter(TJsonWriter& json)
        : json_(json), order_(PreOrderSplits()), counts_(LeafClassCounts(*BigData)) {
        // Filled completely before any output, because a branch names a split that is written
        // after it. With order_ = {0, 7, 3}, node 7 gets place 1 and node 3 place 2.
        for (std::size_t k = 0; k < order_.size(); ++k) place_[static_cast<std::size_t>(order_[k])] = k;
    }

    void Nodes() {
        json_.Key("nodes").BeginArray();
        for (const std::int32_t n : order_) Node(n);
        json_.EndArray();
        // The tree of no split: one leaf that every row reaches.
        const TRecUzelDereva& root = Derevo[0];
        // PreOrderSplits leaves out a NoSplit root, so root_leaf only appears beside an empty
        // nodes list, as TModelReader requires. A root with neither a usable rule nor NoSplit
        // yields an empty list and no root_leaf.
        if (!root.NoSplit) return;
        const auto classes = static_cast<std::size_t>(MaxClass) + 1;
        json_.Key("root_leaf");
        // Child -1 takes Branch straight to its leaf form. The histogram is cut to MaxClass + 1
        // counts, the length the reader insists on.
        Branch(-1, root.NoSplitOtvet, root.NoSplitWeight,
               std::vector<std::int64_t>(root.Histogramm.begin(),
                                         root.Histogramm.begin() + static_cast<std::ptrdiff_t>(classes)));
    }

private:
    void Node(std::int32_t n) {
        const TRecUzelDereva& node = Derevo[static_cast<std::size_t>(n)];
        // Raises for a column outside the table.
        ExpressionCost(node.Column, *BigData);
        json_.BeginObject();
        json_.Key("rule").String(node.Pravilo);
        json_.Key("expression").BeginObject();
        WriteExpression(json_, node.Column);
        json_.EndObject();
        json_.Key("threshold").Real(node.ColumnTreshold);
        // The threshold text is whatever follows the expression's own text in the rule, so the
        // rule must begin with that text. An empty expression is refused separately, since every
        // string starts with it.
        const std::string expression = ExpressionRuleText(node.Column, BigData->Header);
        if (expression.empty() || !node.Pravilo.starts_with(expression))
            throw EArgumentError(Format("Tree export: the rule of node %d is not its split's", {n}));
        json_.Key("threshold_text").String(node.Pravilo.substr(expression.size()));
        json_.Key("time").Int(node.Time);
        json_.Key("rows").Int(node.StatCount);
        const TLeafCounts& counts = counts_[static_cast<std::size_t>(n)];
        json_.Key("less");
        Branch(node.IdxLess, node.OtvetLess, node.OtvetLessWeight, counts.less);
        json_.Key("greater");
        Branch(node.IdxGreat, node.OtvetGreat, node.OtvetGreatWeight, counts.great);
        json_.EndObject();
    }

    // A child found in place_ becomes a reference to that split. A positive child missing there
    // becomes a leaf of class -1 and weight 0, still with its row counts. A child of 0 or less is
    // a leaf that keeps the answer and weight passed in.
    void Branch(std::int32_t child, std::int32_t answer, double weight,
                const std::vector<std::int64_t>& rows) {
        json_.BeginObject();
        if (child > 0) {
            const auto at = place_.find(static_cast<std::size_t>(child));
            if (at != place_.end()) {
                json_.Key("node").Int(static_cast<std::int64_t>(at->second)).EndObject();
                return;
            }
            // A child without a rule gives no answer.
            answer = -1;
            weight = 0;
        }
        json_.Key("class").Int(answer);
        json_.Key("p").Real(weight);
        json_.Key("rows").BeginArray();
        for (const std::int64_t count : rows) json_.Int(count);
        json_.EndArray();
        json_.EndObject();
    }

    TJsonWriter& json_;
    std::vector<std::int32_t> order_;
    std::vector<TLeafCounts> counts_;
    std::map<std::size_t, std::size_t> place_;  // node index -> place in order_
};

// The name the column had in the table it was imported from, when the
// import changed it.
void WriteSourceName(TJsonWriter& json, const TTableLabels& labels, const std::string& name,
                     const char* key) {
    // Pairs run from the old name to the new one, so the search goes by the current name. Without
    // a match the key is left out, and the reader stores an empty name.
    for (const auto& [from, to] : labels.Renamed)
        if (to == name) json.Key(key).String(from);
}

void WriteColumns(TJsonWriter& json, const TTreeJsonContext& context) {
    const TBigData& table = *BigData;
    json.Key("columns").BeginArray();
    // ColLearn is the last input column's index, hence the inclusive bound, and the class column
    // comes right after it. With ColLearn = 3 the inputs are 0 to 3 and Header[4] names the class.
    for (std::int32_t c = 0; c <= table.ColLearn; ++c) {
        const auto at = static_cast<std::size_t>(c);
        const std::string name = at < table.Header.size() ? table.Header[at] : std::string();
        json.BeginObject();
        json.Key("name").String(name);
        WriteSourceName(json, context.labels, name, "source_name");
        for (const auto& [column, values] : context.labels.Codes) {
            if (column != name) continue;
            json.Key("codes").BeginArray();
            for (const std::string& value : values) json.String(value);
            json.EndArray();
        }
        json.Key("cost").Int(at < table.WeightArr.size() ? table.WeightArr[at] : 0);
        if (at < context.importance.size()) {
            json.Key("importance").Real(context.importance[at].importance);
            json.Key("path_share").Real(context.importance[at].pathShare);
        } else {
            json.Key("importance").Null();
            json.Key("path_share").Null();
        }
        json.EndObject();
    }
    json.EndArray();
    const auto classAt = static_cast<std::size_t>(table.ColLearn + 1);
    const std::string className = classAt < table.Header.size() ? table.Header[classAt] : std::string();
    json.Key("class_column").String(className);
    WriteSourceName(json, context.labels, className, "class_source_name");
}

// These are the values the globals hold at export time, so they describe the tree only if
// unchanged since it was built. TModelReader reads CostOncePerPath from this object.
void WriteParameters(TJsonWriter& json) {
    json.Key("parameters").BeginObject();
    for (const TBuildParam& param : BuildParamTable) {
        json.Key(param.Key);
        if (param.Kind() == TParamKind::Int)
            json.Int(param.Global.Int->load());
        else
            json.Real(param.Global.Real->load());
    }
    json.Key("MinTreeRecords").Int(MinTreeRecords);
    json.EndObject();
}

// Rates are fractions, not percentages: 150 right of 200 rows gives 0.75. A table without rows
// gets null, since 0/0 is not a number.
void WriteFigures(TJsonWriter& json, const TTreeJsonContext& context) {
    const auto rows = static_cast<std::int64_t>(BigData->MainArr.size());
    const std::int64_t right = GoodCountTotal.load();
    json.Key("figures").BeginObject();
    json.Key("test_accuracy");
    if (context.testAccuracy)
        json.Real(*context.testAccuracy);
    else
        json.Null();
    json.Key("training_rows").Int(rows);
    json.Key("training_right").Int(right);
    json.Key("training_accuracy");
    if (rows > 0)
        json.Real(static_cast<double>(right) / static_cast<double>(rows));
    else
        json.Null();
    json.Key("mean_cost");
    if (rows > 0)
        json.Real(static_cast<double>(ExportTimeSum) / static_cast<double>(rows));
    else
        json.Null();
    json.EndObject();
}

}  // namespace

std::string ExportJson(const TTreeJsonContext& context) {
    // Must come first, because the steps below dereference BigData.
    if (!BigData) throw EArgumentError("Tree export: no table");
    TJsonWriter json;
    json.BeginObject();
    json.Key("format").Int(kTreeJsonFormat);
    WriteColumns(json, context);
    json.Key("classes").Int(std::int64_t{MaxClass} + 1);
    // Names for fewer classes than the tree knows name none of them.
    json.Key("class_names");
    const auto classes = static_cast<std::size_t>(MaxClass) + 1;
    const std::vector<std::string>& classNames = context.labels.Classes;
    // The reader refuses a list whose length differs from the class count, so it is written whole
    // or as null. Surplus names are dropped: 5 names for 3 classes write the first 3.
    if (classNames.size() < classes) {
        json.Null();
    } else {
        json.BeginArray();
        for (std::size_t c = 0; c < classes; ++c) json.String(classNames[c]);
        json.EndArray();
    }
    WriteParameters(json);
    WriteFigures(json, context);
    TJsonTreeWriter(json).Nodes();
    json.EndObject();
    return json.Text() + "\r\n";
}

}  // namespace zelvan

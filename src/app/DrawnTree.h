#pragma once

// The finished tree as the tree page draws it: a copy of what the Pascal
// export writes, taken from the node store after a build, with each split
// open or folded and a layout in rows by depth. Nothing here needs a window,
// so later builds, which reuse the node store, never change a picture.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tree/ColumnImportance.h"

namespace zelvan {

enum class TDrawnKind {
    Split,      // a node with a rule and two branches
    Leaf,       // a branch that answers a class
    ShortRule,  // a node whose rule is too short to export; the export writes a marker instead
};

struct TDrawnNode {
    TDrawnKind Kind = TDrawnKind::Leaf;
    std::int32_t Source = -1;  // node in Derevo; -1 for a leaf
    std::string Pravilo;       // the rule, as written after "if ("
    std::int32_t Time = 0;     // cost of the rule
    double Share = 0;          // training rows that reach the node, as a share of all
    std::int32_t Otvet = 0;    // the class a leaf answers
    double Weight = 0;         // its weight
    std::int32_t Less = -1;    // drawn children of a split: rule true, rule false
    std::int32_t Great = -1;
    std::int32_t Parent = -1;
    std::int32_t Depth = 0;
    std::int32_t SubtreeSize = 1;  // drawn nodes in the subtree, itself included
    bool Folded = false;           // a split whose children are hidden
};

struct TBoxSize {
    double Width = 0;
    double Height = 0;
};

// Where a drawn node goes: the centre of its top edge and its box.
struct TPlacedNode {
    std::int32_t Node = 0;
    double CentreX = 0;
    double Top = 0;
    TBoxSize Box;
};

struct TTreeLayout {
    std::vector<TPlacedNode> Placed;  // parents before children
    double Width = 0;
    double Height = 0;
};

struct TLayoutSpacing {
    double Horizontal = 16;  // between neighbouring subtrees
    double Vertical = 36;    // between rows
};

using TBoxMeasure = std::function<TBoxSize(const TDrawnNode&)>;

class TDrawnTree {
public:
    // The tree below node 0 of Derevo as ExportPas writes it; every split
    // open. Shares are of BigData's rows. Call only while no build runs.
    static TDrawnTree FromDerevo();

    bool Empty() const { return nodes_.empty(); }
    const std::vector<TDrawnNode>& Nodes() const { return nodes_; }
    const TDrawnNode& operator[](std::int32_t i) const { return nodes_[static_cast<std::size_t>(i)]; }
    std::int32_t Count(TDrawnKind kind) const;
    // The classes the leaves answer, ascending, each once.
    std::vector<std::int32_t> Classes() const;
    // The class names of the table's labels file; empty when it has none.
    const std::vector<std::string>& ClassNames() const { return classNames_; }
    // Each input column's importance in the tree, on the training rows.
    const std::vector<TColumnImportance>& Importance() const { return importance_; }
    // The deepest level of nodes.
    std::int32_t MaxDepth() const;

    // Nodes drawn now: the root and every child of a visible open split,
    // parents before children.
    std::vector<std::int32_t> Visible() const;
    // Opens a folded split or folds an open one; other nodes are left alone.
    void Toggle(std::int32_t node);
    // Folds every split at depth `depth` or deeper and opens the others.
    void FoldFrom(std::int32_t depth);
    // Opens splits one at a time, those that most training rows reach
    // first, as long as the layout fits into width x height; the root's
    // children always show. Splits that do not fit stay folded, so a deep
    // branch opens further than its bushy neighbours.
    void FoldToFit(const TBoxMeasure& measure, const TLayoutSpacing& spacing, double width, double height);

    // The visible nodes in rows by depth: each subtree takes the width of its
    // widest row, children side by side under their parent's centre. Each
    // depth has one row for the whole tree, as high as its highest box,
    // folded or open, so rows never move.
    TTreeLayout Layout(const TBoxMeasure& measure, const TLayoutSpacing& spacing) const;

    // The layout that stays: Place lays out the visible nodes afresh and
    // keeps their places; Placed gives them.
    void Place(const TBoxMeasure& measure, const TLayoutSpacing& spacing);
    TTreeLayout Placed(const TBoxMeasure& measure, const TLayoutSpacing& spacing) const;
    // Folds or opens a split without moving any node drawn: the nodes that
    // open are laid out below it, as Layout would, then shifted sideways as
    // a block, as little as needed, to where they meet no other box.
    void ToggleInPlace(std::int32_t node, const TBoxMeasure& measure, const TLayoutSpacing& spacing);

private:
    // Fills Parent, Depth and SubtreeSize from the children.
    void Link();
    // The visible nodes of the subtree below `root`, itself included,
    // parents before children.
    std::vector<std::int32_t> VisibleBelow(std::int32_t root) const;
    // Layout of the visible subtree below `root`, centred where its own
    // layout puts it.
    TTreeLayout SubtreeLayout(std::int32_t root, const TBoxMeasure& measure,
                              const TLayoutSpacing& spacing) const;
    // The top of each depth's row, and last where the deepest ends.
    const std::vector<double>& RowTops(const TBoxMeasure& measure, const TLayoutSpacing& spacing) const;

    std::vector<TDrawnNode> nodes_;
    std::vector<std::string> classNames_;
    std::vector<TColumnImportance> importance_;
    // The kept centre of each drawn node; NaN where none is kept.
    std::vector<double> centres_;
    mutable std::vector<double> rowTops_;
    mutable double rowTopsSpacing_ = 0;
};

}  // namespace zelvan

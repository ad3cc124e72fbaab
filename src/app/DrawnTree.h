#pragma once

// The finished tree as the tree page draws it: a copy of what the Pascal
// export writes, taken from the node store after a build, with each split
// open or folded and a layout in rows by depth. Nothing here needs a window,
// so later builds, which reuse the node store, never change a picture.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
    // The deepest level of nodes.
    std::int32_t MaxDepth() const;

    // Nodes drawn now: the root and every child of a visible open split,
    // parents before children.
    std::vector<std::int32_t> Visible() const;
    // Opens a folded split or folds an open one; other nodes are left alone.
    void Toggle(std::int32_t node);
    // Folds every split at depth `depth` or deeper and opens the others.
    void FoldFrom(std::int32_t depth);
    // Folds from the largest depth, at least 1, whose layout fits into
    // width x height; the whole tree opens when it fits. Returns that depth.
    std::int32_t FoldToFit(const TBoxMeasure& measure, const TLayoutSpacing& spacing, double width,
                           double height);

    // The visible nodes in rows by depth: each subtree takes the width of its
    // widest row, children side by side under their parent's centre.
    TTreeLayout Layout(const TBoxMeasure& measure, const TLayoutSpacing& spacing) const;

private:
    // Fills Parent, Depth and SubtreeSize from the children.
    void Link();
    std::vector<TDrawnNode> nodes_;
};

}  // namespace zelvan

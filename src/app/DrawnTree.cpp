#include "app/DrawnTree.h"

#include <algorithm>
#include <cstddef>

#include "base/Errors.h"
#include "data/BigDataUnit.h"
#include "tree/TreeStore.h"

namespace zelvan {

namespace {

// A branch still to copy: a node of Derevo, or a leaf answer.
struct TPendingBranch {
    bool leaf = false;
    std::int32_t source = 0;
    std::int32_t otvet = 0;
    double weight = 0;
    std::int32_t parent = -1;
    bool less = true;
};

}  // namespace

TDrawnTree TDrawnTree::FromDerevo() {
    TDrawnTree tree;
    if (Derevo.size() == 0) return tree;
    const double allRows = BigData ? static_cast<double>(BigData->MaxIdx) + 1 : 0;
    // The tree of no split is its one leaf.
    const TRecUzelDereva& root = Derevo[0];
    std::vector<TPendingBranch> todo{
        root.NoSplit ? TPendingBranch{.leaf = true, .otvet = root.NoSplitOtvet, .weight = root.NoSplitWeight}
                     : TPendingBranch{.source = 0}};
    // As in the export, a branch to node 0 or below is a leaf, and more
    // expansions than nodes mean the links form a loop.
    std::size_t expanded = 0;
    while (!todo.empty()) {
        const TPendingBranch branch = todo.back();
        todo.pop_back();
        TDrawnNode drawn;
        drawn.Parent = branch.parent;
        if (branch.leaf) {
            drawn.Kind = TDrawnKind::Leaf;
            drawn.Otvet = branch.otvet;
            drawn.Weight = branch.weight;
        } else {
            if (++expanded > Derevo.size() || static_cast<std::size_t>(branch.source) >= Derevo.size())
                throw EArgumentError("TDrawnTree: the node links leave the tree or form a loop");
            const TRecUzelDereva& node = Derevo[static_cast<std::size_t>(branch.source)];
            drawn.Source = branch.source;
            drawn.Time = node.Time;
            drawn.Share = allRows > 0 ? node.StatCount / allRows : 0;
            drawn.Kind = !HasUsableRule(node) ? TDrawnKind::ShortRule : TDrawnKind::Split;
            if (drawn.Kind == TDrawnKind::Split) {
                drawn.Pravilo = node.Pravilo;
                const auto self = static_cast<std::int32_t>(tree.nodes_.size());
                // Pushed in reverse, so the less branch comes first.
                for (const bool less : {false, true}) {
                    const std::int32_t child = less ? node.IdxLess : node.IdxGreat;
                    if (child > 0) {
                        todo.push_back({.source = child, .parent = self, .less = less});
                    } else {
                        todo.push_back({.leaf = true,
                                        .otvet = less ? node.OtvetLess : node.OtvetGreat,
                                        .weight = less ? node.OtvetLessWeight : node.OtvetGreatWeight,
                                        .parent = self,
                                        .less = less});
                    }
                }
            }
        }
        const auto index = static_cast<std::int32_t>(tree.nodes_.size());
        if (branch.parent >= 0) {
            TDrawnNode& parent = tree.nodes_[static_cast<std::size_t>(branch.parent)];
            (branch.less ? parent.Less : parent.Great) = index;
        }
        tree.nodes_.push_back(std::move(drawn));
    }
    tree.Link();
    return tree;
}

void TDrawnTree::Link() {
    // Parents come before their children.
    for (TDrawnNode& node : nodes_) {
        node.Depth = node.Parent < 0 ? 0 : nodes_[static_cast<std::size_t>(node.Parent)].Depth + 1;
        node.SubtreeSize = 1;
    }
    for (std::size_t i = nodes_.size(); i-- > 1;)
        nodes_[static_cast<std::size_t>(nodes_[i].Parent)].SubtreeSize += nodes_[i].SubtreeSize;
}

std::int32_t TDrawnTree::Count(TDrawnKind kind) const {
    return static_cast<std::int32_t>(
        std::count_if(nodes_.begin(), nodes_.end(), [kind](const TDrawnNode& n) { return n.Kind == kind; }));
}

std::vector<std::int32_t> TDrawnTree::Classes() const {
    std::vector<std::int32_t> classes;
    for (const TDrawnNode& node : nodes_)
        if (node.Kind == TDrawnKind::Leaf) classes.push_back(node.Otvet);
    std::sort(classes.begin(), classes.end());
    classes.erase(std::unique(classes.begin(), classes.end()), classes.end());
    return classes;
}

std::int32_t TDrawnTree::MaxDepth() const {
    std::int32_t depth = 0;
    for (const TDrawnNode& node : nodes_) depth = std::max(depth, node.Depth);
    return depth;
}

std::vector<std::int32_t> TDrawnTree::Visible() const {
    std::vector<std::int32_t> visible;
    if (nodes_.empty()) return visible;
    std::vector<std::int32_t> todo{0};
    while (!todo.empty()) {
        const std::int32_t n = todo.back();
        todo.pop_back();
        visible.push_back(n);
        const TDrawnNode& node = (*this)[n];
        if (node.Kind == TDrawnKind::Split && !node.Folded) {
            todo.push_back(node.Great);
            todo.push_back(node.Less);
        }
    }
    return visible;
}

void TDrawnTree::Toggle(std::int32_t node) {
    if (node < 0 || static_cast<std::size_t>(node) >= nodes_.size()) return;
    TDrawnNode& drawn = nodes_[static_cast<std::size_t>(node)];
    if (drawn.Kind == TDrawnKind::Split) drawn.Folded = !drawn.Folded;
}

void TDrawnTree::FoldFrom(std::int32_t depth) {
    for (TDrawnNode& node : nodes_) node.Folded = node.Kind == TDrawnKind::Split && node.Depth >= depth;
}

std::int32_t TDrawnTree::FoldToFit(const TBoxMeasure& measure, const TLayoutSpacing& spacing, double width,
                                   double height) {
    // Each level opened makes the layout wider and taller, so the first
    // level that does not fit ends the search. No split is as deep as the
    // deepest leaf: folding from MaxDepth opens the whole tree.
    std::int32_t best = 1;
    const std::int32_t deepest = MaxDepth();
    for (std::int32_t depth = 1; depth <= deepest; ++depth) {
        FoldFrom(depth);
        const TTreeLayout layout = Layout(measure, spacing);
        if (layout.Width > width || layout.Height > height) break;
        best = depth;
    }
    FoldFrom(best);
    return best;
}

TTreeLayout TDrawnTree::Layout(const TBoxMeasure& measure, const TLayoutSpacing& spacing) const {
    TTreeLayout layout;
    const std::vector<std::int32_t> visible = Visible();
    if (visible.empty()) return layout;
    const auto at = [](auto& values, std::int32_t i) -> auto& { return values[static_cast<std::size_t>(i)]; };
    std::vector<TBoxSize> boxes(nodes_.size());
    std::vector<double> subtreeWidth(nodes_.size(), 0);
    std::vector<double> rowHeight;
    for (const std::int32_t n : visible) {
        const TDrawnNode& node = (*this)[n];
        at(boxes, n) = measure(node);
        if (rowHeight.size() <= static_cast<std::size_t>(node.Depth)) rowHeight.resize(node.Depth + 1, 0);
        at(rowHeight, node.Depth) = std::max(at(rowHeight, node.Depth), at(boxes, n).Height);
    }
    const auto hasChildren = [](const TDrawnNode& node) {
        return node.Kind == TDrawnKind::Split && !node.Folded;
    };
    // Children before parents: the reverse of the visible order.
    for (auto it = visible.rbegin(); it != visible.rend(); ++it) {
        const TDrawnNode& node = (*this)[*it];
        double width = at(boxes, *it).Width;
        if (hasChildren(node))
            width = std::max(width,
                             at(subtreeWidth, node.Less) + spacing.Horizontal + at(subtreeWidth, node.Great));
        at(subtreeWidth, *it) = width;
    }
    std::vector<double> rowTop(rowHeight.size(), 0);
    for (std::size_t d = 1; d < rowHeight.size(); ++d)
        rowTop[d] = rowTop[d - 1] + rowHeight[d - 1] + spacing.Vertical;
    // Left edge of each visible node's subtree span.
    std::vector<double> left(nodes_.size(), 0);
    for (const std::int32_t n : visible) {
        const TDrawnNode& node = (*this)[n];
        const double span = at(subtreeWidth, n);
        layout.Placed.push_back(
            {n, at(left, n) + span / 2, rowTop[static_cast<std::size_t>(node.Depth)], at(boxes, n)});
        if (hasChildren(node)) {
            const double children =
                at(subtreeWidth, node.Less) + spacing.Horizontal + at(subtreeWidth, node.Great);
            at(left, node.Less) = at(left, n) + (span - children) / 2;
            at(left, node.Great) = at(left, node.Less) + at(subtreeWidth, node.Less) + spacing.Horizontal;
        }
    }
    layout.Width = subtreeWidth[0];
    layout.Height = rowTop.back() + rowHeight.back();
    return layout;
}

}  // namespace zelvan

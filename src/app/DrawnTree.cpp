/*
 * Copies the grown tree from Derevo into a flat list of nodes and works out which of them show and
 * where their boxes go. FromDerevo builds the list in preorder with the root at index 0, and the
 * later passes lean on that order: forward loops meet parents first, backward loops meet children
 * first. The Folded flags decide what VisibleBelow returns, SubtreeLayout turns that into
 * positions, and Layout, Place and FoldToFit build on it. Place stores horizontal centres in
 * centres_, Placed lays them over a fresh layout, and ToggleInPlace updates them for one split
 * while the rest stay put.
 */
#include "app/DrawnTree.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <queue>

#include "base/Errors.h"
#include "data/BigDataUnit.h"
#include "data/LabelsFile.h"
#include "tree/TreeStore.h"

namespace zelvan {

namespace {

// A branch still to copy: a node of Derevo, or a leaf answer.
struct TPendingBranch {
    bool leaf = false;
    // Index into Derevo, read when leaf is false; otvet and weight are read when it is true.
    std::int32_t source = 0;
    std::int32_t otvet = 0;
    double weight = 0;
    // Index into the drawn nodes, not into Derevo; -1 marks the root.
    std::int32_t parent = -1;
    // Which child slot of the parent receives this branch; ignored for the root.
    bool less = true;
};

}  // namespace

// Walks the links with an explicit stack instead of recursion, so a deep tree costs heap and not
// call stack. An empty Derevo gives an empty tree.
TDrawnTree TDrawnTree::FromDerevo() {
    TDrawnTree tree;
    if (Derevo.size() == 0) return tree;
    // MaxIdx is the index of the last row, hence the + 1: with MaxIdx 99, a node reached by 25
    // rows gets the share 0.25. Without a table the total is 0 and the shares stay 0, which avoids
    // a division by zero.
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
            // In a proper tree each node is expanded at most once, so with 5 nodes a sixth
            // expansion can only come from links that repeat. The index check comes before the
            // node is read.
            if (++expanded > Derevo.size() || static_cast<std::size_t>(branch.source) >= Derevo.size())
                throw EArgumentError("TDrawnTree: the node links leave the tree or form a loop");
            const TRecUzelDereva& node = Derevo[static_cast<std::size_t>(branch.source)];
            drawn.Source = branch.source;
            drawn.Time = node.Time;
            drawn.Share = allRows > 0 ? node.StatCount / allRows : 0;
            // A node without a usable rule gets no children, so the walk ends there and its links
            // are not followed.
            drawn.Kind = !HasUsableRule(node) ? TDrawnKind::ShortRule : TDrawnKind::Split;
            if (drawn.Kind == TDrawnKind::Split) {
                drawn.Pravilo = node.Pravilo;
                // The index this node will get when it is appended below; nothing is appended in
                // between, so it equals index.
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
            // This reference must be used before the push_back that follows, which may move the
            // nodes in memory.
            TDrawnNode& parent = tree.nodes_[static_cast<std::size_t>(branch.parent)];
            (branch.less ? parent.Less : parent.Great) = index;
        }
        tree.nodes_.push_back(std::move(drawn));
    }
    tree.Link();
    if (BigData) {
        tree.classNames_ = LabelsBesideTable(BigData->CSVFilename).Classes;
        // A tree set up by hand may read columns the table does not have.
        try {
            tree.importance_ = ColumnImportance(*BigData);
        } catch (const EArgumentError&) {
            tree.importance_.clear();
        }
    }
    return tree;
}

// Needs Parent already set and the preorder of FromDerevo: the forward pass reads a parent's
// finished Depth.
void TDrawnTree::Link() {
    // Parents come before their children.
    for (TDrawnNode& node : nodes_) {
        node.Depth = node.Parent < 0 ? 0 : nodes_[static_cast<std::size_t>(node.Parent)].Depth + 1;
        node.SubtreeSize = 1;
    }
    // Backwards, so a node's size is complete before it is added to its parent's. The loop stops
    // after index 1, because the root has no parent to add to.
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
    // unique drops only neighbouring repeats, so the sort must come first: answers 3, 1, 3 become
    // 1, 3.
    classes.erase(std::unique(classes.begin(), classes.end()), classes.end());
    return classes;
}

// The root is at depth 0, so a lone leaf and an empty tree both give 0.
std::int32_t TDrawnTree::MaxDepth() const {
    std::int32_t depth = 0;
    for (const TDrawnNode& node : nodes_) depth = std::max(depth, node.Depth);
    return depth;
}

std::vector<std::int32_t> TDrawnTree::Visible() const { return VisibleBelow(0); }

// Changes the flag alone. Flags deeper down are kept, so a reopened split shows its subtree as it
// was; kept centres are not updated here, which is the work of ToggleInPlace.
void TDrawnTree::Toggle(std::int32_t node) {
    if (node < 0 || static_cast<std::size_t>(node) >= nodes_.size()) return;
    TDrawnNode& drawn = nodes_[static_cast<std::size_t>(node)];
    if (drawn.Kind == TDrawnKind::Split) drawn.Folded = !drawn.Folded;
}

void TDrawnTree::FoldFrom(std::int32_t depth) {
    // Non-splits get false, so Folded is never true on a node without children.
    for (TDrawnNode& node : nodes_) node.Folded = node.Kind == TDrawnKind::Split && node.Depth >= depth;
}

// Greedy search that starts with just the root open and lays the tree out again after each trial
// opening. It leaves the kept centres alone, so Place has to follow for Placed to show the new
// state afresh.
void TDrawnTree::FoldToFit(const TBoxMeasure& measure, const TLayoutSpacing& spacing, double width,
                           double height) {
    FoldFrom(1);
    const auto fits = [&] {
        const TTreeLayout layout = Layout(measure, spacing);
        return layout.Width <= width && layout.Height <= height;
    };
    // The folded splits in view, those most rows reach first; on equal
    // shares the one drawn first.
    const auto later = [this](std::int32_t a, std::int32_t b) {
        // The queue puts the greatest element on top, so this returns true when a should wait for
        // b. Indices follow the drawing order, so the smaller one wins a tie.
        const double shareA = (*this)[a].Share, shareB = (*this)[b].Share;
        return shareA != shareB ? shareA < shareB : a > b;
    };
    std::priority_queue<std::int32_t, std::vector<std::int32_t>, decltype(later)> folded(later);
    const auto offerChildren = [&](std::int32_t n) {
        for (const std::int32_t child : {(*this)[n].Less, (*this)[n].Great})
            if ((*this)[child].Kind == TDrawnKind::Split) folded.push(child);
    };
    if (!nodes_.empty() && nodes_[0].Kind == TDrawnKind::Split) offerChildren(0);
    // Opening a split only widens and deepens the layout: one that does not
    // fit now never will.
    while (!folded.empty()) {
        const std::int32_t n = folded.top();
        folded.pop();
        nodes_[static_cast<std::size_t>(n)].Folded = false;
        // The children become candidates only once their parent stays open; a split under a folded
        // one is never tried.
        if (fits())
            offerChildren(n);
        else
            nodes_[static_cast<std::size_t>(n)].Folded = true;
    }
}

std::vector<std::int32_t> TDrawnTree::VisibleBelow(std::int32_t root) const {
    std::vector<std::int32_t> visible;
    if (nodes_.empty()) return visible;
    std::vector<std::int32_t> todo{root};
    while (!todo.empty()) {
        const std::int32_t n = todo.back();
        todo.pop_back();
        visible.push_back(n);
        const TDrawnNode& node = (*this)[n];
        if (node.Kind == TDrawnKind::Split && !node.Folded) {
            // Great goes on the stack first so that Less is popped first, which keeps the
            // left-to-right preorder.
            todo.push_back(node.Great);
            todo.push_back(node.Less);
        }
    }
    return visible;
}

// Measures hidden nodes too, and each split both folded and open, so that folding cannot change a
// row's height. While the vertical spacing stays the same, the cached rows are returned and the
// measure passed in is not consulted.
const std::vector<double>& TDrawnTree::RowTops(const TBoxMeasure& measure,
                                               const TLayoutSpacing& spacing) const {
    // A tree's boxes do not change and a page measures them in one font:
    // the rows are measured once.
    if (!rowTops_.empty() && rowTopsSpacing_ == spacing.Vertical) return rowTops_;
    std::vector<double> rowHeight;
    for (const TDrawnNode& node : nodes_) {
        if (rowHeight.size() <= static_cast<std::size_t>(node.Depth)) rowHeight.resize(node.Depth + 1, 0);
        TDrawnNode other = node;
        other.Folded = !node.Folded && node.Kind == TDrawnKind::Split;
        double& row = rowHeight[static_cast<std::size_t>(node.Depth)];
        row = std::max({row, measure(node).Height, measure(other).Height});
    }
    std::vector<double> tops(rowHeight.size() + 1, 0);
    // With row heights 20 and 30 and a spacing of 36, the tops are 0, 56 and 122; taking the
    // trailing gap off the last leaves 86, the bottom of the deepest row.
    for (std::size_t d = 1; d < tops.size(); ++d) tops[d] = tops[d - 1] + rowHeight[d - 1] + spacing.Vertical;
    // The last entry is where the deepest row ends.
    tops.back() -= spacing.Vertical;
    rowTops_ = std::move(tops);
    rowTopsSpacing_ = spacing.Vertical;
    return rowTops_;
}

TTreeLayout TDrawnTree::Layout(const TBoxMeasure& measure, const TLayoutSpacing& spacing) const {
    return SubtreeLayout(0, measure, spacing);
}

// Two passes over the visible nodes: widths from the bottom up, then left edges from the top down.
// Horizontal positions start at 0 at the left of this subtree, while Top stays measured from the
// top of the whole tree.
TTreeLayout TDrawnTree::SubtreeLayout(std::int32_t root, const TBoxMeasure& measure,
                                      const TLayoutSpacing& spacing) const {
    TTreeLayout layout;
    const std::vector<std::int32_t> visible = VisibleBelow(root);
    if (visible.empty()) return layout;
    const auto at = [](auto& values, std::int32_t i) -> auto& { return values[static_cast<std::size_t>(i)]; };
    // Sized for the whole tree so node indices work directly; entries of hidden nodes are not
    // read.
    std::vector<TBoxSize> boxes(nodes_.size());
    std::vector<double> subtreeWidth(nodes_.size(), 0);
    const std::vector<double>& rowTop = RowTops(measure, spacing);
    std::int32_t deepest = 0;
    for (const std::int32_t n : visible) {
        at(boxes, n) = measure((*this)[n]);
        deepest = std::max(deepest, (*this)[n].Depth);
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
            // Centres the pair of children when the parent's own box is wider. With a parent of
            // 150, children of 40 and 60 and a gap of 16, the pair takes 116, so Less starts at 17
            // and Great at 73.
            at(left, node.Less) = at(left, n) + (span - children) / 2;
            at(left, node.Great) = at(left, node.Less) + at(subtreeWidth, node.Less) + spacing.Horizontal;
        }
    }
    layout.Width = at(subtreeWidth, root);
    const double top = rowTop[static_cast<std::size_t>((*this)[root].Depth)];
    layout.Height = rowTop[static_cast<std::size_t>(deepest) + 1] - top;
    return layout;
}

void TDrawnTree::Place(const TBoxMeasure& measure, const TLayoutSpacing& spacing) {
    // NaN marks a hidden node as having no place; it cannot be confused with a real coordinate, as
    // 0 could.
    centres_.assign(nodes_.size(), std::numeric_limits<double>::quiet_NaN());
    for (const TPlacedNode& p : Layout(measure, spacing).Placed)
        centres_[static_cast<std::size_t>(p.Node)] = p.CentreX;
}

TTreeLayout TDrawnTree::Placed(const TBoxMeasure& measure, const TLayoutSpacing& spacing) const {
    TTreeLayout layout = Layout(measure, spacing);
    // Until Place has run the sizes differ, and the plain layout is returned.
    if (layout.Placed.empty() || centres_.size() != nodes_.size()) return layout;
    double leftmost = std::numeric_limits<double>::max(), rightmost = std::numeric_limits<double>::lowest();
    for (TPlacedNode& p : layout.Placed) {
        const double kept = centres_[static_cast<std::size_t>(p.Node)];
        // A visible node without a kept centre keeps the one from the fresh layout.
        if (!std::isnan(kept)) p.CentreX = kept;
        leftmost = std::min(leftmost, p.CentreX - p.Box.Width / 2);
        rightmost = std::max(rightmost, p.CentreX + p.Box.Width / 2);
    }
    // Kept centres may reach left of 0 after a block was shifted, so the width is measured between
    // the outermost box edges and not from 0.
    layout.Width = rightmost - leftmost;
    return layout;
}

void TDrawnTree::ToggleInPlace(std::int32_t node, const TBoxMeasure& measure, const TLayoutSpacing& spacing) {
    if (node < 0 || static_cast<std::size_t>(node) >= nodes_.size() ||
        (*this)[node].Kind != TDrawnKind::Split)
        return;
    if (centres_.size() != nodes_.size()) Place(measure, spacing);
    // Taken before the toggle: once the split is folded, its descendants are no longer listed.
    const std::vector<std::int32_t> before = VisibleBelow(node);
    Toggle(node);
    if ((*this)[node].Folded) {
        // Forgets the places of the nodes now hidden, so opening the split again looks for free
        // room anew.
        for (const std::int32_t n : before)
            if (n != node) centres_[static_cast<std::size_t>(n)] = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    // The opened block, laid out below the split, as rows of [left, right].
    const TTreeLayout block = SubtreeLayout(node, measure, spacing);
    std::vector<bool> inBlock(nodes_.size(), false);
    double offset = 0;
    std::map<std::int32_t, std::pair<double, double>> blockRows;
    for (const TPlacedNode& p : block.Placed) {
        inBlock[static_cast<std::size_t>(p.Node)] = true;
        // Moves the block from its own coordinates to the kept centre of the split, which itself
        // must not move.
        if (p.Node == node) offset = centres_[static_cast<std::size_t>(node)] - p.CentreX;
    }
    for (const TPlacedNode& p : block.Placed) {
        if (p.Node == node) continue;
        const std::int32_t depth = (*this)[p.Node].Depth;
        const double l = p.CentreX + offset - p.Box.Width / 2, r = p.CentreX + offset + p.Box.Width / 2;
        // Each row of the block becomes one span from its leftmost to its rightmost edge, so gaps
        // inside the row count as taken.
        auto [row, added] = blockRows.try_emplace(depth, l, r);
        if (!added) row->second = {std::min(row->second.first, l), std::max(row->second.second, r)};
    }
    // The boxes already drawn in those rows.
    std::map<std::int32_t, std::vector<std::pair<double, double>>> drawnRows;
    for (const TPlacedNode& p : Placed(measure, spacing).Placed) {
        const std::int32_t depth = (*this)[p.Node].Depth;
        // The block's own nodes have no kept centre yet and would stand in their own way; rows the
        // block does not touch cannot collide with it.
        if (inBlock[static_cast<std::size_t>(p.Node)] || blockRows.count(depth) == 0) continue;
        drawnRows[depth].push_back({p.CentreX - p.Box.Width / 2, p.CentreX + p.Box.Width / 2});
    }
    const double gap = spacing.Horizontal;
    // Tells whether the block, moved by shift, keeps at least the gap to the drawn boxes. The
    // comparisons are strict, so standing exactly one gap away counts as clear.
    const auto clear = [&](double shift) {
        for (const auto& [depth, span] : blockRows) {
            const auto drawn = drawnRows.find(depth);
            if (drawn == drawnRows.end()) continue;
            for (const auto& [l, r] : drawn->second)
                if (span.first + shift < r + gap && l < span.second + shift + gap) return false;
        }
        return true;
    };
    // The smallest clear shift is either 0 or one that brings a block row exactly one gap from
    // some box, so these candidates are enough. With a block row [100, 200], a box [180, 240] and
    // a gap of 16, they are 0, 156 to the right and -36 to the left; 0 collides, and -36 is taken
    // as the shorter move.
    std::vector<double> shifts{0};
    for (const auto& [depth, span] : blockRows) {
        const auto drawn = drawnRows.find(depth);
        if (drawn == drawnRows.end()) continue;
        for (const auto& [l, r] : drawn->second) {
            shifts.push_back(r + gap - span.first);
            shifts.push_back(l - gap - span.second);
        }
    }
    // Ordered by distance, so the first clear shift is the least move; on equal distances the
    // candidate added first wins.
    std::stable_sort(shifts.begin(), shifts.end(),
                     [](double a, double b) { return std::abs(a) < std::abs(b); });
    // Beyond every box drawn there is always room, so some shift is clear.
    double shift = 0;
    for (const double s : shifts) {
        if (clear(s)) {
            shift = s;
            break;
        }
    }
    // One shift for the whole block keeps its inner arrangement as SubtreeLayout made it.
    for (const TPlacedNode& p : block.Placed)
        if (p.Node != node) centres_[static_cast<std::size_t>(p.Node)] = p.CentreX + offset + shift;
}

}  // namespace zelvan

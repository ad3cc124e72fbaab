#pragma once

// The page "&4 Дерево": a picture of the latest finished tree. Splits show
// their rule as the Pascal export writes it, their cost and the share of the
// training rows that reach them; leaves show their class (its name when the
// table has a labels file) and weight in the class's colour, explained by a
// legend above the tree. Above the picture, the importance of the columns.

#include <QColor>
#include <QGraphicsView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/DrawnTree.h"

namespace zelvan {

class TTreePage;

// The picture's view: the wheel zooms around the pointer, a drag pans and a
// click on a split folds or opens its subtree.
class TTreeView : public QGraphicsView {
    Q_OBJECT

public:
    explicit TTreeView(TTreePage& page);
    double Zoom() const { return transform().m11(); }

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TTreePage& page_;
    QPoint pressPos_;
    bool pressed_ = false;
};

class TTreePage : public QWidget {
    Q_OBJECT

public:
    explicit TTreePage(QWidget* parent = nullptr);

    // Shows a tree in place of the one shown, folded below the depth whose
    // picture fits the view at a readable size.
    void ShowTree(TDrawnTree tree);
    const TDrawnTree& Tree() const { return tree_; }
    // Nodes of a kind in the picture now.
    int DrawnCount(TDrawnKind kind) const;
    // The picture's item of a drawn node; nullptr while it is hidden.
    QGraphicsItem* NodeItem(std::int32_t node) const;
    // The texts in a drawn node's box, top to bottom.
    QStringList NodeTexts(std::int32_t node) const;
    // Folds an open split or opens a folded one; every node drawn keeps its
    // place in the view.
    void ToggleNode(std::int32_t node);
    // Opens every split, or those above the depth and folds the others, and
    // shows the whole picture.
    void UnfoldAll();
    void UnfoldToDepth(std::int32_t depth);
    // Shows the whole picture, at most at its natural size.
    void FitToView();
    // Writes the whole picture, as it is folded now, to a PNG file, or to an
    // SVG file when the name ends in ".svg". False when it cannot be written.
    bool SavePicture(const QString& path) const;

    // Where "Сохранить рисунок" saves; empty to cancel. The program asks
    // with a file dialog, tests answer themselves.
    std::function<QString()> AskSaveFileName;

    // The fill of a leaf answering the class.
    static QColor ClassColour(std::int32_t cls);

    TTreeView* TreeView = nullptr;
    QGraphicsScene* Scene = nullptr;
    QPushButton* btnFitTree = nullptr;
    QPushButton* btnUnfoldAll = nullptr;
    QSpinBox* spnUnfoldDepth = nullptr;
    QPushButton* btnUnfoldToDepth = nullptr;
    QLabel* lblImportance = nullptr;
    QPushButton* btnSavePicture = nullptr;
    QLabel* lblTreeInfo = nullptr;

private:
    friend class TTreeView;
    // Folds the tree to fit a view of the given size and lays it out.
    void FoldToSize(QSizeF view);
    // The size of each node's box, in the page's font.
    TBoxMeasure Measure() const;
    // The view got its size after a tree came while the page was hidden.
    void FitIfPending();
    void Rebuild();
    // The parts of the picture: the legend of the leaves' classes above the
    // tree, the edges with their labels, and the boxes of the nodes; `top`
    // is where the tree begins below the legend.
    void DrawLegend();
    void DrawEdges(const TTreeLayout& layout, double top);
    void DrawBoxes(const TTreeLayout& layout, double top);
    void SaveClicked();
    double LegendHeight() const;

    TDrawnTree tree_;
    // The item of every drawn node, null while hidden; indexed as the tree.
    std::vector<QGraphicsItem*> nodeItems_;
    bool fitPending_ = false;
};

}  // namespace zelvan

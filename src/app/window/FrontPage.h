#pragma once

// The page "&5 Фронт": the trees on offer by their accuracy and evaluation
// cost. A click on a point asks the window to show its tree on page 4; the
// window also writes the chosen tree as the result.

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/BuildRun.h"
#include "app/DrawnTree.h"
#include "app/window/FrontPlot.h"

namespace zelvan {

class TFrontPage;

// A factory attempt's tree, kept to show and to write after later builds
// have reused the node store.
struct TFrontAttempt {
    TPlotPoint Point;
    // The parameter list it was built with, as "Key=Value" lines.
    std::string Params;
    TTreeTexts Texts;
    TDrawnTree Tree;
};

// Where the picture is drawn; a click picks the point under it.
class TFrontCanvas : public QWidget {
    Q_OBJECT

public:
    explicit TFrontCanvas(TFrontPage& page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TFrontPage& page_;
};

class TFrontPage : public QWidget {
    Q_OBJECT

public:
    explicit TFrontPage(QWidget* parent = nullptr);

    // The line of a finished build in place of the one shown, with the tree
    // it wrote selected, each tree at its figure by the measure the build
    // chose by, which the picture then names.
    void ShowLine(const TPruningFront& front, std::size_t written, TMeasure measure);
    // The line's trees are no longer in the node store.
    void DropLine();
    void AddAttempt(TFrontAttempt attempt);
    // No line and no attempts: a new table.
    void Clear();

    const TFrontPlot& Plot() const { return plot_; }
    const TFrontAttempt& Attempt(std::size_t i) const { return attempts_[i]; }
    // Marks the point selected and describes it.
    void Select(TFrontRef ref);
    // A line of text in place of the description.
    void Say(const QString& text);
    // The point, described as the log names it; the rows it was measured
    // on too, unless the picture's title names them already.
    std::string Describe(TFrontRef ref, bool rows = true) const;
    // Whether the selected tree may be written now: no build or load runs.
    void SetWritable(bool writable);
    // Where a point is on the canvas.
    QPoint PointOnCanvas(TFrontRef ref) const;
    // Writes the picture, at the canvas's size, to a PNG file, or to an SVG
    // file when the name ends in ".svg". False when it cannot be written.
    bool SavePicture(const QString& path) const;

    // A click on a point; the window shows its tree and selects it.
    std::function<void(TFrontRef)> OnPointClicked;
    // "Записать как результат".
    std::function<void()> OnWrite;
    // Where "Сохранить рисунок" saves; empty to cancel.
    std::function<QString()> AskSaveFileName;

    TFrontCanvas* Canvas = nullptr;
    QLabel* lblFrontInfo = nullptr;
    QPushButton* btnWriteFront = nullptr;
    QPushButton* btnSaveFront = nullptr;

private:
    friend class TFrontCanvas;
    void Changed();
    void SaveClicked();
    QString Hint() const;

    TFrontPlot plot_;
    std::vector<TFrontAttempt> attempts_;
    bool writable_ = true;
};

}  // namespace zelvan

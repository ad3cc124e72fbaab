#pragma once

// Saving a page's picture to a file, PNG or SVG, for the tree page and the
// front page alike.

#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>

class QWidget;

namespace zelvan {

// Draws the picture into the target rectangle.
using TPaintPicture = std::function<void(QPainter& painter, const QRectF& target)>;

// Writes a picture of `size` as SVG when the name ends in ".svg" (fonts
// sized for `svgResolution` dots per inch, as on screen), otherwise as PNG
// at `pngScale` times the size on white. Written whole or not at all, as
// every other file is; false when it cannot be written.
bool SavePictureFile(const QString& path, QSizeF size, double pngScale, int svgResolution,
                     const QString& title, const TPaintPicture& paint);

// The save dialog of a page's picture, offering PNG and SVG and suggesting
// `suggestedName`; empty when cancelled.
QString AskPictureFileName(QWidget* page, const QString& caption, const QString& suggestedName);

// The pages' "Сохранить рисунок": asks for the file name (empty cancels)
// and saves; a failure is shown in a message box over `page`.
void AskAndSavePicture(QWidget* page, const std::function<QString()>& askFileName,
                       const std::function<bool(const QString&)>& save);

}  // namespace zelvan

/*
 * Renders a picture completely in memory, as SVG or PNG, and only then writes the bytes out, so a
 * failed encoding never touches the file on disk. The caller's paint function does the drawing and
 * is given the target rectangle.
 */
#include "app/window/PictureFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QSvgGenerator>
#include <QWidget>

#include "base/funcU.h"

namespace zelvan {

bool SavePictureFile(const QString& path, QSizeF size, double pngScale, int svgResolution,
                     const QString& title, const TPaintPicture& paint) {
    if (size.isEmpty()) return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size.toSize());
        // Keeps the drawing units equal to `size` even where setSize() has to round it to whole
        // numbers.
        svg.setViewBox(QRectF(QPointF(0, 0), size));
        svg.setTitle(title);
        svg.setResolution(svgResolution);
        QPainter painter(&svg);
        paint(painter, QRectF(QPointF(0, 0), size));
        // The generator writes the document out when painting ends, so the bytes are not complete
        // before this.
        painter.end();
    } else {
        // At least one pixel each way, since a null image cannot be painted on.
        QImage image(QSizeF(size * pngScale).toSize().expandedTo(QSize(1, 1)),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        paint(painter, QRectF(image.rect()));
        painter.end();
        if (!image.save(&buffer, "PNG")) return false;
    }
    return WriteFileSafely(path.toStdString(), [&bytes](int fd) {
        const auto count = static_cast<std::size_t>(bytes.size());
        // A partial write counts as a failure.
        return WriteFully(fd, bytes.constData(), count) == count;
    });
}

QString AskPictureFileName(QWidget* page, const QString& caption, const QString& suggestedName) {
    return QFileDialog::getSaveFileName(page, caption, suggestedName,
                                        QStringLiteral("PNG (*.png);;SVG (*.svg)"));
}

void AskAndSavePicture(QWidget* page, const std::function<QString()>& askFileName,
                       const std::function<bool(const QString&)>& save) {
    const QString path = askFileName();
    if (path.isEmpty()) return;
    if (!save(path))
        QMessageBox::critical(page, page->window()->windowTitle(),
                              QString::fromUtf8("Не удалось записать рисунок: ") + path);
}

}  // namespace zelvan

/*
 * Lays the program's resource pictures out in rows on a white sheet of fixed width, each with its
 * path underneath. picturePaths finds and sorts the paths, sample paints each picture on its
 * backdrop, and the Sheet constructor places the cells from left to right. The layout is worked
 * out once and kept in m_cells, so painting only replays it, and the sheet's height follows from
 * where the last row ends.
 */
#include "ResourceSheet.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace ResourceSheet {
namespace {

const int SheetWidth = 1180;
const int Gap = 14;
const int CaptionHeight = 18;

// A picture drawn on a light and on an orange backdrop, since title glyphs are made for either.
QPixmap sample(const QString &path)
{
    const QPixmap picture(path);
    // Pictures up to 160 pixels wide appear twice, side by side: one 100 wide gives two cells of
    // 112, a pixmap of 224. Wider ones get the light backdrop alone. A picture that fails to load
    // has width 0 and leaves a blank 24 x 12 cell.
    const bool twice = picture.width() <= 160;
    const int pad = 6;
    const int cellWidth = picture.width() + 2 * pad;
    QPixmap cell(cellWidth * (twice ? 2 : 1), picture.height() + 2 * pad);
    cell.fill(QColor(244, 244, 244));
    QPainter painter(&cell);
    if (twice)
        painter.fillRect(cellWidth, 0, cellWidth, cell.height(), QColor(232, 86, 29));
    painter.drawPixmap(pad, pad, picture);
    if (twice)
        painter.drawPixmap(cellWidth + pad, pad, picture);
    return cell;
}

class Sheet : public QWidget
{
public:
    Sheet()
    {
        int x = Gap;
        int y = Gap;
        int rowHeight = 0;
        for (const QString &path : picturePaths()) {
            const QPixmap cell = sample(path);
            // Drops the leading ":/".
            const QString caption = path.mid(2);
            const int width = qMax(cell.width(), fontMetrics().horizontalAdvance(caption));
            // The right limit is 1180 - 14 = 1166, so a cell 300 wide at x = 900 moves to the next
            // row. The second test keeps a cell wider than the sheet in the row it starts, where
            // wrapping would only leave an empty row.
            if (x + width > SheetWidth - Gap && x > Gap) {
                x = Gap;
                y += rowHeight + Gap;
                rowHeight = 0;
            }
            m_cells.append({QPoint(x, y), cell, caption});
            x += width + Gap;
            // The tallest cell decides how far down the next row starts.
            rowHeight = qMax(rowHeight, cell.height() + CaptionHeight);
        }
        // The loop never closes the last row, so its height is added here.
        setFixedSize(SheetWidth, y + rowHeight + Gap);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(QColor(0x32, 0x4c, 0x5f));
        for (const Cell &cell : m_cells) {
            painter.drawPixmap(cell.at, cell.picture);
            painter.drawText(
                QRect(cell.at.x(), cell.at.y() + cell.picture.height(), 400, CaptionHeight),
                Qt::AlignLeft | Qt::AlignVCenter, cell.caption);
        }
    }

private:
    struct Cell
    {
        QPoint at;
        QPixmap picture;
        QString caption;
    };
    QVector<Cell> m_cells;
};

} // namespace

QStringList picturePaths()
{
    QStringList paths;
    QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Our pictures are named without an extension; Qt's own resources carry one.
        if (!QFileInfo(path).suffix().isEmpty() || path.startsWith(QLatin1String(":/qss/")))
            continue;
        paths << path;
    }
    // Directory iteration promises no order; sorting keeps the sheet the same from run to run.
    paths.sort();
    return paths;
}

QWidget *build()
{
    return new Sheet;
}

} // namespace ResourceSheet

#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

#include <functional>
#include <vector>

// Shared colours and drawing helpers of the picture generator.
namespace Art {

const QColor Orange(0xe8, 0x56, 0x1d);
const QColor OrangeLight(0xfb, 0x57, 0x22);
const QColor Red(0xe9, 0x27, 0x4c);
const QColor Ink(0x32, 0x4c, 0x5f);
const QColor Muted(0x6b, 0x7c, 0x88);
const QColor Green(110, 190, 10);

// One picture of the resource tree: its path under ":/" and how to draw it.
struct Picture
{
    QString alias;
    std::function<QImage()> draw;
};

// A transparent canvas of the given size.
QImage canvas(int width, int height);

// The family every picture with Chinese text uses.
QFont cjkFont(int pixelSize, bool bold = false);

// A painter with anti-aliasing on, for the given image.
void prepare(QPainter &painter);

// The brand mark: a rounded square holding a coin with "1" on it.
void drawLogoMark(QPainter &painter, const QRectF &rect, bool onColour);

// Text centred in a rectangle with the CJK family.
void drawText(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
              const QColor &colour, int flags = Qt::AlignCenter);

// Each group of pictures, drawn by code.
std::vector<Picture> brandPictures();
std::vector<Picture> systemButtonPictures();
std::vector<Picture> widgetPictures();

// A short rising chime as 16-bit mono PCM WAV bytes.
QByteArray chimeWav();

} // namespace Art

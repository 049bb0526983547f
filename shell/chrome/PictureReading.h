#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// Pictures that servers send (avatars, picture codes, the app picture) are read
// here. A small file can declare a huge picture, and decoding it would take
// seconds and gigabytes, so the size its header declares is checked first.
namespace PictureReading {

// No picture the program shows is larger; avatars are 160 px.
constexpr int kMaxSide = 1024;

// The picture, scaled down on read to fit `fit` when it is larger (aspect kept);
// a null image when it does not decode, or declares no size or one above kMaxSide.
QImage decode(const QByteArray &bytes, const QSize &fit = QSize(kMaxSide, kMaxSide));

} // namespace PictureReading

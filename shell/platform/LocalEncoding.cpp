/*
 * Tests the locale codec with two Chinese characters and installs UTF-8 for the whole process when
 * it is absent or cannot encode them.
 */
#include "shell/platform/LocalEncoding.h"

#include <QTextCodec>

namespace LocalEncoding {

void ensureUnicodeCapable()
{
#ifndef Q_OS_WIN
    QTextCodec *codec = QTextCodec::codecForLocale();
    if (!codec || !codec->canEncode(QStringLiteral("夺宝")))
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
#endif
}

} // namespace LocalEncoding

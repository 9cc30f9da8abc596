/*
 * Converts a picture in memory: the BMP bytes are read and decoded, then encoded into a buffer, so
 * the target file is touched only once the whole PNG exists.
 */
#include "Support/Immagini.h"

#include <algorithm>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include "platform/base/Exception.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"

bool ConvertBmpToPngLevel(std::string_view bmpPath, std::string_view pngPath, int level) {
    level = std::clamp(level, 0, 9);
    try {
        QImage image;
        if (!image.loadFromData(QByteArray::fromStdString(ReadFileBytes(bmpPath)), "BMP"))
            return false;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // Rounding up makes the writer's integer division give back the level: 6 gives 554 / 9 =
        // 61, and 61 * 9 / 91 = 6.
        QImageWriter writer(&buffer, "PNG");
        // The PNG writer takes a quality: (100 - quality) * 9 / 91 is its zlib level.
        writer.setQuality(100 - (level * 91 + 8) / 9);
        if (!writer.write(image)) return false;
        WriteFileAtomically(pngPath, std::string_view(buffer.data().constData(), buffer.size()));
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool ConvertBmpToPng(std::string_view bmpPath, std::string_view pngPath) {
    // Clamped to 9, the strongest compression.
    return ConvertBmpToPngLevel(bmpPath, pngPath, 100);
}

#include "world/maptileimage.h"

#include <QDebug>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens path for reading only if it is a regular file. The file is opened
// without blocking and checked on the open descriptor, so a FIFO, a device
// or a file swapped in between can never hold the loader thread.
bool openRegularFile(const QString& path, QFile& file, bool& exists)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    exists = fd >= 0 || errno != ENOENT;
    if (fd < 0) {
        return false;
    }
    struct stat status
    {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return false;
    }
    return file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
}

} // namespace

void MapTileImage::loadImage(const QString& path)
{
    emit imageLoaded(readTile(path));
    deleteLater();
}

std::shared_ptr<QImage> MapTileImage::readTile(const QString& path)
{
    QFile file;
    bool exists = false;
    if (!openRegularFile(path, file, exists)) {
        if (exists) {
            qWarning().noquote() << QStringLiteral("Map tile is not a readable file: %1").arg(path);
        }
        return nullptr;
    }
    QImageReader reader(&file);
    // The header is read first: a small file may claim a picture that would
    // take gigabytes to decode.
    const QSize size = reader.size();
    if (!size.isValid()) {
        qWarning().noquote() << QStringLiteral("Map tile cannot be decoded: %1 (%2)")
                                    .arg(path, reader.errorString());
        return nullptr;
    }
    if (size.width() > MaxSide || size.height() > MaxSide) {
        qWarning().noquote() << QStringLiteral(
                                    "Map tile refused, %1 x %2 pixels is more than %3 x %3: %4")
                                    .arg(size.width())
                                    .arg(size.height())
                                    .arg(MaxSide)
                                    .arg(path);
        return nullptr;
    }
    auto image = std::make_shared<QImage>(reader.read());
    if (image->isNull()) {
        qWarning().noquote() << QStringLiteral("Map tile cannot be decoded: %1 (%2)")
                                    .arg(path, reader.errorString());
        return nullptr;
    }
    return image;
}

#include "moc_maptileimage.cpp"

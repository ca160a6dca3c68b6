#include "world/maptileimageloader.h"

#include "world/maptileimage.h"

#include <QThread>

MapTileImageLoader::MapTileImageLoader(QObject* parent)
    : QObject(parent)
    , m_thread(std::make_unique<QThread>())
{
    m_thread->start(QThread::InheritPriority);
}

MapTileImageLoader::~MapTileImageLoader()
{
    m_thread->quit();
    m_thread->wait();
}

MapTileImage* MapTileImageLoader::createTileImage()
{
    auto* image = new MapTileImage;
    image->moveToThread(m_thread.get());
    // A job still queued when the thread stops is not run; it is freed as
    // the thread finishes instead of being left behind.
    connect(m_thread.get(), &QThread::finished, image, &QObject::deleteLater);
    return image;
}

#include "moc_maptileimageloader.cpp"

#include "world/maptileimageloader.h"

#include "world/maptileimage.h"

#include <QDebug>
#include <QThread>

namespace {

// How long shutdown waits for a decode still running.
constexpr unsigned long ShutdownWaitMs = 500;

} // namespace

MapTileImageLoader::MapTileImageLoader(QObject* parent)
    : QObject(parent)
    , m_thread(std::make_unique<QThread>())
{
    m_thread->start(QThread::InheritPriority);
}

MapTileImageLoader::~MapTileImageLoader()
{
    m_thread->quit();
    if (m_thread->wait(ShutdownWaitMs)) {
        return;
    }
    // A decode that does not end in time must not hold the program's exit.
    // The thread object stays with the thread, which ends on its own once
    // the decode returns; it is never deleted while running.
    qWarning().noquote() << QStringLiteral("Map tile loader still busy at shutdown, left running");
    QThread* thread = m_thread.release();
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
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

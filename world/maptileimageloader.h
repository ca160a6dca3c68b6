#pragma once

#include <QObject>

#include <memory>

class MapTileImage;
class QThread;

// Owns the one worker thread on which tile files are decoded. Jobs run one at
// a time in the order they were queued.
class MapTileImageLoader : public QObject
{
    Q_OBJECT

public:
    // Starts the worker thread.
    explicit MapTileImageLoader(QObject* parent = nullptr);
    // Stops the thread's event loop and waits for it a short while; jobs
    // still queued are abandoned, and a thread still decoding is left to
    // finish on its own.
    ~MapTileImageLoader() override;

    // A new job without parent, already moved to the worker thread.
    MapTileImage* createTileImage();

    // The thread the jobs run on.
    QThread* workerThread() const { return m_thread.get(); }

private:
    std::unique_ptr<QThread> m_thread;
};

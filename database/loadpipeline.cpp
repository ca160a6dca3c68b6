#include "database/loadpipeline.h"

#include "database/storedcoordinate.h"

#include <sqlite3.h>

#include <array>
#include <cstdlib>
#include <utility>

namespace {

// A batch's objects take about this much memory: blocks below the size the
// C library maps on its own, so they come from the thread's heap.
constexpr size_t GrowthBlock = 96 * 1024;
constexpr size_t GrowthBlocks = 8;

// The building thread allocates from a heap of its own, which the C library
// grows one page at a time, one system call each: a million points and links
// cost about 60,000 calls. Taking a batch's worth of memory at once and
// giving it back grows the heap in that step instead; its pages are only
// filled by the objects built next.
void growHeap()
{
    std::array<void*, GrowthBlocks> blocks;
    for (void*& block : blocks)
        block = std::malloc(GrowthBlock);
    for (void* block : blocks)
        std::free(block);
}

} // namespace

void LoadPipeline::Batch::addPoint(PointId id, int x, int y, int z, const char* name,
                                   size_t nameSize)
{
    points.push_back({id, x, y, z, names.size(), nameSize});
    if (nameSize > 0)
        names.append(name, nameSize);
}

void LoadPipeline::Batch::addPointRow(sqlite3_stmt* statement)
{
    // The text first, then its length in bytes.
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 4));
    const int nameSize = sqlite3_column_bytes(statement, 4);
    addPoint(
        sqlite3_column_int64(statement, 0), storedCoordinate(sqlite3_column_double(statement, 1)),
        storedCoordinate(sqlite3_column_double(statement, 2)),
        storedCoordinate(sqlite3_column_double(statement, 3)), name, name ? size_t(nameSize) : 0);
}

void LoadPipeline::Batch::clear()
{
    // Keeps the capacity: a batch is refilled many times.
    points.clear();
    links.clear();
    names.clear();
}

LoadPipeline::LoadPipeline(Builder build, size_t batchRows, size_t queuedBatches)
    : m_build(std::move(build))
    , m_batchRows(batchRows)
    , m_queuedBatches(queuedBatches)
    , m_filling(std::make_unique<Batch>())
{
    m_builder = std::thread([this] { buildAll(); });
}

LoadPipeline::~LoadPipeline()
{
    finish();
}

bool LoadPipeline::handOver()
{
    std::unique_ptr<Batch> next;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_queueChanged.wait(lock, [this] { return m_stopped || m_queue.size() < m_queuedBatches; });
        if (m_stopped) {
            lock.unlock();
            m_filling->clear();
            return false;
        }
        m_queue.push_back(std::move(m_filling));
        if (!m_spare.empty()) {
            next = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    m_queueChanged.notify_all();
    m_filling = next ? std::move(next) : std::make_unique<Batch>();
    return true;
}

bool LoadPipeline::finish()
{
    if (!m_builder.joinable()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return !m_stopped;
    }
    if (m_filling->rows() > 0)
        handOver();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
    }
    m_queueChanged.notify_all();
    m_builder.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.clear();
    m_spare.clear();
    return !m_stopped;
}

void LoadPipeline::buildAll()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        m_queueChanged.wait(lock, [this] { return m_closed || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        std::unique_ptr<Batch> batch = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        // The reader may fill the freed place at once.
        m_queueChanged.notify_all();
        growHeap();
        const bool built = m_build(*batch);
        batch->clear();
        lock.lock();
        m_spare.push_back(std::move(batch));
        if (!built) {
            m_stopped = true;
            m_queue.clear();
            lock.unlock();
            m_queueChanged.notify_all();
            return;
        }
    }
}

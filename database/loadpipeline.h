#pragma once

#include "database/routeids.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sqlite3_stmt;

// Hands the rows of a route file, as read, from the thread that steps the
// statements to a thread of its own that builds objects from them, so that
// building overlaps reading. Rows travel in batches of plain values; at most
// a few batches wait at a time, so a slow builder holds the reader back
// instead of the rows piling up in memory. Batches are built one after the
// other, in the order they were handed over.
class LoadPipeline
{
public:
    struct PointRow
    {
        PointId id;
        int x;
        int y;
        int z;
        // The name's UTF-8 bytes in Batch::names; no bytes, no name.
        size_t nameStart;
        size_t nameSize;
    };

    struct LinkRow
    {
        LinkId id;
        PointId start;
        PointId end;
        bool oneWay;
    };

    // Rows in the order they were read: a batch's point rows all come before
    // its link rows and before those of any later batch.
    struct Batch
    {
        std::vector<PointRow> points;
        std::vector<LinkRow> links;
        std::string names;

        size_t rows() const { return points.size() + links.size(); }
        void addPoint(PointId id, int x, int y, int z, const char* name, size_t nameSize);
        // The point row the statement stands on, its first five columns
        // those of the point table (id, x, y, z, name), with the coordinates
        // read as the editor reads them.
        void addPointRow(sqlite3_stmt* statement);
        void addLink(LinkId id, PointId start, PointId end, bool oneWay)
        {
            links.push_back({id, start, end, oneWay});
        }
        void clear();
    };

    // Returns false to stop: no later batch is built.
    using Builder = std::function<bool(const Batch&)>;

    // Starts the building thread; build runs there, once per batch.
    explicit LoadPipeline(Builder build, size_t batchRows = 4096, size_t queuedBatches = 4);
    // Hands over what is left and waits for the building thread (finish()).
    ~LoadPipeline();

    LoadPipeline(const LoadPipeline&) = delete;
    LoadPipeline& operator=(const LoadPipeline&) = delete;

    // The batch this thread fills.
    Batch& batch() { return *m_filling; }
    // Call after each row added: hands the batch over once it is full,
    // waiting while the queue is full. False once the builder has stopped;
    // the rows are then dropped.
    bool rowAdded() { return m_filling->rows() < m_batchRows || handOver(); }
    // Hands over the rows still in batch(), waits until every batch handed
    // over is built (or the builder stopped) and joins the building thread.
    // False when the builder stopped.
    bool finish();

private:
    bool handOver();
    void buildAll();

    const Builder m_build;
    const size_t m_batchRows;
    const size_t m_queuedBatches;
    std::unique_ptr<Batch> m_filling;

    std::mutex m_mutex;
    std::condition_variable m_queueChanged;
    std::deque<std::unique_ptr<Batch>> m_queue;
    // Built batches, emptied and kept for refilling.
    std::vector<std::unique_ptr<Batch>> m_spare;
    bool m_closed = false;
    bool m_stopped = false;

    std::thread m_builder;
};

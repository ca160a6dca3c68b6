#pragma once

#include <QOpenGLBuffer>
#include <QOpenGLVertexArrayObject>
#include <QtGlobal>

#include <memory>

class QOpenGLFunctions;

// One drawable set of vertices on the GPU: a vertex array object, its vertex
// buffer and the number of vertices in use. A vertex is `stride` floats:
// attribute 0 takes the first three (x, y, z), attribute 1 the rest. The
// buffer may be allocated larger than the vertices in use, so that a layer
// can write new vertices into spare room with a sub-range update instead of
// a new upload. Every full upload and every sub-range write is counted, so
// that callers and tests can see what a change cost.
//
// All calls except the counters need the owning context current, and the
// owner releases the batch with its context current before destroying it.
class GlBatch
{
public:
    GlBatch(int stride, QOpenGLBuffer::UsagePattern usage);
    ~GlBatch();

    GlBatch(const GlBatch&) = delete;
    GlBatch& operator=(const GlBatch&) = delete;

    int stride() const { return m_stride; }
    // Vertices in use (drawn by draw() without a range) and room allocated.
    int vertexCount() const { return m_vertexCount; }
    int capacity() const { return m_capacity; }
    bool isEmpty() const { return m_vertexCount == 0; }
    bool isCreated() const { return m_buffer != nullptr; }

    // Gives the buffer room for capacity vertices, none in use, so that a
    // later upload of up to that many need not allocate.
    void reserve(int capacity);
    // Replaces the whole contents by vertexCount vertices from data, in a
    // buffer with room for at least capacity vertices (the room there
    // already when it is enough and at most twice that).
    void upload(const float* data, int vertexCount, int capacity = 0);
    // Overwrites vertexCount vertices from firstVertex on; the range must lie
    // inside the capacity. The vertices in use grow to cover it.
    void update(int firstVertex, const float* data, int vertexCount);
    // Sets the number of vertices in use (at most the capacity).
    void setVertexCount(int vertexCount);
    // Frees the GPU objects; the batch is empty afterwards.
    void release();

    // Draws all vertices in use, or vertices [first, first + count).
    void draw(QOpenGLFunctions& gl, unsigned int mode) const;
    void draw(QOpenGLFunctions& gl, unsigned int mode, int first, int count) const;

    int uploadCount() const { return m_uploads; }
    int updateCount() const { return m_updates; }
    qint64 bytesWritten() const { return m_bytesWritten; }

private:
    void create();
    bool keepsStorageFor(int capacity) const;

    const int m_stride;
    const QOpenGLBuffer::UsagePattern m_usage;
    std::unique_ptr<QOpenGLVertexArrayObject> m_vertexArray;
    std::unique_ptr<QOpenGLBuffer> m_buffer;
    int m_vertexCount = 0;
    int m_capacity = 0;
    int m_uploads = 0;
    int m_updates = 0;
    qint64 m_bytesWritten = 0;
};

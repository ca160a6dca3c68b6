#include "view/glbatch.h"

#include "parallel/threadsplit.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <algorithm>
#include <cstring>

namespace {

constexpr int FloatBytes = static_cast<int>(sizeof(float));
// Bytes that count as one item when a copy is split over threads.
constexpr std::size_t LargeCopyBytesPerItem = 64;

} // namespace

GlBatch::GlBatch(int stride, QOpenGLBuffer::UsagePattern usage)
    : m_stride(stride)
    , m_usage(usage)
{}

GlBatch::~GlBatch() = default;

void GlBatch::reserve(int capacity)
{
    if (!m_buffer) {
        create();
    }
    if (!keepsStorageFor(capacity)) {
        m_buffer->bind();
        m_buffer->allocate(capacity * m_stride * FloatBytes);
        m_buffer->release();
        m_capacity = capacity;
    }
    m_vertexCount = 0;
}

void GlBatch::upload(const float* data, int vertexCount, int capacity)
{
    capacity = std::max(capacity, vertexCount);
    if (!m_buffer) {
        create();
    }
    m_buffer->bind();
    if (!keepsStorageFor(capacity)) {
        m_buffer->allocate(capacity * m_stride * FloatBytes);
        m_capacity = capacity;
    }
    const std::size_t bytes = std::size_t(vertexCount) * std::size_t(m_stride) * FloatBytes;
    if (bytes > 0) {
        // A large array is copied into the mapped buffer by a few threads
        // (the copy itself is no GL call); a small one, or where mapping
        // fails, through one write.
        const int parts = ThreadSplit::partsFor(bytes / LargeCopyBytesPerItem, 0);
        void* mapped =
            parts > 1 ? m_buffer->mapRange(
                0, int(bytes), QOpenGLBuffer::RangeWrite | QOpenGLBuffer::RangeInvalidate)
                      : nullptr;
        if (mapped) {
            ThreadSplit::run(parts, [&](int part) {
                const std::size_t from = ThreadSplit::partBegin(bytes, parts, part);
                const std::size_t to = ThreadSplit::partBegin(bytes, parts, part + 1);
                std::memcpy(static_cast<char*>(mapped) + from,
                            reinterpret_cast<const char*>(data) + from, to - from);
            });
            m_buffer->unmap();
        } else {
            m_buffer->write(0, data, int(bytes));
        }
    }
    m_buffer->release();
    m_vertexCount = vertexCount;
    ++m_uploads;
    m_bytesWritten += static_cast<qint64>(vertexCount) * m_stride * FloatBytes;
}

bool GlBatch::keepsStorageFor(int capacity) const
{
    // Allocating storage costs the driver more than copying into it: what
    // is there serves when it has the room and is not much larger.
    return m_capacity >= capacity && m_capacity / 2 <= capacity;
}

void GlBatch::update(int firstVertex, const float* data, int vertexCount)
{
    Q_ASSERT(firstVertex >= 0 && firstVertex + vertexCount <= m_capacity);
    if (vertexCount <= 0) {
        return;
    }
    m_buffer->bind();
    m_buffer->write(firstVertex * m_stride * FloatBytes, data, vertexCount * m_stride * FloatBytes);
    m_buffer->release();
    m_vertexCount = std::max(m_vertexCount, firstVertex + vertexCount);
    ++m_updates;
    m_bytesWritten += static_cast<qint64>(vertexCount) * m_stride * FloatBytes;
}

void GlBatch::setVertexCount(int vertexCount)
{
    Q_ASSERT(vertexCount >= 0 && vertexCount <= m_capacity);
    m_vertexCount = vertexCount;
}

void GlBatch::release()
{
    m_vertexArray.reset();
    m_buffer.reset();
    m_vertexCount = 0;
    m_capacity = 0;
}

void GlBatch::draw(QOpenGLFunctions& gl, unsigned int mode) const
{
    draw(gl, mode, 0, m_vertexCount);
}

void GlBatch::draw(QOpenGLFunctions& gl, unsigned int mode, int first, int count) const
{
    if (!m_vertexArray || count <= 0) {
        return;
    }
    m_vertexArray->bind();
    gl.glDrawArrays(mode, first, count);
    m_vertexArray->release();
}

void GlBatch::create()
{
    m_vertexArray = std::make_unique<QOpenGLVertexArrayObject>();
    m_vertexArray->create();
    m_vertexArray->bind();
    m_buffer = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
    m_buffer->create();
    m_buffer->bind();
    m_buffer->setUsagePattern(m_usage);
    // The layout lives in the vertex array object and refers to the buffer
    // object, which stays the same across uploads.
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    const int bytes = m_stride * FloatBytes;
    gl->glEnableVertexAttribArray(0);
    gl->glEnableVertexAttribArray(1);
    gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, bytes, nullptr);
    gl->glVertexAttribPointer(1, m_stride - 3, GL_FLOAT, GL_FALSE, bytes,
                              reinterpret_cast<const void*>(static_cast<quintptr>(3 * FloatBytes)));
    m_vertexArray->release();
    m_buffer->release();
}

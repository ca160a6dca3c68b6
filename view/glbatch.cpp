#include "view/glbatch.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <algorithm>

namespace {

constexpr int FloatBytes = static_cast<int>(sizeof(float));

} // namespace

GlBatch::GlBatch(int stride, QOpenGLBuffer::UsagePattern usage)
    : m_stride(stride)
    , m_usage(usage)
{}

GlBatch::~GlBatch() = default;

void GlBatch::upload(const float* data, int vertexCount, int capacity)
{
    capacity = std::max(capacity, vertexCount);
    if (!m_buffer) {
        create();
    }
    m_buffer->bind();
    m_buffer->allocate(capacity * m_stride * FloatBytes);
    if (vertexCount > 0) {
        m_buffer->write(0, data, vertexCount * m_stride * FloatBytes);
    }
    m_buffer->release();
    m_capacity = capacity;
    m_vertexCount = vertexCount;
    ++m_uploads;
    m_bytesWritten += static_cast<qint64>(vertexCount) * m_stride * FloatBytes;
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

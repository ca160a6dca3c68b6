#include "view/worldwidget.h"

#include "botlink/playersmodel.h"
#include "database/customgameobject.h"
#include "database/gpsdatabase.h"
#include "database/gpslink.h"
#include "database/gpspoint.h"
#include "models/routeanalyzer.h"
#include "models/routechecksmodel.h"
#include "world/maptile.h"
#include "world/tilegrid.h"
#include "world/viewport.h"
#include "world/worldmap.h"

#include <QDebug>
#include <QFocusEvent>
#include <QFont>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLShader>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QOpenGLVertexArrayObject>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr int FloatBytes = static_cast<int>(sizeof(float));
constexpr float PointSize = 16.0f;
constexpr float UnselectedPoint = 0.0f;
constexpr float SelectedPoint = 1.0f;
constexpr float CharacterPoint = 3.0f;
// A character counts as present while its last report is at most this old.
constexpr qint64 CharacterTimeoutMs = 1000;

struct Rgb
{
    float r, g, b;
};
constexpr Rgb OneWayStart{1.0f, 0.5f, 0.0f};
constexpr Rgb OneWayEnd{0.01f, 0.2f, 0.6f};
constexpr Rgb TwoWay{0.9f, 0.9f, 0.5f};
constexpr Rgb SelectionColor{1.0f, 0.0f, 0.0f};

void appendLineVertex(QVector<float>& data, float x, float y, const Rgb& color)
{
    data << x << y << 0.0f << color.r << color.g << color.b;
}

// Ages in milliseconds of the world map's monotonic clock.
bool isRecent(const CustomGameObject& player, qint64 now)
{
    return player.lastUpdate() && now - *player.lastUpdate() <= CharacterTimeoutMs;
}

QOpenGLShader* compileShader(QOpenGLShader::ShaderType type, const QString& path, QObject* parent)
{
    auto* shader = new QOpenGLShader(type, parent);
    shader->compileSourceFile(path);
    return shader;
}

std::unique_ptr<QOpenGLShaderProgram> linkProgram(QOpenGLShader* vertexShader,
                                                  QOpenGLShader* fragmentShader)
{
    auto program = std::make_unique<QOpenGLShaderProgram>();
    program->addShader(vertexShader);
    program->addShader(fragmentShader);
    program->link();
    return program;
}

// Uploads data into a fresh vertex buffer, which stays bound.
std::unique_ptr<QOpenGLBuffer> uploadBuffer(const QVector<float>& data,
                                            QOpenGLBuffer::UsagePattern usage)
{
    auto buffer = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
    buffer->create();
    buffer->bind();
    buffer->setUsagePattern(usage);
    buffer->allocate(data.constData(), data.size() * FloatBytes);
    return buffer;
}

// The layout of every vertex buffer, for the program bound: attribute 0 is x,
// y, z at the start of each vertex, attribute 1 the vertex's remaining floats.
void setVertexLayout(QOpenGLShaderProgram& program, int stride)
{
    program.enableAttributeArray(0);
    program.enableAttributeArray(1);
    program.setAttributeBuffer(0, GL_FLOAT, 0, 3, stride * FloatBytes);
    program.setAttributeBuffer(1, GL_FLOAT, 3 * FloatBytes, stride - 3, stride * FloatBytes);
}

// Replaces vertexArray and buffer by new ones that hold the vertices for the
// program, and leaves all three released.
void replaceVertexArray(QOpenGLShaderProgram& program, const QMatrix4x4& projection,
                        const QVector<float>& vertices, int stride,
                        QOpenGLBuffer::UsagePattern usage,
                        std::unique_ptr<QOpenGLVertexArrayObject>& vertexArray,
                        std::unique_ptr<QOpenGLBuffer>& buffer)
{
    vertexArray = std::make_unique<QOpenGLVertexArrayObject>();
    program.bind();
    program.setUniformValue("matrix", projection);
    vertexArray->create();
    vertexArray->bind();
    buffer = uploadBuffer(vertices, usage);
    setVertexLayout(program, stride);
    vertexArray->release();
    buffer->release();
    program.release();
}

QString severityMark(QOpenGLDebugMessage::Severity severity)
{
    switch (severity) {
    case QOpenGLDebugMessage::HighSeverity:
        return QStringLiteral("!!");
    case QOpenGLDebugMessage::MediumSeverity:
        return QStringLiteral("!~");
    case QOpenGLDebugMessage::LowSeverity:
        return QStringLiteral("~~");
    case QOpenGLDebugMessage::NotificationSeverity:
        return QStringLiteral("--");
    default:
        return QString();
    }
}

QString sourceName(QOpenGLDebugMessage::Source source)
{
    switch (source) {
    case QOpenGLDebugMessage::InvalidSource:
        return QStringLiteral("InvalidSource");
    case QOpenGLDebugMessage::APISource:
        return QStringLiteral("APISource");
    case QOpenGLDebugMessage::WindowSystemSource:
        return QStringLiteral("WindowSystemSource");
    case QOpenGLDebugMessage::ShaderCompilerSource:
        return QStringLiteral("ShaderCompilerSource");
    case QOpenGLDebugMessage::ThirdPartySource:
        return QStringLiteral("ThirdPartySource");
    case QOpenGLDebugMessage::ApplicationSource:
        return QStringLiteral("ApplicationSource");
    case QOpenGLDebugMessage::OtherSource:
        return QStringLiteral("OtherSource");
    case QOpenGLDebugMessage::AnySource:
        return QStringLiteral("AnySource");
    default:
        return QString();
    }
}

QString typeName(QOpenGLDebugMessage::Type type)
{
    switch (type) {
    case QOpenGLDebugMessage::ErrorType:
        return QStringLiteral("ErrorType");
    case QOpenGLDebugMessage::DeprecatedBehaviorType:
        return QStringLiteral("DeprecatedBehaviorType");
    case QOpenGLDebugMessage::UndefinedBehaviorType:
        return QStringLiteral("UndefinedBehaviorType");
    case QOpenGLDebugMessage::PortabilityType:
        return QStringLiteral("PortabilityType");
    case QOpenGLDebugMessage::PerformanceType:
        return QStringLiteral("PerformanceType");
    case QOpenGLDebugMessage::OtherType:
        return QStringLiteral("OtherType");
    case QOpenGLDebugMessage::MarkerType:
        return QStringLiteral("MarkerType");
    case QOpenGLDebugMessage::GroupPushType:
        return QStringLiteral("GroupPushType");
    case QOpenGLDebugMessage::GroupPopType:
        return QStringLiteral("GroupPopType");
    default:
        return QString();
    }
}

} // namespace

QSurfaceFormat WorldWidget::surfaceFormat()
{
    QSurfaceFormat format;
    format.setVersion(4, 0);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setRenderableType(QSurfaceFormat::OpenGL);
    return format;
}

QString WorldWidget::openGlProblem()
{
    const QSurfaceFormat wanted = surfaceFormat();
    QString missing;
    QOpenGLContext context;
    context.setFormat(wanted);
    QOffscreenSurface surface;
    surface.setFormat(wanted);
    surface.create();
    if (!context.create()) {
        missing = tr("не удаётся создать контекст OpenGL");
    } else if (!surface.isValid() || !context.makeCurrent(&surface)) {
        missing = tr("контекст OpenGL не удаётся сделать текущим");
    } else {
        const QSurfaceFormat got = context.format();
        context.doneCurrent();
        if (context.isOpenGLES() || got.version() < wanted.version()) {
            missing = tr("доступен только %1 %2.%3")
                          .arg(context.isOpenGLES() ? QStringLiteral("OpenGL ES")
                                                    : QStringLiteral("OpenGL"))
                          .arg(got.majorVersion())
                          .arg(got.minorVersion());
        }
    }
    if (missing.isEmpty()) {
        return QString();
    }
    return tr("Карте нужен OpenGL %1.%2 (профиль core), а его нет: %3.")
        .arg(wanted.majorVersion())
        .arg(wanted.minorVersion())
        .arg(missing);
}

WorldWidget::WorldWidget(WorldMap* map, QWidget* parent)
    : QOpenGLWidget(parent)
    , m_worldMap(map)
    , m_selectionRect()
{
    m_projection.setToIdentity();
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);

    connect(m_worldMap, &WorldMap::tileUpdated, this, &WorldWidget::bindTextureVAO);
    connect(m_worldMap, &WorldMap::contextUpdateStarted, this, &WorldWidget::makeCurrent);
    connect(m_worldMap, &WorldMap::contextUpdateEnded, this, &WorldWidget::doneCurrent);
    connect(m_worldMap, &WorldMap::elementsUpdated, this, &WorldWidget::updateBuffers);
    connect(m_worldMap, &WorldMap::graphChanged, this, &WorldWidget::updateBuffers);
    connect(m_worldMap, &WorldMap::selectionChanged, this, &WorldWidget::updateBuffers);
    // However often bots report, the characters are drawn anew once per frame.
    connect(m_worldMap, &WorldMap::charactersChanged, this, [this]() {
        m_charactersChanged = true;
        update();
    });
    connect(m_worldMap, &WorldMap::viewportMoved, this, [this]() {
        resizeWithContext();
        update();
    });
}

WorldWidget::~WorldWidget()
{
    // The base class destroys the context after this body has run; the
    // objects are gone by then, so its notification must not reach us.
    if (QOpenGLContext* glContext = context()) {
        disconnect(glContext, nullptr, this, nullptr);
    }
    releaseGL();
}

QVector<float> WorldWidget::pointVertices(const PointMap& points,
                                          const PlayersModel::PlayerMap& players, qint64 now)
{
    // Sized once and written through a pointer: this runs over every point on
    // each change of the graph.
    QVector<float> data(static_cast<int>((points.size() + players.size()) * PointStride));
    float* out = data.data();
    const auto put = [&out](const QVector3D& position, float selected) {
        *out++ = position.x();
        *out++ = position.y();
        *out++ = 0.0f;
        *out++ = selected;
    };
    for (const auto& entry : points) {
        const GpsPoint& point = *entry.second;
        put(point.position(), point.isSelected() ? SelectedPoint : UnselectedPoint);
    }
    for (const auto& entry : players) {
        const CustomGameObject& player = *entry.second;
        if (isRecent(player, now)) {
            put(player.position(), CharacterPoint);
        }
    }
    data.resize(static_cast<int>(out - data.constData()));
    return data;
}

QVector<float> WorldWidget::linkVertices(const LinkMap& links)
{
    QVector<float> data(static_cast<int>(links.size() * 2 * LineStride));
    float* out = data.data();
    const auto put = [&out](const QVector3D& position, const Rgb& color) {
        *out++ = position.x();
        *out++ = position.y();
        *out++ = 0.0f;
        *out++ = color.r;
        *out++ = color.g;
        *out++ = color.b;
    };
    for (const auto& entry : links) {
        const GpsLink& link = *entry.second;
        const bool oneWay = link.isOneWay();
        put(link.start()->position(), oneWay ? OneWayStart : TwoWay);
        put(link.end()->position(), oneWay ? OneWayEnd : TwoWay);
    }
    return data;
}

QVector<float> WorldWidget::selectionVertices(const QRect& rect)
{
    const auto left = static_cast<float>(rect.left());
    const auto top = static_cast<float>(rect.top());
    const auto right = static_cast<float>(rect.right());
    const auto bottom = static_cast<float>(rect.bottom());
    QVector<float> data;
    data.reserve(8 * LineStride);
    appendLineVertex(data, left, top, SelectionColor);
    appendLineVertex(data, left, bottom, SelectionColor);
    appendLineVertex(data, left, bottom, SelectionColor);
    appendLineVertex(data, right, bottom, SelectionColor);
    appendLineVertex(data, right, bottom, SelectionColor);
    appendLineVertex(data, right, top, SelectionColor);
    appendLineVertex(data, right, top, SelectionColor);
    appendLineVertex(data, left, top, SelectionColor);
    return data;
}

QVector<float> WorldWidget::tileVertices(const QRect& worldRect)
{
    const auto x = static_cast<float>(worldRect.left());
    const auto y = static_cast<float>(worldRect.top());
    const auto edge = static_cast<float>(TileGrid::TileSize);
    // The texture holds the picture mirrored, so t = 1 is the picture's top
    // row, placed at the smaller world y.
    return {x,        y,        0.0f, 0.0f, 1.0f, x + edge, y,        0.0f, 1.0f, 1.0f,
            x + edge, y + edge, 0.0f, 1.0f, 0.0f, x,        y + edge, 0.0f, 0.0f, 0.0f};
}

void WorldWidget::bindTextureVAO(MapTile* tile)
{
    // Without a context there is nothing to bind into.
    if (!m_textureProgram) {
        return;
    }
    makeCurrent();
    m_textureProgram->bind();

    auto vertexArray = std::make_shared<QOpenGLVertexArrayObject>();
    tile->setVertexArray(vertexArray);
    vertexArray->create();
    vertexArray->bind();

    const std::shared_ptr<QOpenGLBuffer> vertexBuffer =
        uploadBuffer(tileVertices(tile->worldRect()), QOpenGLBuffer::StaticDraw);
    tile->setVertexBuffer(vertexBuffer);

    setVertexLayout(*m_textureProgram, TileStride);
    m_textureProgram->setUniformValue("matrix", m_projection);
    m_textureProgram->setUniformValue("tex", 0);

    vertexArray->release();
    vertexBuffer->release();
    m_textureProgram->release();
    doneCurrent();
    tile->bound = true;
    update();
}

void WorldWidget::moveWorld(QPoint offset)
{
    m_worldMap->setView(m_worldMap->view().movedTo(offset.x(), offset.y()));
    resizeWithContext();
    update();
}

void WorldWidget::updateBuffers()
{
    // Before the first initialisation there is no context; initializeGL
    // builds the buffers itself.
    if (!m_pointProgram) {
        return;
    }
    makeCurrent();
    rebuildBuffers();
    doneCurrent();
    update();
}

void WorldWidget::messageLogged(QOpenGLDebugMessage msg)
{
    const QString text = severityMark(msg.severity()) + QStringLiteral(" (")
                         + sourceName(msg.source()) + QStringLiteral(" : ") + typeName(msg.type())
                         + QStringLiteral(")");
    qDebug().noquote() << text + QLatin1Char('\n') + msg.message() + QLatin1Char('\n');
}

void WorldWidget::clearSelectionRect()
{
    m_selectionRect = QRect();
}

void WorldWidget::changeSelectionRect(QRect rect)
{
    qDebug() << "selection rect" << rect;
    m_selectionRect = rect;
    updateBuffers();
    update();
}

void WorldWidget::initializeGL()
{
    qDebug() << "initializeGL";
    initializeOpenGLFunctions();
    m_glPointSize = reinterpret_cast<decltype(m_glPointSize)>(
        context()->getProcAddress(QByteArrayLiteral("glPointSize")));
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &WorldWidget::releaseGL,
            Qt::UniqueConnection);

    m_backgroundColor = QColor(90, 90, 90, 100);
    glEnable(GL_MULTISAMPLE);

    QOpenGLShader* vertexShader = compileShader(
        QOpenGLShader::Vertex, QStringLiteral(":/new/shaders/Map/texture_vertex.vert"), this);
    QOpenGLShader* fragmentShader = compileShader(
        QOpenGLShader::Fragment, QStringLiteral(":/new/shaders/Map/texture_fragment.frag"), this);
    qDebug() << "shader programm 1";
    m_textureProgram = linkProgram(vertexShader, fragmentShader);

    qDebug() << "shader programm 2";
    vertexShader = compileShader(QOpenGLShader::Vertex,
                                 QStringLiteral(":/new/shaders/Map/point_vertex.vert"), this);
    fragmentShader = compileShader(QOpenGLShader::Fragment,
                                   QStringLiteral(":/new/shaders/Map/point_fragment.frag"), this);
    m_pointProgram = linkProgram(vertexShader, fragmentShader);

    qDebug() << "shader programm 3";
    vertexShader = compileShader(QOpenGLShader::Vertex,
                                 QStringLiteral(":/new/shaders/Map/line_vertex.vert"), this);
    fragmentShader = compileShader(QOpenGLShader::Fragment,
                                   QStringLiteral(":/new/shaders/Map/line_fragment.frag"), this);
    m_lineProgram = linkProgram(vertexShader, fragmentShader);

    // A second initialisation (a new context after re-parenting) starts
    // without buffers: build them again from the current data.
    rebuildBuffers();

    // Opening the start database may ask about orphan links in a modal box;
    // that must not run inside the window's first show, so the start values
    // are applied from the event loop, once.
    if (!m_startValuesScheduled) {
        m_startValuesScheduled = true;
        QTimer::singleShot(0, this, &WorldWidget::applyStartValues);
    }
    qDebug() << "ready";
}

void WorldWidget::resizeGL(int w, int h)
{
    const Viewport view = m_worldMap->view().sizedFor(QSize(w, h));
    m_worldMap->setView(view);
    // The same mapping as the mouse's: the world point under the centre of
    // a pixel is drawn there, at every edge of the view.
    m_projection = view.projection(QSize(w, h));
    m_worldMap->updateTiles();
}

void WorldWidget::paintGL()
{
    if (m_charactersChanged) {
        rebuildBuffers();
    }
    glClearColor(static_cast<float>(m_backgroundColor.redF()),
                 static_cast<float>(m_backgroundColor.greenF()),
                 static_cast<float>(m_backgroundColor.blueF()),
                 static_cast<float>(m_backgroundColor.alphaF()));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glEnable(GL_LINE_SMOOTH);

    const QRect viewport = m_worldMap->viewport();
    m_textureProgram->bind();
    const std::vector<std::shared_ptr<MapTile>> tiles = m_worldMap->tiles();
    for (const std::shared_ptr<MapTile>& tile : tiles) {
        if (!tile->bound) {
            continue;
        }
        tile->painted = true;
        const std::shared_ptr<QOpenGLTexture> texture = tile->texture();
        if (!texture || !tile->worldRect().intersects(viewport)) {
            continue;
        }
        const std::shared_ptr<QOpenGLVertexArrayObject> vertexArray = tile->vertexArray();
        texture->bind(0);
        vertexArray->bind();
        m_textureProgram->setUniformValue("matrix", m_projection);
        m_textureProgram->setUniformValue("tex", 0);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        texture->release(0);
        vertexArray->release();
    }
    m_textureProgram->release();

    // Point sizes and line widths are in framebuffer pixels, while labels,
    // mouse positions and the pick radius are in widget pixels: scaled by
    // the device pixel ratio, markers and lines keep their size beside them.
    const auto ratio = static_cast<float>(devicePixelRatioF());
    glLineWidth(ratio);
    if (m_pointVertexCount > 0) {
        m_glPointSize(PointSize * ratio);
        m_pointProgram->bind();
        m_pointsVao->bind();
        m_pointProgram->setUniformValue("matrix", m_projection);
        glDrawArrays(GL_POINTS, 0, m_pointVertexCount);
        m_pointsVao->release();
        m_pointProgram->release();
    }

    if (m_linkVertexCount > 0) {
        m_lineProgram->bind();
        m_linksVao->bind();
        m_lineProgram->setUniformValue("matrix", m_projection);
        glDrawArrays(GL_LINES, 0, m_linkVertexCount);
        m_linksVao->release();
        m_lineProgram->release();
    }

    if (!m_selectionRect.isNull()) {
        m_lineProgram->bind();
        m_selectionVao->bind();
        m_lineProgram->setUniformValue("matrix", m_projection);
        glDrawArrays(GL_LINES, 0, 8);
        m_selectionVao->release();
        m_lineProgram->release();
    }

    drawPathLine();
    drawOverlays();
    if (m_pointVertexCount > 0 && m_showNames) {
        drawLabels();
    }
    if (m_worldMap->isAddPointOnFollowedObject()) {
        drawRecordingMark();
    }

    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
}

void WorldWidget::wheelEvent(QWheelEvent* event)
{
    int delta = event->angleDelta().y();
    // With Alt held the toolkit reports the vertical wheel as horizontal.
    if (delta == 0 && event->modifiers().testFlag(Qt::AltModifier)) {
        delta = event->angleDelta().x();
    }
    // A horizontal wheel or a touchpad event without vertical movement is
    // not a zoom step.
    if (delta == 0) {
        event->ignore();
        return;
    }
    const Viewport view = m_worldMap->view();
    const double multiplier = view.multiplier();
    if ((delta < 0 && multiplier >= Viewport::ZoomOutStop)
        || (delta > 0 && multiplier <= Viewport::ZoomInStop)) {
        return;
    }
    const double newMultiplier =
        delta < 0 ? multiplier * Viewport::ZoomStep : multiplier / Viewport::ZoomStep;
    const QPoint cursor(Viewport::roundToInt(event->position().x()),
                        Viewport::roundToInt(event->position().y()));
    m_worldMap->setView(view.zoomedAt(cursor, newMultiplier, size()));
    m_worldMap->saveViewport();

    resizeWithContext();
    update();
}

void WorldWidget::mousePressEvent(QMouseEvent* event)
{
    emit mousePress(event);
}

void WorldWidget::mouseReleaseEvent(QMouseEvent* event)
{
    emit mouseRelease(event);
}

void WorldWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    emit mouseDoubleClick(event);
}

void WorldWidget::mouseMoveEvent(QMouseEvent* event)
{
    emit mouseMove(event);
}

void WorldWidget::keyPressEvent(QKeyEvent* event)
{
    emit keyPress(event);
}

void WorldWidget::keyReleaseEvent(QKeyEvent* event)
{
    emit keyRelease(event);
}

void WorldWidget::focusOutEvent(QFocusEvent* event)
{
    emit interactionInterrupted();
    QOpenGLWidget::focusOutEvent(event);
}

bool WorldWidget::event(QEvent* event)
{
    // The window hands its deactivation, and its blocking by a modal
    // dialog, on to its children; the blocking comes at once, before the
    // dialog is shown.
    if (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::WindowBlocked) {
        emit interactionInterrupted();
    }
    return QOpenGLWidget::event(event);
}

void WorldWidget::applyStartValues()
{
    const QString databasePath = m_worldMap->startDatabasePath();
    if (!databasePath.isEmpty()) {
        m_worldMap->setDatabasePath(databasePath);
    }
    const QPoint position = m_worldMap->startPosition();
    if (!position.isNull()) {
        resizeWithContext();
        m_worldMap->centerOn(position.x(), position.y());
    }
    const qint16 level = m_worldMap->startMapLevel();
    if (level > 0) {
        m_worldMap->setMapLevel(level);
    }
}

void WorldWidget::rebuildBuffers()
{
    m_charactersChanged = false;
    const GpsDatabase* database = m_worldMap->database();

    if (database && !database->points().empty()) {
        const QVector<float> vertices = pointVertices(
            database->points(), m_worldMap->playersModel()->players(), m_worldMap->clockNow());
        replaceVertexArray(*m_pointProgram, m_projection, vertices, PointStride,
                           QOpenGLBuffer::StaticDraw, m_pointsVao, m_pointsBuffer);
        m_pointVertexCount = vertices.size() / PointStride;
    } else {
        m_pointVertexCount = 0;
        m_pointsBuffer.reset();
    }

    if (!m_selectionRect.isNull()) {
        replaceVertexArray(*m_lineProgram, m_projection, selectionVertices(m_selectionRect),
                           LineStride, QOpenGLBuffer::DynamicDraw, m_selectionVao,
                           m_selectionBuffer);
    }

    m_oneWaySegments.clear();
    if (database && !database->links().empty()) {
        const QVector<float> vertices = linkVertices(database->links());
        replaceVertexArray(*m_lineProgram, m_projection, vertices, LineStride,
                           QOpenGLBuffer::DynamicDraw, m_linksVao, m_linksBuffer);
        m_linkVertexCount = vertices.size() / LineStride;
        // The one-way links for their arrowheads, read from the vertices
        // (contiguous) rather than the map again: those whose start has the
        // one-way start colour.
        for (int i = 0; i + 2 * LineStride <= vertices.size(); i += 2 * LineStride) {
            if (vertices[i + 3] == OneWayStart.r && vertices[i + 4] == OneWayStart.g
                && vertices[i + 5] == OneWayStart.b) {
                m_oneWaySegments.insert(m_oneWaySegments.end(),
                                        {vertices[i], vertices[i + 1], vertices[i + LineStride],
                                         vertices[i + LineStride + 1]});
            }
        }
    } else {
        m_linkVertexCount = 0;
        m_linksBuffer.reset();
    }
}

void WorldWidget::resizeWithContext()
{
    // Before the context exists only the viewport's size follows the widget;
    // projection and tiles wait for initializeGL and the first resizeGL.
    if (!m_textureProgram) {
        m_worldMap->setView(m_worldMap->view().sizedFor(size()));
        return;
    }
    makeCurrent();
    resizeGL(width(), height());
    doneCurrent();
}

void WorldWidget::drawLabels()
{
    const Viewport view = m_worldMap->view();
    const QRect viewport = view.rect();
    const auto labelAnchor = [&](const QPoint& position) {
        return view.worldToScreen(position) - QPoint(5, 10);
    };
    const auto rounded = [](const QVector3D& position) {
        return QPoint(Viewport::roundToInt(position.x()), Viewport::roundToInt(position.y()));
    };

    QPainter painter(this);
    QFont font;
    font.setWeight(QFont::Bold);
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(Qt::white);

    for (const auto& entry : m_worldMap->database()->points()) {
        const GpsPoint& point = *entry.second;
        // The position test first: it is cheaper than taking the name, and
        // most points lie off screen.
        const QPoint position = rounded(point.position());
        if (!viewport.contains(position)) {
            continue;
        }
        const QString name = point.name();
        if (name.isEmpty()) {
            continue;
        }
        if (point.isSelected()) {
            painter.setPen(Qt::yellow);
        }
        painter.drawText(labelAnchor(position), name);
        if (point.isSelected()) {
            painter.setPen(Qt::white);
        }
    }

    const qint64 now = m_worldMap->clockNow();
    for (const auto& entry : m_worldMap->playersModel()->players()) {
        const CustomGameObject& player = *entry.second;
        const QString name = player.name();
        const QPoint position = rounded(player.position());
        // Stricter than isRecent: a character reported exactly
        // CharacterTimeoutMs ago keeps its marker but gets no label.
        if (name.isEmpty() || !viewport.contains(position) || !player.lastUpdate()
            || now - *player.lastUpdate() >= CharacterTimeoutMs) {
            continue;
        }
        painter.setPen(Qt::yellow);
        painter.drawText(labelAnchor(position), name);
        painter.setPen(Qt::white);
    }
    painter.end();
}

QColor WorldWidget::pathColor()
{
    return QColor(0, 240, 255);
}

QColor WorldWidget::pathRimColor()
{
    return QColor(0, 0, 0);
}

namespace {

// A filled arrowhead of the given size at the middle of a to b, pointing to b.
void drawArrowhead(QPainter& painter, const QPointF& a, const QPointF& b, double size)
{
    const QPointF d = b - a;
    const double length = std::hypot(d.x(), d.y());
    if (length <= 0)
        return;
    const QPointF unit = d / length;
    const QPointF normal(-unit.y(), unit.x());
    const QPointF tip = (a + b) / 2 + unit * (size / 2);
    const QPointF base = tip - unit * size;
    const QPolygonF head({tip, base + normal * (size / 2), base - normal * (size / 2)});
    painter.drawPolygon(head);
}

bool segmentNearView(const QPointF& a, const QPointF& b, const QRectF& view)
{
    return QRectF(a, b).normalized().adjusted(-1, -1, 1, 1).intersects(view);
}

} // namespace

void WorldWidget::setRouteAnalyzer(const RouteAnalyzer* analyzer)
{
    if (m_analyzer)
        disconnect(m_analyzer, nullptr, this, nullptr);
    m_analyzer = analyzer;
    m_pathChanged = true;
    if (m_analyzer) {
        connect(m_analyzer, &RouteAnalyzer::probeChanged, this, [this] {
            m_pathChanged = true;
            update();
        });
    }
}

QVector<float> WorldWidget::pathVertices(const std::vector<QPointF>& line, double inner,
                                         double outer, const QColor& color)
{
    QVector<float> data;
    if (line.size() < 2)
        return data;
    const int bands = inner > 0 ? 2 : 1;
    data.reserve(int(line.size() - 1) * 6 * bands * LineStride);
    const Rgb rgb{float(color.redF()), float(color.greenF()), float(color.blueF())};
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const QPointF d = line[i + 1] - line[i];
        const double length = std::hypot(d.x(), d.y());
        if (length <= 0)
            continue;
        const QPointF unit = d / length;
        const QPointF normal(-unit.y(), unit.x());
        const QPointF a = line[i] - unit * outer;
        const QPointF b = line[i + 1] + unit * outer;
        // One band from -outer to outer, or two from inner to outer on
        // either side.
        const double edges[2][2] = {{inner > 0 ? inner : -outer, outer}, {-outer, -inner}};
        for (int band = 0; band < bands; ++band) {
            const QPointF near = normal * edges[band][0];
            const QPointF far = normal * edges[band][1];
            const QPointF corners[6] = {a + near, a + far, b + near, b + near, a + far, b + far};
            for (const QPointF& corner : corners)
                appendLineVertex(data, float(corner.x()), float(corner.y()), rgb);
        }
    }
    return data;
}

void WorldWidget::drawPathLine()
{
    const bool found = m_analyzer && m_analyzer->probe().status == RouteProbeResult::Found;
    const double multiplier = m_worldMap->view().multiplier();
    if (m_pathChanged || multiplier != m_pathMultiplier) {
        m_pathChanged = false;
        m_pathMultiplier = multiplier;
        m_pathVertexCount = 0;
        if (found) {
            // A light line 5 pixels wide between two dark rims of 2; the
            // rims first, so that the line covers them where segments meet.
            const std::vector<QPointF>& line = m_analyzer->probe().line;
            QVector<float> vertices =
                pathVertices(line, 2.5 * multiplier, 4.5 * multiplier, pathRimColor());
            vertices += pathVertices(line, 0, 2.5 * multiplier, pathColor());
            replaceVertexArray(*m_lineProgram, m_projection, vertices, LineStride,
                               QOpenGLBuffer::StaticDraw, m_pathVao, m_pathBuffer);
            m_pathVertexCount = vertices.size() / LineStride;
        }
    }
    if (!found || m_pathVertexCount == 0)
        return;
    m_lineProgram->bind();
    m_pathVao->bind();
    m_lineProgram->setUniformValue("matrix", m_projection);
    // Opaque and without multisampling: the band's edges are straight, and
    // a path across the whole view is many pixels to fill.
    glDisable(GL_MULTISAMPLE);
    glDisable(GL_BLEND);
    glDrawArrays(GL_TRIANGLES, 0, m_pathVertexCount);
    glEnable(GL_BLEND);
    glEnable(GL_MULTISAMPLE);
    m_pathVao->release();
    m_lineProgram->release();
}

void WorldWidget::drawOverlays()
{
    const bool checks = m_analyzer && m_analyzer->checksEnabled() && !m_analyzer->marks().empty();
    const bool probe = m_analyzer && m_analyzer->probe().status != RouteProbeResult::None;
    if (m_oneWaySegments.empty() && !checks && !probe)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    drawOneWayArrows(painter);
    if (checks)
        drawCheckMarks(painter);
    if (probe)
        drawProbe(painter);
    painter.end();
}

void WorldWidget::drawOneWayArrows(QPainter& painter)
{
    const Viewport view = m_worldMap->view();
    // Tested in world units first: most links of a large graph lie off
    // screen or are short at the zoom shown, and this runs every frame.
    const QRectF shown(double(view.left()), double(view.top()), double(view.width()),
                       double(view.height()));
    const double minLength = ArrowPixels * view.multiplier();
    const double minSquared = minLength * minLength;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 140, 0));
    for (size_t i = 0; i + 3 < m_oneWaySegments.size(); i += 4) {
        const double x1 = m_oneWaySegments[i];
        const double y1 = m_oneWaySegments[i + 1];
        const double x2 = m_oneWaySegments[i + 2];
        const double y2 = m_oneWaySegments[i + 3];
        const double dx = x2 - x1;
        const double dy = y2 - y1;
        if (dx * dx + dy * dy < minSquared || !shown.contains((x1 + x2) / 2, (y1 + y2) / 2))
            continue;
        drawArrowhead(painter, view.worldToScreenF(QPointF(x1, y1)),
                      view.worldToScreenF(QPointF(x2, y2)), 12.0);
    }
}

void WorldWidget::drawCheckMarks(QPainter& painter)
{
    const Viewport view = m_worldMap->view();
    const QRectF screen = QRectF(rect()).adjusted(-12, -12, 12, 12);
    painter.setBrush(Qt::NoBrush);
    for (const RouteCheckMark& mark : m_analyzer->marks()) {
        const QPointF a = view.worldToScreenF(mark.a);
        QColor color = RouteChecksModel::color(mark.check);
        if (mark.link) {
            const QPointF b = view.worldToScreenF(mark.b);
            if (!segmentNearView(a, b, screen))
                continue;
            color.setAlpha(190);
            painter.setPen(QPen(color, 6, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(a, b);
        } else {
            if (!screen.contains(a))
                continue;
            painter.setPen(QPen(color, 3));
            painter.drawEllipse(a, 11.0, 11.0);
        }
    }
}

void WorldWidget::drawProbe(QPainter& painter)
{
    const Viewport view = m_worldMap->view();
    const RouteProbeResult& probe = m_analyzer->probe();
    const QRectF screen = QRectF(rect()).adjusted(-8, -8, 8, 8);
    if (probe.status == RouteProbeResult::Unreachable) {
        // What can be reached from the start: a light dot with a dark rim
        // on every such point.
        painter.setPen(QPen(pathRimColor(), 2));
        painter.setBrush(pathColor());
        for (const QPointF& world : probe.reachable) {
            const QPointF at = view.worldToScreenF(world);
            if (screen.contains(at))
                painter.drawEllipse(at, 5.0, 5.0);
        }
        return;
    }
    // The line itself is drawn in GL (drawPathLine); here only its marks.
    QPolygonF line;
    line.reserve(int(probe.line.size()));
    for (const QPointF& world : probe.line)
        line.append(view.worldToScreenF(world));
    painter.setPen(QPen(pathRimColor(), 1));
    painter.setBrush(pathColor());
    for (int i = 0; i + 1 < line.size(); ++i) {
        const QPointF& a = line[i];
        const QPointF& b = line[i + 1];
        if (screen.contains((a + b) / 2)
            && std::hypot(b.x() - a.x(), b.y() - a.y()) >= PathArrowPixels)
            drawArrowhead(painter, a, b, 16.0);
    }
    if (!line.isEmpty()) {
        painter.drawEllipse(line.first(), 7.0, 7.0);
        painter.drawRect(QRectF(line.last() - QPointF(7, 7), QSizeF(14, 14)));
    }
}

void WorldWidget::drawRecordingMark()
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font;
    font.setWeight(QFont::Bold);
    font.setPixelSize(26);
    painter.setFont(font);
    painter.setPen(Qt::red);
    painter.setBrush(QBrush(Qt::red, Qt::SolidPattern));
    painter.drawEllipse(QRect(QPoint(20, 20), QPoint(39, 39)));
    painter.drawText(QPoint(35, 39), QStringLiteral("    REC"));
    painter.setPen(QPen(Qt::red, 4, Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, width(), height());
    painter.end();
}

void WorldWidget::releaseGL()
{
    if (!m_textureProgram) {
        return;
    }
    makeCurrent();
    m_textureProgram.reset();
    m_pointProgram.reset();
    m_lineProgram.reset();
    m_pointsVao.reset();
    m_linksVao.reset();
    m_selectionVao.reset();
    m_selectionBuffer.reset();
    m_pathVao.reset();
    m_pathBuffer.reset();
    m_pathVertexCount = 0;
    m_pathChanged = true;
    m_pointsBuffer.reset();
    m_linksBuffer.reset();
    qDeleteAll(findChildren<QOpenGLShader*>(QString(), Qt::FindDirectChildrenOnly));
    m_pointVertexCount = 0;
    m_linkVertexCount = 0;
    doneCurrent();
}

#include "moc_worldwidget.cpp"

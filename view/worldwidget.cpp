#include "view/worldwidget.h"

#include "database/gpsdatabase.h"
#include "database/gpspoint.h"
#include "parallel/threadsplit.h"
#include "view/mapframe.h"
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
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

constexpr int FloatBytes = static_cast<int>(sizeof(float));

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
    , m_labels(map, &m_selection)
    , m_characters(map)
    , m_recordingMark(map)
{
    m_projection.setToIdentity();
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);

    connect(m_worldMap, &WorldMap::tileUpdated, this, &WorldWidget::bindTextureVAO);
    connect(m_worldMap, &WorldMap::contextUpdateStarted, this, &WorldWidget::makeCurrent);
    connect(m_worldMap, &WorldMap::contextUpdateEnded, this, &WorldWidget::doneCurrent);
    // The graph follows graphChanged alone; what else may have changed is
    // cheap to take anew.
    m_frameTimer.setSingleShot(true);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] { update(); });
    connect(this, &QOpenGLWidget::frameSwapped, this, [this] {
        // Counted up to half a second: a longer one was held up by something
        // else as well (a dialog, a lock wait), and the view must not wait
        // seconds for its next frame.
        m_lastFrameCost = std::clamp<qint64>(m_worldMap->clockNow() - m_lastFrameAt, 0, 500);
    });
    connect(m_worldMap, &WorldMap::elementsUpdated, this, [this] {
        m_selectionDirty = true;
        m_labels.invalidate();
        m_characters.invalidate();
        requestFrame();
    });
    connect(m_worldMap, &WorldMap::graphChanged, this, &WorldWidget::applyGraphChange);
    connect(m_worldMap, &WorldMap::selectionChanged, this, [this] {
        m_selectionDirty = true;
        m_labels.invalidate();
        requestFrame();
    });
    // However often bots report, the characters are uploaded once per frame.
    connect(m_worldMap, &WorldMap::charactersChanged, this, [this] {
        m_characters.invalidate();
        requestFrame();
    });
    connect(m_worldMap, &WorldMap::viewportMoved, this, [this]() {
        resizeWithContext();
        requestFrame();
    });
    // A full layout made on its thread is put in place by the next frame.
    m_graph.setLayoutReady([this] {
        QMetaObject::invokeMethod(
            this, [this] { requestFrame(); }, Qt::QueuedConnection);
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

void WorldWidget::requestFrame()
{
    if (m_frameTimer.isActive()) {
        return;
    }
    const qint64 since = m_worldMap->clockNow() - m_lastFrameAt;
    const qint64 interval = frameInterval();
    if (m_frames == 0 || since >= interval || since < 0) {
        update();
        return;
    }
    m_frameTimer.start(int(interval - since));
}

qint64 WorldWidget::frameInterval() const
{
    return std::max<qint64>(FrameIntervalMs, 2 * m_lastFrameCost);
}

void WorldWidget::prepareFrame()
{
    if (!m_pointProgram) {
        return;
    }
    makeCurrent();
    syncLayers();
    doneCurrent();
}

void WorldWidget::setShowTrails(bool showTrails)
{
    m_characters.setShowTrails(showTrails);
    m_characters.invalidate();
    requestFrame();
}

void WorldWidget::addOverlay(std::unique_ptr<MapLayer> overlay)
{
    overlay->setFrameRequest([this] {
        QMetaObject::invokeMethod(
            this, [this] { requestFrame(); }, Qt::QueuedConnection);
    });
    m_overlays.push_back(std::move(overlay));
    requestFrame();
}

void WorldWidget::pointUpdated(const GpsPoint& point)
{
    if (!m_graphDirty) {
        m_graph.setPoint(point);
    }
    m_selection.movePoint(point);
    m_labels.invalidate();
    requestFrame();
}

void WorldWidget::applyGraphChange(const GraphChange& change)
{
    const GpsDatabase* database = m_worldMap->database();
    if (change.isEverything() || !database) {
        updateBuffers();
        return;
    }
    // Points may have come, gone, moved or been renamed under the labels.
    m_labels.invalidate();
    requestFrame();
    if (m_graphDirty) {
        return;
    }
    // A change of a good share of the graph costs less as one new upload.
    const std::size_t touched = change.pointsAdded().size() + change.pointsMoved().size()
                                + change.pointsRemoved().size() + change.linksAdded().size()
                                + change.linksRemoved().size();
    if (touched > database->points().size() / 4 + 1024) {
        m_graphDirty = true;
        m_selectionDirty = true;
        return;
    }
    for (LinkId id : change.linksRemoved()) {
        m_graph.removeLink(id);
    }
    for (PointId id : change.pointsRemoved()) {
        removePoint(id);
    }
    const PointMap& points = database->points();
    for (const auto* ids : {&change.pointsAdded(), &change.pointsMoved()}) {
        for (PointId id : *ids) {
            const auto found = points.find(id);
            if (found != points.end()) {
                pointUpdated(*found->second);
            }
        }
    }
    const LinkMap& links = database->links();
    for (LinkId id : change.linksAdded()) {
        const auto found = links.find(id);
        if (found != links.end()) {
            m_graph.setLink(*found->second);
        }
    }
}

void WorldWidget::removePoint(PointId id)
{
    m_graph.removePoint(id);
    // The selection layer must not keep a point that is about to be freed.
    if (m_selection.contains(id)) {
        m_selectionDirty = true;
    }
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
    requestFrame();
}

void WorldWidget::moveWorld(QPoint offset)
{
    m_worldMap->setView(m_worldMap->view().movedTo(offset.x(), offset.y()));
    resizeWithContext();
    requestFrame();
}

void WorldWidget::updateBuffers()
{
    // A graph that is gone leaves the view at once, before another is
    // loaded: its copies here and on the GPU are freed now.
    if (m_worldMap->database() != m_shownDatabase) {
        m_shownDatabase = m_worldMap->database();
        m_graphReplaced = true;
        m_graph.clear();
        m_selection.clear();
        std::vector<qint64>().swap(m_joinedIds);
        std::vector<qint64>().swap(m_leftIds);
        if (m_pointProgram) {
            makeCurrent();
            m_graph.releaseGL();
            m_selection.releaseGL();
            doneCurrent();
        }
    }
    // Taken anew in the next frame, however many changes come before it.
    m_graphDirty = true;
    m_selectionDirty = true;
    m_labels.invalidate();
    m_characters.invalidate();
    requestFrame();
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
    m_rubberBand.setRect(QRect());
}

void WorldWidget::changeSelectionRect(QRect rect)
{
    qDebug() << "selection rect" << rect;
    m_rubberBand.setRect(rect);
    requestFrame();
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

    vertexShader = compileShader(QOpenGLShader::Vertex,
                                 QStringLiteral(":/new/shaders/Map/text_vertex.vert"), this);
    fragmentShader = compileShader(QOpenGLShader::Fragment,
                                   QStringLiteral(":/new/shaders/Map/text_fragment.frag"), this);
    m_textProgram = linkProgram(vertexShader, fragmentShader);

    vertexShader = compileShader(QOpenGLShader::Vertex,
                                 QStringLiteral(":/new/shaders/Map/point_vertex.vert"), this);
    fragmentShader = compileShader(QOpenGLShader::Fragment,
                                   QStringLiteral(":/new/shaders/Map/dot_fragment.frag"), this);
    m_dotProgram = linkProgram(vertexShader, fragmentShader);

    // A second initialisation (a new context after re-parenting) starts
    // without buffers: the next frame uploads every layer again.
    requestFrame();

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
    m_projectedView = view;
    m_worldMap->updateTiles();
}

void WorldWidget::paintGL()
{
    m_lastFrameAt = m_worldMap->clockNow();
    ++m_frames;
    m_frameTimer.stop();
    syncLayers();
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

    MapFrame frame;
    frame.gl = this;
    frame.setPointSize = m_glPointSize;
    frame.pointProgram = m_pointProgram.get();
    frame.lineProgram = m_lineProgram.get();
    frame.textProgram = m_textProgram.get();
    frame.dotProgram = m_dotProgram.get();
    frame.projection = m_projection;
    frame.view = m_worldMap->view();
    frame.viewport = viewport;
    frame.multiplier = frame.view.multiplier();
    frame.size = size();
    frame.pixelRatio = static_cast<float>(devicePixelRatioF());
    frame.coarse = m_graph.isCrowded(viewport, frame.size);
    for (const QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isVisible())
            frame.keepClear.push_back(child->geometry());
    }
    const bool hasPoints = m_graph.pointCount() > 0;
    frame.names = m_showNames && hasPoints;

    // Characters are drawn only beside route points.
    std::vector<MapLayer*> layers{&m_graph, &m_selection, &m_labels};
    if (hasPoints) {
        layers.push_back(&m_characters);
    }
    for (const std::unique_ptr<MapLayer>& overlay : m_overlays) {
        layers.push_back(overlay.get());
    }
    layers.push_back(&m_rubberBand);
    layers.push_back(&m_recordingMark);

    glLineWidth(frame.pixelRatio);
    // The framebuffer's area as the widget set it; the margin is whole
    // framebuffer pixels, in view pixels as the framebuffer scales them.
    GLint area[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, area);
    const int reach = static_cast<int>(std::ceil(MapFrame::SpriteReach * frame.pixelRatio));
    glViewport(area[0] - reach, area[1] - reach, area[2] + 2 * reach, area[3] + 2 * reach);
    frame.projection =
        m_projectedView.projection(size(), QSizeF(reach * double(width()) / std::max(area[2], 1),
                                                  reach * double(height()) / std::max(area[3], 1)));
    for (MapLayer::Pass pass : {MapLayer::Pass::Markers, MapLayer::Pass::Lines}) {
        for (MapLayer* layer : layers) {
            layer->draw(frame, pass);
        }
    }
    glViewport(area[0], area[1], area[2], area[3]);
    frame.projection = m_projection;
    for (MapLayer* layer : layers) {
        layer->draw(frame, MapLayer::Pass::Texts);
    }
    // A painter only when something paints: labels the text atlas could not
    // hold; characters have labels of their own (the time a silent one has
    // been silent shows without names too); overlays may paint (arrowheads,
    // rings, marks).
    if ((frame.names && m_labels.needsPainter()) || m_recordingMark.isShown()
        || (hasPoints && m_characters.hasCharacters()) || !m_overlays.empty()) {
        QPainter painter(this);
        frame.painter = &painter;
        for (MapLayer* layer : layers) {
            layer->draw(frame, MapLayer::Pass::Labels);
        }
        painter.end();
    }

    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);

    // The first frame of a database waits only for the grids it draws from;
    // the rest is filled right after it is on screen.
    if (!m_worldMap->pointGridsFilled()) {
        QTimer::singleShot(0, m_worldMap, [map = m_worldMap] { map->fillPointGrids(); });
    }
    if (std::any_of(m_overlays.begin(), m_overlays.end(),
                    [](const std::unique_ptr<MapLayer>& overlay) {
                        return overlay->hasWorkAfterFrame();
                    })) {
        QTimer::singleShot(0, this, [this] {
            for (const std::unique_ptr<MapLayer>& overlay : m_overlays) {
                if (overlay->hasWorkAfterFrame())
                    overlay->workAfterFrame();
            }
            requestFrame();
        });
    }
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
    requestFrame();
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

void WorldWidget::syncLayers()
{
    m_charactersChanged = false;
    const GpsDatabase* database = m_worldMap->database();
    // A rebuilt graph has left out the selected points already.
    const bool rebuilt = m_graphDirty;
    if (m_graphDirty) {
        if (database) {
            // The label pass of this frame needs the grid of named points:
            // a large graph's is filled on a thread of its own while the
            // graph layer is rebuilt. Both only read the store.
            std::thread namedGrid;
            if (m_showNames && database->points().size() >= ThreadSplit::MinItemsPerPart) {
                namedGrid = std::thread([map = m_worldMap] { map->namedPointGrid(); });
            }
            // A newly opened graph's first frame draws from a layout of what
            // is around the view; the full one follows on a thread.
            if (m_graphReplaced) {
                m_graph.rebuildFor(database->points(), database->links(), m_worldMap->viewport());
            } else {
                m_graph.rebuild(database->points(), database->links());
            }
            if (namedGrid.joinable()) {
                namedGrid.join();
            }
        } else {
            m_graph.clear();
        }
        m_graphDirty = false;
        m_graphReplaced = false;
    }
    if (m_selectionDirty) {
        static const std::vector<PointSelection::Entry> none;
        const std::vector<PointSelection::Entry>& entries =
            database ? database->selection().entries() : none;
        // The graph leaves selected points to the selection layer: the
        // points that joined or left the selection, found while the layer
        // takes the new one, are hidden or shown there again. The points of
        // the previous selection are known by id alone: some may be gone.
        if (!rebuilt && database) {
            m_joinedIds.clear();
            m_leftIds.clear();
            m_selection.setPoints(entries, &m_joinedIds, &m_leftIds);
            m_graph.setPointsHidden(m_joinedIds, true);
            m_graph.setPointsHidden(m_leftIds, false);
        } else {
            m_selection.setPoints(entries);
        }
        m_selectionDirty = false;
    }
    // A view the layout at hand cannot draw as the full one would waits for
    // the full one.
    if (!m_graph.covers(m_worldMap->viewport(), m_worldMap->view().multiplier(), size())) {
        m_graph.finishLayout();
    }
    m_graph.sync();
    m_selection.sync();
    m_characters.sync();
    for (const std::unique_ptr<MapLayer>& overlay : m_overlays) {
        overlay->sync();
    }
    m_rubberBand.sync();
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

void WorldWidget::releaseGL()
{
    if (!m_textureProgram) {
        return;
    }
    makeCurrent();
    m_textureProgram.reset();
    m_pointProgram.reset();
    m_lineProgram.reset();
    m_textProgram.reset();
    m_dotProgram.reset();
    m_graph.releaseGL();
    m_labels.releaseGL();
    m_selection.releaseGL();
    m_characters.releaseGL();
    for (const std::unique_ptr<MapLayer>& overlay : m_overlays) {
        overlay->releaseGL();
    }
    m_rubberBand.releaseGL();
    qDeleteAll(findChildren<QOpenGLShader*>(QString(), Qt::FindDirectChildrenOnly));
    doneCurrent();
}

#include "moc_worldwidget.cpp"

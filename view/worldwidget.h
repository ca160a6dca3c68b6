#pragma once

#include "botlink/playersmodel.h"
#include "database/gpsdatabase.h"

#include <QColor>
#include <QMatrix4x4>
#include <QOpenGLDebugMessage>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPoint>
#include <QRect>
#include <QSurfaceFormat>
#include <QVector>

#include <memory>
#include <vector>

class MapTile;
class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
class QOpenGLBuffer;
class QOpenGLShaderProgram;
class QOpenGLVertexArrayObject;
class QPainter;
class QWheelEvent;
class RouteAnalyzer;
class WorldMap;

// The central map view: draws the tiles of the current map level, the route
// points and characters as round markers, the links, the rubber band, the
// name labels and the recording mark over a grey background. Owns every GL
// object of the program except the tile textures, and the projection from
// world units to the screen. Wheel steps zoom; every other mouse and key event
// is forwarded unprocessed as a signal. GUI thread only.
class WorldWidget : public QOpenGLWidget, protected QOpenGLFunctions
{
    Q_OBJECT

public:
    // The context format the map view needs (OpenGL 4.0 core, desktop GL).
    // The program installs it as the default format before the application
    // object exists, so every context of the view takes it.
    static QSurfaceFormat surfaceFormat();
    // Tries a context of that format on an offscreen surface: empty when the
    // map view can draw, otherwise a translated message naming what is
    // missing. Needs the application object.
    static QString openGlProblem();

    // Floats per vertex of the dynamic buffers and the tile quads.
    static constexpr int PointStride = 4;
    static constexpr int LineStride = 6;
    static constexpr int TileStride = 5;

    WorldWidget(WorldMap* map, QWidget* parent);
    ~WorldWidget() override;

    void setShowNames(bool showNames) { m_showNames = showNames; }
    bool showNames() const { return m_showNames; }

    // Draws the findings of the route checks while they run and the path
    // probe's result (not owned; null: neither).
    void setRouteAnalyzer(const RouteAnalyzer* analyzer);

    // One-way links drawn at least this long on screen carry an arrowhead
    // at their middle; the path probe's links carry one from PathArrowPixels.
    static constexpr double ArrowPixels = 48.0;
    static constexpr double PathArrowPixels = 32.0;
    // The path probe's colours: a light line with a dark rim reads over
    // light and dark tiles alike.
    static QColor pathColor();
    static QColor pathRimColor();

    // The vertex data of the buffers, built without GL so that it can be
    // checked and timed on its own.
    //
    // x, y, 0 and the selected value per vertex: every point in id order
    // (1 selected, 0 not), then every character reported at most a second
    // before now (3), in milliseconds of the world map's clock.
    static QVector<float> pointVertices(const PointMap& points,
                                        const PlayersModel::PlayerMap& players, qint64 now);
    // x, y, 0, r, g, b for the start and the end of every link in id order.
    static QVector<float> linkVertices(const LinkMap& links);
    // The path probe's line as triangles (x, y, 0, r, g, b per vertex): per
    // segment the band from inner to outer world units off its middle on
    // both sides (one band across the middle for inner 0), lengthened by
    // outer at both ends so that bends stay closed.
    static QVector<float> pathVertices(const std::vector<QPointF>& line, double inner, double outer,
                                       const QColor& color);
    // The four edges of the rubber band as eight red line vertices.
    static QVector<float> selectionVertices(const QRect& rect);
    // x, y, 0, s, t for the four corners of a tile in fan order.
    static QVector<float> tileVertices(const QRect& worldRect);

signals:
    void mouseMove(QMouseEvent* event);
    void mousePress(QMouseEvent* event);
    void mouseRelease(QMouseEvent* event);
    void mouseDoubleClick(QMouseEvent* event);
    void keyRelease(QKeyEvent* event);
    void keyPress(QKeyEvent* event);
    // The view lost the keyboard focus, or its window was deactivated or
    // blocked by a modal dialog: a release may never arrive, so any drag
    // must end here.
    void interactionInterrupted();

public slots:
    void bindTextureVAO(MapTile* tile);
    // offset: the new top-left corner of the viewport in world units.
    void moveWorld(QPoint offset);
    void updateBuffers();
    void messageLogged(QOpenGLDebugMessage msg);
    void clearSelectionRect();
    void changeSelectionRect(QRect rect);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyStartValues();
    void rebuildBuffers();
    void resizeWithContext();
    void drawLabels();
    void drawRecordingMark();
    // The one-way arrowheads, the checks' marks and the path probe, over the
    // graph and under the labels.
    void drawOverlays();
    void drawOneWayArrows(QPainter& painter);
    void drawCheckMarks(QPainter& painter);
    void drawProbe(QPainter& painter);
    // The probe's line in GL, rebuilt when the probe or the zoom changed.
    void drawPathLine();
    void releaseGL();

    QColor m_backgroundColor;
    WorldMap* m_worldMap;
    bool m_showNames = true;
    QRect m_selectionRect;
    QMatrix4x4 m_projection;
    std::unique_ptr<QOpenGLShaderProgram> m_textureProgram;
    std::unique_ptr<QOpenGLShaderProgram> m_pointProgram;
    std::unique_ptr<QOpenGLShaderProgram> m_lineProgram;
    std::unique_ptr<QOpenGLVertexArrayObject> m_pointsVao;
    std::unique_ptr<QOpenGLVertexArrayObject> m_linksVao;
    std::unique_ptr<QOpenGLVertexArrayObject> m_selectionVao;
    std::unique_ptr<QOpenGLBuffer> m_selectionBuffer;
    std::unique_ptr<QOpenGLBuffer> m_pointsBuffer;
    std::unique_ptr<QOpenGLBuffer> m_linksBuffer;
    int m_pointVertexCount = 0;
    int m_linkVertexCount = 0;
    // glPointSize is a desktop OpenGL 1.0 entry point that QOpenGLFunctions
    // leaves out; resolved from the context.
    void(QOPENGLF_APIENTRYP m_glPointSize)(GLfloat size) = nullptr;
    // The command line's start values go to the world map once, from the
    // event loop after the first initialisation.
    bool m_startValuesScheduled = false;
    // A character moved or was added since the buffers were last built.
    bool m_charactersChanged = false;
    const RouteAnalyzer* m_analyzer = nullptr;
    // Start and end x and y of every one-way link, four floats each.
    std::vector<float> m_oneWaySegments;
    std::unique_ptr<QOpenGLVertexArrayObject> m_pathVao;
    std::unique_ptr<QOpenGLBuffer> m_pathBuffer;
    int m_pathVertexCount = 0;
    bool m_pathChanged = true;
    double m_pathMultiplier = 0;
};

#pragma once

#include "database/graphchange.h"
#include "view/characterlayer.h"
#include "view/graphlayer.h"
#include "view/labellayer.h"
#include "view/recordingmarklayer.h"
#include "view/rubberbandlayer.h"
#include "view/selectionlayer.h"

#include <QColor>
#include <QMatrix4x4>
#include <QOpenGLDebugMessage>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPoint>
#include <QRect>
#include <QSurfaceFormat>
#include <QTimer>
#include <QVector>

#include <memory>
#include <vector>

class GpsDatabase;
class MapTile;
class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
class QOpenGLBuffer;
class QOpenGLShaderProgram;
class QOpenGLVertexArrayObject;
class QWheelEvent;
class WorldMap;

// The central map view: draws the tiles of the current map level and, over
// them, its layers in order: the route graph (points as round markers, links
// as coloured lines), the selection, the point labels, the characters, the
// overlays that features add, the rubber band and the recording mark. Each
// layer keeps its own GPU batches; a change marks what it touched and the
// view uploads it and repaints once, in the next frame. Owns every GL object
// of the program except the tile textures, and the projection from world
// units to the screen. Wheel steps zoom; every other mouse and key event is
// forwarded unprocessed as a signal. GUI thread only.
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

    // Floats per vertex of the tile quads.
    static constexpr int TileStride = 5;

    WorldWidget(WorldMap* map, QWidget* parent);
    ~WorldWidget() override;

    void setShowNames(bool showNames) { m_showNames = showNames; }
    bool showNames() const { return m_showNames; }
    void setShowTrails(bool showTrails);
    bool showTrails() const { return m_characters.showTrails(); }

    // Adds a layer drawn over the characters and under the rubber band, after
    // the overlays added before; the view owns it from now on.
    void addOverlay(std::unique_ptr<MapLayer> overlay);

    // A point moved in memory only (dragged, or put back after a drag): the
    // next frame rewrites its vertex and those of its links.
    void pointUpdated(const GpsPoint& point);

    // Uploads what changed to the layers now instead of in the next frame,
    // which then only draws: a change's own work, taken on its own.
    void prepareFrame();

    // The shortest time between two frames the view paints for changes.
    static constexpr int FrameIntervalMs = 16;
    // Asks for a frame: at once when the last one began at least
    // frameInterval() ago on the world map's clock, else when that time is
    // up. However fast changes come, the view paints for them at most once
    // per interval, and the event loop keeps time for input and timers
    // between frames.
    void requestFrame();
    // FrameIntervalMs, or twice what the last frame took from the start of
    // its paint until its window was composed, when that is longer: a slow
    // renderer never takes more than half of the GUI thread's time.
    qint64 frameInterval() const;
    // How long a requested frame waits for its interval to be up (ms), or 0
    // when no frame waits.
    int frameWait() const { return m_frameTimer.isActive() ? m_frameTimer.interval() : 0; }
    // How many frames have been painted so far.
    int frameCount() const { return m_frames; }

    const GraphLayer& graphLayer() const { return m_graph; }
    // Holds the full layout of the next opened large graph on its thread
    // before it starts (see GraphLayer::setLayoutHeld): the first frames
    // are drawn from the layout around the view until it is released or
    // something needs it.
    void setGraphLayoutHeld(bool held) { m_graph.setLayoutHeld(held); }
    const SelectionLayer& selectionLayer() const { return m_selection; }
    const CharacterLayer& characterLayer() const { return m_characters; }
    const RubberBandLayer& rubberBandLayer() const { return m_rubberBand; }
    const LabelLayer& labelLayer() const { return m_labels; }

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
    // Takes the whole graph, the selection and the characters anew in the
    // next frame.
    void updateBuffers();
    // Rewrites, in the next frame, only the slots of the objects the change
    // names; everything is taken anew for a change of everything.
    void applyGraphChange(const GraphChange& change);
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
    void removePoint(PointId id);
    // Brings every layer's GPU copy up to date; the context is current.
    void syncLayers();
    void resizeWithContext();
    void releaseGL();

    QColor m_backgroundColor;
    WorldMap* m_worldMap;
    bool m_showNames = true;
    QMatrix4x4 m_projection;
    // The view m_projection was made for.
    Viewport m_projectedView;
    std::unique_ptr<QOpenGLShaderProgram> m_textureProgram;
    std::unique_ptr<QOpenGLShaderProgram> m_pointProgram;
    std::unique_ptr<QOpenGLShaderProgram> m_lineProgram;
    std::unique_ptr<QOpenGLShaderProgram> m_textProgram;
    std::unique_ptr<QOpenGLShaderProgram> m_dotProgram;
    GraphLayer m_graph;
    SelectionLayer m_selection;
    LabelLayer m_labels;
    CharacterLayer m_characters;
    std::vector<std::unique_ptr<MapLayer>> m_overlays;
    RubberBandLayer m_rubberBand;
    RecordingMarkLayer m_recordingMark;
    // What the next frame takes anew from the world map.
    QTimer m_frameTimer;
    qint64 m_lastFrameAt = 0;
    qint64 m_lastFrameCost = 0;
    int m_frames = 0;
    bool m_graphDirty = true;
    bool m_selectionDirty = true;
    // The ids that joined and left the selection at its last change, kept
    // for their storage.
    std::vector<qint64> m_joinedIds;
    std::vector<qint64> m_leftIds;
    // The graph to take next is another database's: its first frame may
    // draw before its full layout is made.
    bool m_graphReplaced = true;
    // The database whose graph the layers hold.
    const GpsDatabase* m_shownDatabase = nullptr;
    // glPointSize is a desktop OpenGL 1.0 entry point that QOpenGLFunctions
    // leaves out; resolved from the context.
    void(QOPENGLF_APIENTRYP m_glPointSize)(GLfloat size) = nullptr;
    // The command line's start values go to the world map once, from the
    // event loop after the first initialisation.
    bool m_startValuesScheduled = false;
    // A character moved or was added since the buffers were last built.
    bool m_charactersChanged = false;
};

#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <optional>

class QLabel;
class QOpenGLWidget;
class QPushButton;
class WorldMap;

// The map's part of the status bar: the world position under the cursor
// (whole units, as the file stores them), the multiplier, the map level, the
// numbers of points, links and selected points, and, after a database opened
// away from its points, a notice offering to show them all. The view values
// are read once per mouse move and once per frame, the counts once per
// change notification; nothing here walks the graph per move.
class MapStatus : public QWidget
{
    Q_OBJECT

public:
    MapStatus(WorldMap* map, QOpenGLWidget* mapView, QWidget* parent);

    // Says that no point is in view, until the view moves or another
    // database opens.
    void showNoPointsInView();
    bool isNoPointsNoticeShown() const;

    QString cursorText() const;
    QString viewText() const;
    QString countsText() const;

signals:
    void fitAllRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void updateCursor();
    void updateView();
    void updateCounts();

    WorldMap* m_map;
    QOpenGLWidget* m_mapView;
    QLabel* m_cursor;
    QLabel* m_view;
    QLabel* m_counts;
    QLabel* m_notice;
    QPushButton* m_fitAllButton;
    // The cursor's pixel on the map while it is over the map.
    std::optional<QPoint> m_cursorPixel;
    // The view the notice was given for.
    QRect m_noticeViewport;
    double m_noticeMultiplier = 0;
};

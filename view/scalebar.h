#pragma once

#include <QWidget>

class QOpenGLWidget;
class WorldMap;

// A scale bar laid over the map: a bar as long on screen as a round number
// of world units (1, 2 or 5 times a power of ten) and that number. Repaints
// only when the multiplier has changed since its last frame; mouse events
// pass through to the map.
class ScaleBar : public QWidget
{
    Q_OBJECT

public:
    // The longest bar, in pixels.
    static constexpr int MaxBarPixels = 120;

    struct Length
    {
        // A round length in world units, at least 1.
        qint64 worldUnits = 1;
        // How long it is on screen, at most maxPixels unless even one world
        // unit is longer.
        int pixels = 0;
    };

    // The longest round length that fits in maxPixels at multiplier world
    // units per pixel.
    static Length lengthFor(double multiplier, int maxPixels);

    ScaleBar(QOpenGLWidget* mapView, const WorldMap* map);

    QSize sizeHint() const override;
    // The bar as it is now: what it shows and how long it is.
    Length length() const { return m_length; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void follow();

    const WorldMap* m_map;
    double m_multiplier = 0;
    Length m_length;
};

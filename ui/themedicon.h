#pragma once

#include <QColor>
#include <QHash>
#include <QIconEngine>
#include <QPixmap>

// An icon drawn from its SVG source in the colours of the application's
// current palette, so that it reads on light and dark buttons alike: the
// source's ink colour (#37474f) becomes the palette's button text colour, its
// paper colour (#ffffff) the button colour, and every other (accent) colour is
// darkened or lightened until it stands out from the button colour by a
// contrast of at least 3. The palette is read at each paint, so a theme
// switch takes effect on the next repaint. GUI thread only.
class ThemedIcon : public QIconEngine
{
public:
    // svgPath: an SVG file or resource.
    explicit ThemedIcon(const QString& svgPath);

    // The icon for a button: a QIcon over a ThemedIcon engine.
    static QIcon fromSvg(const QString& svgPath);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;

private:
    QByteArray sourceFor(const QColor& ink, const QColor& paper) const;

    QString m_path;
    QByteArray m_source;
    // Rendered pixmaps by size and colours; a palette change makes new keys.
    QHash<QString, QPixmap> m_cache;
};

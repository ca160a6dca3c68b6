#pragma once

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

class QOpenGLFunctions;

// Texts rasterised once with a painter into one texture of glyph coverage,
// looked up by string, so that a frame draws many labels as textured quads
// instead of a painter call each. Each text is cropped to its ink and the
// texts fill the texture row by row (shelves); the texture is square and
// its side fixed per use, so its memory is bounded: once it is full, add()
// fails and the owner clears it.
// Rasterised at the device pixel ratio given, one texel per framebuffer
// pixel. GL calls need the owning context current; the owner releases the
// texture with its context current before destroying the atlas.
class TextAtlas
{
public:
    struct Entry
    {
        // Where the text's rasterised box lies in the texture, in texels.
        QRect texels;
        // The text's baseline start inside that box: the box's top-left
        // corner is this far left of and above the baseline start, in
        // framebuffer pixels.
        QPoint origin;
    };

    TextAtlas();
    ~TextAtlas();

    TextAtlas(const TextAtlas&) = delete;
    TextAtlas& operator=(const TextAtlas&) = delete;

    // Forgets every text and rasterises with font at pixelRatio into a
    // texture side texels square from now on.
    void reset(const QFont& font, double pixelRatio, int side);
    // Forgets every text; the font, ratio and side stay.
    void clear();

    const QFont& font() const { return m_font; }
    double pixelRatio() const { return m_pixelRatio; }
    int side() const { return m_side; }
    int textCount() const { return m_entries.size(); }

    // The text's entry, rasterised now when it is new; null when it does
    // not fit into the space left.
    const Entry* add(const QString& text);

    // Brings the texture up to date with the texts added since; the
    // texture stays bound to texture unit 0.
    void bind(QOpenGLFunctions& gl);
    void unbind(QOpenGLFunctions& gl);
    void releaseGL(QOpenGLFunctions& gl);

private:
    QFont m_font;
    double m_pixelRatio = 1.0;
    int m_side = 0;
    // One coverage byte per texel.
    QImage m_pixels;
    QHash<QString, Entry> m_entries;
    // The shelf being filled: its top row, height and first free column.
    int m_shelfTop = 0;
    int m_shelfHeight = 0;
    int m_shelfX = 0;
    // Rows written since the last upload: [m_dirtyTop, m_dirtyBottom).
    int m_dirtyTop = 0;
    int m_dirtyBottom = 0;
    unsigned int m_texture = 0;
    bool m_textureSized = false;
};

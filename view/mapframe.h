#pragma once

#include <QMatrix4x4>
#include <QOpenGLFunctions>
#include <QRect>
#include <QSize>

#include <vector>

#include "world/viewport.h"

class QOpenGLShaderProgram;
class QPainter;

// What the layers of the map view need to draw one frame: the GL functions
// and programs of the view's context, the projection and the part of the
// world on screen. Valid only inside the view's paint step.
struct MapFrame
{
    // A point sprite is dropped whole once its centre leaves the drawing
    // area, so the marker and line passes draw into an area grown by this
    // many view pixels on every side, with a projection to match: a sprite
    // up to twice as wide whose centre lies just outside the view still
    // shows the part of it inside.
    static constexpr int SpriteReach = 16;

    QOpenGLFunctions* gl = nullptr;
    // Sets the size of point sprites in framebuffer pixels.
    void(QOPENGLF_APIENTRYP setPointSize)(GLfloat size) = nullptr;
    QOpenGLShaderProgram* pointProgram = nullptr;
    QOpenGLShaderProgram* lineProgram = nullptr;
    // Draws text quads from a texture of glyph coverage, in framebuffer
    // pixels.
    QOpenGLShaderProgram* textProgram = nullptr;
    // Draws point sprites as round dots or rings of a uniform fill and rim
    // (uniforms "fill", "rim", "inner" and "outer": see dot_fragment.frag).
    QOpenGLShaderProgram* dotProgram = nullptr;
    // World units to the drawing area of the pass.
    QMatrix4x4 projection;
    // The part of the world on screen, for conversions; its rectangle (world
    // units, inclusive edges) and multiplier (world units per screen pixel);
    // the view's size in pixels.
    Viewport view;
    QRect viewport;
    double multiplier = 1.0;
    QSize size;
    // Framebuffer pixels per view pixel: point sizes and line widths are in
    // framebuffer pixels, and are scaled by it to keep their size beside the
    // labels.
    float pixelRatio = 1.0f;
    // Set in the label pass only.
    QPainter* painter = nullptr;
    // The view's own widgets over the map (the zoom buttons, the scale
    // bar), in view pixels: labels other than the selected points' keep
    // clear of them.
    std::vector<QRect> keepClear;
    // Name labels are on, and the graph has points to label.
    bool names = false;
    // Points lie closer on screen than a marker: layers draw small dots and
    // plain lines.
    bool coarse = false;
};

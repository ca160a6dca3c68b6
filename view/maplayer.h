#pragma once

#include <functional>
#include <utility>

struct MapFrame;

// One layer of the map view, with GPU data of its own. The view draws its
// layers in a fixed order, pass by pass: all markers, then all lines (links
// lie over the markers), then texts drawn in GL from rasterised glyphs, then
// the labels with a painter. Before the passes
// of a frame every layer brings its GPU copy up to date in sync(), so that a
// change costs one upload of what it touched, in the next frame.
class MapLayer
{
public:
    enum class Pass { Markers, Lines, Texts, Labels };

    virtual ~MapLayer() = default;

    // Uploads what changed since the last frame; the context is current.
    virtual void sync() {}
    virtual void draw(const MapFrame& frame, Pass pass) = 0;
    // Frees the GPU objects with the context current; the next sync()
    // uploads everything again.
    virtual void releaseGL() {}
    // Work an overlay left out of a frame to have it on screen sooner (the
    // first frame of a database): the view has it done right after the
    // frame, then draws another. The view's own layers do all their work
    // in the frame.
    virtual bool hasWorkAfterFrame() const { return false; }
    virtual void workAfterFrame() {}

    // The view's way for an overlay to ask for a frame, callable from any
    // thread: for work the overlay finishes on a thread of its own.
    void setFrameRequest(std::function<void()> request) { m_frameRequest = std::move(request); }

protected:
    void requestFrame() const
    {
        if (m_frameRequest)
            m_frameRequest();
    }

private:
    std::function<void()> m_frameRequest;
};

#pragma once

#include "botlink/zelvarobjectinfo.h"
#include "botlink/zelvarobjectmovinginfo.h"

#include <QByteArray>

#include <functional>

// Cuts one bot connection's byte stream into frames and decodes each body
// into a report. Chunks may split frames anywhere; every complete frame is
// decoded and handed to its handler before the next one is cut, in arrival
// order. Plain code over bytes, so it can be driven without a socket.
//
// A frame is a little-endian signed 32-bit body length followed by the body.
// Lengths of 0 are empty frames and are skipped. A negative length, or one
// above MaxFrameLength, breaks the stream: nothing after it is decoded.
class ZelvarFrameDecoder
{
public:
    // The longest body accepted; no sender of this format comes near it.
    static constexpr qint32 MaxFrameLength = 1048576;

    enum class Status { Ok, NegativeLength, OversizeLength };

    using InfoHandler = std::function<void(const ZelvarObjectInfo&)>;
    using MovingHandler = std::function<void(const ZelvarObjectMovingInfo&)>;

    ZelvarFrameDecoder(InfoHandler infoHandler, MovingHandler movingHandler);

    // Appends chunk and decodes every frame it completes. Returns false once
    // the stream is broken; chunks after that are ignored.
    bool feed(const QByteArray& chunk);
    bool feed(const char* data, int size);

    Status status() const { return m_status; }
    // Received bytes not yet decoded: a partial length prefix or body.
    int bufferedBytes() const { return m_buffer.size(); }
    // The memory the decoder holds for them: a body begun in one chunk is
    // given room for the whole body at once.
    int heldBytes() const { return m_buffer.capacity(); }
    // The bytes still missing from a length prefix or body begun in an
    // earlier chunk, or 0 at a frame boundary.
    int unitRemainder() const;

    // Decodes one frame body and calls the matching handler; bodies of
    // unknown type are dropped. Fields missing from a short body read as 0.
    void decodeBody(const char* body, int size) const;

private:
    bool acceptLength(qint32 length);
    int cutFrames(const char* data, int size, int position);

    InfoHandler m_infoHandler;
    MovingHandler m_movingHandler;
    // The bytes received so far of the one unit (length prefix or body) that
    // straddles chunks. Frames lying wholly inside a chunk are decoded in
    // place, so each byte is copied at most once and cutting stays linear in
    // the bytes received however many frames one chunk holds.
    QByteArray m_buffer;
    // Body length awaited, or 0 while a length prefix is awaited.
    qint32 m_pendingLength = 0;
    Status m_status = Status::Ok;
};

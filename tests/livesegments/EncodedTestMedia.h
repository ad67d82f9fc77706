#pragma once

#include "livesegments/MpegTsMuxer.h"

#include <QList>

// Real H.264 and AAC samples made with libavcodec, for feeding the muxer.
// Times are `origin` seconds plus the sample's place on its time line.
namespace EncodedTestMedia {

// 320×240 at 15 frames per second, a key frame every `keyFrameInterval`
// frames, no B-frames.
QList<TsSample> video(int frames, int keyFrameInterval, qint64 originSeconds);
// 44.1 kHz stereo AAC LC, `seconds` long, a sine of the given pitch.
QList<TsSample> audio(double seconds, double pitch, qint64 originSeconds);

} // namespace EncodedTestMedia

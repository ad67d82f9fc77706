#pragma once

class PcmBuffer;

// In place: a planar 32-bit float buffer of exactly two channels and at least
// one frame gets (left + right) × 0.5 in both channels of every frame; any
// other buffer is left as it is.
void downmixToMono(PcmBuffer& buffer);

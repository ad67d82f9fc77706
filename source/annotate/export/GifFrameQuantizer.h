#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

// Gives an opaque frame a palette of its own (at most 256 colours, made from
// that frame alone) and the palette index of every pixel, without dithering.
// A frame of 256 colours or fewer keeps them exactly. A frame of more is cut
// down by median cut over its colours (over colours of 5 bits a channel when
// it has more than `MaxExactColours`), and every colour is mapped to its
// nearest palette colour. The tables are allocated once and reused for every
// frame; one quantizer per thread.
class GifFrameQuantizer
{
public:
    static constexpr int PaletteSize = 256;
    // Distinct colours counted exactly; a frame with more is counted again
    // with its colours reduced to 5 bits a channel (32768 at most).
    static constexpr int MaxExactColours = 32768;

    GifFrameQuantizer();

    // `frame` is Format_RGB32 (its alpha byte is ignored). Writes one index per
    // pixel, `indexStride` bytes a row, and the palette as 0xAARRGGBB (opaque,
    // unused entries opaque black). Answers the number of palette colours used.
    int quantize(const QImage& frame, uint8_t* indexes, qsizetype indexStride, uint32_t* palette);

private:
    // Twice the colours a frame may count, so that probes stay short.
    static constexpr uint32_t TableBits = 16;
    static constexpr uint32_t TableSize = 1u << TableBits;
    static constexpr uint32_t Empty = 0xffffffffu;

    struct Colour
    {
        uint32_t rgb;
        uint32_t count;
    };
    struct Box
    {
        int begin;
        int end;
        double error;
        int axis;
    };

    // Counts the frame's colours, each masked with `mask`, and writes the
    // indexes of a frame of PaletteSize colours or fewer; false when there are
    // more than MaxExactColours.
    bool count(const QImage& frame, uint32_t mask, uint8_t* indexes, qsizetype indexStride);
    // The slot of the colour, or the empty slot where it goes.
    uint32_t slotOf(uint32_t rgb) const
    {
        uint32_t slot = (rgb * 2654435761u) >> (32 - TableBits);
        while (m_keys[slot] != rgb && m_keys[slot] != Empty)
            slot = (slot + 1) & (TableSize - 1);
        return slot;
    }
    void clear();
    int cutPalette(uint32_t* palette);
    Box measure(int begin, int end) const;
    void split(std::vector<Box>& boxes, int which);
    uint8_t nearest(uint32_t rgb, const uint32_t* palette) const;
    void writeIndexes(const QImage& frame, uint32_t mask, uint8_t* indexes, qsizetype indexStride) const;

    // Open addressing: a key of the colour, or Empty; the slots in use are
    // listed so that a frame clears only those.
    std::vector<uint32_t> m_keys;
    std::vector<uint32_t> m_counts;
    std::vector<uint8_t> m_index;
    std::vector<uint32_t> m_used;
    std::vector<Colour> m_colours;
    // The palette sorted by green, for the nearest-colour search.
    std::vector<std::pair<int, uint8_t>> m_byGreen;
};

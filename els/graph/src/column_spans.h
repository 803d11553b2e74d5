#pragma once

// Paints vertical runs of pixels column by column. Painting once, each pixel is taken by the
// first run that reaches it: drawn last first, the marks of a graph then end as if drawn in
// order, and a run over pixels already taken costs a few word tests, so a million marks cost
// about the pixels they cover. What is taken is one bit a pixel, small enough to stay in the
// processor's cache for a whole page.

#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <vector>

namespace els::graph::detail {

class ColumnSpans {
public:
    ColumnSpans(int width, int height, bool once)
        : width_(width), height_(height), once_(once),
          words_((size_t(std::max(height, 0)) + 63) / 64) {
        if (once_)
            taken_.assign(size_t(std::max(width_, 0)) * words_, 0);
    }

    int width() const { return width_; }
    int height() const { return height_; }

    // Calls set(x, y) for the pixels of column x from row `from` to row `to` (both included,
    // clipped to the area) that are still free, or for all of them when not painting once.
    template <typename Set> void span(int x, int from, int to, Set&& set) {
        if (x < 0 || x >= width_)
            return;
        from = std::max(from, 0);
        to = std::min(to, height_ - 1);
        if (from > to)
            return;
        if (!once_) {
            for (int y = from; y <= to; ++y)
                set(x, y);
            return;
        }
        quint64* column = taken_.data() + size_t(x) * words_;
        const int first = from >> 6;
        const int last = to >> 6;
        for (int w = first; w <= last; ++w) {
            quint64 mask = ~quint64(0);
            if (w == first)
                mask &= ~quint64(0) << (from & 63);
            if (w == last)
                mask &= ~quint64(0) >> (63 - (to & 63));
            quint64 free = mask & ~column[w];
            if (free == 0)
                continue;
            column[w] |= free;
            for (; free != 0; free &= free - 1)
                set(x, (w << 6) + std::countr_zero(free));
        }
    }

private:
    int width_;
    int height_;
    bool once_;
    size_t words_;               // 64-bit words a column
    std::vector<quint64> taken_; // per column, a bit a row: taken
};

} // namespace els::graph::detail

#pragma once

// Paints vertical runs of pixels column by column. Painting once, each pixel is taken by the
// first run that reaches it: drawn last first, the marks of a graph then end as if drawn in
// order, and a run over pixels already taken costs next to nothing, so a million marks cost
// about the pixels they cover.

#include <QtGlobal>

#include <algorithm>
#include <memory>

namespace els::graph::detail {

class ColumnSpans {
public:
    ColumnSpans(int width, int height, bool once) : width_(width), height_(height), once_(once) {
        if (!once_)
            return;
        // Every entry is written here, once: no zeroing before.
        next_ = std::make_unique_for_overwrite<qint32[]>(size_t(width_) * size_t(height_ + 1));
        for (int x = 0; x < width_; ++x) {
            qint32* column = next_.get() + size_t(x) * size_t(height_ + 1);
            for (int y = 0; y <= height_; ++y)
                column[y] = y;
        }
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
        qint32* free = next_.get() + size_t(x) * size_t(height_ + 1);
        qint32 y = firstFree(free, from);
        if (y > to)
            return;
        for (; y <= to; y = firstFree(free, y + 1)) {
            set(x, y);
            free[y] = y + 1;
        }
        // Every row walked now leads straight past the run: the next mark over it, and a
        // dense graph brings many, finds its end in a step.
        for (qint32 walk = from; walk < y;) {
            const qint32 next = free[walk];
            free[walk] = y;
            walk = next;
        }
    }

private:
    static qint32 firstFree(qint32* column, qint32 y) {
        while (column[y] != y) {
            column[y] = column[column[y]];
            y = column[y];
        }
        return y;
    }

    int width_;
    int height_;
    bool once_;
    std::unique_ptr<qint32[]> next_; // per column: the next row that may still be free
};

} // namespace els::graph::detail

#pragma once
// A stable sort for record blocks that are mostly in order already: a transformation step leaves
// the block in a few sorted runs (the records it kept, the ones it appended), so the runs are
// merged instead of sorting the whole block again. Equal records keep their order, so the result
// is exactly that of std::stable_sort with the same order.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace qv {

// Sorts [r, r + n) stably by less. buffer is scratch space the caller may keep between calls so
// that repeated sorts reuse one allocation.
template <class T, class Less>
void StableSortRuns(T* r, size_t n, Less less, std::vector<T>& buffer) {
    // Past this many runs the block is not "mostly in order" and a plain sort is cheaper.
    constexpr int kMaxRuns = 16;
    size_t end = 1;
    while (end < n && !less(r[end], r[end - 1])) ++end;
    int runs = 1;
    while (end < n) {
        size_t next = end + 1;
        if (++runs > kMaxRuns) {
            std::stable_sort(r + end, r + n, less);
            next = n;
        }
        while (next < n && !less(r[next], r[next - 1])) ++next;
        // [0, end) is sorted and so is [end, next): merge them from the back, the later run in
        // the buffer, so that on a tie the later run's record goes behind.
        const T* from = std::upper_bound(r, r + end, r[end], less);
        if (from != r + end) {
            buffer.assign(r + end, r + next);
            size_t i = end, j = buffer.size(), k = next;
            const size_t stop = size_t(from - r);
            while (j > 0) {
                if (i > stop && less(buffer[j - 1], r[i - 1])) r[--k] = r[--i];
                else r[--k] = buffer[--j];
            }
        }
        end = next;
    }
}

}  // namespace qv

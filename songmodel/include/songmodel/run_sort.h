#pragma once
// A stable sort for record blocks that are mostly in order already: a transformation step leaves
// the block in a few sorted runs (the records it kept, the ones it appended), so the runs are
// merged instead of sorting the whole block again. Equal records keep their order, so the result
// is exactly that of std::stable_sort with the same order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace qv {

// Sorts [r, r + n) stably by an unsigned integer key, in linear time: a radix sort of a few
// passes, each pass skipped where every record has the same digit. scratch holds n records.
template <class T, class Key>
void StableSortByKey(T* r, size_t n, Key key, T* scratch) {
    if (n < 2) return;
    uint64_t maxKey = 0;
    for (size_t i = 0; i < n; ++i) maxKey = std::max<uint64_t>(maxKey, key(r[i]));
    int bits = 0;
    while (bits < 64 && (maxKey >> bits)) ++bits;
    // Digits of at most 12 bits keep the counts within the first-level cache.
    const int passes = std::max(1, (bits + 11) / 12);
    const int width = (bits + passes - 1) / passes;
    const size_t buckets = size_t(1) << width;
    const uint64_t mask = buckets - 1;
    std::vector<size_t> counts(buckets * size_t(passes), 0);
    for (size_t i = 0; i < n; ++i) {
        const uint64_t k = key(r[i]);
        for (int p = 0; p < passes; ++p) ++counts[size_t(p) * buckets + ((k >> (p * width)) & mask)];
    }
    T* from = r;
    T* to = scratch;
    for (int p = 0; p < passes; ++p) {
        size_t* count = counts.data() + size_t(p) * buckets;
        if (std::find(count, count + buckets, n) != count + buckets) continue;  // one digit for all
        size_t sum = 0;
        for (size_t b = 0; b < buckets; ++b) sum += std::exchange(count[b], sum);
        for (size_t i = 0; i < n; ++i) to[count[(key(from[i]) >> (p * width)) & mask]++] = from[i];
        std::swap(from, to);
    }
    if (from != r) std::copy(from, from + n, r);
}

// Sorts [r, r + n) stably by less, moving each record back past the greater ones before it, as
// long as the moves stay within budget: cheap where records moved only a little way. False when
// the budget ran out; the block is then partly sorted, equal records still in their first order,
// so that any stable sort finishes it with the same result.
// One step of it: r[i], less than the record before it, moves back past the greater ones; false
// when the budget ran out on the way (it then stays where it had got to).
template <class T, class Less>
bool MoveBackWithin(T* r, size_t i, Less less, size_t& budget) {
    const T x = r[i];
    size_t j = i;
    do {
        if (budget-- == 0) {
            r[j] = x;
            return false;
        }
        r[j] = r[j - 1];
        --j;
    } while (j > 0 && less(x, r[j - 1]));
    r[j] = x;
    return true;
}

template <class T, class Less>
bool InsertionSortWithin(T* r, size_t n, Less less, size_t budget) {
    for (size_t i = 1; i < n; ++i)
        if (less(r[i], r[i - 1]) && !MoveBackWithin(r, i, less, budget)) return false;
    return true;
}

// Merges the sorted runs [r, r + mid) and [r + mid, r + n) stably, in place. Only [from, mid) of
// the first overlaps the second. The shorter of the two goes to the buffer: the overlap merged from
// the front, the later run from the back. On a tie the later run's record goes behind.
template <class T, class Less>
void MergeRuns(T* r, size_t mid, size_t n, Less less, std::vector<T>& buffer) {
    if (mid == 0 || mid >= n) return;
    const size_t from = size_t(std::upper_bound(r, r + mid, r[mid], less) - r);
    if (from == mid) {
    } else if (mid - from <= n - mid) {
        buffer.assign(r + from, r + mid);
        size_t i = 0, j = mid, k = from;
        while (i < buffer.size()) {
            if (j < n && less(r[j], buffer[i])) r[k++] = r[j++];
            else r[k++] = buffer[i++];
        }
    } else {
        buffer.assign(r + mid, r + n);
        size_t i = mid, j = buffer.size(), k = n;
        while (j > 0) {
            if (i > from && less(buffer[j - 1], r[i - 1])) r[--k] = r[--i];
            else r[--k] = buffer[--j];
        }
    }
}

// Sorts [r, r + n) stably by less. buffer is scratch space the caller may keep between calls so
// that repeated sorts reuse one allocation. Past a few runs the whole block is given to
// sortAll(first, last), which must sort it stably by the same order.
template <class T, class Less, class SortAll>
void StableSortRuns(T* r, size_t n, Less less, std::vector<T>& buffer, SortAll sortAll) {
    // Past this many runs the block is not "mostly in order" and a plain sort is cheaper.
    constexpr int kMaxRuns = 16;
    size_t end = 1;
    while (end < n && !less(r[end], r[end - 1])) ++end;
    int runs = 1;
    while (end < n) {
        if (++runs > kMaxRuns) {
            // The runs merged so far are in stable order already, so sorting all keeps it.
            sortAll(r, r + n);
            return;
        }
        size_t next = end + 1;
        while (next < n && !less(r[next], r[next - 1])) ++next;
        MergeRuns(r, end, next, less, buffer);
        end = next;
    }
}

template <class T, class Less>
void StableSortRuns(T* r, size_t n, Less less, std::vector<T>& buffer) {
    StableSortRuns(r, n, less, buffer, [&](T* first, T* last) { std::stable_sort(first, last, less); });
}

}  // namespace qv

/*
 * Reduces repeated timings to single figures and prints them as aligned table rows. The statistics
 * take their values by copy, so sorting leaves the caller's order alone, and they need at least
 * one value.
 */
#include "tools/j82-bench/bench_table.h"

#include <algorithm>
#include <cstdio>

namespace j82bench {

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double MedianOf(std::size_t runs, const std::function<double()>& run)
{
    std::vector<double> seconds;
    for (std::size_t i = 0; i < runs; ++i) {
        const double s = run();
        // A negative time is the failure signal; it ends the runs and is passed on as it came.
        if (s < 0) return s;
        seconds.push_back(s);
    }
    return Median(seconds);
}

double Percentile(std::vector<double> values, double percentile)
{
    std::sort(values.begin(), values.end());
    // Cuts the position down to a whole index: of 10 values, 95 picks index 9, and 100 gives 10,
    // which the clamp brings back to 9.
    const std::size_t at = static_cast<std::size_t>(static_cast<double>(values.size()) * percentile / 100.0);
    return values[std::min(values.size() - 1, at)];
}

void Row(const char* what, std::size_t pages, std::uint64_t bytes, double seconds, double beneath)
{
    const double mb = static_cast<double>(bytes) / 1e6;
    std::printf("  %-44s %6zu %9.1f %9.4f %10.1f %10.1f", what, pages, mb, seconds,
                static_cast<double>(pages) / seconds, mb / seconds);
    // Dividing by the difference needs a positive one. 100 MB in 2 s over 1.5 s beneath gives 200
    // MB/s.
    if (beneath >= 0 && seconds > beneath) {
        std::printf(" %10.1f", mb / (seconds - beneath));
    } else if (beneath >= 0) {
        std::printf(" %10s", "(within)");
    }
    std::printf("\n");
}

void RowHeader()
{
    std::printf("  %-44s %6s %9s %9s %10s %10s %10s\n", "", "pages", "MB", "seconds", "pages/s", "MB/s", "own MB/s");
}

}  // namespace j82bench

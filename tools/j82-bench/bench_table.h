#pragma once

// The benchmark's figures: medians of repeated runs and the rows of its
// table (pages, MB, seconds, pages/s, MB/s).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace j82bench {

double Median(std::vector<double> values);
// The median seconds of `runs` calls; negative when one fails.
double MedianOf(std::size_t runs, const std::function<double()>& run);
// The value at the given percentile (0 to 100) of the sorted values.
double Percentile(std::vector<double> values, double percentile);
// With `beneath` (the seconds of what the row's layer stands on, in the same
// run) the row also gives the layer's own overhead: its bytes over its time
// less that.
void Row(const char* what, std::size_t pages, std::uint64_t bytes, double seconds, double beneath = -1);
// The header of the rows.
void RowHeader();

}  // namespace j82bench

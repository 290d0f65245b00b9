// The figures every benchmark prints: medians of its rounds.
#ifndef TIDYLIST_BENCH_BENCH_FIGURES_H_
#define TIDYLIST_BENCH_BENCH_FIGURES_H_

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tidylist::bench {

/// The median of `values` (0 for none).
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace tidylist::bench

#endif  // TIDYLIST_BENCH_BENCH_FIGURES_H_

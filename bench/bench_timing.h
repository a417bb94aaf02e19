#pragma once
// Wall-clock milliseconds of runs and their medians, for the host's benchmark programs.
#include <algorithm>
#include <chrono>
#include <vector>

template <typename F>
double elapsed_ms(F&& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

template <typename F>
double median_ms(int runs, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < runs; i++) times.push_back(elapsed_ms(f));
  return median(times);
}

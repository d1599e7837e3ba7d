#pragma once

// A console report that also prints, at its end, how one case's time compares
// with another's: the benches measure a path against its floor (a bare parse,
// a bare socket), and the ratio is the figure they exist for.
//
//   int main(int argc, char** argv) {
//     return bench::run_with_ratios(argc, argv, {{"strict ÷ nlohmann", "BM_Strict/1", "BM_Nlohmann/1"}});
//   }

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct Ratio {
  std::string label;
  std::string numerator;    // benchmark name (with its arguments), as printed
  std::string denominator;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
      // Seconds per iteration; a repeated case keeps the mean of its repetitions.
      auto& [sum, count] = times_[run.benchmark_name()];
      sum += run.real_accumulated_time / static_cast<double>(run.iterations);
      ++count;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::FILE* out = stdout;
    std::fprintf(out, "\nRatios (real time per iteration, numerator / denominator):\n");
    for (const Ratio& r : ratios_) {
      auto n = times_.find(r.numerator);
      auto d = times_.find(r.denominator);
      if (n == times_.end() || d == times_.end() || d->second.first == 0.0) {
        std::fprintf(out, "  %-48s not measured (%s, %s)\n", r.label.c_str(), r.numerator.c_str(),
                     r.denominator.c_str());
        continue;
      }
      const double num = n->second.first / n->second.second;
      const double den = d->second.first / d->second.second;
      std::fprintf(out, "  %-48s %8.3f  (%.4g ms / %.4g ms)\n", r.label.c_str(), num / den, num * 1e3, den * 1e3);
    }
    std::fflush(out);
  }

 private:
  std::vector<Ratio> ratios_;
  std::map<std::string, std::pair<double, int>> times_;
};

inline int run_with_ratios(int argc, char** argv, std::vector<Ratio> ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(std::move(ratios));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench

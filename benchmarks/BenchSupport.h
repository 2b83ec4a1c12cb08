#pragma once
// Helpers the benchmarks share: every benchmark times the path it measures
// and a baseline in the same iteration and reports their ratio, so the
// number says how much the code adds over the unavoidable work on this
// machine at this moment rather than an absolute time.

#include <QString>
#include <benchmark/benchmark.h>
#include <chrono>

namespace kvbench {

using Clock = std::chrono::steady_clock;

/// Adds up the time of the measured path and of its baseline.
struct RatioTimer {
    double measured = 0, baseline = 0;

    template <class F> double time(F &&f) {
        const auto t0 = Clock::now();
        f();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }
    /// Times one run of the measured path; it becomes the iteration's time.
    template <class F> void measure(benchmark::State &state, F &&f) {
        const double s = time(f);
        measured += s;
        state.SetIterationTime(s);
    }
    template <class F> void base(F &&f) { baseline += time(f); }

    void report(benchmark::State &state) const {
        state.counters["ratio"] = baseline > 0 ? measured / baseline : 0;
        state.counters["baseline_us"] = benchmark::Counter(baseline * 1e6 / double(state.iterations()));
    }
};

/// The temporary home the benchmark main set up (HOME points at it).
QString benchHome();

} // namespace kvbench

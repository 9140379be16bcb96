// The message HTML sanitiser on inputs of a few megabytes shaped to hurt it: elements removed
// with their content, stray closing tags against a deep stack of open ones, plain markup, and a
// letter under a long run of combining marks. The budget is linear time, under 50 ms a megabyte.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "Mirel/Notifications/Views/NotificationHTMLSanitizer.h"

namespace {

using mirel::notifications::NotificationHTMLSanitizer;

// `pattern` repeated up to `bytes`, after an optional `prefix`.
std::string repeated(std::size_t bytes, const std::string& pattern,
                     const std::string& prefix = {}) {
    std::string html = prefix;
    while (html.size() < bytes) {
        html += pattern;
    }
    return html;
}

void sanitize(benchmark::State& state, const std::function<std::string(std::size_t)>& make) {
    const std::string html = make(static_cast<std::size_t>(state.range(0)) << 20);
    for (auto _ : state) {
        benchmark::DoNotOptimize(NotificationHTMLSanitizer::sanitize(html));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(html.size()));
    state.counters["seconds_per_MiB"] = benchmark::Counter(
        static_cast<double>(html.size()) / 1048576.0,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void RemovedElements(benchmark::State& state) {
    sanitize(state, [](std::size_t bytes) {
        return repeated(bytes, "<script>x</script><STYLE>p{}</STYLE><svg><g/></svg>");
    });
}

void StrayClosingTagsOverADeepStack(benchmark::State& state) {
    sanitize(state, [](std::size_t bytes) {
        return repeated(bytes / 2, "</i>", repeated(bytes / 2, "<b>"));
    });
}

void OrdinaryMarkup(benchmark::State& state) {
    sanitize(state, [](std::size_t bytes) {
        return repeated(bytes,
                        "<p style=\"color: #333\">A <b>short</b> paragraph with a "
                        "<a href=\"https://example.com/?a=1&amp;b=2\">link</a> and an "
                        "<img src=\"https://example.com/a.png\" alt=\"A\" onerror=\"x()\">.</p>");
    });
}

void CombiningMarks(benchmark::State& state) {
    sanitize(state, [](std::size_t bytes) { return repeated(bytes, "\xCC\x81", "<p>a"); });
}

}  // namespace

BENCHMARK(RemovedElements)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(StrayClosingTagsOverADeepStack)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(OrdinaryMarkup)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(CombiningMarks)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// The message HTML sanitiser on inputs of a few megabytes shaped to hurt it: elements removed
// with their content, stray closing tags against a deep stack of open ones, open tags never
// closed, plain markup, a letter under a long run of combining marks, tags with thousands of
// attributes, and long runs of character references in text and in attribute values. The budget
// is linear time, under 50 ms a megabyte, for every shape.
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

void NestedOpenTagsNeverClosed(benchmark::State& state) {
    sanitize(state, [](std::size_t bytes) {
        return repeated(bytes, "<div><SPAN title=t><b><unknown x=1><i>");
    });
}

// Tags of about 64 KiB each, every attribute dropped or kept after its checks.
void LongAttributeLists(benchmark::State& state) {
    sanitize(state, [](std::size_t bytes) {
        std::string html;
        while (html.size() < bytes) {
            html += repeated(64 << 10,
                             " onclick=\"x()\" TITLE='a&amp;b' data-x=1 width=10 "
                             "style=\"color:red\" href=\"https://example.com/\"",
                             "<a");
            html += ">x</a>";
        }
        return html;
    });
}

void CharacterReferenceRuns(benchmark::State& state) {
    sanitize(state, [](std::size_t bytes) {
        const std::string references = repeated(4096, "&amp;&#x41;&#233;&LT;&nbsp;&bogus;&#;");
        return repeated(bytes, "<p title=\"" + references + "\">" + references + "</p>");
    });
}

}  // namespace

BENCHMARK(RemovedElements)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(StrayClosingTagsOverADeepStack)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(OrdinaryMarkup)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(CombiningMarks)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(NestedOpenTagsNeverClosed)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(LongAttributeLists)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(CharacterReferenceRuns)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

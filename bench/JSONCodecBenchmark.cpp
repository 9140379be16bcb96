// Lossless JSON decode and encode against RapidJSON and simdjson on generated documents of about
// 16 MiB: a scene-like one that repeats its numbers and shapes, and for the paired ratios also a
// scene-like one that repeats nothing, number-heavy, string-heavy and deeply nested ones, and ones
// unlike a project: long arrays of small numbers, wide objects with short keys, long non-ASCII
// strings and strings full of escapes. Run from
// the release build, on two cores of their own, and compare each pair within one run (the
// aggregates include the fastest repetition):
//   taskset -c 2,3 build/release/bench/JSONCodecBenchmark --benchmark_repetitions=10
//   --benchmark_report_aggregates_only=true
// Both run with the heap settings the application runs with (applyProcessMemorySettings, set
// before main): give no GLIBC_TUNABLES. Each decode's tree is freed before the next, and neither
// codec keeps memory for the next parse. JSONFreshDecode times one decode per fresh process, as a
// project opens.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/ProcessMemorySettings.h"

namespace {

// The application sets its heap up first thing in main; so does this process.
const bool kProcessMemorySet = [] {
    mirel::support::applyProcessMemorySettings();
    return true;
}();

using mirel::scene::JSONValue;
using mirel::scene::LosslessJSONValueCodec;

std::string escapedText(std::mt19937_64& random) {
    static const char* const pieces[] = {
        "device",           "Caf\xC3\xA9", "\xE6\xB5\x8B\xE8\xAF\x95",
        "line\\nbreak",     "quote\\\"d",  "tab\\t",
        "\xF0\x9F\x98\x80", "path\\/to",   "plain"};
    std::string text;
    const int count = 1 + static_cast<int>(random() % 4);
    for (int index = 0; index < count; ++index) {
        text += pieces[random() % std::size(pieces)];
    }
    return text;
}

std::string numberToken(std::mt19937_64& random) {
    switch (random() % 8) {
        case 0:
            return std::to_string(static_cast<int>(random() % 4000) - 2000);
        case 1:
            return LosslessJSONValueCodec::renderDouble(static_cast<double>(random() % 1000000) /
                                                        997.0);
        case 2:
            return "1.0";
        case 3:
            return "0.10";
        case 4:
            return "9007199254740993";
        case 5:
            return "18446744073709551615";
        case 6:
            return "1e" + std::to_string(random() % 30);
        default:
            return LosslessJSONValueCodec::renderDouble(
                std::ldexp(static_cast<double>(random() % 100000), -12));
    }
}

// A document shaped like a project: nested objects of devices, clips with keyframes, and sections.
std::string makeSceneLikeDocument(std::size_t targetBytes) {
    std::mt19937_64 random(42);
    std::string text = "{\"schemaVersion\":{\"major\":1,\"minor\":1},\"animationClips\":[";
    bool first = true;
    while (text.size() < targetBytes) {
        if (!first) {
            text += ',';
        }
        first = false;
        text += "{\"id\":\"clip_" + std::to_string(random()) +
                "\",\"kind\":\"camera\",\"name\":\"" + escapedText(random) +
                "\",\"startTime\":" + numberToken(random) + ",\"endTime\":" + numberToken(random) +
                ",\"keyframes\":[";
        for (int key = 0; key < 8; ++key) {
            if (key > 0) {
                text += ',';
            }
            text += "{\"time\":" + numberToken(random) +
                    ",\"position\":{\"x\":" + numberToken(random) +
                    ",\"y\":" + numberToken(random) + ",\"z\":" + numberToken(random) +
                    "},\"rotation\":[" + numberToken(random) + "," + numberToken(random) + "," +
                    numberToken(random) + "," + numberToken(random) +
                    "],\"easing\":\"easeInOut\"," + "\"flags\":[true,false,null]}";
        }
        text +=
            "],\"extension\":{\"nested\":{\"deeper\":{\"value\":" + numberToken(random) + "}}}}";
    }
    text += "]}";
    return text;
}

const std::string& document() {
    static const std::string text = makeSceneLikeDocument(16 * 1024 * 1024);
    return text;
}

// A double of 9 to 17 significant digits that no other place in the document repeats.
std::string distinctDouble(std::mt19937_64& random) {
    std::uniform_real_distribution<double> unit(-1000.0, 1000.0);
    const double value = unit(random);
    char buffer[40];
    const int digits = 9 + static_cast<int>(random() % 9);
    const int length = std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    std::string token(buffer, static_cast<std::size_t>(length));
    // The writer's own rendering most of the time, as a saved project holds; a padded token
    // (kept as its text) otherwise.
    if (random() % 4 != 0) {
        return LosslessJSONValueCodec::renderDouble(std::stod(token));
    }
    return token;
}

// Text as labels and names hold it: English, accented and Chinese words, an emoji now and then,
// and escapes (a line break, a quotation mark, a backslash, a \u escape) about once a sentence.
std::string distinctText(std::mt19937_64& random, std::size_t length) {
    static const char* const words[] = {"device",
                                        "camera",
                                        "scene",
                                        "Caf\xC3\xA9",
                                        "na\xC3\xAFve",
                                        "\xE6\xB5\x8B\xE8\xAF\x95",
                                        "\xE8\xAE\xBE\xE5\xA4\x87",
                                        "\xE5\x9C\xBA\xE6\x99\xAF",
                                        "label",
                                        "background",
                                        "\xF0\x9F\x98\x80",
                                        "Zoom",
                                        "r\xC3\xA9sum\xC3\xA9"};
    static const char* const escapes[] = {"\\n", "\\\"", "\\\\", "\\u00e9", "\\t"};
    std::string text;
    while (text.size() < length) {
        if (!text.empty()) {
            text += random() % 24 == 0 ? escapes[random() % std::size(escapes)] : " ";
        }
        text += words[random() % std::size(words)];
        text += std::to_string(random() % 1000);
    }
    return text;
}

// A project-like document that repeats nothing: distinct doubles, escaped strings, many short
// number arrays, the record shapes of a scene.
std::string makeVariedSceneDocument(std::size_t targetBytes) {
    std::mt19937_64 random(7);
    std::string text = "{\"schemaVersion\":{\"major\":1,\"minor\":1},\"devices\":[";
    bool first = true;
    while (text.size() < targetBytes) {
        text += first ? "" : ",";
        first = false;
        text += "{\"id\":\"device_" + std::to_string(random()) + "\",\"name\":\"" +
                distinctText(random, 12) + "\",\"transform\":{\"position\":[" +
                distinctDouble(random) + "," + distinctDouble(random) + "," +
                distinctDouble(random) + "],\"rotation\":[" + distinctDouble(random) + "," +
                distinctDouble(random) + "," + distinctDouble(random) + "," +
                distinctDouble(random) + "],\"scale\":" + distinctDouble(random) +
                "},\"keyframes\":[";
        const int keys = 2 + static_cast<int>(random() % 6);
        for (int key = 0; key < keys; ++key) {
            text += key == 0 ? "" : ",";
            text += "{\"time\":" + distinctDouble(random) + ",\"value\":[" +
                    distinctDouble(random) + "," + distinctDouble(random) + "],\"easing\":\"" +
                    (random() % 2 ? "easeInOut" : "linear") + "\"}";
        }
        text += "],\"visible\":" + std::string(random() % 2 ? "true" : "false") + "}";
    }
    text += "]}";
    return text;
}

// Large arrays of numbers of every form: integers, distinct doubles, exponents, huge integers.
std::string makeNumberHeavyDocument(std::size_t targetBytes) {
    std::mt19937_64 random(11);
    std::string text = "{\"samples\":[";
    bool first = true;
    while (text.size() < targetBytes) {
        text += first ? "[" : ",[";
        first = false;
        for (int index = 0; index < 64; ++index) {
            text += index == 0 ? "" : ",";
            switch (random() % 6) {
                case 0:
                    text += std::to_string(static_cast<std::int64_t>(random() >> 20) - (1LL << 43));
                    break;
                case 1:
                    text += std::to_string(random());
                    break;
                case 2:
                    text += std::to_string(random() % 1000) + "e-" + std::to_string(random() % 20);
                    break;
                default:
                    text += distinctDouble(random);
            }
        }
        text += "]";
    }
    text += "]}";
    return text;
}

// Objects of distinct keys holding long escaped and non-ASCII strings.
std::string makeStringHeavyDocument(std::size_t targetBytes) {
    std::mt19937_64 random(13);
    std::string text = "{\"labels\":[";
    bool first = true;
    while (text.size() < targetBytes) {
        text += first ? "{" : ",{";
        first = false;
        const int members = 1 + static_cast<int>(random() % 12);
        for (int index = 0; index < members; ++index) {
            text += index == 0 ? "\"" : ",\"";
            text += distinctText(random, 4 + random() % 12) + std::to_string(index) + "\":\"" +
                    distinctText(random, 16 + random() % 200) + "\"";
        }
        text += "}";
    }
    text += "]}";
    return text;
}

// Containers nested close to the codec's depth limit, over and over.
std::string makeDeeplyNestedDocument(std::size_t targetBytes) {
    std::mt19937_64 random(17);
    std::string text = "[";
    bool first = true;
    while (text.size() < targetBytes) {
        text += first ? "" : ",";
        first = false;
        const int depth = 100 + static_cast<int>(random() % 150);
        std::string closing;
        for (int level = 0; level < depth; ++level) {
            if (random() % 2) {
                text += "{\"k" + std::to_string(level) + "\":";
                closing += '}';
            } else {
                text += "[" + distinctDouble(random) + ",";
                closing += ']';
            }
        }
        text += "null";
        text.append(closing.rbegin(), closing.rend());
    }
    text += "]";
    return text;
}

// Long arrays of small numbers, as a mesh or a sampled curve holds them: small integers mostly,
// and decimals of one or two places.
std::string makeSmallNumbersDocument(std::size_t targetBytes) {
    std::mt19937_64 random(19);
    std::string text = "{\"frames\":[";
    bool first = true;
    while (text.size() < targetBytes) {
        text += first ? "[" : ",[";
        first = false;
        for (int index = 0; index < 4096; ++index) {
            text += index == 0 ? "" : ",";
            switch (random() % 4) {
                case 0:
                case 1:
                    text += std::to_string(random() % 256);
                    break;
                case 2:
                    text += std::to_string(-static_cast<int>(random() % 1000));
                    break;
                default:
                    text += LosslessJSONValueCodec::renderDouble(
                        static_cast<double>(random() % 10000) / 100.0);
            }
        }
        text += "]";
    }
    text += "]}";
    return text;
}

// Short letter keys in base 52: the index's own, so the keys of one object are unique.
std::string shortKey(std::size_t index) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string key;
    do {
        key += kLetters[index % 52];
        index /= 52;
    } while (index != 0);
    return key;
}

// Objects of hundreds to thousands of members with keys of one to three letters, in no order,
// holding small scalars.
std::string makeWideObjectsDocument(std::size_t targetBytes) {
    std::mt19937_64 random(23);
    std::string text = "[";
    bool first = true;
    std::vector<std::size_t> order;
    while (text.size() < targetBytes) {
        text += first ? "{" : ",{";
        first = false;
        order.resize(200 + random() % 3000);
        for (std::size_t index = 0; index < order.size(); ++index) {
            order[index] = index;
        }
        std::shuffle(order.begin(), order.end(), random);
        for (std::size_t index = 0; index < order.size(); ++index) {
            text += index == 0 ? "\"" : ",\"";
            text += shortKey(order[index]) + "\":";
            switch (random() % 5) {
                case 0:
                    text += std::to_string(random() % 100);
                    break;
                case 1:
                    text += random() % 2 ? "true" : "false";
                    break;
                case 2:
                    text += "null";
                    break;
                case 3:
                    text += random() % 2 ? "\"on\"" : "\"off\"";
                    break;
                default:
                    text += LosslessJSONValueCodec::renderDouble(
                        static_cast<double>(random() % 1000) / 8.0);
            }
        }
        text += "}";
    }
    text += "]";
    return text;
}

void appendUTF8(std::string& text, char32_t codePoint) {
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | (codePoint >> 6));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        text += static_cast<char>(0xE0 | (codePoint >> 12));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (codePoint >> 18));
        text += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Strings of one to eight thousand bytes of CJK ideographs, emoji, Cyrillic and Latin letters
// with combining marks, with a space now and then.
std::string makeNonASCIIDocument(std::size_t targetBytes) {
    std::mt19937_64 random(29);
    std::string text = "{\"texts\":[";
    bool first = true;
    while (text.size() < targetBytes) {
        text += first ? "\"" : ",\"";
        first = false;
        const std::size_t length = 1000 + random() % 7000;
        const std::size_t start = text.size();
        while (text.size() - start < length) {
            switch (random() % 8) {
                case 0:
                    appendUTF8(text, static_cast<char32_t>(0x1F300 + random() % 0x700));
                    break;
                case 1:
                    appendUTF8(text, static_cast<char32_t>(0x0410 + random() % 0x40));
                    break;
                case 2:
                    text += static_cast<char>('a' + random() % 26);
                    appendUTF8(text, static_cast<char32_t>(0x0300 + random() % 0x70));
                    break;
                case 3:
                    text += ' ';
                    break;
                default:
                    appendUTF8(text, static_cast<char32_t>(0x4E00 + random() % 0x5200));
            }
        }
        text += "\"";
    }
    text += "]}";
    return text;
}

// Strings in which about one character in three is written escaped: quotation marks,
// backslashes, control characters (short and \u forms), escaped solidi, and the line and
// paragraph separators in both forms.
std::string makeEscapeHeavyDocument(std::size_t targetBytes) {
    static const char* const escapes[] = {
        "\\\"",    "\\\\",    "\\n",          "\\t",     "\\r",    "\\b",
        "\\f",     "\\u0001", "\\u001f",      "\\u0000", "\\/",    "\\u2028",
        "\\u2029", "\\u007f", "\xE2\x80\xA8", "\\u000b", "\\u001b"};
    std::mt19937_64 random(31);
    std::string text = "{\"logs\":[";
    bool first = true;
    while (text.size() < targetBytes) {
        text += first ? "\"" : ",\"";
        first = false;
        const int characters = 50 + static_cast<int>(random() % 1000);
        for (int index = 0; index < characters; ++index) {
            if (random() % 3 == 0) {
                text += escapes[random() % std::size(escapes)];
            } else {
                text += static_cast<char>('a' + random() % 26);
            }
        }
        text += "\"";
    }
    text += "]}";
    return text;
}

// The documents of the paired comparisons, by benchmark argument.
enum DocumentKind {
    repetitive,
    variedScene,
    numberHeavy,
    stringHeavy,
    deeplyNested,
    smallNumbers,
    wideObjects,
    nonASCII,
    escapeHeavy,
};

const std::string& documentOfKind(std::int64_t kind) {
    constexpr std::size_t kSize = 16 * 1024 * 1024;
    static const std::string documents[] = {document(),
                                            makeVariedSceneDocument(kSize),
                                            makeNumberHeavyDocument(kSize),
                                            makeStringHeavyDocument(kSize),
                                            makeDeeplyNestedDocument(kSize),
                                            makeSmallNumbersDocument(kSize),
                                            makeWideObjectsDocument(kSize),
                                            makeNonASCIIDocument(kSize),
                                            makeEscapeHeavyDocument(kSize)};
    return documents[kind];
}

void nameDocument(benchmark::State& state) {
    static const char* const names[] = {"repetitive",   "varied-scene",  "number-heavy",
                                        "string-heavy", "deeply-nested", "small-numbers",
                                        "wide-objects", "non-ascii",     "escape-heavy"};
    state.SetLabel(names[state.range(0)]);
}

// The fastest repetition, reported beside the mean and median: on a shared machine the median
// moves with the load while the minimum shows what the code costs.
double minimum(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

// The process's resident memory in bytes.
double residentBytes() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* file = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(file);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

void setThroughput(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(document().size()));
}

void BM_LosslessDecode(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        JSONValue value = LosslessJSONValueCodec::decode(text);
        benchmark::DoNotOptimize(value);
    }
    setThroughput(state);

    // One more decode, from a heap trimmed back to what it uses: the resident memory the tree
    // and the parse added, per byte of input (the tree's larger chunks are mapped, not taken from
    // the heap, so the process's own count is the one that sees all of it).
    malloc_trim(0);
    const double before = residentBytes();
    {
        JSONValue value = LosslessJSONValueCodec::decode(text);
        benchmark::DoNotOptimize(value);
        state.counters["peak_bytes_per_input_byte"] =
            (residentBytes() - before) / static_cast<double>(text.size());
    }
}
BENCHMARK(BM_LosslessDecode)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);

void BM_LosslessEncodeCompact(benchmark::State& state) {
    const JSONValue value = LosslessJSONValueCodec::decode(document());
    for (auto _ : state) {
        std::string text = LosslessJSONValueCodec::encode(value, false);
        benchmark::DoNotOptimize(text);
    }
    setThroughput(state);
}
BENCHMARK(BM_LosslessEncodeCompact)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum);

void BM_LosslessEncodePretty(benchmark::State& state) {
    const JSONValue value = LosslessJSONValueCodec::decode(document());
    for (auto _ : state) {
        std::string text = LosslessJSONValueCodec::encode(value, true);
        benchmark::DoNotOptimize(text);
    }
    setThroughput(state);
}
BENCHMARK(BM_LosslessEncodePretty)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum);

void BM_RapidJSONParseFullPrecision(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        rapidjson::Document parsed;
        parsed.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str(), text.size());
        benchmark::DoNotOptimize(parsed);
    }
    setThroughput(state);
}
BENCHMARK(BM_RapidJSONParseFullPrecision)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum);

void BM_RapidJSONWriteCompact(benchmark::State& state) {
    rapidjson::Document parsed;
    parsed.Parse<rapidjson::kParseFullPrecisionFlag>(document().c_str(), document().size());
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        parsed.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    setThroughput(state);
}
BENCHMARK(BM_RapidJSONWriteCompact)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum);

void BM_RapidJSONWritePretty(benchmark::State& state) {
    rapidjson::Document parsed;
    parsed.Parse<rapidjson::kParseFullPrecisionFlag>(document().c_str(), document().size());
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        writer.SetIndent(' ', 2);
        parsed.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    setThroughput(state);
}
BENCHMARK(BM_RapidJSONWritePretty)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum);

void BM_SimdjsonParseDOM(benchmark::State& state) {
    const simdjson::padded_string text(document());
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element element;
        const auto error = parser.parse(text).get(element);
        if (error) {
            state.SkipWithError(simdjson::error_message(error));
            return;
        }
        benchmark::DoNotOptimize(element);
    }
    setThroughput(state);
}
BENCHMARK(BM_SimdjsonParseDOM)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);

// The codec and RapidJSON back to back in every iteration, taking turns at going first, and the
// median and smallest of the per-iteration ratios (codec / RapidJSON, thread CPU time). On a shared
// machine the load drifts between benchmarks taken seconds apart; a pair taken together sees the
// same load.
template <typename Codec, typename Reference>
void pairedRatio(benchmark::State& state, Codec codec, Reference reference) {
    const auto cpuSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    };
    const auto minorFaults = [] {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return static_cast<double>(usage.ru_minflt);
    };
    std::vector<double> ratios;
    double codecFaults = 0;
    double referenceFaults = 0;
    bool codecFirst = true;
    for (auto _ : state) {
        double codecSeconds = 0;
        double referenceSeconds = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool runCodec = (turn == 0) == codecFirst;
            const double faultsBefore = minorFaults();
            const double start = cpuSeconds();
            if (runCodec) {
                codec();
            } else {
                reference();
            }
            (runCodec ? codecSeconds : referenceSeconds) = cpuSeconds() - start;
            (runCodec ? codecFaults : referenceFaults) += minorFaults() - faultsBefore;
        }
        codecFirst = !codecFirst;
        ratios.push_back(codecSeconds / referenceSeconds);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["ratio_min"] = ratios.front();
    // Page faults per iteration of each side: fresh memory is a large part of either's time.
    const auto iterations = static_cast<double>(ratios.size());
    state.counters["codec_faults"] = codecFaults / iterations;
    state.counters["reference_faults"] = referenceFaults / iterations;
}

void BM_DecodeRatioToRapidJSON(benchmark::State& state) {
    nameDocument(state);
    const std::string& text = documentOfKind(state.range(0));
    pairedRatio(
        state,
        [&] {
            JSONValue value = LosslessJSONValueCodec::decode(text);
            benchmark::DoNotOptimize(value);
        },
        [&] {
            rapidjson::Document parsed;
            parsed.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str(), text.size());
            benchmark::DoNotOptimize(parsed);
        });
}
BENCHMARK(BM_DecodeRatioToRapidJSON)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->DenseRange(repetitive, escapeHeavy);

template <typename Writer>
void encodeRatio(benchmark::State& state, bool pretty) {
    nameDocument(state);
    const std::string& text = documentOfKind(state.range(0));
    const JSONValue value = LosslessJSONValueCodec::decode(text);
    rapidjson::Document parsed;
    parsed.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str(), text.size());
    pairedRatio(
        state,
        [&] {
            std::string text = LosslessJSONValueCodec::encode(value, pretty);
            benchmark::DoNotOptimize(text);
        },
        [&] {
            rapidjson::StringBuffer buffer;
            Writer writer(buffer);
            if constexpr (std::is_same_v<Writer,
                                         rapidjson::PrettyWriter<rapidjson::StringBuffer>>) {
                writer.SetIndent(' ', 2);
            }
            parsed.Accept(writer);
            benchmark::DoNotOptimize(buffer.GetString());
        });
}

void BM_CompactEncodeRatioToRapidJSON(benchmark::State& state) {
    encodeRatio<rapidjson::Writer<rapidjson::StringBuffer>>(state, false);
}
BENCHMARK(BM_CompactEncodeRatioToRapidJSON)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->DenseRange(repetitive, escapeHeavy);

void BM_PrettyEncodeRatioToRapidJSON(benchmark::State& state) {
    encodeRatio<rapidjson::PrettyWriter<rapidjson::StringBuffer>>(state, true);
}
BENCHMARK(BM_PrettyEncodeRatioToRapidJSON)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(16)
    ->Arg(repetitive);

}  // namespace

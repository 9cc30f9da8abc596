// The text conversions every table load and export goes through.
#include <benchmark/benchmark.h>

#include "platform/base/Codec.h"
#include "platform/base/Numbers.h"

// Times one number formatting and one text conversion per iteration, each on fixed input.
static void BM_FormatFloat(benchmark::State& state) {
    double v = 1234567.891;
    for (auto _ : state) benchmark::DoNotOptimize(FormatFloat(",0.00", v));
}
BENCHMARK(BM_FormatFloat);

static void BM_Cp1252ToUtf8(benchmark::State& state) {
    std::string text(1000, 'a');
    // Byte 0x80 is the euro sign in Windows-1252, three bytes in UTF-8.
    text[10] = '\x80';
    for (auto _ : state) benchmark::DoNotOptimize(Cp1252::ToUtf8(text));
}
BENCHMARK(BM_Cp1252ToUtf8);

BENCHMARK_MAIN();

// UTF-8 to code page 936 against ICU converting the same bytes without
// composing: on an ordinary page of Chinese text, and on a page that is one
// letter and a run of marks of two classes in turn, where composing a run
// whole takes time growing with its square, so that ratio grows with the page
// when composition is not bounded.
#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <memory>
#include <string>

#include "text/codepage.h"

namespace {

// "a" and U+0301, U+0316 in turn, `bytes` long.
std::string markRun(std::size_t bytes) {
    std::string page = "a";
    while (page.size() + 4 <= bytes) page += "\xCC\x81\xCC\x96";
    return page;
}

void BM_MarkRunToGbk(benchmark::State& state) {
    const std::string page = markRun(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(varnel::utf8ToGbk(page));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}

struct ConverterDeleter {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// UTF-8 to UTF-16 to windows-936 with ICU alone, converter opened once: the
// baseline of every conversion here.
void icuToGbk(benchmark::State& state, const std::string& page) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, ConverterDeleter> converter(
        ucnv_open("windows-936-2000", &status));
    for (auto _ : state) {
        std::u16string units(page.size(), u'\0');
        int32_t length = 0;
        status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(units.data(), static_cast<int32_t>(units.size()), &length, page.data(),
                             static_cast<int32_t>(page.size()), 0xFFFD, nullptr, &status);
        std::string out(static_cast<std::size_t>(length) * 2, '\0');
        status = U_ZERO_ERROR;
        const int32_t written =
            ucnv_fromUChars(converter.get(), out.data(), static_cast<int32_t>(out.size()),
                            units.data(), length, &status);
        out.resize(static_cast<std::size_t>(written));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}

void BM_MarkRunToGbk_Baseline(benchmark::State& state) {
    icuToGbk(state, markRun(static_cast<std::size_t>(state.range(0))));
}

// A search result page of Chinese text, `size` bytes or a row more.
std::string utf8Page(std::size_t size) {
    const std::string row =
        "<li><span class=\"t\"><a href=\"/book/1/\">斗破<strong>苍穹</strong></a></span>"
        "<span>作者：天蚕土豆</span></li>\n";
    std::string page;
    while (page.size() < size) page += row;
    return page;
}

void BM_Utf8ToGbk(benchmark::State& state) {
    const std::string page = utf8Page(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(varnel::utf8ToGbk(page));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}

void BM_Utf8ToGbk_Baseline(benchmark::State& state) {
    icuToGbk(state, utf8Page(static_cast<std::size_t>(state.range(0))));
}

BENCHMARK(BM_Utf8ToGbk)->Arg(30'000)->Arg(5'000'000);
BENCHMARK(BM_Utf8ToGbk_Baseline)->Arg(30'000)->Arg(5'000'000);

// 64 KB, and the body bound.
BENCHMARK(BM_MarkRunToGbk)->Arg(64 << 10)->Arg(512 << 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MarkRunToGbk_Baseline)->Arg(64 << 10)->Arg(512 << 10)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

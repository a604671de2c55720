// Pairs X / X_Baseline:
//   BM_UnpackSkin      checking and unpacking skin 30, beside liblzma decoding its
//                      packed bytes alone
//   BM_AttachSkin      the engine's whole attach of skin 30, beside Qt applying
//                      the same style sheet and palette directly
//   BM_TrimWorkingSet  one trim, beside calling malloc_trim directly
#include <dlfcn.h>
#include <malloc.h>

#include <QApplication>
#include <QPushButton>
#include <QTreeWidget>

#include <benchmark/benchmark.h>
#include <lzma.h>

#include <string>
#include <vector>

#include "look/engine/skin_format.h"
#include "look/engine/skinh.h"
#include "look/memory_trim.h"
#include "look/skin_data.h"

namespace {

// Skins are numbered from 1, so skin 30 is element 29 of builtInSkins(); its bytes are copied into
// a vector that the benchmark holds for all its rounds.
std::vector<unsigned char> skin(int number) {
    const auto s = varnel::look::builtInSkins()[number - 1];
    return {s.begin(), s.end()};
}

void BM_UnpackSkin(benchmark::State& state) {
    const auto bytes = skin(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto out = varnel::skin::unpack(bytes.data(), static_cast<long long>(bytes.size()));
        benchmark::DoNotOptimize(out);
    }
}
void BM_UnpackSkin_Baseline(benchmark::State& state) {
    const auto bytes = skin(static_cast<int>(state.range(0)));
    using varnel::skin::kHeaderSize;
    using varnel::skin::kMaxUnpackedSize;
    // Preset 9, with the dictionary widened to kMaxUnpackedSize, in a raw LZMA1 chain ended by
    // LZMA_VLI_UNKNOWN. A raw decoder reads no settings from the stream, so they must be given
    // here.
    lzma_options_lzma options{};
    lzma_lzma_preset(&options, 9);
    options.dict_size = kMaxUnpackedSize;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    for (auto _ : state) {
        std::vector<unsigned char> out(kMaxUnpackedSize);  // a real decode needs its buffer
        // Decoding starts just past the kHeaderSize header bytes, into a buffer of the largest
        // unpacked size; only outPos is kept live.
        std::size_t inPos = kHeaderSize;
        std::size_t outPos = 0;
        lzma_raw_buffer_decode(filters, nullptr, bytes.data(), &inPos, bytes.size(), out.data(),
                               &outPos, out.size());
        benchmark::DoNotOptimize(outPos);
    }
}
BENCHMARK(BM_UnpackSkin)->Arg(30);
BENCHMARK(BM_UnpackSkin_Baseline)->Arg(30);

SkinHAttachResFn engineAttach() {
    // The library is opened on the first call only, as a function-local static. If dlopen fails,
    // every call returns nullptr and both attach benchmarks skip.
    static void* engine = dlopen(VARNEL_ENGINE_FILE, RTLD_NOW | RTLD_LOCAL);
    return engine ? reinterpret_cast<SkinHAttachResFn>(dlsym(engine, "SkinH_AttachRes")) : nullptr;
}

void BM_AttachSkin(benchmark::State& state) {
    const auto bytes = skin(static_cast<int>(state.range(0)));
    const SkinHAttachResFn attach = engineAttach();
    if (attach == nullptr) {
        state.SkipWithError("engine not loaded");
        return;
    }
    for (auto _ : state) {
        qApp->setStyleSheet(QString());  // so every round applies afresh
        benchmark::DoNotOptimize(attach(bytes.data(), static_cast<int>(bytes.size()), "", 0, 0, 0));
    }
}
void BM_AttachSkin_Baseline(benchmark::State& state) {
    const auto bytes = skin(static_cast<int>(state.range(0)));
    const SkinHAttachResFn attach = engineAttach();
    // One attach before timing must return 1. The style sheet and palette it leaves on the
    // application are replayed in each round, so only Qt's share is measured.
    if (attach == nullptr ||
        attach(bytes.data(), static_cast<int>(bytes.size()), "", 0, 0, 0) != 1) {
        state.SkipWithError("engine not loaded");
        return;
    }
    const QString sheet = qApp->styleSheet();
    const QPalette palette = QApplication::palette();
    for (auto _ : state) {
        // Clearing the sheet first matches BM_AttachSkin's round, so both benchmarks pay the same
        // reset.
        qApp->setStyleSheet(QString());
        QApplication::setPalette(palette);
        qApp->setStyleSheet(sheet);
    }
}
BENCHMARK(BM_AttachSkin)->Arg(30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AttachSkin_Baseline)->Arg(30)->Unit(benchmark::kMicrosecond);

void BM_TrimWorkingSet(benchmark::State& state) {
    for (auto _ : state) varnel::look::trimWorkingSet();
}
void BM_TrimWorkingSet_Baseline(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(malloc_trim(0));
}
BENCHMARK(BM_TrimWorkingSet);
BENCHMARK(BM_TrimWorkingSet_Baseline);

}  // namespace

int main(int argc, char** argv) {
    // The platform is chosen when QApplication is built, so the variable must be set first;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A window with the widgets a skin styles, so applying one has work to do.
    QWidget window;
    auto* list = new QTreeWidget(&window);
    for (int i = 0; i < 50; ++i) new QTreeWidgetItem(list, {QStringLiteral("row %1").arg(i)});
    new QPushButton(QStringLiteral("button"), &window);
    window.show();
    // Events are processed once so the window is shown before any round restyles it.
    QCoreApplication::processEvents();

    benchmark::Initialize(&argc, argv);
    // QApplication has already removed its own options from argv; any argument the benchmark
    // library does not know ends the run with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

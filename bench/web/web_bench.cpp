// The page request against a plain libcurl transfer of the same address, and
// the UTF-8 to code page 936 conversion against plain ICU on the same bytes.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "tests/support/loopback_server.h"
#include "text/codepage.h"
#include "web/fetch_page.h"

namespace {

using varnel::test::httpResponse;
using varnel::test::LoopbackServer;

// A code-page-936 list page of about `size` bytes: no "utf-8" in it, so the
// request returns it unconverted, as it does for the site's pages.
std::string gbkPage(std::size_t size) {
    const std::string row = varnel::utf8ToGbk(
        "<li><span class=\"Span1\"><a href=\"http://127.0.0.1/book/1/\">斗破苍穹</a></span>"
        "<span class=\"Span3\">天蚕土豆</span><span class=\"Span3\">2012-07-20</span></li>\n");
    std::string page;
    page.reserve(size + row.size());
    while (page.size() < size) page += row;
    page.resize(size);
    return page;
}

std::string utf8Page(std::size_t size) {
    const std::string row =
        "<li><span class=\"t\"><a href=\"/book/1/\">斗破<strong>苍穹</strong></a></span>"
        "<span>作者：天蚕土豆</span></li>\n";
    std::string page;
    while (page.size() < size) page += row;
    return page;
}

// One server for the whole run, answering "/N" with an N-byte page.
LoopbackServer& server() {
    static LoopbackServer instance;
    static const bool ready = [] {
        instance.setRecording(false);
        auto responses = std::make_shared<std::map<std::string, std::string>>();
        for (std::size_t size : {std::size_t{30'000}, std::size_t{5'000'000}})
            (*responses)["GET /" + std::to_string(size) + " HTTP/1.1"] =
                httpResponse("HTTP/1.1 200 OK", {"Content-Type: text/html"}, gbkPage(size));
        instance.setHandler([responses](const varnel::test::RecordedRequest& request,
                                        varnel::test::Reply& reply) {
            const auto found = responses->find(request.requestLine);
            reply.send(found != responses->end() ? found->second
                                                 : httpResponse("HTTP/1.1 404 Not Found", {}, ""));
        });
        return true;
    }();
    (void)ready;
    return instance;
}

std::string pageUrl(std::int64_t size) { return server().base() + "/" + std::to_string(size); }

void BM_FetchPage(benchmark::State& state) {
    const varnel::Text url = pageUrl(state.range(0));
    for (auto _ : state) {
        const varnel::Text body = varnel::web::fetchPage(url);
        if (body.size() != static_cast<std::size_t>(state.range(0)))
            state.SkipWithError("short body");
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// A careful program trusts an announced length only this far.
constexpr std::size_t kMostReserved = std::size_t{64} << 20;

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// What a careful libcurl program keeps per transfer: the body is reserved by
// the announced Content-Length (bounded) before the first piece goes in.
struct Download {
    CURL* easy = nullptr;
    std::string body;
};

std::size_t appendBody(char* data, std::size_t, std::size_t count, void* user) {
    auto* download = static_cast<Download*>(user);
    if (download->body.empty()) {
        curl_off_t announced = -1;
        curl_easy_getinfo(download->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0)
            download->body.reserve(std::min(static_cast<std::size_t>(announced), kMostReserved));
    }
    download->body.append(data, count);
    return count;
}

struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// A plain libcurl GET of the same address with the same request lines (the
// agent and the four default lines), a fresh handle per request as fetchPage
// makes, and the body reserved by Content-Length as a careful program does:
// the difference is fetchPage's own work, not the bytes it must send.
void BM_FetchPage_Baseline(benchmark::State& state) {
    const std::string url = pageUrl(state.range(0));
    std::unique_ptr<curl_slist, ListDeleter> lines;
    for (const std::string& line :
         {"Referer: " + url, std::string("Accept: */*"), std::string("Accept-Language: zh-cn"),
          std::string("Content-Type: application/x-www-form-urlencoded")}) {
        curl_slist* grown = curl_slist_append(lines.get(), line.c_str());
        (void)lines.release();
        lines.reset(grown);
    }
    for (auto _ : state) {
        Download download;
        const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
        download.easy = easy.get();
        curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &appendBody);
        curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &download);
        curl_easy_setopt(easy.get(), CURLOPT_PROXY, "");
        curl_easy_setopt(easy.get(), CURLOPT_USERAGENT, varnel::web::kDefaultUserAgent);
        curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, lines.get());
        curl_easy_perform(easy.get());
        if (download.body.size() != static_cast<std::size_t>(state.range(0)))
            state.SkipWithError("short body");
        benchmark::DoNotOptimize(download.body.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_FetchPage)->Arg(30'000)->Arg(5'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FetchPage_Baseline)->Arg(30'000)->Arg(5'000'000)->Unit(benchmark::kMicrosecond);

void BM_Utf8ToGbk(benchmark::State& state) {
    const std::string page = utf8Page(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(varnel::utf8ToGbk(page));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}

struct ConverterDeleter {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// UTF-8 to UTF-16 to windows-936 with ICU alone, converter opened once.
void BM_Utf8ToGbk_Baseline(benchmark::State& state) {
    const std::string page = utf8Page(static_cast<std::size_t>(state.range(0)));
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

BENCHMARK(BM_Utf8ToGbk)->Arg(30'000)->Arg(5'000'000);
BENCHMARK(BM_Utf8ToGbk_Baseline)->Arg(30'000)->Arg(5'000'000);

}  // namespace

BENCHMARK_MAIN();

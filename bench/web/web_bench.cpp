// The page request against a plain libcurl transfer of the same address; ten
// ranking pages over a link with a round trip, over http and over https,
// against plain libcurl keeping its connection; how long the client keeps the
// caller's loop at a time while a server stalls, and how long a cancel takes;
// memory and request time while a site floods the cookie store; memory and
// the end of a request whose trailer section never ends.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/web/delay_relay.h"
#include "catalogue/loaders.h"
#include "catalogue/site.h"
#include "tests/support/list_recorder.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_certificates.h"
#include "text/codepage.h"
#include "tools/demo-site/demo_books.h"
#include "tools/demo-site/demo_site.h"
#include "web/fetch_page.h"
#include "web/page_client.h"
#include "web/poll_loop.h"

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

// One server for the whole run, answering "/N" with an N-byte page.
LoopbackServer& server() {
    static LoopbackServer instance;
    static const bool ready = [] {
        instance.setRecording(false);
        auto responses = std::make_shared<std::map<std::string, std::string>>();
        for (std::size_t size : {std::size_t{30'000}, std::size_t{200'000}})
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

// A short page, and the largest list page the site sends.
BENCHMARK(BM_FetchPage)->Arg(30'000)->Arg(200'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FetchPage_Baseline)->Arg(30'000)->Arg(200'000)->Unit(benchmark::kMicrosecond);

// The demo site behind a relay that delays each direction by 25 ms (a 50 ms
// round trip, and one more for each new connection's handshake), keeping
// connections alive. One for the run.
struct RelayedSite {
    varnel::bench::DelayRelay relay{std::chrono::milliseconds(25)};
    varnel::demo::DemoSite site;
    RelayedSite() {
        site.setPublicBase(relay.base());
        if (!site.start(0)) std::abort();
        relay.setUpstream(site.port());
    }
};

RelayedSite& relayedSite() {
    static RelayedSite instance;
    return instance;
}

constexpr int kPages = 10;

int rowsOnRankingPage(int page) {
    const int total = static_cast<int>(varnel::demo::rankingOrder().size());
    return std::clamp(total - (page - 1) * varnel::demo::kRankingPageSize, 0,
                      varnel::demo::kRankingPageSize);
}

// Ten ranking pages one after another, as "下一页" pressed ten times loads them.
void BM_RelayedRankingPages(benchmark::State& state) {
    const varnel::catalogue::Site site(relayedSite().relay.base());
    for (auto _ : state) {
        for (int page = 1; page <= kPages; ++page) {
            varnel::test::ListRecorder list(5);
            varnel::catalogue::loadRankingList(site.rankingPageAddress(page), site, list);
            if (static_cast<int>(list.rows.size()) != rowsOnRankingPage(page))
                state.SkipWithError("rows missing");
        }
    }
}

// The same site over https (a certificate of the tests' authority, which
// the page request and the baselines trust) behind its own relay: the
// relay passes TLS through, so each new connection also pays the handshake's
// round trips.
struct RelayedSecureSite {
    varnel::bench::DelayRelay relay{std::chrono::milliseconds(25)};
    std::string base;
    std::string caFile = varnel::test::TestCertificates::get().caFile;
    varnel::demo::DemoSite site{
        "127.0.0.1",
        varnel::demo::DemoTls{
            .certificateFile = varnel::test::TestCertificates::get().loopback.certificate,
            .keyFile = varnel::test::TestCertificates::get().loopback.key}};
    RelayedSecureSite() {
        base = "https://127.0.0.1:" + std::to_string(relay.port()) + "/";
        site.setPublicBase(base);
        if (!site.start(0)) std::abort();
        relay.setUpstream(site.port());
    }
};

RelayedSecureSite& relayedSecureSite() {
    static RelayedSecureSite instance;
    return instance;
}

// Ten ranking pages over https, as "下一页" pressed ten times loads them; the
// requests trust the tests' authority.
void BM_RelayedHttpsPages(benchmark::State& state) {
    const varnel::catalogue::Site site(relayedSecureSite().base);
    const varnel::catalogue::FetchPolicy policy{.caFile = relayedSecureSite().caFile};
    for (auto _ : state) {
        for (int page = 1; page <= kPages; ++page) {
            varnel::test::ListRecorder list(5);
            varnel::catalogue::loadPage(
                varnel::catalogue::rankingPage(site.rankingPageAddress(page)), site, list, policy);
            if (static_cast<int>(list.rows.size()) != rowsOnRankingPage(page))
                state.SkipWithError("rows missing");
        }
    }
}

// Plain libcurl fetching the same ten pages with the same request lines;
// `reuse` keeps one handle (and so its connection) for the run, otherwise
// every page gets a fresh handle and connection, as each page request did
// before connections were kept. `caFile` trusts the tests' authority.
void relayedPagesWithLibcurl(benchmark::State& state, const std::string& base, bool reuse,
                             const std::string& caFile = "") {
    const varnel::catalogue::Site site(base);
    std::unique_ptr<CURL, EasyDeleter> kept;
    for (auto _ : state) {
        for (int page = 1; page <= kPages; ++page) {
            const std::string url = site.rankingPageAddress(page);
            std::unique_ptr<curl_slist, ListDeleter> lines;
            for (const std::string& line :
                 {"Referer: " + url, std::string("Accept: */*"),
                  std::string("Accept-Language: zh-cn"),
                  std::string("Content-Type: application/x-www-form-urlencoded")}) {
                curl_slist* grown = curl_slist_append(lines.get(), line.c_str());
                (void)lines.release();
                lines.reset(grown);
            }
            if (!reuse || !kept) kept.reset(curl_easy_init());
            CURL* easy = kept.get();
            Download download;
            download.easy = easy;
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &appendBody);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &download);
            curl_easy_setopt(easy, CURLOPT_PROXY, "");
            curl_easy_setopt(easy, CURLOPT_USERAGENT, varnel::web::kDefaultUserAgent);
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, lines.get());
            if (!caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
            curl_easy_perform(easy);
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
            if (download.body.empty()) state.SkipWithError("no page");
            benchmark::DoNotOptimize(download.body.data());
        }
    }
}

void BM_RelayedRankingPages_Baseline(benchmark::State& state) {
    relayedPagesWithLibcurl(state, relayedSite().relay.base(), true);
}

void BM_RelayedRankingPages_FreshConnections(benchmark::State& state) {
    relayedPagesWithLibcurl(state, relayedSite().relay.base(), false);
}

void BM_RelayedHttpsPages_Baseline(benchmark::State& state) {
    relayedPagesWithLibcurl(state, relayedSecureSite().base, true, relayedSecureSite().caFile);
}

void BM_RelayedHttpsPages_FreshConnections(benchmark::State& state) {
    relayedPagesWithLibcurl(state, relayedSecureSite().base, false, relayedSecureSite().caFile);
}

BENCHMARK(BM_RelayedRankingPages)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RelayedRankingPages_Baseline)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_RelayedRankingPages_FreshConnections)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_RelayedHttpsPages)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RelayedHttpsPages_Baseline)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_RelayedHttpsPages_FreshConnections)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// A poll loop that times every call it makes into the client: how long the
// client keeps the caller's loop from the caller's own work.
class TimedLoop final : public varnel::web::EventLoop {
public:
    using Clock = std::chrono::steady_clock;

    void setHandlers(Handlers handlers) override {
        inner.setHandlers(
            {.socketReady = [this, ready = std::move(handlers.socketReady)](
                                int socket,
                                unsigned events) { timed([&] { ready(socket, events); }); },
             .timerDue = [this, due = std::move(handlers.timerDue)] { timed(due); }});
    }
    void watchSocket(int socket, unsigned events) override { inner.watchSocket(socket, events); }
    void forgetSocket(int socket) override { inner.forgetSocket(socket); }
    void setTimer(std::optional<std::chrono::milliseconds> delay) override {
        inner.setTimer(delay);
    }
    void post(std::function<void()> task) override { inner.post(std::move(task)); }

    // Runs `call` into the client, keeping the longest time one took.
    template <class Call>
    void timed(const Call& call) {
        const Clock::time_point start = Clock::now();
        call();
        longestMs = std::max(
            longestMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }

    varnel::web::PollLoop inner;
    double longestMs = 0;
};

// A request to a server that never answers, on a client on a loop of the
// benchmark's own, cancelled after 300 ms: the longest that one call into
// the client (its start, a socket's or the timer's turn) kept the loop, and
// how long cancel() took to end the request.
void BM_StalledRequestWait(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    static LoopbackServer silent(
        [](const varnel::test::RecordedRequest&, varnel::test::Reply& reply) {
            reply.stall(std::chrono::minutes(10));
        });
    TimedLoop loop;
    varnel::web::PageClient client(loop);
    double longestCancel = 0;
    for (auto _ : state) {
        bool reported = false;
        varnel::web::PageClient::RequestId id = 0;
        loop.timed([&] {
            id = client.start({.url = silent.base() + "/"},
                              [&](const varnel::web::FetchResult&,
                                  const varnel::web::FetchRequest&) { reported = true; });
        });
        const Clock::time_point first = Clock::now();
        loop.inner.runUntil([&] { return Clock::now() - first >= std::chrono::milliseconds(300); });
        const Clock::time_point stopping = Clock::now();
        client.cancel(id);
        longestCancel =
            std::max(longestCancel,
                     std::chrono::duration<double, std::milli>(Clock::now() - stopping).count());
        if (reported || client.pending(id)) state.SkipWithError("not cancelled");
    }
    state.counters["longest_client_call_ms"] = loop.longestMs;
    state.counters["cancel_ms"] = longestCancel;
}

BENCHMARK(BM_StalledRequestWait)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The process's resident memory, in bytes.
double residentBytes() {
    std::ifstream statm("/proc/self/statm");
    double total = 0;
    double resident = 0;
    statm >> total >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// The calling thread's CPU time, in milliseconds.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// 1,000 pages of one site, each setting 50 new cookies of 4 KB: the store
// keeps to its bounds, so from page 100 to page 1,000 the process's resident
// memory grows by less than 5 MiB and a request takes no longer than at page
// 100. A request's time is the CPU time of the thread that makes it (the site
// runs on a thread of its own); the figure is the fastest of the last 100
// pages over the fastest of the 100 around page 100. The machine's other work
// only ever makes a request slower, but it comes in bursts of seconds that may
// fall on either window, so the report takes the median run (report.py).
void BM_CookieFloodPages(benchmark::State& state) {
    constexpr int kFloodPages = 1000;
    constexpr int kCookies = 50;
    static LoopbackServer flood(
        [](const varnel::test::RecordedRequest& request, varnel::test::Reply& reply) {
            static const std::string value(4000, 'v');
            std::vector<std::string> lines;
            for (int i = 1; i <= kCookies; ++i)
                lines.push_back("Set-Cookie: p" + request.target.substr(1) + "c" +
                                std::to_string(i) + "=" + value + "; path=/");
            reply.send(httpResponse("HTTP/1.1 200 OK", lines, "page"));
        });
    flood.setRecording(false);
    double growth = 0;
    double ratio = 0;
    for (auto _ : state) {
        varnel::web::clearCookieStore();
        std::vector<double> times;
        double residentAt100 = 0;
        bool ok = true;
        for (int page = 1; page <= kFloodPages; ++page) {
            const varnel::Text url = flood.base() + "/" + std::to_string(page);
            const double start = threadCpuMs();
            const varnel::web::FetchResult result =
                varnel::web::fetchPage(varnel::web::FetchRequest{.url = url});
            times.push_back(threadCpuMs() - start);
            ok = ok && result.outcome == varnel::web::Outcome::kOk;
            if (page == 100) residentAt100 = residentBytes();
        }
        if (!ok) state.SkipWithError("no page");
        growth = std::max(growth, (residentBytes() - residentAt100) / (1024.0 * 1024.0));
        const double early = *std::min_element(times.begin() + 50, times.begin() + 150);
        const double late = *std::min_element(times.end() - 100, times.end());
        ratio = std::max(ratio, late / early);
    }
    varnel::web::clearCookieStore();
    state.counters["rss_growth_mib"] = growth;
    state.counters["late_request_time_ratio"] = ratio;
}

BENCHMARK(BM_CookieFloodPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The process's peak resident memory since the last resetPeakResident(), in bytes.
double peakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) * 1024.0;
    return 0;
}

// Makes the peak the resident memory of now (Linux 4.0 and later).
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A chunked page whose trailer section never ends, trickled at about 3 MiB/s:
// how far the process's peak resident memory rises over what it was before
// the request (under 8 MiB: no trailer line is kept), and how long after the
// site has sent past the head's bound the request ends (under a second).
void BM_EndlessTrailers(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    constexpr std::size_t kPiece = 16 << 10;
    static std::atomic<std::int64_t> passedAt{0};  // when the site had sent past the bound
    static LoopbackServer endless(
        [](const varnel::test::RecordedRequest&, varnel::test::Reply& reply) {
            const std::string line = "X-More: trailer\r\n";
            std::string piece;
            while (piece.size() < kPiece) piece += line;
            if (!reply.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                            "4\r\npage\r\n0\r\n"))
                return;
            std::size_t sent = 0;
            bool passed = false;
            while (reply.send(piece)) {
                sent += piece.size();
                if (!passed && sent > varnel::web::FetchLimits{}.maxHeadBytes) {
                    passed = true;
                    passedAt = Clock::now().time_since_epoch().count();
                }
                reply.stall(std::chrono::milliseconds(5));
            }
        });
    endless.setRecording(false);
    double growth = 0;
    double endAfterBound = 0;
    for (auto _ : state) {
        passedAt = 0;
        resetPeakResident();
        const double before = peakResidentBytes();
        const varnel::web::FetchResult result =
            varnel::web::fetchPage(varnel::web::FetchRequest{.url = endless.base() + "/"});
        const auto ended = Clock::now().time_since_epoch().count();
        if (result.outcome != varnel::web::Outcome::kMalformed || passedAt == 0)
            state.SkipWithError("the request did not end at the bound");
        growth = std::max(growth, (peakResidentBytes() - before) / (1024.0 * 1024.0));
        endAfterBound = std::max(endAfterBound,
                                 std::chrono::duration<double, std::milli>(
                                     Clock::duration(std::max<std::int64_t>(ended - passedAt, 0)))
                                     .count());
    }
    state.counters["trailer_rss_growth_mib"] = growth;
    state.counters["end_after_bound_ms"] = endAfterBound;
}

BENCHMARK(BM_EndlessTrailers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

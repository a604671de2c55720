// Row matching and list filling against plain RE2 on the same page; a hostile
// one-line page against plain RE2 on the same bytes; and hostile pages that
// end in one long match against a benign page of the same size.
#include <benchmark/benchmark.h>
#include <re2/re2.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/loaders.h"
#include "catalogue/regex_match.h"
#include "tests/support/list_recorder.h"
#include "text/codepage.h"

namespace {

using varnel::Text;
using namespace varnel::catalogue;

const Text kSite = "http://127.0.0.1:8936/";
constexpr std::size_t kPageBytes = 4 << 20;

std::string rankingRowUtf8(int i) {
    const std::string n = std::to_string(i);
    return "<li><span class=\"Span1\"><a href=\"" + kSite + "book/" + n +
           "/\" \n\t\t>\n\t\t斗破苍穹" + n +
           "</a></span>\n\t\t<span class=\"Span2\">\n\t\t\t<a href=\"" + kSite + "book/" + n +
           "/88" + n + "/\" title=\"第" + n + "章 大结局\" \n\t\t\t>\n\t\t第" + n +
           "章 大结局（完）\t\t\t</a></span>\n\t\t<span class=\"Span3\">天蚕土豆</span>\n\t\t<span "
           "class=\"Span3\">2012-07-20</span>\n</li>\n";
}

std::string searchRowUtf8(int i) {
    const std::string n = std::to_string(i);
    return "<li><span class=\"t\"><a href=\"" + kSite + "book/" + n +
           "/\">斗破<font color=\"green\"><strong>苍穹</strong></font>" + n +
           "</a></span>\n\t <span>作者：<a href=\"" + kSite + "author/" + n +
           "/\" style=\"color:#333;\">天蚕土豆</a></span></li>\n";
}

std::string pageUtf8(bool search, std::size_t rows, std::size_t minBytes = 0) {
    std::string page = "<html><body><ul>\n";
    for (std::size_t i = 0; i < rows || page.size() < minBytes; ++i) {
        page += search ? searchRowUtf8(static_cast<int>(i)) : rankingRowUtf8(static_cast<int>(i));
    }
    return page + "</ul></body></html>\n";
}

// "<a href=" openings without end, all on one line.
Text hostilePage() {
    const Text opening = "<a href=\"" + kSite;
    Text page;
    page.reserve(kPageBytes + opening.size());
    while (page.size() < kPageBytes) page += opening;
    return page;
}

// Both sides of the pair start from the same code page 936 page and end with
// the same rows in the same list: five cells each, in code page 936.
struct RankingInput {
    explicit RankingInput(std::int64_t rows)
        : page(varnel::utf8ToGbk(pageUtf8(false, static_cast<std::size_t>(rows)))) {}
    const Text page;
    const Site site{kSite};
    // Records the cells, as the list view would hold them in its five columns.
    varnel::test::ListRecorder sink{5};
};

void BM_RankingRows(benchmark::State& state) {
    RankingInput in(state.range(0));
    const Answer answer{.page = in.page, .failure = std::nullopt};
    for (auto _ : state) {
        RowCut(answer, in.site, Layout::kRanking, WhenEmpty::kClearList, in.sink).cutAll();
        benchmark::DoNotOptimize(in.sink.rows.data());
    }
    state.counters["rows"] = static_cast<double>(in.sink.rows.size());
}

// Plain RE2 as a careful program uses it: the pattern compiled once with the
// options the match object gives it, then a global scan of UTF-8 text with
// every group captured.
class PlainScan {
public:
    explicit PlainScan(const Text& pattern) : re_("(?m)" + varnel::gbkToUtf8(pattern), options()) {}

    // Calls each(caps) for every match; returns the number of matches.
    template <typename Each>
    int scan(const std::string& utf8, Each each) const {
        const int slots = re_.NumberOfCapturingGroups() + 1;
        std::vector<re2::StringPiece> caps(static_cast<std::size_t>(slots));
        const re2::StringPiece text(utf8);
        std::size_t from = 0;
        int matches = 0;
        while (re_.Match(text, from, text.size(), re2::RE2::UNANCHORED, caps.data(), slots)) {
            from = static_cast<std::size_t>(caps[0].data() - text.data()) + caps[0].size();
            ++matches;
            each(caps);
        }
        return matches;
    }
    int scan(const std::string& utf8) const {
        return scan(utf8, [](const std::vector<re2::StringPiece>& caps) {
            benchmark::DoNotOptimize(caps.data());
        });
    }

private:
    static re2::RE2::Options options() {
        re2::RE2::Options o;
        o.set_case_sensitive(false);
        o.set_log_errors(false);
        o.set_max_mem(8 << 20);
        return o;
    }
    re2::RE2 re_;
};

// The same rows by hand: the page to UTF-8, one scan, each row's cells back
// to code page 936, the list cleared and given the rows in one batch.
void BM_RankingRows_Baseline(benchmark::State& state) {
    RankingInput in(state.range(0));
    const PlainScan plain(in.site.rankingRowPattern());
    const auto cell = [](const re2::StringPiece& group) {
        return varnel::utf8ToGbk(std::string_view(group.data(), group.size()));
    };
    for (auto _ : state) {
        const std::string utf8 = varnel::gbkToUtf8(in.page);
        std::vector<Row> rows;
        plain.scan(utf8, [&](const std::vector<re2::StringPiece>& caps) {
            rows.push_back({in.site.base() + cell(caps[1]), cell(caps[2]), cell(caps[4]),
                            cell(caps[6]), cell(caps[7])});
        });
        in.sink.clearRows();
        in.sink.appendRows(std::move(rows));
        benchmark::DoNotOptimize(in.sink.rows.data());
    }
    state.counters["rows"] = static_cast<double>(in.sink.rows.size());
}

BENCHMARK(BM_RankingRows)->Arg(50)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RankingRows_Baseline)->Arg(50)->Arg(20000)->Unit(benchmark::kMicrosecond);

// Argument: 0 the ranking pattern, 1 the search pattern.
Text patternFor(std::int64_t which) {
    return which == 0 ? Site(kSite).rankingRowPattern() : Site(kSite).searchRowPattern();
}

// Matching alone: the time a loader spends before its first row.
void matchWhole(benchmark::State& state, const Text& page, const Text& pattern) {
    for (auto _ : state) {
        RegexMatch m;
        m.create(pattern, page);
        benchmark::DoNotOptimize(m.matchCount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

void BM_HostilePage(benchmark::State& state) {
    matchWhole(state, hostilePage(), patternFor(state.range(0)));
}

// Plain RE2 over the same bytes (ASCII, so the same in UTF-8): what the match
// object adds to a scan that finds nothing.
void BM_HostilePage_Baseline(benchmark::State& state) {
    const Text page = hostilePage();
    const PlainScan plain(patternFor(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(plain.scan(page));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

BENCHMARK(BM_HostilePage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostilePage_Baseline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Hostile pages that do end in one row, so the leftmost match spans the whole
// line and its groups are taken by RE2's NFA: 0 the openings page closed by a
// ranking row, 1 a search row whose title holds highlight markup all the way.
Text longMatchPage(std::int64_t which) {
    const Text rest =
        "book/1/\" \n\t\t>\n\t\tT</a></span>\n\t\t<span class=\"Span2\">\n\t\t\t<a href=\"";
    if (which == 0) {
        return hostilePage() + rest + kSite +
               "book/1/2/\" title=\"c\" \n\t\t\t>\n\t\tc\t\t\t</a></span>\n\t\t<span "
               "class=\"Span3\">au</span>\n\t\t<span class=\"Span3\">t</span>\n";
    }
    Text page = "<a href=\"" + kSite + "book/1/\">";
    while (page.size() < kPageBytes) page += "<font color=\"green\"><strong>k</strong></font>";
    return page + "</a></span>\n\t <span>" + varnel::utf8ToGbk("作者：") +
           "<a href=x;\">ab</a></span>";
}

void BM_HostileLongMatch(benchmark::State& state) {
    matchWhole(state, longMatchPage(state.range(0)), patternFor(state.range(0)));
}

// A benign page of the same size, full of rows of the pattern's kind: how
// much longer a hostile page holds the window than an ordinary one.
void BM_HostileLongMatch_Baseline(benchmark::State& state) {
    const Text page = varnel::utf8ToGbk(pageUtf8(state.range(0) == 1, 0, kPageBytes));
    const Text pattern = patternFor(state.range(0));
    int rows = 0;
    for (auto _ : state) {
        RegexMatch m;
        m.create(pattern, page);
        rows = m.matchCount();
    }
    state.counters["rows"] = rows;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

BENCHMARK(BM_HostileLongMatch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileLongMatch_Baseline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

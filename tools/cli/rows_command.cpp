// varnel-cli rows: the rows a loader would list for a saved page or an address.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/failure_wording.h"
#include "catalogue/list_sink.h"
#include "catalogue/loaders.h"
#include "catalogue/pattern_reach.h"
#include "catalogue/site.h"
#include "commands.h"
#include "text/codepage.h"
#include "web/fetch_page.h"

namespace varnel::cli {
namespace {

void usage() {
    std::fputs("usage: varnel-cli rows ranking|latest|search SOURCE --site-base URL [--explain]\n",
               stderr);
}

// Keeps the rows; the search loaders' message and a failed or cut-short
// request go to stderr.
class RowCollector : public catalogue::ListSink {
public:
    std::vector<std::vector<Text>> rows;

    void clearRows() override { rows.clear(); }
    void appendRows(std::vector<catalogue::Row> batch) override {
        for (catalogue::Row& row : batch) rows.push_back(std::move(row));
    }
    void showMessage(const Text& text, const Text& title) override {
        std::fprintf(stderr, "%s: %s\n", gbkToUtf8(title).c_str(), gbkToUtf8(text).c_str());
    }
    void showFailure(const catalogue::LoadFailure& failure) override {
        // The address is the command line's, as typed.
        std::fprintf(stderr, "rows: %s: %s (status %d)\n", failure.address.c_str(),
                     catalogue::failureWords(failure), failure.status);
    }
};

// One line of UTF-8: line feeds, tabs and carriage returns written as \n, \t, \r.
std::string oneLine(const Text& gbk) {
    std::string out;
    for (const char c : gbkToUtf8(gbk)) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

// For a page without rows: how far each row pattern gets on it, so a
// maintainer sees which piece of the site's markup moved.
void explain(const Text& page, const catalogue::Site& site, bool searchFirst) {
    struct Named {
        const char* name;
        Text pattern;
    };
    std::vector<Named> patterns = {{"ranking", site.rankingRowPattern()},
                                   {"search", site.searchRowPattern()}};
    if (searchFirst) std::swap(patterns[0], patterns[1]);
    std::printf("no rows; how far each row pattern gets on this page:\n");
    for (const Named& named : patterns) {
        const catalogue::PatternReach reach = catalogue::patternReach(named.pattern, page);
        std::printf("%s row pattern: ", named.name);
        if (reach.rest.empty()) {
            std::printf("matches whole, first at line %d\n", reach.line);
            continue;
        }
        if (reach.stop == 0) {
            std::printf("not even its first piece matches\n  expected: %s\n",
                        oneLine(reach.rest).c_str());
            continue;
        }
        std::printf("matches %zu of %zu bytes, then stops\n", reach.matched.size(),
                    named.pattern.size());
        std::printf("  matched:  %s\n", oneLine(reach.matched).c_str());
        std::printf("  expected: %s\n", oneLine(reach.rest).c_str());
        std::printf("  page at line %d, byte %d: %s<<HERE>>%s\n", reach.line, reach.stop,
                    oneLine(reach.before).c_str(), oneLine(reach.after).c_str());
    }
}

bool isAddress(const std::string& source) {
    return find(source, "http://", 1, true) == 1 || find(source, "https://", 1, true) == 1;
}

}  // namespace

int runRows(int argc, char* argv[]) {
    std::vector<std::string> positional;
    std::string siteBase;
    bool haveSiteBase = false;
    bool wantExplain = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--explain") == 0) {
            wantExplain = true;
        } else if (std::strcmp(argv[i], "--site-base") == 0) {
            if (i + 1 == argc) {
                usage();
                return 2;
            }
            siteBase = argv[++i];
            haveSiteBase = true;
        } else {
            positional.emplace_back(argv[i]);
        }
    }
    if (positional.size() != 2 || !haveSiteBase || siteBase.empty()) {
        usage();
        return 2;
    }
    const std::string& kind = positional[0];
    catalogue::Layout layout = catalogue::Layout::kRanking;
    if (kind == "latest") {
        layout = catalogue::Layout::kLatest;
    } else if (kind == "search") {
        layout = catalogue::Layout::kSearch;  // as a result page fetched by address lists it
    } else if (kind != "ranking") {
        usage();
        return 2;
    }

    const std::string& source = positional[1];
    catalogue::Answer answer;
    int exitCode = 0;
    if (isAddress(source)) {
        web::FetchResult fetched = web::fetchPage(web::FetchRequest{.url = source});
        const web::Outcome outcome = fetched.outcome;
        // As the windows read it: a page that broke off or ran past the size
        // bound is listed as far as it goes; an error status or no page at
        // all lists nothing.
        answer = catalogue::answerFor(std::move(fetched), source);
        if (answer.failure) {
            std::fprintf(stderr, "rows: %s: %s, HTTP status %d\n", source.c_str(),
                         catalogue::outcomeWords(outcome), answer.failure->status);
            exitCode = 1;
            if (!answer.failure->partial()) return exitCode;
        }
    } else {
        std::ifstream in(source, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "rows: cannot read %s\n", source.c_str());
            return 1;
        }
        const Bytes body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::optional<Text> page = web::decodeBody(body, "");
        if (!page) {
            std::fprintf(stderr, "rows: %s: text could not be converted\n", source.c_str());
            return 1;
        }
        answer.page = std::move(*page);
    }
    const Text& page = answer.page;

    RowCollector list;
    const catalogue::Site site(utf8ToGbk(siteBase));
    catalogue::RowCut(answer, site, layout, catalogue::WhenEmpty::kClearList, list).cutAll();
    for (const auto& row : list.rows) {
        std::string line = "[";
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) line += ",";
            line += jsonQuote(gbkToUtf8(row[c]));
        }
        line += "]\n";
        std::fputs(line.c_str(), stdout);
    }
    if (wantExplain && list.rows.empty()) explain(page, site, kind == "search");
    return exitCode;
}

}  // namespace varnel::cli

// varnel-cli rows: the rows a loader would list for a saved page or an address.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catalogue/list_sink.h"
#include "catalogue/loaders.h"
#include "catalogue/site.h"
#include "commands.h"
#include "text/codepage.h"
#include "web/fetch_page.h"

namespace varnel::cli {
namespace {

void usage() {
    std::fputs("usage: varnel-cli rows ranking|latest|search SOURCE --site-base URL\n", stderr);
}

// Keeps the rows; the search loaders' message goes to stderr.
class RowCollector : public catalogue::ListSink {
public:
    std::vector<std::vector<Text>> rows;

    bool isGone() const override { return false; }
    void clearRows() override { rows.clear(); }
    int appendRow() override {
        rows.emplace_back();
        return static_cast<int>(rows.size()) - 1;
    }
    void setCell(int row, int column, const Text& text) override {
        auto& cells = rows.at(static_cast<std::size_t>(row));
        if (cells.size() <= static_cast<std::size_t>(column)) {
            cells.resize(static_cast<std::size_t>(column) + 1);
        }
        cells[static_cast<std::size_t>(column)] = text;
    }
    void processEvents() override {}
    void showMessage(const Text& text, const Text& title) override {
        std::fprintf(stderr, "%s: %s\n", gbkToUtf8(title).c_str(), gbkToUtf8(text).c_str());
    }
};

bool isAddress(const std::string& source) {
    return find(source, "http://", 1, true) == 1 || find(source, "https://", 1, true) == 1;
}

}  // namespace

int runRows(int argc, char* argv[]) {
    std::vector<std::string> positional;
    std::string siteBase;
    bool haveSiteBase = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--site-base") == 0) {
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
    using Fill = void (*)(const Text&, const catalogue::Site&, catalogue::ListSink&);
    Fill fill = nullptr;
    if (kind == "ranking") fill = catalogue::fillRankingList;
    if (kind == "latest") fill = catalogue::fillLatestUpdates;
    // As a result page fetched by address lists it.
    if (kind == "search") {
        fill = [](const Text& page, const catalogue::Site& site, catalogue::ListSink& list) {
            catalogue::showSearchResult(page, site, catalogue::WhenEmpty::kClearList, list);
        };
    }
    if (fill == nullptr) {
        usage();
        return 2;
    }

    const std::string& source = positional[1];
    Text page;
    if (isAddress(source)) {
        page = web::fetchPage(source);
    } else {
        std::ifstream in(source, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "rows: cannot read %s\n", source.c_str());
            return 1;
        }
        const Bytes body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        page = web::decodeBody(body, "");
    }

    RowCollector list;
    fill(page, catalogue::Site(utf8ToGbk(siteBase)), list);
    for (const auto& row : list.rows) {
        std::string line = "[";
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) line += ",";
            line += jsonQuote(gbkToUtf8(row[c]));
        }
        line += "]\n";
        std::fputs(line.c_str(), stdout);
    }
    return 0;
}

}  // namespace varnel::cli

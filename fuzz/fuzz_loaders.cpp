// The loaders' fill functions on a random page, with a fixed site base and
// with one taken from the input: its last byte says how many bytes before it
// form the site base. With the second, each list is also cut a row a slice and
// the cut dropped midway, or run to the end of a page told as cut short.
#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "catalogue/loaders.h"
#include "fuzz/fuzz_input.h"
#include "text/codepage.h"

using namespace varnel;
using catalogue::ListSink;

namespace {

using catalogue::Layout;

bool asciiEqualIgnoringCase(char a, char b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(a) == lower(b);
}

// Whether page[..end) ends with `literal` as the row pattern reads it: letters
// in any case, and each "." of the site base standing for any one character
// but a line feed (one byte, or a code page 936 pair).
bool endsWithLiteral(std::string_view page, std::size_t end, std::string_view literal) {
    if (literal.empty()) return true;
    const char want = literal.back();
    const std::string_view rest = literal.substr(0, literal.size() - 1);
    if (end == 0) return false;
    if (want == '.') {
        const auto last = static_cast<unsigned char>(page[end - 1]);
        // One byte: ASCII, or 0x80 and 0xFF, which code page 936 reads alone.
        if (last != '\n' && (last <= 0x80 || last == 0xFF) && endsWithLiteral(page, end - 1, rest))
            return true;
        if (end < 2) return false;
        const auto lead = static_cast<unsigned char>(page[end - 2]);
        return lead >= 0x81 && lead <= 0xFE && last >= 0x40 && last != 0x7F && last != 0xFF &&
               endsWithLiteral(page, end - 2, rest);
    }
    return asciiEqualIgnoringCase(page[end - 1], want) && endsWithLiteral(page, end - 1, rest);
}

// A base that the row patterns take as plain text, apart from its dots.
bool isPlainBase(std::string_view base) {
    return std::all_of(base.begin(), base.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == ':' || c == '/' || c == '.' || c == '_' || c == '-';
    });
}

// Checks what a list could not take (rows of more or fewer cells than its
// columns, empty batches, anything after the load told its end) and, when the
// page text comes back from matching unchanged, what a reading of the page by
// hand gives: every cell is a piece of the page, and with a plain site base
// each row rests on the site's row markup, rows in page order. It also keeps
// the calls, a row a line, so two cuts of one page can be compared.
class CheckingSink : public ListSink {
public:
    CheckingSink(const Text& siteBase, Layout layout, const Text* page, bool readMarkup)
        : siteBase_(siteBase),
          layout_(layout),
          columns_(layout == Layout::kSearch ? 3 : 5),
          page_(page),
          readMarkup_(page != nullptr && readMarkup) {}

    // "clear", "message", "failure", and each row as its cells.
    std::vector<Text> log;
    std::vector<std::size_t> batches;

    void clearRows() override {
        FUZZ_CHECK(!ended_ && !listed_);  // once, before the rows
        log.emplace_back("clear");
        from_ = 0;
    }
    void appendRows(std::vector<catalogue::Row> rows) override {
        FUZZ_CHECK(!ended_);
        FUZZ_CHECK(!rows.empty());
        FUZZ_CHECK(!log.empty() && log.front() == "clear");
        listed_ = true;
        batches.push_back(rows.size());
        for (const catalogue::Row& row : rows) checkRow(row);
    }
    void showMessage(const Text& text, const Text& title) override {
        FUZZ_CHECK(!ended_ && !listed_);
        FUZZ_CHECK(layout_ == Layout::kSearch);
        FUZZ_CHECK(text == catalogue::kNoNovelFoundMessage && title == catalogue::kNoticeTitle);
        log.emplace_back("message");
        ended_ = true;
    }
    void showFailure(const catalogue::LoadFailure& failure) override {
        FUZZ_CHECK(!ended_);
        // Told after the rows a partial page holds, or instead of a page
        // that had none.
        FUZZ_CHECK(failure.beforeFirstRow == !listed_);
        log.emplace_back(failure.beforeFirstRow ? "failure before rows" : "failure");
        ended_ = true;
    }

private:
    void checkRow(const catalogue::Row& row) {
        FUZZ_CHECK(row.size() == static_cast<std::size_t>(columns_));
        Text line;
        // A cell that may have been cut is only the start of its capture:
        // the markup after it cannot be looked for.
        bool cut = false;
        for (std::size_t column = 0; column < row.size(); ++column) {
            const Text& text = row[column];
            FUZZ_CHECK(!fuzz::hasZero(text));
            FUZZ_CHECK(text.size() <= catalogue::kMaxCellBytes);
            FUZZ_CHECK(column != 0 || text.starts_with(siteBase_));
            // The search title joins three captures; every other cell holds one.
            if (page_ != nullptr && !(layout_ == Layout::kSearch && column == 1)) {
                const std::string_view captured =
                    std::string_view(text).substr(column == 0 ? siteBase_.size() : 0);
                FUZZ_CHECK(page_->find(captured) != Text::npos);
            }
            cut = cut || text.size() + 1 >= catalogue::kMaxCellBytes;
            line += text;
            line += '\0';  // no cell holds one
        }
        log.push_back(std::move(line));
        if (readMarkup_ && !cut) checkRowMarkup(row);
    }

    // The next place at or after from_ where `piece` stands in the page; moves
    // from_ past it.
    std::size_t next(const Text& piece) {
        const std::size_t at = page_->find(piece, from_);
        FUZZ_CHECK(at != Text::npos);
        from_ = at + piece.size();
        return at;
    }

    // The first link of the row: "<a href=\"", the site base, the path and
    // what follows it; moves from_ past it. False when the page has none.
    bool nextLink(const Text& path, const Text& after) {
        const Text literal = "<a href=\"" + siteBase_;
        for (std::size_t at = page_->find(path + after, from_); at != Text::npos;
             at = page_->find(path + after, at + 1)) {
            if (endsWithLiteral(*page_, at, literal)) {
                from_ = at + path.size() + after.size();
                return true;
            }
        }
        return false;
    }

    // The literal text around each capture, as the site writes a row; only
    // pieces without letters, which the patterns match in any case.
    void checkRowMarkup(const catalogue::Row& cells) {
        FUZZ_CHECK(cells[0].starts_with(siteBase_));
        const Text path = cells[0].substr(siteBase_.size());
        if (layout_ == Layout::kSearch) {
            FUZZ_CHECK(nextLink(path, "/\">"));
            next(";\">" + cells[2] + "</");
            return;
        }
        FUZZ_CHECK(nextLink(path, "/\" \n\t\t>\n\t\t" + cells[1] + "</"));
        if (layout_ == Layout::kRanking) {
            next("=\"" + cells[2] + "\" \n\t\t\t>\n\t\t");
        } else {
            next(">\n\t\t" + cells[2] + "\t\t\t</");
        }
        next("\">" + cells[3] + "</");
        next("\">" + cells[4] + "</");
    }

    Text siteBase_;
    Layout layout_;
    int columns_;
    const Text* page_;
    bool readMarkup_;
    std::size_t from_ = 0;  // where the next row's markup may start
    bool listed_ = false;   // rows have come
    bool ended_ = false;    // the end was told: a message or a failure
};

struct Kind {
    Layout layout;
    catalogue::WhenEmpty whenEmpty;
};
constexpr Kind kKinds[] = {{Layout::kRanking, catalogue::WhenEmpty::kClearList},
                           {Layout::kLatest, catalogue::WhenEmpty::kClearList},
                           {Layout::kSearch, catalogue::WhenEmpty::kClearList},
                           {Layout::kSearch, catalogue::WhenEmpty::kKeepRows}};

// The whole page at once, as the synchronous loaders list it.
void fill(const Text& page, const catalogue::Site& site, Kind kind, CheckingSink& list) {
    const catalogue::Answer answer{.page = page, .failure = std::nullopt};
    catalogue::RowCut(answer, site, kind.layout, kind.whenEmpty, list).cutAll();
}

// Every kind of list from the page, at once. With `slices`, each is also cut
// a row a slice, stopped after that many (-1: to the end, the page then told
// as cut short when `partial`): the rows so far are those of the whole page
// up to there.
void fillAll(const Text& page, const Text& siteBase, bool exact, int slices = 0,
             bool partial = false) {
    // Captures come back as they stand in the page when the page survives the
    // trip through UTF-8 that matching takes.
    const Text* check = exact && utf8ToGbk(gbkToUtf8(page)) == page ? &page : nullptr;
    const bool markup = isPlainBase(siteBase);
    const catalogue::Site site(siteBase);
    for (const Kind kind : kKinds) {
        CheckingSink whole(siteBase, kind.layout, check, markup);
        fill(page, site, kind, whole);
        FUZZ_CHECK(whole.batches.size() <= 1);  // all at once
        if (slices == 0) continue;

        catalogue::Answer answer{.page = page, .failure = std::nullopt};
        if (partial)
            answer.failure = catalogue::LoadFailure{.kind = catalogue::FailureKind::kCutShort};
        CheckingSink sliced(siteBase, kind.layout, check, markup);
        {
            catalogue::RowCut cut(answer, site, kind.layout, kind.whenEmpty, sliced);
            for (int n = 0; n != slices && cut.cutSlice(std::chrono::microseconds(0)); ++n) {
            }
        }  // dropped midway: nothing more comes
        for (const std::size_t batch : sliced.batches) FUZZ_CHECK(batch == 1);
        std::vector<Text> expected = whole.log;
        if (partial) {
            const bool rows = whole.batches.size() == 1;
            // Without rows a page cut short failed: no message, nor kept rows cleared.
            if (!rows) {
                expected.clear();
                if (kind.whenEmpty == catalogue::WhenEmpty::kClearList)
                    expected.emplace_back("clear");
            }
            expected.emplace_back(rows ? "failure" : "failure before rows");
        }
        if (slices < 0) {
            FUZZ_CHECK(sliced.log == expected);
        } else {
            FUZZ_CHECK(sliced.log.size() <= expected.size());
            FUZZ_CHECK(std::equal(sliced.log.begin(), sliced.log.end(), expected.begin()));
            // One row a slice, the first slice clearing the list first.
            FUZZ_CHECK(sliced.batches.size() <= static_cast<std::size_t>(slices));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::asBytes(data, size);
    // The base the fixture pages link to.
    fillAll(fuzz::withoutZeros(input), "http://novels.test/", true);
    if (input.empty()) return 0;

    const std::size_t baseLength =
        std::min<std::size_t>(static_cast<unsigned char>(input.back()) % 64, input.size() - 1);
    const std::string_view rest = input.substr(0, input.size() - 1);
    const Text siteBase = fuzz::withoutZeros(rest.substr(rest.size() - baseLength));
    const Text page = fuzz::withoutZeros(rest.substr(0, rest.size() - baseLength));
    // Cut a row a slice as well: stopped after one to three slices, or to the
    // end, the page then complete or cut short.
    const int slices = input.size() % 2 == 0 ? 1 + static_cast<int>(input.size() / 2 % 3) : -1;
    const bool partial = input.size() % 4 == 3;
    // A base holding \C could cut a character in two.
    fillAll(page, siteBase, siteBase.find("\\C") == Text::npos, slices, partial);
    return 0;
}

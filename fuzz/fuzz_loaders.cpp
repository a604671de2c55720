// The loaders' fill functions on a random page, with a fixed site base and
// with one taken from the input: its last byte says how many bytes before it
// form the site base.
#include <algorithm>

#include "catalogue/loaders.h"
#include "fuzz/fuzz_input.h"
#include "text/codepage.h"

using namespace varnel;
using catalogue::ListSink;

namespace {

enum class Layout { kRanking, kLatest, kSearch };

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

// Checks what a list view could not take (cells of rows it does not have,
// columns beyond its own, calls after it went away) and, when the page text
// comes back from matching unchanged, what a reading of the page by hand
// gives: every cell is a piece of the page, and with a plain site base each
// row rests on the site's row markup, rows in page order.
class CheckingSink : public ListSink {
public:
    CheckingSink(const Text& siteBase, Layout layout, int goneAfter, const Text* page,
                 bool readMarkup)
        : siteBase_(siteBase),
          layout_(layout),
          columns_(layout == Layout::kSearch ? 3 : 5),
          goneAfter_(goneAfter),
          page_(page),
          readMarkup_(page != nullptr && readMarkup),
          cells_(static_cast<std::size_t>(columns_)) {}

    bool isGone() const override { return goneAfter_ >= 0 && events_ > goneAfter_; }
    void clearRows() override {
        FUZZ_CHECK(!isGone());
        rows_ = 0;
        from_ = 0;
    }
    int appendRow() override {
        FUZZ_CHECK(!isGone());
        return rows_++;
    }
    void setCell(int row, int column, const Text& text) override {
        FUZZ_CHECK(!isGone());
        FUZZ_CHECK(row >= 0 && row < rows_ && column >= 0 && column < columns_);
        FUZZ_CHECK(!fuzz::hasZero(text));
        FUZZ_CHECK(text.size() <= catalogue::kMaxCellBytes);
        // The search title joins three captures; every other cell holds one.
        if (page_ != nullptr && !(layout_ == Layout::kSearch && column == 1)) {
            const std::string_view captured =
                std::string_view(text).substr(column == 0 ? siteBase_.size() : 0);
            FUZZ_CHECK(page_->find(captured) != Text::npos);
        }
        cells_[static_cast<std::size_t>(column)] = text;
        // A cell that may have been cut is only the start of its capture:
        // the markup after it cannot be looked for.
        if (column == 0) cut_ = false;
        cut_ = cut_ || text.size() + 1 >= catalogue::kMaxCellBytes;
        if (readMarkup_ && column == columns_ - 1 && !cut_) checkRowMarkup();
    }
    void processEvents() override { ++events_; }
    void showMessage(const Text& text, const Text& title) override {
        FUZZ_CHECK(!isGone());
        FUZZ_CHECK(layout_ == Layout::kSearch);
        FUZZ_CHECK(text == catalogue::kNoNovelFoundMessage && title == catalogue::kNoticeTitle);
    }
    // A page in hand was fetched by nobody: nothing can have failed.
    void showFailure(const catalogue::LoadFailure&) override { FUZZ_CHECK(false); }

private:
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
    void checkRowMarkup() {
        FUZZ_CHECK(cells_[0].starts_with(siteBase_));
        const Text path = cells_[0].substr(siteBase_.size());
        if (layout_ == Layout::kSearch) {
            FUZZ_CHECK(nextLink(path, "/\">"));
            next(";\">" + cells_[2] + "</");
            return;
        }
        FUZZ_CHECK(nextLink(path, "/\" \n\t\t>\n\t\t" + cells_[1] + "</"));
        if (layout_ == Layout::kRanking) {
            next("=\"" + cells_[2] + "\" \n\t\t\t>\n\t\t");
        } else {
            next(">\n\t\t" + cells_[2] + "\t\t\t</");
        }
        next("\">" + cells_[3] + "</");
        next("\">" + cells_[4] + "</");
    }

    Text siteBase_;
    Layout layout_;
    int columns_;
    int goneAfter_;
    const Text* page_;
    bool readMarkup_;
    std::vector<Text> cells_;
    std::size_t from_ = 0;  // where the next row's markup may start
    bool cut_ = false;      // a cell of this row may have been cut
    int rows_ = 0;
    int events_ = 0;
};

void fillAll(const Text& page, const Text& siteBase, int goneAfter, bool exact) {
    // Captures come back as they stand in the page when the page survives the
    // trip through UTF-8 that matching takes.
    const Text* check = exact && utf8ToGbk(gbkToUtf8(page)) == page ? &page : nullptr;
    const bool markup = isPlainBase(siteBase);
    const catalogue::Site site(siteBase);
    CheckingSink ranking(siteBase, Layout::kRanking, goneAfter, check, markup);
    catalogue::fillRankingList(page, site, ranking);
    CheckingSink latest(siteBase, Layout::kLatest, goneAfter, check, markup);
    catalogue::fillLatestUpdates(page, site, latest);
    CheckingSink search(siteBase, Layout::kSearch, goneAfter, check, markup);
    catalogue::showSearchResult(page, site, catalogue::WhenEmpty::kClearList, search);
    CheckingSink shown(siteBase, Layout::kSearch, goneAfter, check, markup);
    catalogue::showSearchResult(page, site, catalogue::WhenEmpty::kKeepRows, shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::asBytes(data, size);
    // The base the fixture pages link to.
    fillAll(fuzz::withoutZeros(input), "http://novels.test/", -1, true);
    if (input.empty()) return 0;

    const std::size_t baseLength =
        std::min<std::size_t>(static_cast<unsigned char>(input.back()) % 64, input.size() - 1);
    const std::string_view rest = input.substr(0, input.size() - 1);
    const Text siteBase = fuzz::withoutZeros(rest.substr(rest.size() - baseLength));
    const Text page = fuzz::withoutZeros(rest.substr(0, rest.size() - baseLength));
    // The list goes away after the first row now and then.
    // A base holding \C could cut a character in two.
    fillAll(page, siteBase, input.size() % 2 == 0 ? 1 : -1, siteBase.find("\\C") == Text::npos);
    return 0;
}

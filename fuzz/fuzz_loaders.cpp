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

// Checks what a list view could not take: cells of rows it does not have,
// columns beyond its own, an address that does not start with the site base.
class CheckingSink : public ListSink {
public:
    // page: when given, every cell holding one capture must be a piece of it.
    CheckingSink(const Text& siteBase, int columns, int goneAfter, const Text* page)
        : siteBase_(siteBase), columns_(columns), goneAfter_(goneAfter), page_(page) {}

    bool isGone() const override { return goneAfter_ >= 0 && events_ > goneAfter_; }
    void clearRows() override {
        FUZZ_CHECK(!isGone());
        rows_ = 0;
    }
    int appendRow() override {
        FUZZ_CHECK(!isGone());
        return rows_++;
    }
    void setCell(int row, int column, const Text& text) override {
        FUZZ_CHECK(!isGone());
        FUZZ_CHECK(row >= 0 && row < rows_ && column >= 0 && column < columns_);
        FUZZ_CHECK(!fuzz::hasZero(text));
        if (column == 0) FUZZ_CHECK(text.starts_with(siteBase_));
        // The search title joins three captures; every other cell holds one.
        if (page_ != nullptr && !(columns_ == 3 && column == 1)) {
            const std::string_view captured =
                std::string_view(text).substr(column == 0 ? siteBase_.size() : 0);
            FUZZ_CHECK(page_->find(captured) != Text::npos);
        }
    }
    void processEvents() override { ++events_; }
    void showMessage(const Text& text, const Text& title) override {
        FUZZ_CHECK(!isGone());
        FUZZ_CHECK(text == catalogue::kNoNovelFoundMessage && title == catalogue::kNoticeTitle);
    }
    // A page in hand was fetched by nobody: nothing can have failed.
    void showFailure(const catalogue::LoadFailure&) override { FUZZ_CHECK(false); }

private:
    Text siteBase_;
    int columns_;
    int goneAfter_;
    const Text* page_;
    int rows_ = 0;
    int events_ = 0;
};

void fillAll(const Text& page, const Text& siteBase, int goneAfter, bool exact) {
    // Captures come back as they stand in the page when the page survives the
    // trip through UTF-8 that matching takes.
    const Text* check = exact && utf8ToGbk(gbkToUtf8(page)) == page ? &page : nullptr;
    const catalogue::Site site(siteBase);
    CheckingSink ranking(siteBase, 5, goneAfter, check);
    catalogue::fillRankingList(page, site, ranking);
    CheckingSink latest(siteBase, 5, goneAfter, check);
    catalogue::fillLatestUpdates(page, site, latest);
    CheckingSink search(siteBase, 3, goneAfter, check);
    catalogue::showSearchResult(page, site, catalogue::WhenEmpty::kClearList, search);
    CheckingSink shown(siteBase, 3, goneAfter, check);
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

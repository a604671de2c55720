#include "catalogue/regex_match.h"

#include <algorithm>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/regex_engine.h"
#include "text/codepage.h"

namespace varnel::catalogue {
namespace {

const Text& quoteMarker() {
    static const Text marker = utf8ToGbk("#引号");
    return marker;
}

std::size_t charLength(std::string_view utf8, std::size_t at) {
    if (at >= utf8.size()) return 1;
    const auto b = static_cast<unsigned char>(utf8[at]);
    const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return std::min(n, utf8.size() - at);
}

// 16-bit characters in utf8[from, to), two for one outside the BMP: a match's
// character index counts so. Code page 936 spends as many bytes or more on
// each, so the index taken as a byte position never lies after the match.
int utf16Units(std::string_view utf8, std::size_t from, std::size_t to) {
    int units = 0;
    for (std::size_t i = from; i < to && i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if ((b & 0xC0) != 0x80) ++units;
        if (b >= 0xF0) ++units;  // outside the BMP: a surrogate pair
    }
    return units;
}

// The last few compiled patterns, kept for reuse. A loader asks for the same
// row pattern with every page; a kept program skips the compile and keeps
// the DFA states it built on earlier pages, which is most of the cost of a
// short page. Few entries: the program has two row patterns, and each entry
// may hold up to kMaxMem of DFA states.
constexpr std::size_t kKeptPrograms = 4;

std::shared_ptr<const re2::RE2> compiled(const std::string& source, bool caseSensitive) {
    static std::mutex mutex;
    static std::list<std::pair<std::pair<std::string, bool>, std::shared_ptr<const re2::RE2>>>
        kept;  // most recently used first
    const std::pair<std::string, bool> key(source, caseSensitive);
    {
        const std::lock_guard lock(mutex);
        for (auto it = kept.begin(); it != kept.end(); ++it) {
            if (it->first == key) {
                kept.splice(kept.begin(), kept, it);
                return kept.front().second;
            }
        }
    }
    auto re = std::make_shared<const re2::RE2>(source, regexOptions(caseSensitive));
    const std::lock_guard lock(mutex);
    kept.emplace_front(key, re);
    if (kept.size() > kKeptPrograms) kept.pop_back();
    return re;
}

}  // namespace

struct RegexMatch::Engine {
    Text pattern;  // as written to the engine, code page 936
    bool ignoreCase = true;
    // Immutable once built and safe to share: RE2 matches from many owners at once.
    std::shared_ptr<const re2::RE2> re;
};

struct RegexMatch::Results {
    Text ownSubject;           // the object's copy of the subject; empty when it borrows it
    std::string_view subject;  // code page 936, as given
    std::string ownUtf8;       // the subject in UTF-8, unless it is ASCII and so the same
    std::string_view utf8;     // the subject as the engine sees it
    int groups = 0;
    // Per match, (groups + 1) pairs of byte offset and length in utf8; group 0
    // is the whole match and a group that took no part has offset -1.
    std::vector<std::ptrdiff_t> spans;
    // Per match, its start in 16-bit characters; counted only when a position
    // is asked for, up to the match asked about, so the count stays linear.
    std::vector<int> firstIndex;
    std::vector<re2::StringPiece> caps;  // the groups of the match being found

    // Where the search for the next match goes on; searching ends at the
    // subject's end, or after one match when not global.
    bool global = true;
    bool done = false;
    std::size_t from = 0;
    std::size_t counted = 0;  // utf8 counted into firstIndex up to here
    int units = 0;

    // Views into the strings above: made in place, never copied or moved.
    Results() = default;
    Results(const Results&) = delete;
    Results& operator=(const Results&) = delete;

    void setSubject(std::string_view gbk) {
        subject = gbk;
        if (isAscii(gbk)) {
            utf8 = gbk;  // the same bytes in both code pages
        } else {
            ownUtf8 = gbkToUtf8(gbk);
            utf8 = ownUtf8;
        }
    }

    int found() const {
        return static_cast<int>(spans.size() / (2 * static_cast<std::size_t>(groups + 1)));
    }
    // Finds matches until there are `n` (or every match when n < 0); false
    // when the subject holds fewer.
    bool findUpTo(const re2::RE2& re, int n) {
        while (!done && (n < 0 || found() < n)) findNext(re);
        return n < 0 || found() >= n;
    }
    void findNext(const re2::RE2& re) {
        const int slots = groups + 1;
        caps.resize(static_cast<std::size_t>(slots));
        const re2::StringPiece text(utf8.data(), utf8.size());
        if (from > text.size() ||
            !re.Match(text, from, text.size(), re2::RE2::UNANCHORED, caps.data(), slots)) {
            done = true;
            return;
        }
        for (const auto& cap : caps) {
            spans.push_back(cap.data() == nullptr ? -1 : cap.data() - text.data());
            spans.push_back(static_cast<std::ptrdiff_t>(cap.size()));
        }
        const auto start = static_cast<std::size_t>(caps[0].data() - text.data());
        const std::size_t end = start + caps[0].size();
        // Resume where the match ended; an empty match moves on one character.
        from = caps[0].empty() ? end + charLength(utf8, end) : end;
        if (!global) done = true;
    }

    // The start of found match `index` in 16-bit characters.
    int firstIndexOf(int index) {
        while (firstIndex.size() < static_cast<std::size_t>(index)) {
            const auto start =
                static_cast<std::size_t>(spans[at(static_cast<int>(firstIndex.size()) + 1, 0)]);
            units += utf16Units(utf8, counted, start);
            counted = start;
            firstIndex.push_back(units);
        }
        return firstIndex[static_cast<std::size_t>(index - 1)];
    }

    std::size_t at(int index, int group) const {
        return (static_cast<std::size_t>(index - 1) * static_cast<std::size_t>(groups + 1) +
                static_cast<std::size_t>(group)) *
               2;
    }
    std::string_view text(int index, int group) const {
        const std::size_t i = at(index, group);
        if (spans[i] < 0) return {};
        return utf8.substr(static_cast<std::size_t>(spans[i]),
                           static_cast<std::size_t>(spans[i + 1]));
    }
};

RegexMatch::RegexMatch() = default;
RegexMatch::~RegexMatch() = default;
RegexMatch::RegexMatch(const RegexMatch& other) = default;
RegexMatch& RegexMatch::operator=(const RegexMatch& other) = default;

bool RegexMatch::start(const Text& pattern, const Text& subject, bool caseSensitive, bool multiline,
                       bool global, bool quoteMarker, bool borrow) {
    auto engine = std::make_shared<Engine>();
    engine->ignoreCase = !caseSensitive;
    engine->pattern =
        quoteMarker ? replaceAll(pattern, varnel::catalogue::quoteMarker(), "\"") : pattern;
    // Perl mode keeps ^ and $ at the ends of the text unless (?m) asks for lines.
    std::string source = multiline ? "(?m)" : "";
    source += toUtf8(engine->pattern);
    engine->re = compiled(source, caseSensitive);

    std::shared_ptr<Results> results;
    if (engine->re->ok()) {
        results = std::make_shared<Results>();
        if (borrow) {
            results->setSubject(subject);
        } else {
            results->ownSubject = subject;
            results->setSubject(results->ownSubject);
        }
        results->groups = engine->re->NumberOfCapturingGroups();
        results->global = global;
    }
    engine_ = std::move(engine);
    matches_ = std::move(results);
    return matches_ != nullptr;
}

bool RegexMatch::create(const Text& pattern, const Text& subject, bool caseSensitive,
                        bool multiline, bool global, bool quoteMarker) {
    const bool compiled =
        start(pattern, subject, caseSensitive, multiline, global, quoteMarker, false);
    if (compiled) matches_->findUpTo(*engine_->re, -1);
    return compiled;
}

bool RegexMatch::createOnDemand(const Text& pattern, const Text& subject) {
    return start(pattern, subject, false, true, true, false, true);
}

bool RegexMatch::hasMatch(int index) const {
    return index >= 1 && matches_ && matches_->findUpTo(*engine_->re, index);
}

Text RegexMatch::patternText() const { return engine_ ? engine_->pattern : Text(); }

Text RegexMatch::replace(const Text& replacement) const {
    if (!matches_) return {};
    Results& r = *matches_;
    r.findUpTo(*engine_->re, -1);
    const int n = r.found();
    if (n == 0) return Text(r.subject);
    const std::string repl = toUtf8(replacement);
    const std::string_view all = r.utf8;
    std::string out;
    out.reserve(all.size());
    std::size_t done = 0;
    for (int i = 1; i <= n; ++i) {
        const std::size_t start = static_cast<std::size_t>(r.spans[r.at(i, 0)]);
        const std::string_view whole = r.text(i, 0);
        const std::size_t end = start + whole.size();
        out.append(all.substr(done, start - done));
        for (std::size_t k = 0; k < repl.size(); ++k) {
            const char c = repl[k];
            if (c != '$' || k + 1 == repl.size()) {
                out.push_back(c);
                continue;
            }
            const char d = repl[k + 1];
            if (d == '$') {
                out.push_back('$');
                ++k;
            } else if (d == '&') {
                out.append(whole);
                ++k;
            } else if (d == '`') {
                out.append(all.substr(0, start));
                ++k;
            } else if (d == '\'') {
                out.append(all.substr(end));
                ++k;
            } else if (d >= '0' && d <= '9') {
                // Two digits when they name a group, else one; a $n naming no
                // group stays literal.
                const int one = d - '0';
                if (k + 2 < repl.size() && repl[k + 2] >= '0' && repl[k + 2] <= '9') {
                    const int two = one * 10 + (repl[k + 2] - '0');
                    if (two >= 1 && two <= r.groups) {
                        out.append(r.text(i, two));
                        k += 2;
                        continue;
                    }
                }
                if (one >= 1 && one <= r.groups) {
                    out.append(r.text(i, one));
                    ++k;
                } else {
                    out.push_back('$');
                }
            } else {
                out.push_back('$');
            }
        }
        done = end;
    }
    out.append(all.substr(done));
    return fromUtf8(out);
}

int RegexMatch::matchCount() const {
    if (!matches_) return 0;
    matches_->findUpTo(*engine_->re, -1);
    return matches_->found();
}

Text RegexMatch::spanText(int index, int group, int* position) const {
    if (!hasMatch(index) || group < 0 || group > matches_->groups) {
        if (position != nullptr) *position = -1;
        return {};
    }
    Text value = fromUtf8(matches_->text(index, group));
    if (position != nullptr) {
        // The match's character index taken as a byte position: it never lies
        // after the match, so the search finds this text at or a little before it.
        const int start = matches_->firstIndexOf(index);
        *position = find(matches_->subject, value, start, engine_->ignoreCase) - 1;
    }
    return value;
}

Text RegexMatch::matchText(int index, int* position) const { return spanText(index, 0, position); }

Text RegexMatch::subMatchText(int index, int group, int* position) const {
    if (group < 1) {
        if (position != nullptr) *position = -1;
        return {};
    }
    return spanText(index, group, position);
}

int RegexMatch::subMatchCount() const { return hasMatch(1) ? matches_->groups : 0; }

}  // namespace varnel::catalogue

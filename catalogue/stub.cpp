// Placeholder until the loaders land; keeps the windows linking.
#include "loaders.h"
#include "regex_match.h"

namespace varnel::catalogue {
const Text kNoNovelFoundMessage;
const Text kNoticeTitle;
Text rankingRowPattern(const Text&) { return {}; }
Text searchRowPattern(const Text&) { return {}; }
// Each of these three loaders calls clearRows once and appends no rows, so the list ends empty
// with no message or failure.
void loadRankingList(const Text&, const Text&, ListSink& list) { list.clearRows(); }
void loadLatestUpdates(const Text&, const Text&, ListSink& list) { list.clearRows(); }
void loadSearchPage(const Text&, const Text&, ListSink& list) { list.clearRows(); }
// Leaves the list exactly as it was, not even clearing it.
void showSearchResult(const Text&, const Text&, ListSink&) {}
RegexMatch::RegexMatch() = default;
RegexMatch::~RegexMatch() = default;
// Ignores the pattern, subject and flags and reports failure; the accessors below answer zero
// matches, zero groups and empty texts, and never write through the position pointer.
bool RegexMatch::create(const Text&, const Text&, bool, bool, bool, bool) { return false; }
Text RegexMatch::patternText() const { return {}; }
Text RegexMatch::replace(const Text&) const { return {}; }
int RegexMatch::matchCount() const { return 0; }
Text RegexMatch::matchText(int, int*) const { return {}; }
Text RegexMatch::subMatchText(int, int, int*) const { return {}; }
int RegexMatch::subMatchCount() const { return 0; }
}  // namespace varnel::catalogue

// Scripted answers that name servers whose addresses are known only once they
// run: marks such as BASE and OTHER stand for those addresses in the script.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/loopback_server.h"

namespace varnel::test {

// Each mark and the address it stands for.
using SiteMarks = std::vector<std::pair<std::string, std::string>>;

// The text with every occurrence of each mark replaced by its address.
inline std::string filled(std::string text, const SiteMarks& marks) {
    for (const auto& [mark, value] : marks)
        for (std::size_t at = text.find(mark); at != std::string::npos;
             at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
    return text;
}

inline std::vector<std::string> filled(const std::vector<std::string>& texts,
                                       const SiteMarks& marks) {
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (const std::string& text : texts) out.push_back(filled(text, marks));
    return out;
}

// A table of cases run on `Fixture`, with a second server beside the
// fixture's own for answers that lead elsewhere.
template <class Fixture, class Case>
class WithOtherServer : public Fixture, public testing::WithParamInterface<Case> {
protected:
    LoopbackServer other;
};

}  // namespace varnel::test

// Fixture pages, kept in UTF-8 so they read well; the loaders get code page 936.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/site.h"
#include "text/codepage.h"

namespace varnel::test {

// The site every link of the fixture pages points into.
inline const catalogue::Site kFixtureSite{"http://novels.test/"};

inline std::string readFixtureUtf8(const std::string& name) {
    std::ifstream in(std::string(VARNEL_CATALOGUE_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline Text fixturePage(const std::string& name) { return utf8ToGbk(readFixtureUtf8(name)); }

using Rows = std::vector<std::vector<std::string>>;

// Rows in UTF-8, for readable failure messages.
template <typename RowList>
Rows toUtf8Rows(const RowList& rows) {
    Rows out;
    for (const auto& row : rows) {
        out.emplace_back();
        for (const auto& cell : row) out.back().push_back(gbkToUtf8(cell));
    }
    return out;
}

}  // namespace varnel::test

// The words of a failure are quoted by the windows' notices, the tool's
// output and its manual: each kind keeps its own, whole or cut before a row.
#include "catalogue/failure_wording.h"

#include <gtest/gtest.h>

#include <string>

#include "text/codepage.h"

namespace varnel::catalogue {
namespace {

TEST(FailureWording, EachKindHasItsReasonAndWords) {
    const struct {
        FailureKind kind;
        bool beforeFirstRow;
        const char* reason;
        const char* words;
    } cases[] = {
        {FailureKind::kCannotConnect, false, "无法连接到网站。", "cannot connect"},
        {FailureKind::kNoAnswer, false, "网站没有响应。", "no answer"},
        {FailureKind::kHttpError, false, "网站返回了错误 503。", "HTTP error"},
        {FailureKind::kCutShort, false, "与网站的连接中断了，列表可能不完整。",
         "cut short, the list may be incomplete"},
        {FailureKind::kCutShort, true, "与网站的连接中断了，什么也没有读到。",
         "cut short, the list may be incomplete"},
        {FailureKind::kTooLarge, false, "网页太大，只读取了一部分，列表可能不完整。",
         "too large, the list may be incomplete"},
        {FailureKind::kTooLarge, true, "网页太大，读到的部分里没有小说。",
         "too large, the list may be incomplete"},
        {FailureKind::kBadRedirect, false, "网站的跳转无法跟随。", "redirect leads nowhere"},
        {FailureKind::kBadCertificate, false, "网站的安全证书无效。", "certificate invalid"},
        {FailureKind::kMalformed, false, "网站的应答不合规范，无法读取网页。", "malformed answer"},
        {FailureKind::kBadCoding, false, "网站发送的网页经过压缩，无法解开。",
         "compressed in a way that cannot be read"},
        {FailureKind::kUnreadableText, false, "网页的文字无法转换。",
         "text could not be converted"},
        // Only a page that came in part reads differently without rows.
        {FailureKind::kNoAnswer, true, "网站没有响应。", "no answer"},
    };
    for (const auto& c : cases) {
        const LoadFailure failure{
            .kind = c.kind, .status = 503, .address = {}, .beforeFirstRow = c.beforeFirstRow};
        EXPECT_EQ(gbkToUtf8(failureReason(failure)), c.reason);
        EXPECT_STREQ(failureWords(failure), c.words) << c.reason;
    }
}

// The tool names the exchange's own end where one failure covers several,
// and the failure's words otherwise.
TEST(FailureWording, OutcomesNameTheExchangesEnd) {
    const struct {
        web::Outcome outcome;
        const char* words;
    } cases[] = {
        {web::Outcome::kOk, "answered"},
        {web::Outcome::kTimedOut, "timed out"},
        {web::Outcome::kConnectionLost, "connection lost"},
        {web::Outcome::kBodyCut, "body cut at the size bound"},
        {web::Outcome::kCannotConnect, "cannot connect"},
        {web::Outcome::kHttpError, "HTTP error"},
        {web::Outcome::kBadRedirect, "redirect leads nowhere"},
        {web::Outcome::kUnreadableText, "text could not be converted"},
    };
    for (const auto& c : cases) EXPECT_STREQ(outcomeWords(c.outcome), c.words);
}

}  // namespace
}  // namespace varnel::catalogue

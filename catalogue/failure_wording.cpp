/*
 * Puts a load failure into words. Each FailureKind has a Chinese reason for the user, which is
 * converted from UTF-8 to code page 936, and English words for the command-line tool. Some kinds
 * also have a second reason for a page that broke off before its first row. failureReason chooses
 * the reason and adds the status for HTTP errors. outcomeWords gives an exchange's own words where
 * several outcomes share one failure kind.
 */
#include "catalogue/failure_wording.h"

#include <optional>

#include "catalogue/loaders.h"
#include "text/codepage.h"

namespace varnel::catalogue {
namespace {

// One kind's wording. The reasons are UTF-8 here and go out in code page 936.
struct Wording {
    // For kHttpError this is only a prefix; failureReason appends the status.
    const char* reason;
    // A page cut before its first row listed nothing: no "may be incomplete".
    const char* reasonWithoutRows;
    const char* words;
};

// Every enumerator has a case; a value outside the enum falls through to an empty reason and
// "unknown".
Wording wordingOf(FailureKind kind) {
    switch (kind) {
        case FailureKind::kCannotConnect:
            return {"无法连接到网站。", nullptr, "cannot connect"};
        case FailureKind::kNoAnswer:
            return {"网站没有响应。", nullptr, "no answer"};
        case FailureKind::kHttpError:
            // The status and a full stop follow.
            return {"网站返回了错误 ", nullptr, "HTTP error"};
        case FailureKind::kCutShort:
            return {"与网站的连接中断了，列表可能不完整。", "与网站的连接中断了，什么也没有读到。",
                    "cut short, the list may be incomplete"};
        case FailureKind::kTooLarge:
            return {"网页太大，只读取了一部分，列表可能不完整。",
                    "网页太大，读到的部分里没有小说。", "too large, the list may be incomplete"};
        case FailureKind::kBadRedirect:
            return {"网站的跳转无法跟随。", nullptr, "redirect leads nowhere"};
        case FailureKind::kBadCertificate:
            return {"网站的安全证书无效。", nullptr, "certificate invalid"};
        case FailureKind::kMalformed:
            return {"网站的应答不合规范，无法读取网页。", nullptr, "malformed answer"};
        case FailureKind::kBadCoding:
            return {"网站发送的网页经过压缩，无法解开。", nullptr,
                    "compressed in a way that cannot be read"};
        case FailureKind::kUnreadableText:
            return {"网页的文字无法转换。", nullptr, "text could not be converted"};
    }
    return {"", nullptr, "unknown"};
}

}  // namespace

Text failureReason(const LoadFailure& failure) {
    const Wording wording = wordingOf(failure.kind);
    if (failure.kind == FailureKind::kHttpError)
        return utf8ToGbk(wording.reason + toText(failure.status) + "。");
    // Only kCutShort and kTooLarge have a second reason, so any other kind keeps its usual reason
    // even when beforeFirstRow is set.
    const bool withoutRows = failure.beforeFirstRow && wording.reasonWithoutRows != nullptr;
    return utf8ToGbk(withoutRows ? wording.reasonWithoutRows : wording.reason);
}

const char* failureWords(const LoadFailure& failure) { return wordingOf(failure.kind).words; }

// Timeouts and lost connections share one failure kind, and an oversized body shares one with
// other size cuts, so these outcomes are named here rather than by their failure's words.
const char* outcomeWords(web::Outcome outcome) {
    switch (outcome) {
        case web::Outcome::kOk:
            return "answered";
        case web::Outcome::kTimedOut:
            return "timed out";
        case web::Outcome::kConnectionLost:
            return "connection lost";
        case web::Outcome::kBodyCut:
            return "body cut at the size bound";
        default:
            break;
    }
    // The outcomes that would depend on `somethingCame` are handled above, so passing false
    // changes nothing here.
    const std::optional<FailureKind> kind = failureKindFor(outcome, false);
    return kind ? wordingOf(*kind).words : "unknown";
}

}  // namespace varnel::catalogue

#include "catalogue/failure_wording.h"

#include <optional>

#include "catalogue/loaders.h"
#include "text/codepage.h"

namespace varnel::catalogue {
namespace {

// One kind's wording. The reasons are UTF-8 here and go out in code page 936.
struct Wording {
    const char* reason;
    const char* words;
    // A page cut before its first row listed nothing: no "may be incomplete".
    const char* reasonWithoutRows = nullptr;
    const char* wordsWithoutRows = nullptr;
};

Wording wordingOf(FailureKind kind) {
    switch (kind) {
        case FailureKind::kCannotConnect:
            return {"无法连接到网站。", "cannot connect"};
        case FailureKind::kNoAnswer:
            return {"网站没有响应。", "no answer"};
        case FailureKind::kHttpError:
            // The status and a full stop follow.
            return {"网站返回了错误 ", "HTTP error"};
        case FailureKind::kCutShort:
            return {"与网站的连接中断了，列表可能不完整。", "cut short, the list may be incomplete",
                    "与网站的连接中断了，什么也没有读到。", "cut short, nothing was read"};
        case FailureKind::kTooLarge:
            return {"网页太大，只读取了一部分，列表可能不完整。",
                    "too large, the list may be incomplete", "网页太大，读到的部分里没有小说。",
                    "too large, no row in the part read"};
        case FailureKind::kBadRedirect:
            return {"网站的跳转无法跟随。", "redirect leads nowhere"};
        case FailureKind::kBadCertificate:
            return {"网站的安全证书无效。", "certificate invalid"};
        case FailureKind::kMalformed:
            return {"网站的应答不合规范，无法读取网页。", "malformed answer"};
        case FailureKind::kBadCoding:
            return {"网站发送的网页经过压缩，无法解开。",
                    "compressed in a way that cannot be read"};
        case FailureKind::kUnreadableText:
            return {"网页的文字无法转换。", "text could not be converted"};
    }
    return {"", "unknown"};
}

}  // namespace

Text failureReason(const LoadFailure& failure) {
    const Wording wording = wordingOf(failure.kind);
    if (failure.kind == FailureKind::kHttpError)
        return utf8ToGbk(wording.reason + toText(failure.status) + "。");
    const bool withoutRows = failure.beforeFirstRow && wording.reasonWithoutRows != nullptr;
    return utf8ToGbk(withoutRows ? wording.reasonWithoutRows : wording.reason);
}

const char* failureWords(const LoadFailure& failure) {
    const Wording wording = wordingOf(failure.kind);
    const bool withoutRows = failure.beforeFirstRow && wording.wordsWithoutRows != nullptr;
    return withoutRows ? wording.wordsWithoutRows : wording.words;
}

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
    const std::optional<FailureKind> kind = failureKindFor(outcome, false);
    return kind ? wordingOf(*kind).words : "unknown";
}

}  // namespace varnel::catalogue

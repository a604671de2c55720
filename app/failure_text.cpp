#include "app/failure_text.h"

#include "text/codepage.h"

namespace varnel::app {

Text rankingPageName(std::int32_t page) { return utf8ToGbk("排行榜第 " + toText(page) + " 页"); }

Text latestUpdatesName() { return utf8ToGbk("最新更新"); }

Text searchName() { return utf8ToGbk("搜索"); }

Text searchResultPageName(std::int32_t page) {
    return utf8ToGbk("搜索结果第 " + toText(page) + " 页");
}

Text rankingName() { return utf8ToGbk("排行榜"); }

Text searchResultsName() { return utf8ToGbk("搜索结果"); }

Text failureText(const catalogue::LoadFailure& failure, const Text& page) {
    using catalogue::FailureKind;
    std::string reason;
    switch (failure.kind) {
        case FailureKind::kCannotConnect:
            reason = "无法连接到网站。";
            break;
        case FailureKind::kNoAnswer:
            reason = "网站没有响应。";
            break;
        case FailureKind::kHttpError:
            reason = "网站返回了错误 " + toText(failure.status) + "。";
            break;
        case FailureKind::kCutShort:
            reason = failure.beforeFirstRow ? "与网站的连接中断了，什么也没有读到。"
                                            : "与网站的连接中断了，列表可能不完整。";
            break;
        case FailureKind::kTooLarge:
            reason = failure.beforeFirstRow ? "网页太大，读到的部分里没有小说。"
                                            : "网页太大，只读取了一部分，列表可能不完整。";
            break;
        case FailureKind::kBadRedirect:
            reason = "网站的跳转无法跟随。";
            break;
        case FailureKind::kBadCertificate:
            reason = "网站的安全证书无效。";
            break;
        case FailureKind::kMalformed:
            reason = "网站的应答不合规范，无法读取网页。";
            break;
        case FailureKind::kBadCoding:
            reason = "网站发送的网页经过压缩，无法解开。";
            break;
        case FailureKind::kUnreadableText:
            reason = "网页的文字无法转换。";
            break;
    }
    Text text = utf8ToGbk(reason);
    if (page.empty()) return text;
    return page + utf8ToGbk("：") + text;
}

}  // namespace varnel::app

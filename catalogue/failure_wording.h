// How a failed or partial load is put into words: the reason the user reads,
// in code page 936, and the few English words the command-line tool gives
// maintainers. The windows and the tool word the same failures alike from here.
#pragma once

#include "catalogue/list_sink.h"
#include "text/text.h"
#include "web/fetch_page.h"

namespace varnel::catalogue {

// "无法连接到网站。", "网站返回了错误 404。" and the like.
Text failureReason(const LoadFailure& failure);

// "cannot connect", "cut short, the list may be incomplete" and the like.
const char* failureWords(const LoadFailure& failure);

// Why an exchange ended: the words of the failure a list would tell, or, where
// one failure covers several ends, the exchange's own ("timed out",
// "connection lost"); "answered" for a page that came whole.
const char* outcomeWords(web::Outcome outcome);

}  // namespace varnel::catalogue

// varnel-cli fetch: one page request made the way the program makes it.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/failure_wording.h"
#include "catalogue/loaders.h"
#include "catalogue/site.h"
#include "commands.h"
#include "text/codepage.h"
#include "web/fetch_page.h"

namespace varnel::cli {
namespace {

// The request as the command line gives it, and how to show the answer.
struct FetchOptions {
    web::FetchRequest request;
    // The site's search form for this UTF-8 keyword, with the URL as the site's base.
    std::optional<Text> keyword;
    bool methodOrPostGiven = false;
    bool json = false;
};

int usage(const char* problem) {
    std::fprintf(stderr,
                 "fetch: %s\n"
                 "usage: varnel-cli fetch URL [--method N] [--post TEXT] [--keyword TEXT]\n"
                 "                  [--cookie TEXT] [--header LINE]... [--no-redirect]\n"
                 "                  [--proxy HOST:PORT] [--json]\n",
                 problem);
    return 2;
}

// Command-line arguments go as typed: UTF-8 from the terminal, as the site
// takes a keyword, never through code page 936, which lacks many characters.
Text argText(const char* arg) { return arg; }

// The site's method numbers: 0 GET, 1 POST, any other GET with a body.
web::Method methodFor(int number) {
    if (number == 0) return web::Method::kGet;
    return number == 1 ? web::Method::kPost : web::Method::kGetWithBody;
}

std::optional<int> parseInt(const char* arg) {
    char* end = nullptr;
    const long value = std::strtol(arg, &end, 10);
    if (end == arg || *end != '\0' || value < -2147483647L - 1 || value > 2147483647L)
        return std::nullopt;
    return static_cast<int>(value);
}

// Returns an error message, or nullptr when the arguments parse.
const char* parse(int argc, char* argv[], FetchOptions& options) {
    bool haveUrl = false;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--no-redirect") {
            options.request.noRedirect = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--method" || arg == "--post" || arg == "--keyword" ||
                   arg == "--cookie" || arg == "--header" || arg == "--proxy") {
            if (!hasValue) return "an option lacks its value";
            const char* value = argv[++i];
            if (arg == "--method" || arg == "--post") options.methodOrPostGiven = true;
            if (arg == "--method") {
                const auto method = parseInt(value);
                if (!method) return "--method takes an integer";
                options.request.method = methodFor(*method);
            } else if (arg == "--post") {
                options.request.postText = argText(value);
            } else if (arg == "--keyword") {
                options.keyword = argText(value);
            } else if (arg == "--cookie") {
                options.request.cookieText = argText(value);
            } else if (arg == "--proxy") {
                options.request.proxy = argText(value);
            } else {
                Text& headers = options.request.extraHeaders.emplace(
                    options.request.extraHeaders.value_or(Text()));
                if (!headers.empty()) headers += "\r\n";
                headers += argText(value);
            }
        } else if (arg.starts_with("--") || haveUrl) {
            return "unexpected argument";
        } else {
            options.request.url = argText(argv[i]);
            haveUrl = true;
        }
    }
    if (!haveUrl) return "URL missing";
    if (options.keyword) {
        if (options.methodOrPostGiven) return "--keyword goes without --method and --post";
        if (!options.request.url.ends_with('/'))
            return "with --keyword, URL is the site's base address, ending in \"/\"";
    }
    return nullptr;
}

// The search window's request for the keyword: its address, method and form,
// from the same routine.
void makeSearchForm(FetchOptions& options) {
    const catalogue::Site site(options.request.url);
    web::FetchRequest form = catalogue::searchForm(site, *options.keyword).request;
    options.request.url = std::move(form.url);
    options.request.method = form.method;
    options.request.postText = std::move(form.postText);
}

// What the command line gave, shown as typed. A field that is not UTF-8 (a
// site's cookie merged in, or bytes typed in another code page) is read as
// code page 936, as the site's own texts are, so the JSON stays valid.
std::string asTyped(std::string_view bytes) {
    return isUtf8(bytes) ? std::string(bytes) : gbkToUtf8(bytes);
}

void printField(const char* name, std::string_view utf8, bool last) {
    std::printf("  %s: %s%s\n", jsonQuote(name).c_str(), jsonQuote(utf8).c_str(), last ? "" : ",");
}

}  // namespace

int runFetch(int argc, char* argv[]) {
    FetchOptions options;
    if (const char* problem = parse(argc, argv, options)) return usage(problem);
    if (options.keyword) makeSearchForm(options);

    // --json shows every field, so the header lines are the command's own
    // then, given or not, like the lines given with --header.
    web::FetchRequest& request = options.request;
    if (options.json && !request.extraHeaders) request.extraHeaders = Text();
    const web::FetchResult result = web::fetchPage(request);
    const Text& body = result.body;
    // A maintainer's script tells a failed exchange from a page by the exit code.
    const int exitCode = result.outcome == web::Outcome::kOk ? 0 : 1;

    if (!options.json) {
        const std::string text = gbkToUtf8(body);
        std::fwrite(text.data(), 1, text.size(), stdout);
        if (exitCode != 0)
            std::fprintf(stderr, "fetch: %s, HTTP status %d\n",
                         catalogue::outcomeWords(result.outcome), result.status);
        return exitCode;
    }
    std::printf("{\n");
    std::printf("  \"outcome\": %s,\n  \"status\": %d,\n",
                jsonQuote(catalogue::outcomeWords(result.outcome)).c_str(), result.status);
    // What came from the site in the site's code page; what the command sent as typed.
    printField("body", gbkToUtf8(body), false);
    printField("rawHeaders", gbkToUtf8(result.rawHeaders), false);
    printField("location", gbkToUtf8(request.location), false);
    printField("returnedCookies", gbkToUtf8(result.returnedCookies), false);
    printField("cookieText", asTyped(request.cookieText.value_or(Text())), false);
    printField("extraHeaders", asTyped(request.extraHeaders.value_or(Text())), false);
    printField("postBytes", asTyped(request.postBytes), true);
    std::printf("}\n");
    return exitCode;
}

}  // namespace varnel::cli

// varnel-cli fetch: one page request made the way the program makes it.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "commands.h"
#include "text/codepage.h"
#include "web/fetch_page.h"

namespace varnel::cli {
namespace {

struct FetchOptions {
    Text url;
    int method = 0;
    std::optional<Text> postText;
    std::optional<Text> cookieText;
    std::optional<Text> extraHeaders;
    std::optional<Text> proxy;
    bool noRedirect = false;
    bool json = false;
};

int usage(const char* problem) {
    std::fprintf(
        stderr,
        "fetch: %s\n"
        "usage: varnel-cli fetch URL [--method N] [--post TEXT] [--cookie TEXT]\n"
        "                  [--header LINE]... [--no-redirect] [--proxy HOST:PORT] [--json]\n",
        problem);
    return 2;
}

// Command-line arguments are UTF-8; the program's texts are code page 936.
Text argText(const char* arg) { return utf8ToGbk(arg); }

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
            options.noRedirect = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--method" || arg == "--post" || arg == "--cookie" || arg == "--header" ||
                   arg == "--proxy") {
            if (!hasValue) return "an option lacks its value";
            const char* value = argv[++i];
            if (arg == "--method") {
                const auto method = parseInt(value);
                if (!method) return "--method takes an integer";
                options.method = *method;
            } else if (arg == "--post") {
                options.postText = argText(value);
            } else if (arg == "--cookie") {
                options.cookieText = argText(value);
            } else if (arg == "--proxy") {
                options.proxy = argText(value);
            } else {
                Text& headers =
                    options.extraHeaders ? *options.extraHeaders : options.extraHeaders.emplace();
                if (!headers.empty()) headers += "\r\n";
                headers += argText(value);
            }
        } else if (arg.starts_with("--") || haveUrl) {
            return "unexpected argument";
        } else {
            options.url = argText(argv[i]);
            haveUrl = true;
        }
    }
    return haveUrl ? nullptr : "URL missing";
}

void printField(const char* name, std::string_view gbk, bool last) {
    std::printf("  %s: %s%s\n", jsonQuote(name).c_str(), jsonQuote(gbkToUtf8(gbk)).c_str(),
                last ? "" : ",");
}

}  // namespace

int runFetch(int argc, char* argv[]) {
    FetchOptions options;
    if (const char* problem = parse(argc, argv, options)) return usage(problem);

    Text returnedCookies;
    Text location;
    Text rawHeaders;
    Bytes postBytes;
    // Out variables only for --json; cookieText and proxy only when given,
    // since their being supplied changes what the request does.
    Text* extraHeaders = options.extraHeaders ? &*options.extraHeaders : nullptr;
    if (options.json && extraHeaders == nullptr) extraHeaders = &options.extraHeaders.emplace();
    const Text body = web::fetchPage(
        options.url, options.method, options.postText ? &*options.postText : nullptr,
        options.cookieText ? &*options.cookieText : nullptr,
        options.json ? &returnedCookies : nullptr, extraHeaders, options.json ? &location : nullptr,
        options.noRedirect, options.json ? &postBytes : nullptr,
        options.proxy ? &*options.proxy : nullptr, options.json ? &rawHeaders : nullptr);

    if (!options.json) {
        const std::string text = gbkToUtf8(body);
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    std::printf("{\n");
    printField("body", body, false);
    printField("rawHeaders", rawHeaders, false);
    printField("location", location, false);
    printField("returnedCookies", returnedCookies, false);
    printField("cookieText", options.cookieText.value_or(Text()), false);
    printField("extraHeaders", extraHeaders != nullptr ? *extraHeaders : Text(), false);
    printField("postBytes", postBytes, true);
    std::printf("}\n");
    return 0;
}

}  // namespace varnel::cli

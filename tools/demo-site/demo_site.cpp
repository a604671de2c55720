#include "tools/demo-site/demo_site.h"

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <optional>
#include <thread>
#include <vector>

#include <httplib.h>

#include "text/codepage.h"
#include "text/text.h"
#include "tools/demo-site/demo_books.h"
#include "tools/demo-site/demo_form.h"
#include "tools/demo-site/demo_pages.h"

namespace varnel::demo {
namespace {

constexpr std::size_t kMaxBody = std::size_t{64} * 1024;  // a search form is a few dozen bytes
constexpr const char* kVisitorCookie = "visitor";

bool hasVisitorCookie(const httplib::Request& req) {
    const std::size_t count = req.get_header_value_count("Cookie");
    for (std::size_t i = 0; i < count; ++i) {
        for (const Text& piece : split(req.get_header_value("Cookie", i), ";")) {
            const std::size_t eq = piece.find('=');
            if (trim(piece.substr(0, eq)) == kVisitorCookie) return true;
        }
    }
    return false;
}

std::string_view rawQuery(const httplib::Request& req) {
    const std::string_view target = req.target;
    const std::size_t mark = target.find('?');
    return mark == std::string_view::npos ? std::string_view{} : target.substr(mark + 1);
}

// The numbers of "/<prefix>/1/2/" with or without the last "/"; nothing when
// the path holds anything else or more than `maxParts` numbers.
std::optional<std::vector<int>> numbersAfter(std::string_view path, std::string_view prefix,
                                             std::size_t maxParts) {
    if (path.substr(0, prefix.size()) != prefix) return std::nullopt;
    path.remove_prefix(prefix.size());
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    std::vector<int> numbers;
    for (const Text& part : split(path, "/")) {
        const int n = parsePageNumber(part);
        if (n < 1 || part.find_first_not_of("0123456789") != Text::npos) return std::nullopt;
        numbers.push_back(n);
    }
    if (numbers.empty() || numbers.size() > maxParts) return std::nullopt;
    // split() drops empty pieces; "book//1" is not a path of this site.
    std::size_t slashes = 0;
    for (char c : path) slashes += c == '/';
    if (slashes + 1 != numbers.size()) return std::nullopt;
    return numbers;
}

const char* reasonPhrase(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 416:
            return "Range Not Satisfiable";
        default:
            return status < 500 ? "Client Error" : "Server Error";
    }
}

}  // namespace

struct DemoSite::Impl {
    std::string host;
    std::optional<DemoTls> tls;
    std::string publicBase;  // set before start(); "" names the site's own address
    int port = 0;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    std::atomic<long> visitors{0};

    void send(httplib::Response& res, int status, const std::string& html,
              std::string_view charset) const {
        res.status = status;
        const std::string body = charset == kSiteCharset ? utf8ToGbk(html) : html;
        res.set_content(body, "text/html; charset=" + std::string(charset));
    }

    void notFound(const PageContext& context, httplib::Response& res) const {
        send(res, 404, errorPage(context, 404, "页面不存在。"), kSiteCharset);
    }

    void notAllowed(const PageContext& context, httplib::Response& res, const char* allow) const {
        res.set_header("Allow", allow);
        send(res, 405, errorPage(context, 405, "不支持这种请求方式。"), kSiteCharset);
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        PageContext context{baseAddress(), hasVisitorCookie(req)};
        if (!context.returning) {
            res.set_header("Set-Cookie", std::string(kVisitorCookie) + "=" +
                                             std::to_string(++visitors) +
                                             "; Path=/; Max-Age=31536000; HttpOnly");
        }
        const bool post = req.method == "POST";
        const std::string& path = req.path;
        if (path == "/search.php") {
            search(context, req, res);
            return;
        }
        if (post) {
            notAllowed(context, res, "GET, HEAD");
            return;
        }
        const auto query = parseForm(rawQuery(req));
        // A missing page number is the first page; a malformed one is a page without rows.
        const auto page = [&query]() {
            const auto it = query.find("page");
            return it == query.end() ? 1 : parsePageNumber(it->second);
        };
        if (path == "/" || path == "/index.php" || path == "/index.html") {
            send(res, 200, homePage(context), kSiteCharset);
        } else if (path == "/click_top.php") {
            send(res, 200, rankingPage(context, page()), kSiteCharset);
        } else if (path == "/last_update.php") {
            send(res, 200, latestPage(context, page()), kLatestCharset);
        } else if (path == "/top.php") {
            // The ranking's old address.
            const int n = page();
            if (n < 1) {
                send(res, 400, errorPage(context, 400, "页码不正确。"), kSiteCharset);
                return;
            }
            res.set_redirect(context.base + "click_top.php?1&page=" + std::to_string(n) + ".html",
                             301);
        } else if (const auto book = numbersAfter(path, "/book/", 2)) {
            const DemoNovel* novel = findNovel((*book)[0]);
            if (novel == nullptr || (book->size() == 2 && (*book)[1] > novel->chapters)) {
                notFound(context, res);
            } else if (book->size() == 1) {
                send(res, 200, novelPage(context, *novel), kSiteCharset);
            } else {
                send(res, 200, chapterPage(context, *novel, (*book)[1]), kSiteCharset);
            }
        } else if (const auto author = numbersAfter(path, "/author/", 1)) {
            const std::string html = authorPage(context, (*author)[0]);
            if (html.empty()) {
                notFound(context, res);
            } else {
                send(res, 200, html, kSiteCharset);
            }
        } else {
            notFound(context, res);
        }
    }

    // GET reads the keyword from the address, POST from the form body, both
    // as parseForm() reads a form (so a raw "&" in a keyword ends it). An empty keyword
    // matches nothing; page 0, a malformed page and a page past the last give
    // the result page without rows.
    void search(const PageContext& context, const httplib::Request& req, httplib::Response& res) {
        auto fields = parseForm(rawQuery(req));
        if (req.method == "POST") {
            const std::string type = req.get_header_value("Content-Type");
            if (!type.empty() && toLower(type).rfind("application/x-www-form-urlencoded", 0) != 0) {
                send(res, 415, errorPage(context, 415, "搜索表单的格式不正确。"), kSiteCharset);
                return;
            }
            for (auto& [name, value] : parseForm(req.body)) fields[name] = value;
        }
        const auto page = fields.find("page");
        const int n = page == fields.end() ? 1 : parsePageNumber(page->second);
        send(res, 200, searchPage(context, trim(fields["keywords"]), n), kSiteCharset);
    }

    std::string baseAddress() const {
        if (!publicBase.empty()) return publicBase;
        const bool v6 = host.find(':') != std::string::npos;
        // The scheme's own port is left out, as a site base writes it.
        const bool ownPort = port == (tls ? 443 : 80);
        return (tls ? "https://" : "http://") + (v6 ? "[" + host + "]" : host) +
               (ownPort ? "" : ":" + std::to_string(port)) + "/";
    }
};

DemoSite::DemoSite(std::string host, std::optional<DemoTls> tls) : impl_(std::make_unique<Impl>()) {
    impl_->host = std::move(host);
    impl_->tls = std::move(tls);
}

DemoSite::~DemoSite() { stop(); }

bool DemoSite::start(int port) {
    Impl& d = *impl_;
    if (d.thread.joinable()) return false;
    if (d.tls) {
        // OpenSSL writes to the socket without MSG_NOSIGNAL.
        std::signal(SIGPIPE, SIG_IGN);
        auto secure = std::make_unique<httplib::SSLServer>(d.tls->certificateFile.c_str(),
                                                           d.tls->keyFile.c_str());
        if (!secure->is_valid()) return false;
        d.server = std::move(secure);
    } else {
        d.server = std::make_unique<httplib::Server>();
    }
    httplib::Server& server = *d.server;
    // Plain SO_REUSEADDR: a second site on a port in use must fail, not share it.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.set_payload_max_length(kMaxBody);
    server.set_read_timeout(5);
    // Keep a connection for the next pages, as the site does: a reader pages
    // on within seconds. An idle connection holds stop() up to this long.
    server.set_keep_alive_timeout(5);
    server.set_keep_alive_max_count(1000);
    const auto handler = [&d](const httplib::Request& req, httplib::Response& res) {
        d.handle(req, res);
    };
    server.Get(".*", handler);  // HEAD too
    server.Post(".*", handler);
    const auto refuse = [&d](const httplib::Request&, httplib::Response& res) {
        d.notAllowed(PageContext{d.baseAddress(), true}, res, "GET, HEAD, POST");
    };
    server.Put(".*", refuse);
    server.Patch(".*", refuse);
    server.Delete(".*", refuse);
    server.Options(".*", refuse);
    // The library's own refusals (malformed request line, unknown method,
    // body too large) come without a body otherwise.
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            res.set_content(std::to_string(res.status) + " " + reasonPhrase(res.status) + "\n",
                            "text/plain; charset=us-ascii");
            return httplib::Server::HandlerResponse::Handled;
        }));

    if (port == 0) {
        d.port = server.bind_to_any_port(d.host);
    } else {
        d.port = server.bind_to_port(d.host, port) ? port : -1;
    }
    if (d.port <= 0) {
        d.server.reset();
        d.port = 0;
        return false;
    }
    auto listenDone = std::make_shared<std::atomic<bool>>(false);
    d.thread = std::thread([&server, listenDone] {
        server.listen_after_bind();
        *listenDone = true;
    });
    // stop() only takes effect once the loop runs; the socket already queues
    // connections, so clients may connect before this returns either way.
    while (!server.is_running() && !*listenDone) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void DemoSite::stop() {
    Impl& d = *impl_;
    if (!d.thread.joinable()) return;
    d.server->stop();
    d.thread.join();
    d.server.reset();
    d.port = 0;
}

int DemoSite::port() const { return impl_->port; }

std::string DemoSite::base() const { return impl_->baseAddress(); }

void DemoSite::setPublicBase(std::string base) { impl_->publicBase = std::move(base); }

}  // namespace varnel::demo

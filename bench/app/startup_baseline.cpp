// The baseline: a bare Qt Widgets window that does the program's start-up
// work with the plain libraries. It shows the window and lets it paint,
// fetches the same first ranking page with plain libcurl (the same request
// lines), converts it from code page 936 with ICU, cuts the rows with plain
// RE2 (the same row pattern and options) and shows the same rows in the same
// list columns, in the font of the program's skin, then trims the heap after
// 3 seconds as the program does.
// Usage: startup_baseline BASE LAUNCH_NS [--split]
#include <curl/curl.h>
#include <malloc.h>
#include <re2/re2.h>
#include <unicode/ucnv.h>

#include <QApplication>
#include <QHeaderView>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <array>
#include <memory>
#include <string>

#include "startup_common.h"
#include "web/fetch_page.h"

namespace {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::size_t appendBody(char* data, std::size_t, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, count);
    return count;
}

// A plain GET with the lines the program sends: its agent and four default lines.
std::string fetch(const std::string& url) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::unique_ptr<curl_slist, ListDeleter> lines;
    for (const std::string& line :
         {"Referer: " + url, std::string("Accept: */*"), std::string("Accept-Language: zh-cn"),
          std::string("Content-Type: application/x-www-form-urlencoded")}) {
        curl_slist* grown = curl_slist_append(lines.get(), line.c_str());
        (void)lines.release();
        lines.reset(grown);
    }
    std::string body;
    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy.get(), CURLOPT_PROXY, "");
    curl_easy_setopt(easy.get(), CURLOPT_USERAGENT, varnel::web::kDefaultUserAgent);
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, lines.get());
    curl_easy_perform(easy.get());
    return body;
}

std::string gbkToUtf8(const std::string& gbk) {
    std::string out(gbk.size() * 2 + 16, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n =
        ucnv_convert("UTF-8", "windows-936-2000", out.data(), static_cast<int32_t>(out.size()),
                     gbk.data(), static_cast<int32_t>(gbk.size()), &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(n) : 0);
    return out;
}

// The ranking rows: address, title, chapter link, chapter title, chapter
// text, author, time; the list shows 1, 2, 4, 6 and 7.
std::string rowPattern(const std::string& base) {
    return "(?m)<a href=\"" + base +
           "(.{1,})/\" \n\t\t>\n\t\t(.{1,})</a></span>\n\t\t<span class=\"Span2\">\n\t\t\t<a "
           "href=\"" +
           base +
           "(.{1,})/\" title=\"(.*?)\" \n\t\t\t>\n\t\t(.{1,})\t\t\t</a></span>\n\t\t<span "
           "class=\"Span3\">(.{1,})</span>\n\t\t<span class=\"Span3\">(.{1,})</span>\n";
}

QList<QTreeWidgetItem*> cutRows(const std::string& page, const std::string& base) {
    RE2::Options options;
    options.set_case_sensitive(false);
    const RE2 re(rowPattern(base), options);
    constexpr int kGroups = 7;
    std::array<re2::StringPiece, kGroups + 1> groups;
    const re2::StringPiece text(page);
    const QString qbase = QString::fromStdString(base);
    QList<QTreeWidgetItem*> rows;
    std::size_t from = 0;
    while (re.Match(text, from, text.size(), RE2::UNANCHORED, groups.data(), kGroups + 1)) {
        const auto cell = [&groups](int i) {
            return QString::fromUtf8(groups[i].data(), static_cast<qsizetype>(groups[i].size()));
        };
        rows.append(new QTreeWidgetItem({qbase + cell(1), cell(2), cell(4), cell(6), cell(7)}));
        from = static_cast<std::size_t>(groups[0].data() - text.data()) + groups[0].size();
    }
    return rows;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::int64_t entered = startup::wallNanos();
    const double enteredCpu = startup::cpuMillis();
    if (argc < 3) return 2;
    const std::string base = argv[1];
    const bool split = startup::splitRequested(argc, argv);
    int qtArgc = 1;
    startup::Probe probe(qtArgc, argv, std::atoll(argv[2]));
    probe.markLaunch(entered, enteredCpu);
    probe.mark("qapplication");
    QApplication::setFont(
        QFont(QString::fromLatin1(startup::kFontFamily), startup::kFontPointSize));
    if (split) {
        probe.loadFonts();
        probe.mark("fonts");
    }

    QWidget window;
    window.setFixedSize(609, 376);
    auto* list = new QTreeWidget(&window);
    list->setGeometry(-202, 0, 816, 328);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setHeaderLabels({QString::fromUtf8("网址"), QString::fromUtf8("书名"),
                           QString::fromUtf8("最新章节"), QString::fromUtf8("作者"),
                           QString::fromUtf8("时间")});
    list->header()->setStretchLastSection(false);
    const int widths[] = {200, 110, 300, 100, 80};
    for (int i = 0; i < 5; ++i) list->setColumnWidth(i, widths[i]);
    probe.watch(list);
    probe.mark("window");

    // On screen before the request blocks, as the program's window is.
    startup::showUntilExposed(window);
    probe.mark("show");

    const std::string page = fetch(base + "click_top.php?1&page=1");
    probe.mark("request");
    QList<QTreeWidgetItem*> rows = cutRows(gbkToUtf8(page), base);
    probe.mark("cut");
    list->addTopLevelItems(rows);
    probe.mark("fill");
    QCoreApplication::processEvents();
    QTimer trim;
    QObject::connect(&trim, &QTimer::timeout, [] { ::malloc_trim(0); });
    trim.start(3000);
    probe.mark("events");
    return probe.finish(&trim);
}

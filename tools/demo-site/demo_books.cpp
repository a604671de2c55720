/*
 * Builds the demo catalogue once, from the fixed table of entries, and serves it in three orders:
 * catalogue order, most clicked and most recently updated. Every figure that the table leaves
 * open, such as missing chapter counts, click totals and update times, comes from mix applied to
 * the novel's id. As a result, the same id always gets the same numbers. The two ordered lists
 * hold pointers into the catalogue's own vector. That vector never changes after construction, so
 * the lookups and searches can hand out pointers that stay valid for the life of the program.
 */
#include "tools/demo-site/demo_books.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>

namespace varnel::demo {
namespace {

// One row of the table; the position of the row, not a field, decides the novel's id and its place
// in the initial click ranking.
struct Entry {
    const char* title;
    const char* author;
    // A derived count lands between 12 and 71.
    int chapters;  // 0: derived from the id
    bool classic;
};

// The single-letter names keep each table row short; they fill the classic flag, which picks the
// chapter naming style.
constexpr bool H = true;   // chapters are "回"
constexpr bool Z = false;  // chapters are "章"

// Roughly most read first: the click ranking starts from this order.
constexpr Entry kEntries[] = {
    {"红楼梦", "曹雪芹", 120, H},
    {"西游记", "吴承恩", 100, H},
    {"三国演义", "罗贯中", 120, H},
    {"水浒传", "施耐庵", 120, H},
    {"聊斋志异", "蒲松龄", 0, H},
    {"儒林外史", "吴敬梓", 56, H},
    {"呐喊", "鲁迅", 14, Z},
    {"傲慢与偏见", "简·奥斯汀", 61, Z},
    {"悲惨世界", "维克多·雨果", 0, Z},
    {"双城记", "查尔斯·狄更斯", 45, Z},
    {"镜花缘", "李汝珍", 100, H},
    {"老残游记", "刘鹗", 20, H},
    {"官场现形记", "李宝嘉", 60, H},
    {"沉沦", "郁达夫", 8, Z},
    {"骆驼祥子", "老舍", 24, Z},
    {"基督山伯爵", "亚历山大·仲马", 117, Z},
    {"简·爱", "夏洛蒂·勃朗特", 38, Z},
    {"封神演义", "许仲琳", 100, H},
    {"彷徨", "鲁迅", 11, Z},
    {"巴黎圣母院", "维克多·雨果", 59, Z},
    {"呼啸山庄", "艾米莉·勃朗特", 34, Z},
    {"战争与和平", "列夫·托尔斯泰", 0, Z},
    {"罪与罚", "陀思妥耶夫斯基", 41, Z},
    {"东周列国志", "冯梦龙", 108, H},
    {"二十年目睹之怪现状", "吴趼人", 108, H},
    {"孽海花", "曾朴", 35, H},
    {"朝花夕拾", "鲁迅", 10, Z},
    {"故事新编", "鲁迅", 8, Z},
    {"啼笑因缘", "张恨水", 22, Z},
    {"蜀山剑侠传", "还珠楼主", 0, Z},
    {"儿女英雄传", "文康", 40, H},
    {"海上花列传", "韩邦庆", 64, H},
    {"隋唐演义", "褚人获", 100, H},
    {"说岳全传", "钱彩", 80, H},
    {"三侠五义", "石玉昆", 120, H},
    {"雾都孤儿", "查尔斯·狄更斯", 53, Z},
    {"大卫·科波菲尔", "查尔斯·狄更斯", 64, Z},
    {"远大前程", "查尔斯·狄更斯", 59, Z},
    {"安娜·卡列尼娜", "列夫·托尔斯泰", 0, Z},
    {"复活", "列夫·托尔斯泰", 0, Z},
    {"红与黑", "司汤达", 75, Z},
    {"高老头", "奥诺雷·德·巴尔扎克", 0, Z},
    {"欧也妮·葛朗台", "奥诺雷·德·巴尔扎克", 0, Z},
    {"包法利夫人", "居斯塔夫·福楼拜", 35, Z},
    {"羊脂球", "居伊·德·莫泊桑", 0, Z},
    {"茶花女", "小仲马", 27, Z},
    {"三个火枪手", "亚历山大·仲马", 67, Z},
    {"鲁滨逊漂流记", "丹尼尔·笛福", 0, Z},
    {"格列佛游记", "乔纳森·斯威夫特", 0, Z},
    {"汤姆·索亚历险记", "马克·吐温", 35, Z},
    {"哈克贝利·费恩历险记", "马克·吐温", 43, Z},
    {"海底两万里", "儒勒·凡尔纳", 47, Z},
    {"八十天环游地球", "儒勒·凡尔纳", 37, Z},
    {"金银岛", "罗伯特·路易斯·史蒂文森", 34, Z},
    {"福尔摩斯探案集", "阿瑟·柯南·道尔", 0, Z},
    {"呼兰河传", "萧红", 7, Z},
    {"生死场", "萧红", 17, Z},
    {"春风沉醉的晚上", "郁达夫", 5, Z},
    {"迟桂花", "郁达夫", 6, Z},
    {"金粉世家", "张恨水", 112, Z},
    {"春明外史", "张恨水", 86, Z},
    {"四世同堂", "老舍", 100, Z},
    {"猫城记", "老舍", 27, Z},
    {"二马", "老舍", 0, Z},
    {"离婚", "老舍", 20, Z},
    {"警世通言", "冯梦龙", 40, H},
    {"喻世明言", "冯梦龙", 40, H},
    {"醒世恒言", "冯梦龙", 40, H},
    {"初刻拍案惊奇", "凌濛初", 40, H},
    {"二刻拍案惊奇", "凌濛初", 39, H},
    {"浮生六记", "沈复", 6, Z},
    {"阅微草堂笔记", "纪昀", 24, Z},
    {"世说新语", "刘义庆", 36, Z},
    {"搜神记", "干宝", 20, Z},
    {"绿野仙踪", "李百川", 100, H},
    {"野叟曝言", "夏敬渠", 154, H},
    {"醒世姻缘传", "西周生", 100, H},
    {"济公全传", "郭小亭", 240, H},
    {"歧路灯", "李绿园", 108, H},
    {"花月痕", "魏秀仁", 52, H},
    {"品花宝鉴", "陈森", 60, H},
    {"荡寇志", "俞万春", 70, H},
    {"七剑十三侠", "唐芸洲", 180, H},
    {"小五义", "石玉昆", 124, H},
    {"西游补", "董说", 16, H},
    {"三遂平妖传", "罗贯中", 40, H},
    {"北宋志传", "熊大木", 50, H},
    {"痛史", "吴趼人", 27, H},
    {"恨海", "吴趼人", 10, H},
    {"九命奇冤", "吴趼人", 36, H},
    {"文明小史", "李宝嘉", 60, H},
    {"活地狱", "李宝嘉", 43, H},
    {"负曝闲谈", "蘧园", 34, H},
    {"黄绣球", "颐琐", 30, H},
    {"燕山外史", "陈球", 8, H},
    {"十二楼", "李渔", 12, H},
    {"无声戏", "李渔", 12, H},
    {"豆棚闲话", "艾衲居士", 12, H},
    {"型世言", "陆人龙", 40, H},
    {"剪灯新话", "瞿佑", 21, Z},
    {"子不语", "袁枚", 24, Z},
    {"夜雨秋灯录", "宣鼎", 0, Z},
    {"谐铎", "沈起凤", 12, Z},
    {"池北偶谈", "王士禛", 26, Z},
    {"容斋随笔", "洪迈", 16, Z},
    {"梦溪笔谈", "沈括", 26, Z},
    {"徐霞客游记", "徐弘祖", 0, Z},
    {"牡丹亭", "汤显祖", 55, Z},
    {"西厢记", "王实甫", 21, Z},
    {"桃花扇", "孔尚任", 44, Z},
    {"长生殿", "洪昇", 50, Z},
    {"窦娥冤", "关汉卿", 5, Z},
    {"琵琶记", "高明", 42, Z},
    {"闲情偶寄", "李渔", 0, Z},
    {"野草", "鲁迅", 24, Z},
    {"坟", "鲁迅", 0, Z},
    {"热风", "鲁迅", 0, Z},
    {"华盖集", "鲁迅", 0, Z},
    {"而已集", "鲁迅", 0, Z},
    {"且介亭杂文", "鲁迅", 0, Z},
    {"中国小说史略", "鲁迅", 28, Z},
    {"两地书", "鲁迅", 0, Z},
    {"薄奠", "郁达夫", 4, Z},
    {"她是一个弱女子", "郁达夫", 27, Z},
    {"迷羊", "郁达夫", 12, Z},
    {"故都的秋", "郁达夫", 0, Z},
    {"缀网劳蛛", "许地山", 12, Z},
    {"空山灵雨", "许地山", 0, Z},
    {"春桃", "许地山", 5, Z},
    {"马伯乐", "萧红", 18, Z},
    {"小城三月", "萧红", 6, Z},
    {"背影", "朱自清", 15, Z},
    {"欧游杂记", "朱自清", 0, Z},
    {"翡冷翠的一夜", "徐志摩", 0, Z},
    {"巴黎的鳞爪", "徐志摩", 0, Z},
    {"老张的哲学", "老舍", 0, Z},
    {"赵子曰", "老舍", 23, Z},
    {"牛天赐传", "老舍", 23, Z},
    {"月牙儿", "老舍", 43, Z},
    {"八十一梦", "张恨水", 14, Z},
    {"夜深沉", "张恨水", 0, Z},
    {"北雁南飞", "张恨水", 0, Z},
    {"青城十九侠", "还珠楼主", 0, Z},
    {"江湖奇侠传", "平江不肖生", 160, H},
    {"近代侠义英雄传", "平江不肖生", 84, H},
    {"断鸿零雁记", "苏曼殊", 27, Z},
    {"焚剑记", "苏曼殊", 0, Z},
    {"玉梨魂", "徐枕亚", 30, Z},
    {"广陵潮", "李涵秋", 100, H},
    {"少年漂泊者", "蒋光慈", 0, Z},
    {"二月", "柔石", 12, Z},
    {"海滨故人", "庐隐", 0, Z},
    {"小二黑结婚", "赵树理", 12, Z},
    {"李有才板话", "赵树理", 10, Z},
    {"红烛", "闻一多", 0, Z},
    {"人间词话", "王国维", 0, Z},
    {"新中国未来记", "梁启超", 5, H},
    {"理智与情感", "简·奥斯汀", 50, Z},
    {"爱玛", "简·奥斯汀", 55, Z},
    {"劝导", "简·奥斯汀", 24, Z},
    {"曼斯菲尔德庄园", "简·奥斯汀", 48, Z},
    {"诺桑觉寺", "简·奥斯汀", 31, Z},
    {"艰难时世", "查尔斯·狄更斯", 37, Z},
    {"荒凉山庄", "查尔斯·狄更斯", 67, Z},
    {"圣诞颂歌", "查尔斯·狄更斯", 5, Z},
    {"老古玩店", "查尔斯·狄更斯", 73, Z},
    {"九三年", "维克多·雨果", 0, Z},
    {"笑面人", "维克多·雨果", 0, Z},
    {"海上劳工", "维克多·雨果", 0, Z},
    {"二十年后", "亚历山大·仲马", 0, Z},
    {"维莱特", "夏洛蒂·勃朗特", 42, Z},
    {"艾格妮丝·格雷", "安妮·勃朗特", 25, Z},
    {"卡拉马佐夫兄弟", "陀思妥耶夫斯基", 0, Z},
    {"白痴", "陀思妥耶夫斯基", 0, Z},
    {"穷人", "陀思妥耶夫斯基", 0, Z},
    {"死屋手记", "陀思妥耶夫斯基", 0, Z},
    {"父与子", "屠格涅夫", 28, Z},
    {"贵族之家", "屠格涅夫", 45, Z},
    {"前夜", "屠格涅夫", 35, Z},
    {"罗亭", "屠格涅夫", 12, Z},
    {"猎人笔记", "屠格涅夫", 25, Z},
    {"死魂灵", "果戈理", 11, Z},
    {"钦差大臣", "果戈理", 5, Z},
    {"叶甫盖尼·奥涅金", "普希金", 8, Z},
    {"上尉的女儿", "普希金", 14, Z},
    {"当代英雄", "莱蒙托夫", 5, Z},
    {"奥勃洛莫夫", "冈察洛夫", 0, Z},
    {"套中人", "契诃夫", 0, Z},
    {"第六病室", "契诃夫", 19, Z},
    {"童年", "高尔基", 13, Z},
    {"在人间", "高尔基", 20, Z},
    {"我的大学", "高尔基", 8, Z},
    {"母亲", "高尔基", 0, Z},
    {"帕尔马修道院", "司汤达", 28, Z},
    {"幻灭", "奥诺雷·德·巴尔扎克", 0, Z},
    {"贝姨", "奥诺雷·德·巴尔扎克", 0, Z},
    {"情感教育", "居斯塔夫·福楼拜", 0, Z},
    {"漂亮朋友", "居伊·德·莫泊桑", 0, Z},
    {"一生", "居伊·德·莫泊桑", 14, Z},
    {"格兰特船长的儿女", "儒勒·凡尔纳", 0, Z},
    {"神秘岛", "儒勒·凡尔纳", 62, Z},
    {"地心游记", "儒勒·凡尔纳", 45, Z},
    {"娜娜", "埃米尔·左拉", 14, Z},
    {"萌芽", "埃米尔·左拉", 0, Z},
    {"约翰·克利斯朵夫", "罗曼·罗兰", 0, Z},
    {"王子与贫儿", "马克·吐温", 33, Z},
    {"白鲸", "赫尔曼·梅尔维尔", 135, Z},
    {"红字", "纳撒尼尔·霍桑", 24, Z},
    {"小妇人", "路易莎·梅·奥尔科特", 47, Z},
    {"汤姆叔叔的小屋", "哈丽叶特·比彻·斯托", 45, Z},
    {"最后的莫希干人", "詹姆斯·费尼莫尔·库柏", 33, Z},
    {"野性的呼唤", "杰克·伦敦", 7, Z},
    {"白牙", "杰克·伦敦", 25, Z},
    {"马丁·伊登", "杰克·伦敦", 46, Z},
    {"海狼", "杰克·伦敦", 39, Z},
    {"嘉莉妹妹", "西奥多·德莱塞", 47, Z},
    {"德伯家的苔丝", "托马斯·哈代", 59, Z},
    {"无名的裘德", "托马斯·哈代", 0, Z},
    {"远离尘嚣", "托马斯·哈代", 57, Z},
    {"还乡", "托马斯·哈代", 0, Z},
    {"名利场", "威廉·萨克雷", 67, Z},
    {"米德尔马契", "乔治·艾略特", 86, Z},
    {"弗洛斯河上的磨坊", "乔治·艾略特", 0, Z},
    {"化身博士", "罗伯特·路易斯·史蒂文森", 10, Z},
    {"巴斯克维尔的猎犬", "阿瑟·柯南·道尔", 15, Z},
    {"道林·格雷的画像", "奥斯卡·王尔德", 20, Z},
    {"快乐王子", "奥斯卡·王尔德", 9, Z},
    {"弗兰肯斯坦", "玛丽·雪莱", 24, Z},
    {"德古拉", "布莱姆·斯托克", 27, Z},
    {"爱丽丝漫游奇境", "刘易斯·卡罗尔", 12, Z},
    {"时间机器", "赫伯特·乔治·威尔斯", 16, Z},
    {"隐身人", "赫伯特·乔治·威尔斯", 28, Z},
    {"艾凡赫", "沃尔特·司各特", 44, Z},
    {"堂吉诃德", "塞万提斯", 126, Z},
    {"十日谈", "乔万尼·薄伽丘", 100, Z},
    {"少年维特之烦恼", "歌德", 0, Z},
    {"浮士德", "歌德", 0, Z},
    {"格林童话", "格林兄弟", 0, Z},
    {"安徒生童话", "安徒生", 0, Z},
    {"伊索寓言", "伊索", 0, Z},
    {"茵梦湖", "施笃姆", 10, Z},
    {"哈姆雷特", "莎士比亚", 20, Z},
    {"罗密欧与朱丽叶", "莎士比亚", 24, Z},
    {"威尼斯商人", "莎士比亚", 20, Z},
    {"失乐园", "约翰·弥尔顿", 12, Z},
    {"天路历程", "约翰·班扬", 0, Z},
    {"吉姆爷", "约瑟夫·康拉德", 45, Z},
    {"黑暗的心", "约瑟夫·康拉德", 3, Z},
    {"木偶奇遇记", "卡洛·科洛迪", 36, Z},
    {"爱的教育", "亚米契斯", 0, Z},
    {"绿山墙的安妮", "露西·莫德·蒙哥马利", 38, Z},
    {"秘密花园", "弗朗西丝·霍奇森·伯内特", 27, Z},
    {"彼得·潘", "詹姆斯·马修·巴利", 17, Z},
    {"柳林风声", "肯尼斯·格雷厄姆", 12, Z},
    {"黑骏马", "安娜·休厄尔", 49, Z},
    {"卡门", "梅里美", 4, Z},
    {"玩偶之家", "易卜生", 3, Z},
    {"麦琪的礼物", "欧·亨利", 0, Z},
    {"苦儿流浪记", "埃克多·马洛", 0, Z},
    {"伊利亚特", "荷马", 24, Z},
    {"奥德赛", "荷马", 24, Z},
    {"瓦尔登湖", "亨利·戴维·梭罗", 18, Z},
    {"我是猫", "夏目漱石", 11, Z},
    {"少爷", "夏目漱石", 11, Z},
    {"罗生门", "芥川龙之介", 0, Z},
    {"源氏物语", "紫式部", 54, Z},
    {"枕草子", "清少纳言", 0, Z},
    {"金色夜叉", "尾崎红叶", 0, Z},
};

// Ids are contiguous from here in table order, which findNovel relies on to turn an id straight
// into an index.
constexpr int kFirstId = 1001;
// 180 days of minutes, 259200; update ages fall in 0..259199.
constexpr long kSpreadMinutes = 180L * 24 * 60;  // updates spread over half a year

// The date only: the program's time column is 80 pixels wide.
std::string formatDate(long minutesAgo) {
    using namespace std::chrono;
    // Counted back from a fixed moment rather than the clock, so the same age always gives the
    // same date.
    const sys_time<minutes> now = sys_days{year{2026} / 12 / 1} + hours{21} + minutes{30};
    const sys_time<minutes> at = now - minutes{minutesAgo};
    // Flooring to days drops the time of day: an age of 0 up to 1290 minutes keeps the fixed
    // moment's own date, and 1291 minutes crosses into the day before.
    const year_month_day ymd{floor<days>(at)};
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()));
    return out;
}

// Holds the novels and two orderings of pointers to them; the pointers are only valid because
// novels is filled completely before either list is built and is never touched again.
struct Catalogue {
    std::vector<DemoNovel> novels;
    std::vector<const DemoNovel*> ranking;
    std::vector<const DemoNovel*> latest;

    Catalogue() {
        std::map<std::string, int> authorIds;
        int index = 0;
        for (const Entry& e : kEntries) {
            DemoNovel n;
            n.id = kFirstId + index;
            n.title = e.title;
            n.author = e.author;
            // The size is read before anything is inserted, so the first new author gets id 1 and
            // each later new author the next number; an author already seen keeps the id first
            // given, so repeated names share one author page.
            auto [it, added] = authorIds.try_emplace(n.author, int(authorIds.size()) + 1);
            n.authorId = it->second;
            // The id's hash seeds every derived figure of the novel; mix(h) and mix(h + 1) give
            // the clicks jitter and the update age independent values.
            const std::uint64_t h = mix(std::uint64_t(n.id));
            n.chapters = e.chapters > 0 ? e.chapters : 12 + int(h % 60);
            n.classicStyle = e.classic;
            // Falls with the list position; the jitter reorders near neighbours only.
            n.clicks = 3000000L / (index + 2) + long(mix(h) % 2000);
            n.updatedMinutesAgo = long(mix(h + 1) % std::uint64_t(kSpreadMinutes));
            n.updated = formatDate(n.updatedMinutesAgo);
            novels.push_back(std::move(n));
            ++index;
        }
        // Taken after the loop, when the vector has stopped growing, so the addresses are final.
        for (const DemoNovel& n : novels) ranking.push_back(&n);
        // Copied before the ranking is sorted, so both lists start from catalogue order.
        latest = ranking;
        // Stable, so equal click totals keep catalogue order and the ranking is the same on every
        // run.
        std::stable_sort(
            ranking.begin(), ranking.end(),
            [](const DemoNovel* a, const DemoNovel* b) { return a->clicks > b->clicks; });
        // Smallest age first is most recent first; equal ages keep catalogue order.
        std::stable_sort(latest.begin(), latest.end(), [](const DemoNovel* a, const DemoNovel* b) {
            return a->updatedMinutesAgo < b->updatedMinutesAgo;
        });
    }
};

const Catalogue& catalogue() {
    // Built on the first call of any accessor and kept for the rest of the program, which is what
    // keeps the returned references and pointers valid.
    static const Catalogue instance;
    return instance;
}

}  // namespace

const std::vector<DemoNovel>& demoNovels() { return catalogue().novels; }
const std::vector<const DemoNovel*>& rankingOrder() { return catalogue().ranking; }
const std::vector<const DemoNovel*>& latestOrder() { return catalogue().latest; }

// Returns pointers into the catalogue in catalogue order, not in ranking order.
std::vector<const DemoNovel*> searchTitles(std::string_view keyword) {
    std::vector<const DemoNovel*> found;
    // Without this an empty keyword would be found at position 0 of every title and return the
    // whole catalogue.
    if (keyword.empty()) return found;
    // UTF-8 never matches inside a character, so a byte search is a character search.
    for (const DemoNovel& n : demoNovels()) {
        if (n.title.find(keyword) != std::string::npos) found.push_back(&n);
    }
    return found;
}

const DemoNovel* findNovel(int id) {
    const auto& all = demoNovels();
    // Computed in long so that even the most negative int id cannot overflow when the offset is
    // subtracted; ids below 1001 or past the last entry give null.
    const long index = long(id) - kFirstId;
    if (index < 0 || index >= long(all.size())) return nullptr;
    return &all[std::size_t(index)];
}

// A linear scan; an id that no author got yields an empty list.
std::vector<const DemoNovel*> novelsOfAuthor(int authorId) {
    std::vector<const DemoNovel*> found;
    for (const DemoNovel& n : demoNovels()) {
        if (n.authorId == authorId) found.push_back(&n);
    }
    return found;
}

}  // namespace varnel::demo

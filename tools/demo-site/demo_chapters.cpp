/*
 * Names the chapters of a demo novel and writes numbers in Chinese numerals. chapterName numbers
 * the chapter with chineseNumber and picks its title words from two fixed tables, using a hash of
 * the novel's id and the chapter number, so a given chapter is always named the same.
 */
#include "tools/demo-site/demo_chapters.h"

#include <cstdint>
#include <iterator>

namespace varnel::demo {
namespace {

// Chapter titles: two halves for "回", one for "章".
constexpr const char* kHuiHalves[] = {
    "访故人夜宿古寺", "遇奇僧指点迷津", "赴京城途经险地", "论诗文结识知己", "设巧计智退强敌",
    "闹公堂秉公断案", "游园林偶得佳句", "遭横祸流落他乡", "得家书悲喜交集", "登高楼远眺江山",
    "宴宾客夜话平生", "渡长江风急浪高", "救危难义薄云天", "辞故里远走天涯", "探虚实夜入敌营",
    "会群英论剑华山", "庆团圆合家欢聚", "叹世情归隐田园", "逢故旧把酒言欢", "破迷局真相大白",
    "施妙手起死回生", "读奇书顿悟前因", "赏明月共话桑麻", "入深山寻访隐士", "别亲人挥泪登程",
    "斗恶霸为民除害", "遇风雪困守孤城", "夺魁首名动京华", "释前嫌握手言和", "守孤灯苦读寒窗",
};
constexpr const char* kZhangTitles[] = {
    "雨夜",       "归乡",         "旧友重逢",   "远行", "黎明之前", "秋天的信", "离别", "风暴",
    "港口",       "花园里的谈话", "陌生的来客", "舞会", "婚礼",     "审判",     "逃亡", "重归故里",
    "最后的夜晚", "晨光",         "秘密",       "遗嘱", "山中小屋", "海上",     "冬天", "归来",
    "火车站",     "灯下",         "一封旧信",   "雪夜", "告别",     "新的开始", "病中", "旅途",
    "城堡",       "集市",         "河边",       "家宴", "决斗",     "真相",     "黄昏", "春天来了",
};

}  // namespace

std::string chineseNumber(int n) {
    static const char* const kDigits[] = {"零", "一", "二", "三", "四",
                                          "五", "六", "七", "八", "九"};
    static const char* const kUnits[] = {"千", "百", "十", ""};
    // Outside 1..9999 the number falls back to Arabic digits instead of numerals.
    if (n < 1 || n > 9999) return std::to_string(n);
    const int digits[] = {n / 1000, n / 100 % 10, n / 10 % 10, n % 10};
    std::string out;
    bool started = false;
    bool gap = false;
    // Digits are walked from thousands to ones; a zero only sets gap once a nonzero digit has been
    // written, and the next nonzero digit writes one zero numeral first. Tracing 1010: 一千, then
    // the hundreds zero sets gap, then 零一十, and the trailing zero adds nothing.
    for (int pos = 0; pos < 4; ++pos) {
        const int d = digits[pos];
        if (d == 0) {
            gap = started;
            continue;
        }
        if (gap) out += kDigits[0];
        gap = false;
        // "十一", not "一十一", when the tens lead.
        if (!(d == 1 && pos == 2 && !started)) out += kDigits[d];
        out += kUnits[pos];
        started = true;
    }
    return out;
}

std::string chapterName(const DemoNovel& novel, int chapter) {
    // Mixing the id times 100003 with the chapter number gives every chapter of every novel its
    // own hash.
    const std::uint64_t h = mix(std::uint64_t(novel.id) * 100003ULL + std::uint64_t(chapter));
    std::string name = "第" + chineseNumber(chapter);
    if (novel.classicStyle) {
        constexpr std::size_t count = std::size(kHuiHalves);
        const std::size_t first = h % count;
        // The offset from first runs from 1 to count-1, so the two halves always differ: with 30
        // halves, first 5 and an offset of 29 give 4.
        const std::size_t second = (first + 1 + (h >> 16) % (count - 1)) % count;
        name += "回 ";
        name += kHuiHalves[first];
        name += " ";
        name += kHuiHalves[second];
    } else {
        name += "章 ";
        name += kZhangTitles[h % std::size(kZhangTitles)];
    }
    return name;
}

}  // namespace varnel::demo

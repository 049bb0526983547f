/*
 * Supplies the goods on offer and the invented names of buyers from tables built into the program.
 * The goods list is shared and read-only, while a nickname is put together anew on each call. The
 * names depend on nothing but the state of the Rng passed in, so the number and order of draws
 * matter to whatever uses that Rng next.
 */
#include "world/catalog.h"

namespace sim {

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. Rows stand in rising price order, with some prices appearing twice.
const std::vector<CatalogItem> &catalogItems()
{
    static const std::vector<CatalogItem> items = {
        {"话费充值卡 10元", 10},
        {"游戏点卡 30元", 30},
        {"话费充值卡 50元", 50},
        {"高清数码相机存储卡 128G", 69},
        {"东北五常稻花香大米 10kg", 99},
        {"大容量移动电源 20000毫安", 99},
        {"话费充值卡 100元", 100},
        {"每日坚果礼盒 1.5kg", 129},
        {"儿童遥控越野汽车", 159},
        {"智能运动手环 心率版", 199},
        {"加油卡充值 200元", 200},
        {"声波电动牙刷 礼盒装", 259},
        {"酱香型白酒 53度 500ml", 299},
        {"特级龙井茶叶礼盒 500g", 368},
        {"足金转运珠手链", 399},
        {"超市购物卡 500元", 500},
        {"IH电饭煲 4L", 599},
        {"进口干红葡萄酒 6支装", 688},
        {"无线蓝牙降噪耳机", 899},
        {"多功能破壁料理机", 899},
        {"电商购物卡 1000元", 1000},
        {"家用空气净化器", 1299},
        {"27速铝合金山地自行车", 1299},
        {"家用智能扫地机器人", 1599},
        {"10.1英寸平板电脑 32G WiFi版", 1688},
        {"全面屏智能手机 64G 亮银", 1999},
        {"双轮电动平衡车", 1999},
        {"智能手表 运动版", 2388},
        {"家用游戏主机 国行版", 2499},
        {"滚筒洗衣机 8公斤", 2699},
        {"变频空调挂机 1.5匹", 2899},
        {"足金投资金条 10克", 2980},
        {"对开门冰箱 450升", 3699},
        {"55英寸4K超高清智能电视", 3999},
        {"旗舰智能手机 128G 曜石黑", 4288},
        {"微单相机 16-50mm 套机", 4299},
        {"13.3英寸超薄笔记本电脑 8G 256G", 5699},
    };
    return items;
}

std::string makeNickname(Rng &rng)
{
    // Empty entries are weights: 4 of 20 heads and 3 of 10 tails add nothing. No body is empty, so
    // a name never is.
    static const char *const heads[] = {
        "追梦的", "快乐", "幸运的", "安静的", "爱笑的", "奔跑的", "小", "大", "老", "阿",
        "一元",   "夺宝", "好运",   "开心",   "淡定的", "执着的", "",   "",   "",   "",
    };
    static const char *const bodies[] = {
        "小鱼", "猫咪", "星星", "少年", "大叔", "姑娘", "土豆", "西瓜", "兔子", "狮子",
        "风",   "云",   "木木", "果果", "豆豆", "乐乐", "阿杰", "小胖", "胖虎", "阿花",
        "天使", "旅人", "船长", "骑士", "掌柜", "学长", "码农", "剑客", "书生", "行者",
    };
    static const char *const tails[] = {"", "", "", "哥", "姐", "君", "酱", "控", "仔", "丫"};
    std::string name = heads[rng.below(sizeof heads / sizeof *heads)];
    name += bodies[rng.below(sizeof bodies / sizeof *bodies)];
    name += tails[rng.below(sizeof tails / sizeof *tails)];
    // Style 0 appends a year, 1 a small number, 2 discards the name built so far for "用户" and six
    // digits, and 3 leaves it bare. The three draws above are spent even when style 2 drops their
    // result.
    const uint64_t style = rng.below(4);
    if (style == 0)
        name += std::to_string(rng.range(1980, 2016));
    else if (style == 1)
        name += std::to_string(rng.range(1, 999));
    else if (style == 2)
        name = "用户" + std::to_string(rng.range(100000, 999999));
    return name;
}

} // namespace sim

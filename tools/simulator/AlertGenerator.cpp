/*
 * Makes up alert blocks: a category line followed by percent-encoded key=value pairs. The
 * constructor maps the configured categories to layouts; for each alert the layout selects a
 * builder, whose ordered fields are then joined into one line. The builders share one seeded
 * random engine and one price table, so a symbol's price carries on from one category to another
 * and the order of calls affects the values. Two layouts also remember their listed symbols per
 * category, so that later alerts follow on from earlier ones.
 */
#include "AlertGenerator.h"

#include "IniFile.h"

#include <QTime>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// The list is built on first use and lives until the program ends, which lets PickSymbol return a
// reference into it. Entries must be distinct, as PickDistinctSymbols only shuffles them, and none
// may be "-", which marks the separator row in HalvikFields.
const std::vector<std::string>& Symbols()
{
    static const std::vector<std::string> symbols = {
        "AAPL",
        "MSFT",
        "INTC",
        "CSCO",
        "ORCL",
        "IBM",
        "GE",
        "F",
        "T",
        "XOM",
        "WMT",
        "KO",
        "PEP",
        "JNJ",
        "PFE",
        "MRK",
        "BAC",
        "C",
        "JPM",
        "WFC",
        "GS",
        "MS",
        "AMD",
        "NVDA",
        "QCOM",
        "TXN",
        "AMAT",
        "MU",
        "HPQ",
        "EBAY",
        "DIS",
        "MCD",
        "HD",
        "LOW",
        "CAT",
        "DE",
        "BA",
        "MMM",
        "UPS",
        "FDX",
    };
    return symbols;
}

// Rounds to the given number of decimals, so 2.346 with two becomes "2.35". A tiny negative value
// keeps its sign: -0.001 becomes "-0.00".
std::string Fixed(double value, int decimals)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// The alert's time as the server writes it for the kind: hours, minutes and
// seconds for the quick-strike kinds, hours and minutes for the Grolla and
// Zandor lists, whose Time columns are sized for "00:00".
std::string TimeToTheSecond()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")).toStdString();
}

std::string TimeToTheMinute()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm")).toStdString();
}

} // namespace

// Works byte by byte, so a character of two UTF-8 bytes becomes two escapes. A space becomes %20,
// not a plus sign, and an '&' or '=' inside a value can't be taken for a separator.
std::string PercentEncode(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        // Plain char may be signed; without the cast a byte above 0x7F could give a negative index
        // into the hex digits.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')
            || (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.' || byte == '~';
        if (plain) {
            encoded += c;
        } else {
            encoded += '%';
            // High half first: '&' is 0x26, which gives "%26".
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0F];
        }
    }
    return encoded;
}

// Reads sections "Alert Window 0" up to the count minus one. With no count the map stays empty and
// LayoutOf answers QuickStrike for every category.
TAlertGenerator::TAlertGenerator(const QString& configPath, unsigned seed)
    : m_random(seed)
{
    static const std::map<std::string, TLayout> byDisplay = {
        { "symbol", TLayout::SymbolOnly },
        { "pointslist", TLayout::PointsList },
        { "simplelist", TLayout::SimpleList },
        { "set", TLayout::Bollinger },
        { "halvik", TLayout::Halvik },
        { "zandor-simplelist", TLayout::Zandor },
        { "grolla-simplelist", TLayout::Grolla },
    };
    const TIniFile ini(configPath);
    const int count = ini.ReadInteger("General", "window count", 0);
    for (int n = 0; n < count; ++n) {
        const std::string section = "Alert Window " + std::to_string(n);
        const std::string category = ini.ReadString(section, "subscription", "");
        // The first section that names a category decides its layout; later ones with the same
        // subscription are passed over.
        if (category.empty() || m_layouts.count(category) != 0)
            continue;
        // The client matches "display" exactly, case included; so does this.
        const auto found = byDisplay.find(ini.ReadString(section, "display", ""));
        m_layouts[category] = found == byDisplay.end() ? TLayout::QuickStrike : found->second;
    }
}

TAlertGenerator::TLayout TAlertGenerator::LayoutOf(const std::string& category) const
{
    const auto found = m_layouts.find(category);
    return found == m_layouts.end() ? TLayout::QuickStrike : found->second;
}

// The category line goes out as it is; only the fields are percent-encoded.
std::string TAlertGenerator::NextAlert(const std::string& category)
{
    TFields fields;
    switch (LayoutOf(category)) {
    // Symbol-only categories get the full quick-strike fields too.
    case TLayout::QuickStrike:
    case TLayout::SymbolOnly:
        fields = QuickStrikeFields();
        break;
    case TLayout::PointsList:
        fields = PointsListFields();
        break;
    case TLayout::SimpleList:
        fields = SimpleListFields();
        break;
    case TLayout::Bollinger:
        fields = BollingerFields(category);
        break;
    case TLayout::Halvik:
        fields = HalvikFields(category);
        break;
    case TLayout::Zandor:
        fields = ZandorFields();
        break;
    case TLayout::Grolla:
        fields = GrollaFields();
        break;
    }
    return category + "\r\n" + JoinAlertFields(fields);
}

TAlertGenerator::TFields TAlertGenerator::QuickStrikeFields()
{
    const std::string& symbol = PickSymbol();
    const auto [last, prevClose] = Quote(symbol);
    // A braced list is evaluated from left to right, so random draws inside it happen in the
    // written order.
    return { { "symbol", symbol }, { "last", Fixed(last, 2) }, { "prev_close", Fixed(prevClose, 2) },
        { "sma_divergence", Fixed(Uniform(-3.0, 3.0), 2) }, { "time", TimeToTheSecond() } };
}

// Shuffles a copy, so the shared list keeps its order. A count above the 40 known symbols yields
// all 40.
std::vector<std::string> TAlertGenerator::PickDistinctSymbols(std::size_t count)
{
    std::vector<std::string> picked = Symbols();
    std::shuffle(picked.begin(), picked.end(), m_random);
    picked.resize(std::min(count, picked.size()));
    return picked;
}

// Sends a complete new list each time, with the row number as key suffix: symbol0, last0, change0,
// then symbol1. The change here is in price points, not percent.
TAlertGenerator::TFields TAlertGenerator::PointsListFields()
{
    const std::vector<std::string> picked = PickDistinctSymbols(TopListRows);
    TFields fields;
    for (std::size_t row = 0; row < picked.size(); ++row) {
        const auto [last, prevClose] = Quote(picked[row]);
        const std::string n = std::to_string(row);
        fields.emplace_back("symbol" + n, picked[row]);
        fields.emplace_back("last" + n, Fixed(last, 2));
        fields.emplace_back("change" + n, Fixed(last - prevClose, 2));
    }
    return fields;
}

TAlertGenerator::TFields TAlertGenerator::SimpleListFields()
{
    const std::string& symbol = PickSymbol();
    const auto [last, prevClose] = Quote(symbol);
    return { { "symbol", symbol }, { "last", Fixed(last, 2) }, { "change", Fixed(last - prevClose, 2) } };
}

TAlertGenerator::TFields TAlertGenerator::BollingerFields(const std::string& category)
{
    std::set<std::string>& listed = m_bollingerListed[category];
    // With symbols listed, rolls 0 and 1 remove one, 2 to 5 refresh one, and 6 to 9 pick from all
    // symbols. With none listed, each roll picks from all symbols.
    const int roll = UniformInt(0, 9);
    // Now and then the band is re-entered and a listed symbol leaves.
    if (!listed.empty() && roll < 2) {
        auto it = listed.begin();
        std::advance(it, UniformInt(0, static_cast<int>(listed.size()) - 1));
        // Copied before the erase, which destroys the string the iterator points to.
        const std::string symbol = *it;
        listed.erase(it);
        return { { "symbol", symbol }, { "action", "delete" } };
    }
    // Refreshes go to a few listed symbols only, so the others, added once
    // and not again, can be seen to expire after two minutes.
    std::string symbol;
    if (!listed.empty() && roll < 6) {
        auto it = listed.begin();
        // The set is sorted, so these are the first five symbols by name: with 12 listed the index
        // runs from 0 to 4, with 3 from 0 to 2.
        std::advance(it, UniformInt(0, std::min(static_cast<int>(listed.size()), 5) - 1));
        symbol = *it;
    } else {
        // This may hit a symbol that is already listed; the insert then changes nothing and the
        // alert acts as another refresh.
        symbol = PickSymbol();
    }
    listed.insert(symbol);
    const auto [last, prevClose] = Quote(symbol);
    return { { "symbol", symbol }, { "action", "add" }, { "last", Fixed(last, 2) },
        { "prev_close", Fixed(prevClose, 2) }, { "dist_from_bb", Fixed(Uniform(-2.5, 2.5), 2) } };
}

// Keeps one list per category, makes at most one change to it per alert, and sends all its rows
// with fresh figures. Rolls 3 to 9 leave the rows as they are.
TAlertGenerator::TFields TAlertGenerator::HalvikFields(const std::string& category)
{
    std::vector<std::string>& list = m_halvikLists[category];
    // Once filled, the list never runs empty, since a row is removed only while there are more
    // than 4. Ten symbols would get their separator at index 5.
    if (list.empty()) {
        list = PickDistinctSymbols(HalvikRows);
        // A separator row splits the list into its leaders and the rest.
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(list.size() / 2), "-");
    }
    const int change = UniformInt(0, 9);
    // Draws again until it hits a symbol row, so the separator is never moved or removed. It needs
    // at least one symbol in the list, or it would loop forever.
    const auto pickRow = [&] {
        std::size_t row;
        do
            row = static_cast<std::size_t>(UniformInt(0, static_cast<int>(list.size()) - 1));
        while (list[row] == "-");
        return row;
    };
    // Swaps a row with the one below, except at the end of the list or next to the separator, so
    // no symbol crosses it by a swap.
    if (change == 0) {
        const std::size_t row = pickRow();
        if (row + 1 < list.size() && list[row + 1] != "-")
            std::swap(list[row], list[row + 1]);
    } else if (change == 1 && list.size() > 4) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(pickRow()));
    } else if (change == 2) {
        // Goes through the symbols in random order and inserts the first unlisted one above a
        // random symbol row. If all are listed, nothing is added.
        for (const std::string& symbol : PickDistinctSymbols(Symbols().size())) {
            if (std::find(list.begin(), list.end(), symbol) == list.end()) {
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(pickRow()), symbol);
                break;
            }
        }
    }

    TFields fields;
    for (std::size_t row = 0; row < list.size(); ++row) {
        const std::string n = std::to_string(row);
        // The separator uses up a row number but sends only its symbol, so the rows after it keep
        // their true position.
        fields.emplace_back("symbol" + n, list[row]);
        if (list[row] == "-")
            continue;
        const auto [last, prevClose] = Quote(list[row]);
        fields.emplace_back("price_spike" + n, Fixed(Uniform(0, 10), 1));
        fields.emplace_back("vol_rate" + n, Fixed(Uniform(0, 4), 2));
        fields.emplace_back("todays_range" + n, Fixed(Uniform(0, 99.9), 1));
        fields.emplace_back("opening_range" + n, Fixed(Uniform(0, 99.9), 1));
        fields.emplace_back("strength" + n, Fixed(Uniform(-99.9, 99.9), 1));
        fields.emplace_back("up_trend" + n, Fixed(Uniform(-99.9, 99.9), 1));
        fields.emplace_back("near_high" + n, Fixed(Uniform(0, 99.9), 1));
        fields.emplace_back("near_low" + n, Fixed(Uniform(0, 99.9), 1));
        fields.emplace_back("new_high" + n, Fixed(Uniform(0, 1), 2));
        fields.emplace_back("new_low" + n, Fixed(Uniform(0, 1), 2));
        fields.emplace_back("last" + n, Fixed(last, 2));
        // Percent of the previous close: from 50.00 to 51.00 gives "2.00". Quote starts closes at
        // 5.00 or more, so the divisor is never zero.
        fields.emplace_back("change" + n, Fixed((last - prevClose) / prevClose * 100.0, 2));
        fields.emplace_back("volume" + n, std::to_string(UniformInt(10'000, 50'000'000)));
        fields.emplace_back("count" + n, std::to_string(UniformInt(1, 150)));
    }
    return fields;
}

TAlertGenerator::TFields TAlertGenerator::ZandorFields()
{
    const std::string& symbol = PickSymbol();
    const auto [last, prevClose] = Quote(symbol);
    return { { "time", TimeToTheMinute() }, { "symbol", symbol },
        { "change", Fixed((last - prevClose) / prevClose * 100.0, 2) },
        { "count", std::to_string(UniformInt(1, 20)) },
        { "volume", std::to_string(UniformInt(1'000, 20'000'000)) }, { "bb", Fixed(Uniform(0, 150), 2) },
        { "rank", Fixed(Uniform(0, 1), 2) }, { "rv", Fixed(Uniform(0, 12), 2) } };
}

// Sends both prices, unlike ZandorFields, which sends the percent change.
TAlertGenerator::TFields TAlertGenerator::GrollaFields()
{
    const std::string& symbol = PickSymbol();
    const auto [last, prevClose] = Quote(symbol);
    return { { "time", TimeToTheMinute() }, { "symbol", symbol }, { "last", Fixed(last, 2) },
        { "prev_close", Fixed(prevClose, 2) }, { "count", std::to_string(UniformInt(1, 20)) },
        { "volume", std::to_string(UniformInt(1'000, 20'000'000)) } };
}

const std::string& TAlertGenerator::PickSymbol()
{
    return Symbols()[static_cast<std::size_t>(UniformInt(0, static_cast<int>(Symbols().size()) - 1))];
}

// Each call moves the price, so a builder quotes a symbol once per row and uses both returned
// values together. A new symbol gets a random close, rounded to cents, as its starting price.
std::pair<double, double> TAlertGenerator::Quote(const std::string& symbol)
{
    auto found = m_prices.find(symbol);
    if (found == m_prices.end()) {
        const double close = std::round(Uniform(5.0, 300.0) * 100.0) / 100.0;
        found = m_prices.emplace(symbol, std::make_pair(close, close)).first;
    }
    // Bound by reference, so the new price is stored for the next call. With a close of 100, the
    // first step lands between 99.60 and 100.40, and later ones stay within 80 to 120.
    auto& [last, prevClose] = found->second;
    // A small random walk, kept within a day's plausible range of the close.
    last = std::clamp(last * (1.0 + Uniform(-0.004, 0.004)), prevClose * 0.8, prevClose * 1.2);
    return { last, prevClose };
}

double TAlertGenerator::Uniform(double low, double high)
{
    return std::uniform_real_distribution<double>(low, high)(m_random);
}

// Both ends can come up, hence the "size - 1" in the callers. Low must not exceed high, so an
// empty list has to be ruled out first.
int TAlertGenerator::UniformInt(int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(m_random);
}

// Keeps the given order and returns an empty string for no fields. The pairs symbol/GE and
// action/add become "symbol=GE&action=add".
std::string JoinAlertFields(const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::string line;
    for (const auto& [key, value] : fields) {
        if (!line.empty())
            line += '&';
        line += PercentEncode(key) + '=' + PercentEncode(value);
    }
    return line;
}

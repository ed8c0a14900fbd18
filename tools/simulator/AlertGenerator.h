#pragma once

#include <QString>

#include <cstddef>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Makes realistic alert blocks for the categories that the configured windows
// show. Which fields a category needs follows from the "display" of the first
// "Alert Window N" section subscribed to it in the same Mevra.ini the client
// reads; categories no window names get quick-strike fields.
class TAlertGenerator {
public:
    enum class TLayout { QuickStrike, SymbolOnly, PointsList, SimpleList, Bollinger, Halvik, Zandor, Grolla };

    TAlertGenerator(const QString& configPath, unsigned seed);

    TLayout LayoutOf(const std::string& category) const;
    // The whole block: category, CR LF, the percent-encoded key=value pairs joined by "&".
    std::string NextAlert(const std::string& category);
    std::size_t ConfiguredCategories() const { return m_layouts.size(); }

private:
    using TFields = std::vector<std::pair<std::string, std::string>>;

    TFields QuickStrikeFields();
    // Rows of a numbered top list, each a different symbol.
    static constexpr std::size_t TopListRows = 10;
    std::vector<std::string> PickDistinctSymbols(std::size_t count);
    TFields PointsListFields();
    TFields SimpleListFields();
    TFields BollingerFields(const std::string& category);
    // The category's ranked list: mostly fresh values in the same order, now
    // and then two rows trade places, a symbol drops out or a new one comes in.
    TFields HalvikFields(const std::string& category);
    static constexpr std::size_t HalvikRows = 14;
    TFields ZandorFields();
    TFields GrollaFields();

    const std::string& PickSymbol();
    // Moves the symbol's price a little and returns it with its previous close.
    std::pair<double, double> Quote(const std::string& symbol);
    double Uniform(double low, double high);
    int UniformInt(int low, int high);

    std::map<std::string, TLayout> m_layouts;
    std::map<std::string, std::pair<double, double>> m_prices; // symbol -> (last, previous close)
    std::map<std::string, std::set<std::string>> m_bollingerListed;
    std::map<std::string, std::vector<std::string>> m_halvikLists;
    std::mt19937 m_random;
};

// Percent-encodes every byte but letters, digits and "-_.~", so "&", "=", "+"
// and "%" inside a value survive the client's key/value parsing.
std::string PercentEncode(const std::string& text);

// An alert's key/value line: the pairs percent-encoded and joined by "&".
std::string JoinAlertFields(const std::vector<std::pair<std::string, std::string>>& fields);

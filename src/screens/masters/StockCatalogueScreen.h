#pragma once

#include "screens/masters/CatalogueScreen.h"

#include "core/theme/Icons.h"
#include "providers/CatalogueRules.h"

class QComboBox;
class QHBoxLayout;
class StatCard;

// The list frame of the stock catalogues (products, supplies): two summary cards, the
// low-stock chip and the category drop-down. The filters live as long as the screen.
class StockCatalogueScreen : public CatalogueScreen {
    Q_OBJECT
public:
    struct FilterEntry {
        QString label;
        QString value; // "all" for every category
    };

    StockCatalogueScreen(TaveloProvider& store, const Texts& texts, const QList<FilterEntry>& categories,
                         QWidget* parent = nullptr);

    bool lowStockOnly() const { return m_lowStockOnly; }
    QString categoryFilter() const { return m_categoryFilter; }
    void setLowStockOnly(bool on);
    void setCategoryFilter(const QString& value);
    StatCard* lowCard() const { return m_lowCard; }

protected:
    template <typename Record> bool passesFilters(const Record& record) const
    {
        return (!m_lowStockOnly || CatalogueRules::isLowStock(record.currentStock, record.minStock)) &&
               (m_categoryFilter == QLatin1String("all") || record.category == m_categoryFilter);
    }
    // Replaces the two cards: the stock value and the low count ("<n> artículos", green at 0,
    // red with a red border otherwise).
    void showCards(const QString& valueTitle, double value, const QString& valueSubtitle, const QString& lowTitle,
                   int lowCount, const QString& lowSubtitle);

private:
    QHBoxLayout* m_cards;
    StatCard* m_valueCard = nullptr;
    StatCard* m_lowCard = nullptr;
    QPushButton* m_lowChip;
    QComboBox* m_category;
    bool m_lowStockOnly = false;
    QString m_categoryFilter = QStringLiteral("all");
};

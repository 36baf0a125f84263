#pragma once

#include "screens/masters/CatalogueDelete.h"
#include "screens/masters/CatalogueRow.h"
#include "screens/masters/StockCatalogueScreen.h"
#include "screens/masters/StockDialog.h"

#include "providers/TaveloProvider.h"
#include "widgets/StoredRecordAction.h"

#include <QList>
#include <QString>

#include <optional>

// What a stock screen needs of its record type (ProductsScreen.h, SuppliesScreen.h): the list,
// the unit cost, the stock as the stock dialog shows it, the row's noun, the delete texts, the
// form, and the store's stock and delete operations.
template <typename T> struct StockScreenKind;

// The list, form, stock and guarded-delete pattern of the two stock catalogues (products,
// supplies); a screen adds its rows' own columns and the summary cards' texts.
template <typename T> class StockScreen : public StockCatalogueScreen {
public:
    using Kind = StockScreenKind<T>;
    using StockCatalogueScreen::StockCatalogueScreen;

    // The add (no record) or edit form.
    void openFormDialog(const std::optional<T>& item) { Kind::openForm(store().catalogues(), item, this); }

    // Sets the item's stock outright.
    void openStockDialog(const T& item)
    {
        StoreCatalogues* catalogues = &store().catalogues();
        const QString id = item.id;
        CatalogueFormDialog::present(new StockDialog(
            item.name,
            QStringLiteral("Existencia actual: ") + Kind::stockText(item.currentStock) + QLatin1Char(' ') +
                item.unitMeasure,
            item.unitMeasure, CatalogueRules::storedNumberText(item.currentStock), item.currentStock,
            [catalogues, id](double stock) { return Kind::setStock(*catalogues, id, stock); },
            CatalogueFormDialog::hostFor(this)));
    }

protected:
    struct Summary {
        double value = 0.0; // the stock at its unit cost
        int low = 0;        // items at or below their minimum
    };

    const QList<T>& items() const { return Kind::list(store().catalogues()); }

    Summary summary() const
    {
        Summary totals;
        for (const T& item : items()) {
            totals.value += item.currentStock * Kind::unitCost(item);
            totals.low += CatalogueRules::isLowStock(item.currentStock, item.minStock) ? 1 : 0;
        }
        return totals;
    }

    // The row's "Stock" action and its edit and delete buttons.
    void addItemActions(CatalogueRow* row, const T& item)
    {
        const auto stored = [this]() -> const QList<T>& { return items(); };
        row->addTextAction(
            QStringLiteral("Stock"), QStringLiteral("stockButton"),
            onStoredRecord(this, stored, item.id, [this](const T& current) { openStockDialog(current); }));
        row->addEditDelete(Kind::noun(),
                           onStoredRecord(this, stored, item.id, [this](const T& current) { openFormDialog(current); }),
                           onStoredRecord(this, stored, item.id, [this](const T& current) { confirmDelete(current); }));
    }

    void openAddDialog() override { openFormDialog(std::nullopt); }

private:
    void confirmDelete(const T& item)
    {
        StoreCatalogues* catalogues = &store().catalogues();
        CatalogueDelete::run(this, Kind::deleteTexts(), item.name,
                             [catalogues, item] { return Kind::remove(*catalogues, item); });
    }
};

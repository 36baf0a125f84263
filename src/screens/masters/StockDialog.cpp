#include "screens/masters/StockDialog.h"

#include "screens/masters/CatalogueStyle.h"

#include "models/NumberText.h"
#include "providers/CatalogueRules.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

StockDialog::StockDialog(const QString& itemName, const QString& currentLine, const QString& unit,
                         const QString& openingText, double storedStock, Apply apply, QWidget* parent)
    : CatalogueFormDialog({QStringLiteral("Ajustar Stock: ") + itemName, QStringLiteral("Actualizar Existencia"), 420},
                          parent)
{
    setObjectName(QStringLiteral("stockDialog"));
    QLabel* current = CatalogueStyle::mutedLabel(currentLine, this);
    current->setObjectName(QStringLiteral("currentStockText"));
    form()->addWidget(current);
    m_stock = addLineField(QStringLiteral("Nueva Existencia Real (") + unit + QLatin1Char(')'), openingText,
                           QStringLiteral("stockField"));
    m_stock->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Supplies are counted in litres and kilos too, so a stock may take decimals.
    NumberText::Range range;
    range.maximum = NumberText::maxCount;
    checkNumber(m_stock, range);
    auto newStock = [this, openingText, storedStock, range] {
        // The field opens with the stock as stored; left untouched it sets that same value.
        if (m_stock->text() == openingText)
            return std::optional<double>(storedStock);
        return NumberText::read(m_stock->text(), range).value;
    };
    setGate([newStock] { return newStock().has_value(); });
    setFailurePrefix(QStringLiteral("No se pudo actualizar la existencia: "));
    setSaveAction([newStock, apply = std::move(apply)]() { return apply(*newStock()); });
}

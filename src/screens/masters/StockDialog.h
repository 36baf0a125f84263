#pragma once

#include "screens/masters/CatalogueFormDialog.h"

class QLineEdit;

// Sets the physical stock of a product or a supply outright. Only a number of at least 0 is
// taken; anything else leaves the dialog open without a message.
class StockDialog : public CatalogueFormDialog {
    Q_OBJECT
public:
    using Apply = std::function<QCoro::Task<void>(double newStock)>;

    // `currentLine` is the "Existencia actual: ..." text, `openingText` the field's first text;
    // `apply` answers the store's task for the new stock (a plain lambda returning it).
    StockDialog(const QString& itemName, const QString& currentLine, const QString& unit, const QString& openingText,
                double storedStock, Apply apply, QWidget* parent);

private:
    QLineEdit* m_stock;
};

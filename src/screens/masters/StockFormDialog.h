#pragma once

#include "screens/masters/CatalogueFormDialog.h"

#include "models/FormRules.h"
#include "providers/CatalogueRules.h"

#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// The add/edit form shared by the two stock catalogues (ProductDialog, SupplyDialog): drop-downs
// of stored values under their labels, the stock, minimum and maximum fields (an edit shows each
// as stored and keeps the stored value of one left untouched), the record's common fields read
// back from the form, and the save (the store's update for an edit, its add for a new record).
template <typename T> class StockFormDialog : public CatalogueFormDialog {
public:
    struct Choice {
        QString stored;
        QString label;
    };
    // The three stock fields' captions, the texts they open with on a new record, the values they
    // stand for when left empty, and the numbers they take.
    struct StockFields {
        QString stockCaption;
        QString minCaption;
        const char* freshStock;
        const char* freshMin;
        const char* freshMax;
        double emptyMin;
        double emptyMax;
        NumberText::Range range;
    };

protected:
    StockFormDialog(const Options& options, const std::optional<T>& original, QWidget* parent)
        : CatalogueFormDialog(options, parent), m_original(original)
    {
    }

    // Entries whose stored value is their label.
    static QList<Choice> plainChoices(const QStringList& values)
    {
        QList<Choice> entries;
        for (const QString& value : values)
            entries.append({value, value});
        return entries;
    }

    // A drop-down of stored values under their labels; a value outside them shows no choice.
    QComboBox* addChoice(const QString& caption, const QList<Choice>& entries, const QString& current,
                         const QString& objectName, QLayout* into)
    {
        auto* box = new QComboBox(this);
        box->setObjectName(objectName);
        for (const Choice& entry : entries)
            box->addItem(entry.label, entry.stored);
        box->setCurrentIndex(box->findData(current));
        addField(caption, box, into);
        return box;
    }

    // The drop-down's stored value, or `stored` while it shows no choice.
    static QString chosen(const QComboBox* box, const QString& stored)
    {
        return box->currentIndex() >= 0 ? box->currentData().toString() : stored;
    }

    // The stock, minimum and maximum in three columns.
    void addStockFields(const StockFields& fields)
    {
        const auto stored = [this](double T::*field) {
            return m_original ? std::optional<double>((*m_original).*field) : std::nullopt;
        };
        const auto text = [this](double T::*field, const char* fresh) {
            return m_original ? CatalogueRules::storedNumberText((*m_original).*field) : QString::fromLatin1(fresh);
        };
        QList<QVBoxLayout*> columns = addColumns(3);
        m_stock = addNumberField(fields.stockCaption, text(&T::currentStock, fields.freshStock),
                                 QStringLiteral("stockField"), stored(&T::currentStock), 0.0, fields.range, false,
                                 columns[0]);
        m_min = addNumberField(fields.minCaption, text(&T::minStock, fields.freshMin), QStringLiteral("minField"),
                               stored(&T::minStock), fields.emptyMin, fields.range, false, columns[1]);
        m_max = addNumberField(QStringLiteral("Stock Máximo"), text(&T::maxStock, fields.freshMax),
                               QStringLiteral("maxField"), stored(&T::maxStock), fields.emptyMax, fields.range, false,
                               columns[2]);
    }

    // The record as the form holds it in the common fields; an edit keeps the original's others.
    T commonRecord() const
    {
        T record;
        if (m_original)
            record = *m_original;
        RecordStamp::apply(record, m_original);
        record.name = m_name->text().trimmed();
        record.category = chosen(m_category, record.category);
        record.unitMeasure = chosen(m_unit, record.unitMeasure);
        record.currentStock = m_stock.value();
        record.minStock = m_min.value();
        record.maxStock = m_max.value();
        return record;
    }

    // An edit saves with `update` and reports "<noun> "<name>" actualizado."; a new record saves
    // with `add`. A refused write reads "No se pudo guardar el <noun>: <error>".
    void setStockSave(const QString& noun, SaveAction update, SaveAction add)
    {
        setFailurePrefix(QStringLiteral("No se pudo guardar el %1: ").arg(noun.toLower()));
        if (m_original) {
            setSavedMessage([this, noun] {
                return noun + QStringLiteral(" \"%1\" actualizado.").arg(m_name->text().trimmed());
            });
            setSaveAction(std::move(update));
        } else {
            setSaveAction(std::move(add));
        }
    }

    std::optional<T> m_original;
    QLineEdit* m_name = nullptr;
    QComboBox* m_category = nullptr;
    QComboBox* m_unit = nullptr;
    NumberField m_stock;
    NumberField m_min;
    NumberField m_max;
};

#include "screens/masters/StockCatalogueScreen.h"

#include "screens/masters/CatalogueStyle.h"

#include "core/theme/ShellPalette.h"
#include "models/MoneyText.h"
#include "widgets/StatCard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

StockCatalogueScreen::StockCatalogueScreen(TaveloProvider& store, const Texts& texts,
                                           const QList<FilterEntry>& categories, QWidget* parent)
    : CatalogueScreen(store, texts, parent)
{
    auto* cards = new QWidget;
    m_cards = new QHBoxLayout(cards);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(12);
    addPanel(cards);

    auto* filters = new QWidget;
    auto* filterLayout = new QHBoxLayout(filters);
    filterLayout->setContentsMargins(0, 0, 0, 0);
    m_lowChip =
        CatalogueStyle::chip(QStringLiteral("⚠️ Solo con Stock Bajo / Reorden"), CatalogueStyle::ChipTone::Rose, filters);
    m_lowChip->setObjectName(QStringLiteral("lowStockChip"));
    filterLayout->addWidget(m_lowChip);
    filterLayout->addStretch(1);
    m_category = new QComboBox(filters);
    m_category->setObjectName(QStringLiteral("categoryFilter"));
    m_category->setAccessibleName(QStringLiteral("Categoría"));
    for (const FilterEntry& entry : categories)
        m_category->addItem(entry.label, entry.value);
    filterLayout->addWidget(m_category);
    addPanel(filters);

    connect(m_lowChip, &QPushButton::toggled, this, &StockCatalogueScreen::setLowStockOnly);
    connect(m_category, &QComboBox::currentIndexChanged, this,
            [this] { setCategoryFilter(m_category->currentData().toString()); });
}

void StockCatalogueScreen::setLowStockOnly(bool on)
{
    if (on == m_lowStockOnly)
        return;
    m_lowStockOnly = on;
    m_lowChip->setChecked(on);
    refreshRows();
}

void StockCatalogueScreen::setCategoryFilter(const QString& value)
{
    if (value == m_categoryFilter)
        return;
    m_categoryFilter = value;
    m_category->setCurrentIndex(m_category->findData(value));
    refreshRows();
}

void StockCatalogueScreen::showCards(const QString& valueTitle, double value, const QString& valueSubtitle,
                                     const QString& lowTitle, int lowCount, const QString& lowSubtitle)
{
    for (StatCard* old : {m_valueCard, m_lowCard}) {
        if (old) {
            m_cards->removeWidget(old);
            old->deleteLater();
        }
    }
    m_valueCard =
        new StatCard(valueTitle, MoneyText::usd(value), valueSubtitle, Icons::Icon::Inventory, ShellPalette::emerald());
    m_valueCard->setObjectName(QStringLiteral("statCard"));
    const bool low = lowCount > 0;
    const QColor accent = low ? ShellPalette::rose() : ShellPalette::emerald();
    m_lowCard = new StatCard(lowTitle, (lowCount == 1 ? QStringLiteral("1 artículo") : QStringLiteral("%1 artículos").arg(lowCount)), lowSubtitle,
                             low ? Icons::Icon::Warning : Icons::Icon::CheckCircle, accent);
    m_lowCard->valueLabel()->setStyleSheet(QStringLiteral("color: %1;").arg(ShellPalette::css(accent)));
    if (low) {
        // A card of the theme (the shell's panel colour kept it dark in the light theme), framed in the alert.
        m_lowCard->setStyleSheet(QStringLiteral("QFrame#statCard { border: 1px solid %1; }"
                                                "QFrame#statCard QLabel { background: transparent; border: none; }")
                                     .arg(ShellPalette::css(accent)));
    }
    m_valueCard->subtitleLabel()->setVisible(!valueSubtitle.isEmpty());
    m_lowCard->subtitleLabel()->setVisible(!lowSubtitle.isEmpty());
    m_cards->addWidget(m_valueCard, 1);
    m_cards->addWidget(m_lowCard, 1);
}

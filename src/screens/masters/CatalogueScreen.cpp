#include "screens/masters/CatalogueScreen.h"

#include "screens/masters/CatalogueRow.h"
#include "screens/masters/CatalogueStyle.h"

#include "core/theme/Icons.h"
#include "providers/TaveloProvider.h"
#include "widgets/FlowLayout.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

CatalogueScreen::CatalogueScreen(TaveloProvider& store, const Texts& texts, QWidget* parent)
    : QWidget(parent), m_store(store)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    // Header: the title block and the actions share one wrapping line.
    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(16);
    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(4);
    auto* title = new QLabel(texts.title, header);
    title->setObjectName(QStringLiteral("screenTitle"));
    title->setWordWrap(true);
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    titleFont.setBold(true);
    title->setFont(titleFont);
    titleBlock->addWidget(title);
    QLabel* subtitle = CatalogueStyle::mutedLabel(texts.subtitle, header);
    subtitle->setObjectName(QStringLiteral("screenSubtitle"));
    subtitle->setWordWrap(true);
    titleBlock->addWidget(subtitle);
    headerLayout->addLayout(titleBlock, 1);

    m_headerActions = new QWidget(header);
    auto* actions = new FlowLayout(m_headerActions, 8);
    actions->setContentsMargins(0, 0, 0, 0);
    if (!texts.addLabel.isEmpty()) {
        m_addButton = new QPushButton(Icons::icon(Icons::Icon::Add, Qt::white), texts.addLabel, m_headerActions);
        m_addButton->setObjectName(QStringLiteral("addButton"));
        m_addButton->setProperty("variant", QStringLiteral("filled"));
        m_addButton->setCursor(Qt::PointingHandCursor);
        actions->addWidget(m_addButton);
        connect(m_addButton, &QPushButton::clicked, this, [this] { openAddDialog(); });
    }
    headerLayout->addWidget(m_headerActions, 0, Qt::AlignVCenter);
    layout->addWidget(header);

    m_panels = new QVBoxLayout;
    m_panels->setSpacing(12);
    layout->addLayout(m_panels);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("listPanel"));
    panel->setProperty("card", true);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(1, 1, 1, 1);
    m_stack = new QStackedWidget(panel);
    m_emptyLabel = CatalogueStyle::mutedLabel(texts.emptyText, m_stack);
    m_emptyLabel->setObjectName(QStringLiteral("emptyText"));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setWordWrap(true);
    m_stack->addWidget(m_emptyLabel);
    m_scroll = new QScrollArea(m_stack);
    m_scroll->setObjectName(QStringLiteral("rowsScroll"));
    // Each row's buttons are the focus stops; the list is named for the reader.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setAccessibleName(texts.title);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stack->addWidget(m_scroll);
    panelLayout->addWidget(m_stack);
    layout->addWidget(panel, 1);
}

void CatalogueScreen::addPanel(QWidget* panel)
{
    panel->setParent(this);
    m_panels->addWidget(panel);
}

void CatalogueScreen::followLists(const QList<StoreList>& lists)
{
    if (m_lists.isEmpty()) {
        connect(&m_store, &TaveloProvider::listChanged, this, [this](StoreList which) {
            if (m_lists.contains(which))
                scheduleRefresh();
        });
    }
    m_lists += lists;
}

void CatalogueScreen::scheduleRefresh()
{
    // A full load replaces every list at once: rebuild once.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshPending = false;
        refreshRows();
    });
}

void CatalogueScreen::refreshRows()
{
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // The old rows go with their host; a fresh host keeps the layout simple.
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("rowsHost"));
    m_rowsLayout = new QVBoxLayout(host);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    QWidget* old = m_scroll->takeWidget();
    m_rowsHost = host;
    fillRows();
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(host);
    if (old)
        old->deleteLater();
    m_stack->setCurrentWidget(rows().isEmpty() ? static_cast<QWidget*>(m_emptyLabel) : m_scroll);
    QTimer::singleShot(0, this, [this, scrolled] { m_scroll->verticalScrollBar()->setValue(scrolled); });
}

void CatalogueScreen::setEmptyText(const QString& text)
{
    m_emptyLabel->setText(text);
}

void CatalogueScreen::appendRow(CatalogueRow* row)
{
    if (m_rowsLayout->count() > 0)
        m_rowsLayout->addWidget(CatalogueStyle::divider(m_rowsHost));
    row->setParent(m_rowsHost);
    m_rowsLayout->addWidget(row);
}

QList<CatalogueRow*> CatalogueScreen::rows() const
{
    if (!m_rowsHost)
        return {};
    return m_rowsHost->findChildren<CatalogueRow*>(QString(), Qt::FindDirectChildrenOnly);
}

CatalogueRow* CatalogueScreen::rowFor(const QString& recordId) const
{
    for (CatalogueRow* row : rows()) {
        if (row->recordId() == recordId)
            return row;
    }
    return nullptr;
}

bool CatalogueScreen::showsEmptyText() const
{
    return m_stack->currentWidget() == m_emptyLabel;
}

#pragma once

#include "providers/StoreList.h"

#include <QList>
#include <QWidget>

class CatalogueRow;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class TaveloProvider;

// The list frame of a catalogue screen: a header (title, grey subtitle, add button; they wrap
// when narrow), optional panels (cards, filters, search), and one bordered panel holding either
// the empty text or the scrolling rows separated by dividers.
//
// A screen derives from it, adds its panels with addPanel(), names the store lists it shows with
// followLists(), implements fillRows() (appendRow() per record, in the store's order) and
// openAddDialog(), and calls refreshRows() once at the end of its constructor. The rows are
// rebuilt when one of the followed lists is replaced; the scroll position survives.
class CatalogueScreen : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString subtitle;
        QString addLabel; // empty: no add button
        QString emptyText;
    };

    CatalogueScreen(TaveloProvider& store, const Texts& texts, QWidget* parent = nullptr);

    TaveloProvider& store() const { return m_store; }
    QPushButton* addButton() const { return m_addButton; }
    // The rows shown now.
    QList<CatalogueRow*> rows() const;
    CatalogueRow* rowFor(const QString& recordId) const;
    bool showsEmptyText() const;

    // Rebuilds the rows from the store now.
    void refreshRows();

protected:
    void addPanel(QWidget* panel);
    void followLists(const QList<StoreList>& lists);
    virtual void fillRows() = 0;
    virtual void openAddDialog() {}
    void appendRow(CatalogueRow* row);
    // The text shown in place of the rows when there are none (a search may need its own).
    void setEmptyText(const QString& text);

private:
    void scheduleRefresh();

    TaveloProvider& m_store;
    QVBoxLayout* m_panels;
    QPushButton* m_addButton = nullptr;
    QWidget* m_headerActions;
    QStackedWidget* m_stack;
    QLabel* m_emptyLabel;
    QScrollArea* m_scroll;
    QWidget* m_rowsHost = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QList<StoreList> m_lists;
    bool m_refreshPending = false;
};

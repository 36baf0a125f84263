#pragma once

#include <QWidget>

// Stands in for a section that shows the whole history (the rack, the reservations directory, the
// cash book, the reports) while a full load is still reading it; the layout puts the section in
// its place once the load has ended. The rack also shows it in the grid's place while the index of
// the history it has just read is built.
class HistoryLoadingView : public QWidget {
    Q_OBJECT
public:
    explicit HistoryLoadingView(const QString& sectionTitle, QWidget* parent = nullptr);
    static QString text() { return QStringLiteral("Cargando historial…"); }
};

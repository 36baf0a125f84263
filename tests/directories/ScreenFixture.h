#pragma once

#include "operations/OperationsFixture.h"
#include "support/TestSupport.h"
#include "support/WorkDrain.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace Screens {

inline void closeDialogs()
{
    for (int i = 0; i < 5; ++i) {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
        else
            break;
        TestWaits::drainStartedWork();
    }
}

// A seeded store on the fixed test moment and a 1280 x 800 window holding one screen, as the
// main layout would show it.
template <typename Screen>
struct Fixture {
    Ops::Environment env;
    std::unique_ptr<TaveloProvider> store = Ops::loadedStore();
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    Screen* screen = nullptr;

    template <typename... Args>
    explicit Fixture(Args&&... args)
    {
        window->resize(1280, 800);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new Screen(*store, std::forward<Args>(args)..., window.get());
        layout->addWidget(screen);
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get());
    }

    ~Fixture()
    {
        closeDialogs();
        window.reset();
        Ops::drain();
    }

    // Waits for the store's work started without waiting.
    void settle() { Ops::drain(); }
};

// The modal dialog shown now, of that type; null when none.
template <typename T>
T* modal()
{
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

template <typename T>
T* child(const QObject* parent, const QString& name)
{
    return parent->findChild<T*>(name);
}

// A front-desk chip keeps room for its label in bold (the selected chip's face, 12 px) and its
// 10 px padding on each side.
inline bool roomForBoldLabel(const QPushButton* chip)
{
    QFont bold = chip->font();
    bold.setPixelSize(12);
    bold.setWeight(QFont::DemiBold);
    return chip->width() >= QFontMetrics(bold).horizontalAdvance(chip->text()) + 2 * 10;
}

inline QStringList labelTexts(const QWidget* parent)
{
    QStringList texts;
    for (const QLabel* label : parent->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

} // namespace Screens

#include "core/database/AppDatabase.h"
#include "screens/MainWindow.h"

#include <QApplication>
#include <QDebug>

namespace {
QCoro::Task<void> openDatabase()
{
    try {
        co_await AppDatabase::instance().database();
    } catch (const std::exception& error) {
        qDebug().noquote() << "AppDatabase: " << error.what();
    }
}
} // namespace

int main(int argc, char** argv)
{
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    openDatabase();
    return app.exec();
}

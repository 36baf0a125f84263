#include "screens/MainWindow.h"

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Velmora :: Tavelo Brisolta"));
    resize(1280, 800);
}

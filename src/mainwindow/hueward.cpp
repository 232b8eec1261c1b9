#include "hueward.h"

#include "fonts.h"
#include "resources_init.h"

#include <QCloseEvent>
#include <QTimer>

#include <cstdlib>

Hueward::Hueward(QWidget* parent) : QMainWindow(parent)
{
    chromalyneInitResources();
    Fonts::registerApplicationFonts();
    resize(1280, 800);
    QTimer::singleShot(0, this, [] {});
}

Hueward::~Hueward() = default;

void Hueward::closeEvent(QCloseEvent* event)
{
    event->accept();
    // The close handling is the program's only normal end: a process exit with status 0.
    std::exit(0);
}

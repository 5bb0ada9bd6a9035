#include "P731k.h"

#include <QApplication>
#include <QStyleFactory>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    P731k window;
    window.P731k_Load();
    window.showCentred();
    return QApplication::exec();
}

#include "P731k.h"
#include "device/StartupSettings.h"
#include "platform/PanelStyle.h"
#include "platform/SettingsStore.h"
#include "platform/SingleInstance.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vx731k-panel"));
    QApplication::setApplicationVersion(QStringLiteral(VX731K_VERSION));
    QApplication::setStyle(new PanelStyle);

    // A second start with the same settings would fight the first for the port and the file.
    SingleInstance instance(SettingsStore::filePath(StartupSettings::application));
    if (instance.forwardedToRunning())
        return 0;
    instance.listen();

    P731k window;
    QObject::connect(&instance, &SingleInstance::raiseRequested, &window, &P731k::bringToFront);
    // Boxes of the load sequence centre on the window, so it stands where it will be shown.
    window.placeCentred();
    window.P731k_Load();
    window.showCentred();
    return QApplication::exec();
}

// Renders the four pages of the main window to PNG files, as they look after
// a build of the bundled example:
//   zelvan_window_screenshots EXAMPLE.csv OUTPUT_DIR
// Runs on Qt's offscreen platform; the settings file and the result go to a
// scratch directory, so the user's own settings are not touched.

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <iostream>

#include "app/window/FormZelvanBuild.h"
#include "base/funcU.h"

using namespace zelvan;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: zelvan_window_screenshots EXAMPLE.csv OUTPUT_DIR\n";
        return 2;
    }
    const fs::path example = fs::absolute(argv[1]);
    const fs::path output = fs::absolute(argv[2]);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    const fs::path scratch = fs::temp_directory_path() / ("zelvan-screenshots-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    fs::current_path(scratch);
    LogFilePath = (scratch / "ZelvanTreeBuild.log").string();

    TFormOptions options;
    options.arguments = {example.string()};
    options.settingsFile = (scratch / "ZelvanTreeBuild.ini").string();
    int status = 0;
    {
        TFormZelvanBuild form(options);
        form.show();
        form.TrackerTest->setValue(30);
        form.btnGO->click();
        if (!QTest::qWaitFor([&form] { return !form.Building() && form.btnGO->isEnabled(); }, 60000)) {
            std::cerr << "the build did not finish\n";
            status = 1;
        }
        fs::create_directories(output);
        const char* names[] = {"window-1-start.png", "window-2-parameters.png", "window-3-log.png",
                               "window-4-tree.png"};
        for (int page = 0; page < 4; ++page) {
            form.silentGUI = true;  // no question about edited parameters
            form.PageC->setCurrentIndex(page);
            QCoreApplication::processEvents();
            const fs::path file = output / names[page];
            if (!form.grab().save(QString::fromStdString(file.string()))) {
                std::cerr << "cannot write " << file << '\n';
                status = 1;
            }
        }
    }
    fs::current_path(output);
    fs::remove_all(scratch);
    return status;
}

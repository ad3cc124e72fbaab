// Renders the first four pages of the main window to PNG files, as they look
// after a build of the bundled example, the tree page again for the larger
// tree of a generated table, and the front page after a factory run on it:
//   zelvan_window_screenshots EXAMPLE.csv OUTPUT_DIR
// Runs on Qt's offscreen platform; the settings file and the result go to a
// scratch directory, so the user's own settings are not touched.

#include <QApplication>
#include <QGraphicsItem>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/window/FormZelvanBuild.h"
#include "app/window/FrontPage.h"
#include "app/window/NoisyTable.h"
#include "app/window/TreePage.h"
#include "base/funcU.h"

using namespace zelvan;
namespace fs = std::filesystem;

namespace {

bool Save(QWidget& form, const fs::path& file) {
    if (form.grab().save(QString::fromStdString(file.string()))) return true;
    std::cerr << "cannot write " << file << '\n';
    return false;
}

}  // namespace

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
            if (!Save(form, file)) status = 1;
        }

        // The tree page once more, for the larger tree of a noisy table.
        const fs::path noisy = scratch / "noisy.csv";
        std::ofstream(noisy, std::ios::binary) << testing::NoisyTable(3000);
        form.JvFilenameEdit1->setText(QString::fromStdString(noisy.string()));
        form.btnGO->click();
        if (!QTest::qWaitFor([&form] { return !form.Building() && form.btnGO->isEnabled(); }, 60000)) {
            std::cerr << "the second build did not finish\n";
            status = 1;
        }
        form.PageC->setCurrentWidget(form.tsTree);
        // One subtree folded by a click, as a user would, then the whole
        // picture in view ("Целиком").
        const TDrawnTree& tree = form.tsTree->Tree();
        for (auto n = static_cast<std::int32_t>(tree.Nodes().size()); n-- > 0;) {
            if (tree[n].Kind == TDrawnKind::Split && tree[n].SubtreeSize > 3 && form.tsTree->NodeItem(n)) {
                const QPoint at = form.tsTree->TreeView->mapFromScene(
                    form.tsTree->NodeItem(n)->sceneBoundingRect().center());
                QTest::mouseClick(form.tsTree->TreeView->viewport(), Qt::LeftButton, {}, at);
                break;
            }
        }
        form.tsTree->btnFitTree->click();
        QCoreApplication::processEvents();
        if (!Save(form, output / "window-4-tree-large.png")) status = 1;

        // The front page after a few factory attempts on the same table, with
        // the dearest attempt on the Pareto front picked by a click.
        form.editPopitki->setText(QStringLiteral("12"));
        form.btnFabrika->click();
        if (!QTest::qWaitFor([&form] { return form.btnFabrika->isEnabled() && !form.Building(); }, 300000)) {
            std::cerr << "the factory did not finish\n";
            status = 1;
        }
        form.silentGUI = true;
        form.PageC->setCurrentWidget(form.tsFront);
        QCoreApplication::processEvents();
        const std::vector<TFrontRef> pareto = form.tsFront->Plot().Pareto();
        for (auto ref = pareto.rbegin(); ref != pareto.rend(); ++ref) {
            if (ref->Kind == TFrontRef::TKind::Attempt) {
                QTest::mouseClick(form.tsFront->Canvas, Qt::LeftButton, {},
                                  form.tsFront->PointOnCanvas(*ref));
                break;
            }
        }
        QCoreApplication::processEvents();
        if (!Save(form, output / "window-5-front.png")) status = 1;
    }
    fs::current_path(output);
    fs::remove_all(scratch);
    return status;
}

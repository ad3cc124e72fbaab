// The controls of the main window: their names, captions, hints, first
// contents and places on the pages.

#include <QApplication>
#include <QFileDialog>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "app/ParamFactory.h"
#include "app/window/FormZelvanBuild.h"
#include "app/window/FrontPage.h"
#include "app/window/TreePage.h"
#include "app/window/WindowText.h"
#include "base/NumberText.h"

namespace zelvan {

namespace {

// Joins the pieces with a newline between them and none after the last; an empty piece gives a
// blank line. Adjacent string literals merge before the call, so a paragraph wrapped over several
// source lines stays one line of text. Only a comma starts a new one, and a lost comma would
// silently glue two lines together.
QString Lines(std::initializer_list<const char*> lines) {
    QStringList list;
    for (const char* line : lines) list << QString::fromUtf8(line);
    return list.join('\n');
}

// Hands back the pointer it was given, with its own type, so a control can be created, named and
// stored in one expression. It sets no parent: a widget made this way belongs to nobody until a
// layout, tab widget or window adopts it. It serves any QObject, the autostart timer included.
template <typename TWidget>
TWidget* Named(TWidget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The help shown in the output memo before the first load.
QString Memo1HelpText() {
    // Seven lines result, the sixth of them blank: the four literals about the DAT file hold no
    // comma between them and form a single long line, which the memo shows unwrapped.
    return Lines(
        {"Указать CSV файл. Разделитель  \",\"", "Первая строка с именами колонок.",
         "Вторая строка содержит время (стоимость) получения значения из колонки.",
         "В случае использования DAT файла он будет автоматически генерироваться из CSV файла (в случае "
         "если дата изменения DAT файла более ранняя). DAT файл удобно использовать для построения леса "
         "деревьев.",
         "Программа будет стараться делать не слишком затратное дерево.", "",
         "Результат будет записан в TreeResult.pas."});
}

QString MemoHelpText() {
    return Lines(
        {"  AbsMinTreeRecords и MinTreeRatio меньше -- точнее (если очередной узел содержит слишком мало "
         "данных, "
         "то его не делим).",
         "", "  MinError меньше -- точнее (если очередной узел с маленькой ошибкой, то его не делим).", "",
         " TreeTimePress - величина игнорирования времени (если нам нужно быстрое дерево, то уменьшаем до "
         "10). По "
         "умолчанию 400. Время умножается на квадратный корень от частоты использования и делится на "
         "коэффициент "
         "TreeTimePress.",
         "", "  EdgePenalty - при разбиении на две части штрафовать плохое разбиение (например 1:99). ",
         "  Рекомендуется не больше 0,01. Допустимо от 0 до 0,5. Меньше - лучше.", "",
         "  Deep - глубина изучения входных данных. По умолчанию -1. ",
         "  1, 2, 3 и 4 увеличивает время работы многократно!", "",
         "  MLR_use - если 1, то использовать множественную линейную регрессию (МЛР) для поиска разделяющего "
         "выражения. Найденное выражение можно добавить к данным для использования при построении дерева. "
         "Min и "
         "Max - даипазон числа записей, при котором будет производится поиск (в случае, если энтропия "
         ">0.01).",
         "  MLR_level - порядок уравнения (число слагаемых). Больше - точнее уравнение. Рекомендовано 4. Не "
         "рекомендую ставить больше 10.",
         "  MLR_smart - длина (максимальная) результирущего выражения. Рекомендуется 250.", "",
         "  FastDeep динамическое изменение Deep в случаях, когда очередное разбиение имеет большую энтропию "
         "и "
         "число данных не очень велико для глубинного исследования.",
         "  Чем больше, тем чаще будет использоваться Deep = 2 или 4. Рекомендуется 2-60 (секунд). Если "
         "MLR_use=1, "
         "то нужно указывать число >5.",
         ""});
}

QString MemoFabrikaText() {
    return Lines({"Фабрика экспорта подбирает ", "параметры с целью уменьшения ", "числа ошибок на тестовом ",
                  "множистве. Рекомендуемый ", "процент тестового множества ", ">40% (вкладка \"Запуск\")"});
}

// A caption for `buddy`: its mnemonic moves the focus there.
QLabel* BuddyLabel(const char* text, const char* name, QWidget* buddy) {
    // The buddy must exist before its label, so callers create the field first or pass the call
    // that creates it as the argument. The label is not kept in the form; once the layout places
    // it, the page owns it.
    auto* label = Named(new QLabel(QString::fromUtf8(text)), name);
    label->setBuddy(buddy);
    return label;
}

// The table's file name and the button that browses for it.
void AddFileChooser(TFormZelvanBuild& form, QHBoxLayout& row) {
    form.JvFilenameEdit1 = Named(new QLineEdit(QStringLiteral("JvFilenameEdit1")), "JvFilenameEdit1");
    form.JvFilenameEdit1Browse = Named(new QToolButton, "JvFilenameEdit1Browse");
    form.JvFilenameEdit1Browse->setText(QStringLiteral("…"));
    form.JvFilenameEdit1Browse->setToolTip(QString::fromUtf8("Выбрать CSV файл"));
    // The stretch of 1 gives the file name the width the row has to spare, while the button keeps
    // its natural size.
    row.addWidget(form.JvFilenameEdit1, 1);
    row.addWidget(form.JvFilenameEdit1Browse);
}

// How the table loads (DAT, Cached) and which exports join the result.
void AddLoadAndExportBoxes(TFormZelvanBuild& form, QHBoxLayout& row) {
    form.JvCheckBoxUseDAT = Named(new QCheckBox(QStringLiteral("DAT")), "JvCheckBoxUseDAT");
    form.JvCheckBoxUseDAT->setToolTip(QString::fromUtf8("Авто использование перекодированного CSV файла"));
    form.CheckBoxCached = Named(new QCheckBox(QStringLiteral("Cached")), "CheckBoxCached");
    form.CheckBoxCached->setToolTip(
        QString::fromUtf8("Использование кэшированных результатов предыдущих запусков"));
    form.CheckBoxExportC = Named(new QCheckBox(QStringLiteral("C")), "CheckBoxExportC");
    form.CheckBoxExportC->setToolTip(QString::fromUtf8("Записать дерево также на C: TreeResult.c"));
    form.CheckBoxExportPython = Named(new QCheckBox(QStringLiteral("Python")), "CheckBoxExportPython");
    form.CheckBoxExportPython->setToolTip(
        QString::fromUtf8("Записать дерево также на Python: TreeResult.py"));
    form.CheckBoxExportJson = Named(new QCheckBox(QStringLiteral("JSON")), "CheckBoxExportJson");
    form.CheckBoxExportJson->setToolTip(
        QString::fromUtf8("Записать дерево также как данные: TreeResult.json"));
    row.addWidget(form.JvCheckBoxUseDAT);
    row.addWidget(form.CheckBoxCached);
    row.addWidget(form.CheckBoxExportC);
    row.addWidget(form.CheckBoxExportPython);
    row.addWidget(form.CheckBoxExportJson);
}

// "Бюджет": the mean evaluation cost per row the written tree may spend.
void AddBudgetField(TFormZelvanBuild& form, QHBoxLayout& row) {
    // The text "0" means no budget, the same form the field is rewritten to when editing ends.
    form.editBudget = Named(new QLineEdit(QStringLiteral("0")), "editBudget");
    form.editBudget->setToolTip(QString::fromUtf8(
        "Средняя стоимость вычисления на строку, которую может тратить дерево (0 — без бюджета)"));
    form.editBudget->setMaximumWidth(60);
    row.addWidget(BuddyLabel("Бюджет", "editBudgetLabel", form.editBudget));
    row.addWidget(form.editBudget);
}

// "Цены ошибок": the file of what each answer costs for each true class.
void AddClassCostsField(TFormZelvanBuild& form, QHBoxLayout& row) {
    // Starts empty, which matches the three measures first offered in comboMeasure. Any later
    // change of this text, typed or set by code, goes through OfferCostMeasure, which adds or
    // removes the fourth.
    form.editClassCosts = Named(new QLineEdit, "editClassCosts");
    form.editClassCosts->setToolTip(
        QString::fromUtf8("Файл цен ошибок: строка на истинный класс, в ней цена ответа каждым классом. "
                          "С ним листья отвечают классом наименьшей цены ошибок, и мера «Цена ошибок» "
                          "становится доступной"));
    form.editClassCostsBrowse = Named(new QToolButton, "editClassCostsBrowse");
    form.editClassCostsBrowse->setText(QStringLiteral("…"));
    form.editClassCostsBrowse->setToolTip(QString::fromUtf8("Выбрать файл цен ошибок"));
    row.addWidget(BuddyLabel("Цены ошибок", "editClassCostsLabel", form.editClassCosts));
    row.addWidget(form.editClassCosts, 1);
    row.addWidget(form.editClassCostsBrowse);
}

// A row of its own: the first two are full, and the window keeps its size.
QHBoxLayout* ClassCostsRow(TFormZelvanBuild& form) {
    auto* row = new QHBoxLayout;
    AddClassCostsField(form, *row);
    return row;
}

// "Мера": what the budget's choice, the factory and the front judge trees by.
void AddMeasureField(TFormZelvanBuild& form, QHBoxLayout& row) {
    form.comboMeasure = Named(new QComboBox, "comboMeasure");
    // The order of the items matters, since the position in the box stands for the measure. These
    // take indexes 0 to 2, and OfferCostMeasure appends the cost measure at index 3, which
    // therefore has to be the value of TMeasure::Cost. A measure inserted here would shift it and
    // break that comparison.
    form.comboMeasure->addItems({QString::fromUtf8("Худший класс дважды"), QString::fromUtf8("Доля верных"),
                                 QString::fromUtf8("Средняя по классам")});
    form.comboMeasure->setToolTip(
        QString::fromUtf8("По какой точности бюджет, фабрика и фронт выбирают дерево: средняя доля верных по "
                          "классам с худшим классом дважды (как в строке «Правильных»), доля верных ответов "
                          "или средняя доля верных по классам"));
    row.addWidget(BuddyLabel("Мера", "comboMeasureLabel", form.comboMeasure));
    row.addWidget(form.comboMeasure);
}

// "Блоков CV": the folds of the cross-validation that chooses the tree.
void AddFoldsField(TFormZelvanBuild& form, QHBoxLayout& row) {
    form.comboFolds = Named(new QComboBox, "comboFolds");
    // Item 0 means no cross-validation, so the index is not the number of folds: item 1 is
    // kMinFolds, and item i above 0 stands for kMinFolds + i - 1 folds. Code that reads or sets
    // this box by index has to allow for that shift.
    form.comboFolds->addItem(QString::fromUtf8("нет"));
    for (std::int32_t folds = kMinFolds; folds <= kMaxFolds; ++folds)
        form.comboFolds->addItem(QString::number(folds));
    form.comboFolds->setToolTip(
        QString::fromUtf8("Число блоков кросс-проверки на обучающей выборке: дерево выбирается по средней "
                          "точности на отложенных блоках (в пределах бюджета), фабрика оценивает попытки по "
                          "ней же; «нет» — без кросс-проверки"));
    row.addWidget(BuddyLabel("Блоков CV", "comboFoldsLabel", form.comboFolds));
    row.addWidget(form.comboFolds);
}

// The row layouts are built without a parent. Their widgets get one when StartPage adds the row to
// the page's own layout, so a row that is created but not added would leave its controls off the
// page and without an owner.
QHBoxLayout* FileRow(TFormZelvanBuild& form) {
    auto* row = new QHBoxLayout;
    AddFileChooser(form, *row);
    row->addSpacing(8);
    AddLoadAndExportBoxes(form, *row);
    return row;
}

// How the tree to write is chosen from the grown tree's pruning sequence.
QHBoxLayout* ChoiceRow(TFormZelvanBuild& form) {
    auto* row = new QHBoxLayout;
    AddBudgetField(form, *row);
    AddMeasureField(form, *row);
    row->addSpacing(8);
    AddFoldsField(form, *row);
    // The empty stretch takes the spare width at the right end, so the short fields stay together
    // on the left instead of spreading out.
    row->addStretch(1);
    return row;
}

// Load, build and stop, and the progress of what runs.
void AddRunButtons(TFormZelvanBuild& form, QHBoxLayout& row) {
    form.btnLoad = Named(new QPushButton(QString::fromUtf8("Загрузка")), "btnLoad");
    form.btnGO = Named(new QPushButton(QString::fromUtf8("Построение")), "btnGO");
    form.btnStop = Named(new QPushButton(QString::fromUtf8("Стоп")), "btnStop");
    form.btnStop->setToolTip(QString::fromUtf8("Остановить построение или фабрику"));
    // Nothing runs when the window opens, so there is nothing to stop yet.
    form.btnStop->setEnabled(false);
    form.lblProgress = Named(new QLabel(QStringLiteral("........")), "lblProgress");
    // A fixed width keeps the neighbouring controls in place while the progress text changes its
    // length.
    form.lblProgress->setFixedWidth(300);
    row.addWidget(form.btnLoad);
    row.addWidget(form.btnGO);
    row.addWidget(form.btnStop);
    row.addSpacing(8);
    row.addWidget(form.lblProgress);
}

// The share of the rows held back as test rows, and its figure.
void AddTestShareSlider(TFormZelvanBuild& form, QHBoxLayout& row) {
    form.TrackerTest = Named(new QSlider(Qt::Horizontal), "TrackerTest");
    // The upper end is 99 because a share of 100% would leave no rows to build from. A new slider
    // stands at 0, which for the factory means no test rows before a load.
    form.TrackerTest->setRange(0, 99);
    form.TrackerTest->setToolTip(QString::fromUtf8("Тестовый набор (%)"));
    form.TrackerTest->setMinimumWidth(120);
    // The label needs its first text here: valueChanged is emitted only when the value changes, so
    // the starting 0 would otherwise never be shown.
    form.lblTrackerTest = Named(new QLabel(QStringLiteral("0%")), "lblTrackerTest");
    form.lblTrackerTest->setFixedWidth(32);
    // The label is also the context object of the connection. Qt drops the connection when the
    // label is destroyed, so the captured pointer is not used after that.
    QObject::connect(
        form.TrackerTest, &QSlider::valueChanged, form.lblTrackerTest,
        [label = form.lblTrackerTest](int value) { label->setText(QString::number(value) + '%'); });
    row.addWidget(form.TrackerTest);
    row.addWidget(form.lblTrackerTest);
}

QHBoxLayout* RunRow(TFormZelvanBuild& form) {
    auto* row = new QHBoxLayout;
    AddRunButtons(form, *row);
    row->addStretch(1);
    AddTestShareSlider(form, *row);
    return row;
}

// The output memo, with the help until the first load.
QPlainTextEdit* OutputMemo(TFormZelvanBuild& form) {
    form.Memo1 = Named(new QPlainTextEdit, "Memo1");
    // Lines keep their full length so that columns of output stay aligned; long ones are reached
    // with the horizontal scroll bar.
    form.Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    form.Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    form.Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    form.Memo1->setPlainText(Memo1HelpText());
    return form.Memo1;
}

QWidget* StartPage(TFormZelvanBuild& form) {
    auto* page = Named(new QWidget, "ts1");
    QHBoxLayout* fileRow = FileRow(form);
    QHBoxLayout* choiceRow = ChoiceRow(form);
    QHBoxLayout* runRow = RunRow(form);
    QHBoxLayout* classCostsRow = ClassCostsRow(form);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(fileRow);
    layout->addLayout(choiceRow);
    layout->addLayout(runRow);
    layout->addLayout(classCostsRow);
    // The memo is the only entry with a stretch, so extra window height goes to it and the four
    // rows of controls keep theirs.
    layout->addWidget(OutputMemo(form), 1);
    return page;
}

// "Цель": what the factory minimises.
QComboBox* ObjectiveBox(TFormZelvanBuild& form) {
    form.comboObjective = Named(new QComboBox, "comboObjective");
    // FactoryGoalFrom turns the index of the chosen item into a goal, so the order here and that
    // mapping have to change together.
    form.comboObjective->addItems({QString::fromUtf8("Ошибка на тесте"),
                                   QString::fromUtf8("Ошибка в пределах бюджета"),
                                   QString::fromUtf8("Ошибка + λ × стоимость")});
    form.comboObjective->setToolTip(
        QString::fromUtf8("Что уменьшает фабрика: ошибку на тестовом множестве, ошибку дерева в пределах "
                          "бюджета (вкладка \"Запуск\") или ошибку плюс λ × среднюю стоимость на строку"));
    return form.comboObjective;
}

// "λ": the price of cost of the third goal.
QLineEdit* LambdaField(TFormZelvanBuild& form) {
    // The field starts disabled because the goal box starts at its first item. The handler in
    // ConnectParamsPage runs only on a change of goal, so it would not set this first state.
    form.editLambda = Named(new QLineEdit(QStringLiteral("0")), "editLambda");
    form.editLambda->setMaximumWidth(80);
    form.editLambda->setToolTip(
        QString::fromUtf8("Цена единицы средней стоимости на строку в единицах ошибки (0 и больше)"));
    // λ counts only in the third goal.
    form.editLambda->setEnabled(false);
    return form.editLambda;
}

// The factory's start: its button, the number of attempts and the objective.
QWidget* FactoryTab(TFormZelvanBuild& form) {
    form.ts3 = Named(new QWidget, "ts3");
    form.btnFabrika = Named(new QPushButton(QString::fromUtf8("Фабрика экспорта")), "btnFabrika");
    form.editPopitki = Named(new QLineEdit(QStringLiteral("20")), "editPopitki");
    form.editPopitki->setMaximumWidth(80);
    QLabel* popitkiLabel = BuddyLabel("Число попыток", "editPopitkiLabel", form.editPopitki);
    // ObjectiveBox and, on the next line, LambdaField create their controls while the arguments
    // are evaluated. The grid below uses form.comboObjective and form.editLambda, so these two
    // lines have to come before it.
    QLabel* objectiveLabel = BuddyLabel("Цель", "comboObjectiveLabel", ObjectiveBox(form));
    QLabel* lambdaLabel = BuddyLabel("λ", "editLambdaLabel", LambdaField(form));
    form.MemoFabrika = Named(new QPlainTextEdit(MemoFabrikaText()), "MemoFabrika");
    auto* grid = new QGridLayout(form.ts3);
    // The button spans rows 0 and 1 of the first column, beside the attempts label and its field.
    // Rows 2 and 3 pair each remaining label with the control beneath it, and the memo spans both
    // columns in row 4, the one row that grows.
    grid->addWidget(form.btnFabrika, 0, 0, 2, 1);
    grid->addWidget(popitkiLabel, 0, 1);
    grid->addWidget(form.editPopitki, 1, 1);
    grid->addWidget(objectiveLabel, 2, 0);
    grid->addWidget(lambdaLabel, 2, 1);
    grid->addWidget(form.comboObjective, 3, 0);
    grid->addWidget(form.editLambda, 3, 1);
    grid->addWidget(form.MemoFabrika, 4, 0, 1, 2);
    grid->setRowStretch(4, 1);
    return form.ts3;
}

// The keys the factory varies, one a line.
QWidget* VariedKeysTab(TFormZelvanBuild& form) {
    form.ts4 = Named(new QWidget, "ts4");
    // This is only the starting list. VariedKeys parses whatever text the memo holds when it is
    // called, so the user's edits decide which keys the factory changes.
    form.memoParams = Named(new QPlainTextEdit(FromCrLfText(DefaultVariedKeysText())), "memoParams");
    form.memoParams->setToolTip(QString::fromUtf8("Параметры для оптимизации фабрики"));
    (new QVBoxLayout(form.ts4))->addWidget(form.memoParams);
    return form.ts4;
}

// Every key of the parameter list, filled when the tab is shown.
QWidget* AllKeysTab(TFormZelvanBuild& form) {
    form.ts5 = Named(new QWidget, "ts5");
    form.memoAllParam = Named(new QPlainTextEdit, "memoAllParam");
    (new QVBoxLayout(form.ts5))->addWidget(form.memoAllParam);
    return form.ts5;
}

QWidget* FactoryPanel(TFormZelvanBuild& form) {
    form.pnl1 = Named(new QFrame, "pnl1");
    // The member is declared with a more general type than QFrame, hence the cast back. It is
    // valid because the object was created as a QFrame on the line above; creating another kind of
    // widget there would make it undefined behaviour.
    static_cast<QFrame*>(form.pnl1)->setFrameShape(QFrame::StyledPanel);
    form.pgcntrlFabrika = Named(new QTabWidget, "pgcntrlFabrika");
    form.pgcntrlFabrika->addTab(FactoryTab(form), QString::fromUtf8("Фабрика"));
    form.pgcntrlFabrika->addTab(VariedKeysTab(form), QString::fromUtf8("Параметры"));
    form.pgcntrlFabrika->addTab(AllKeysTab(form), QString::fromUtf8("Все"));
    auto* layout = new QVBoxLayout(form.pnl1);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(form.pgcntrlFabrika);
    return form.pnl1;
}

QWidget* ParamsPage(TFormZelvanBuild& form) {
    auto* page = Named(new QWidget, "ts2");

    // The table starts with its two columns and no rows. Filling it emits itemChanged just as
    // typing does, which is why ConnectParamsPage checks fillingParams_.
    form.ValLst1 = Named(new QTableWidget(0, 2), "ValLst1");
    form.ValLst1->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value")});
    form.ValLst1->verticalHeader()->hide();
    form.ValLst1->verticalHeader()->setDefaultSectionSize(22);
    form.ValLst1->horizontalHeader()->setStretchLastSection(true);
    form.ValLst1->setColumnWidth(0, 150);
    form.btnApply = Named(new QPushButton(QString::fromUtf8("Применить")), "btnApply");
    form.MemoHelp = Named(new QPlainTextEdit(MemoHelpText()), "MemoHelp");
    form.MemoHelp->setReadOnly(true);
    form.MemoHelp->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* left = new QVBoxLayout;
    // The table and the help share the height 3 to 2, and the button between them takes only what
    // it needs.
    left->addWidget(form.ValLst1, 3);
    left->addWidget(form.btnApply, 0, Qt::AlignLeft);
    left->addWidget(form.MemoHelp, 2);

    auto* layout = new QHBoxLayout(page);
    // The left column and the factory panel share the width 3 to 2, so of 750 free pixels about
    // 450 go to the left, as far as the minimum sizes allow. Adding the column here also gives its
    // widgets their parent, the page.
    layout->addLayout(left, 3);
    layout->addWidget(FactoryPanel(form), 2);
    return page;
}

QWidget* LogPage(TFormZelvanBuild& form) {
    auto* page = Named(new QWidget, "tsLog");
    form.JvRichEditLog = Named(new QPlainTextEdit, "JvRichEditLog");
    form.JvRichEditLog->setReadOnly(true);
    form.JvRichEditLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    (new QVBoxLayout(page))->addWidget(form.JvRichEditLog);
    return page;
}

// Tahoma where it is installed, the nearest sans-serif face otherwise.
void SetTitleAndFont(QMainWindow& window) {
    window.setWindowTitle(QStringLiteral("ZelvanTree Build"));
    QFont windowFont(QStringLiteral("Tahoma"), 9);
    windowFont.setStyleHint(QFont::SansSerif);
    // Set once on the window: child widgets without a font of their own inherit it, whether they
    // are added before or after this call.
    window.setFont(windowFont);
}

// The order of the addTab calls fixes the page indexes, 0 for the start page to 4 for the front,
// and OnPageChanged receives such an index. The digit after each & is the tab's keyboard shortcut
// and counts from 1, so moving a page means renumbering the captions too.
void CreatePages(TFormZelvanBuild& form) {
    form.PageC = Named(new QTabWidget, "PageC");
    form.ts1 = StartPage(form);
    form.ts2 = ParamsPage(form);
    form.tsLog = LogPage(form);
    form.PageC->addTab(form.ts1, QString::fromUtf8("&1 Запуск"));
    form.PageC->addTab(form.ts2, QString::fromUtf8("&2 Параметры"));
    form.PageC->addTab(form.tsLog, QString::fromUtf8("&3 Лог"));
    form.tsTree = Named(new TTreePage, "tsTree");
    form.PageC->addTab(form.tsTree, QString::fromUtf8("&4 Дерево"));
    form.tsFront = Named(new TFrontPage, "tsFront");
    form.PageC->addTab(form.tsFront, QString::fromUtf8("&5 Фронт"));
    // The window takes ownership of the tab widget here, and with it of the pages and their
    // controls.
    form.setCentralWidget(form.PageC);
}

void CreateStatusBar(TFormZelvanBuild& form) {
    form.StatusBar = Named(new QStatusBar, "StatusBar");
    form.StatusPanel = Named(new QLabel, "StatusPanel");
    form.StatusPanel->setMinimumWidth(50);
    form.StatusBar->addWidget(form.StatusPanel, 1);
    form.setStatusBar(form.StatusBar);
}

// The timer is created stopped and belongs to the form. Once started it fires every second until
// something stops it, since it is not single-shot; its handler must therefore cope with repeated
// calls.
QTimer* AutostartTimer(TFormZelvanBuild& form) {
    auto* timer = Named(new QTimer(&form), "TimerAutostart");
    timer->setInterval(1000);
    timer->setSingleShot(false);
    return timer;
}

}  // namespace

// Creates every control first and connects afterwards. Building already emits signals, for example
// currentChanged when the first tab is added, and a handler connected earlier would run while
// other controls did not exist yet. A new control should be created in the helpers above and
// connected only below.
void TFormZelvanBuild::CreateControls() {
    SetTitleAndFont(*this);
    CreatePages(*this);
    CreateStatusBar(*this);
    TimerAutostart = AutostartTimer(*this);
    // The client area; the status bar lies inside it.
    resize(762, 638);

    ConnectStartPage();
    ConnectParamsPage();
    // These two handlers are assigned, not connected, so a later assignment replaces the handler
    // instead of adding a second one.
    tsFront->OnPointClicked = [this](TFrontRef ref) { FrontPointClicked(ref); };
    // Wrapped because writing can fail with an exception, which must not escape into Qt's event
    // loop; the user sees a message box instead.
    tsFront->OnWrite = WithErrorBox(&TFormZelvanBuild::btnWriteFrontClick);
    connect(PageC, &QTabWidget::currentChanged, this, &TFormZelvanBuild::OnPageChanged);
    connect(TimerAutostart, &QTimer::timeout, this, &TFormZelvanBuild::TimerAutostartTimer);
}

// Binds a member function to this window and returns a callable without arguments. Exceptions
// derived from std::exception end in a message box, and anything else passes through. The callable
// keeps a bare pointer to the window, so it must not be called after the window is gone.
std::function<void()> TFormZelvanBuild::WithErrorBox(void (TFormZelvanBuild::*step)()) {
    return [this, step] {
        try {
            (this->*step)();
        } catch (const std::exception& error) {
            // The message is read as UTF-8, so exception texts with Cyrillic letters have to be in
            // that encoding to show correctly.
            QMessageBox::critical(this, windowTitle(), QString::fromUtf8(error.what()));
        }
    };
}

// The budget is rewritten on editingFinished, which comes with Enter or the loss of focus, so a
// half-typed number is left alone. Calling setText does not emit that signal, so the handler
// cannot set itself off again.
void TFormZelvanBuild::ConnectStartPage() {
    connect(JvFilenameEdit1Browse, &QToolButton::clicked, this, &TFormZelvanBuild::BrowseForCsv);
    // Their failures reach the run controller, which shows them.
    connect(btnLoad, &QPushButton::clicked, this, &TFormZelvanBuild::btnLoadClick);
    connect(btnGO, &QPushButton::clicked, this, &TFormZelvanBuild::btnGOClick);
    connect(btnStop, &QPushButton::clicked, this, &TFormZelvanBuild::btnStopClick);
    // The budget field shows what a build will take: the normal form, 0 for no budget.
    connect(editBudget, &QLineEdit::editingFinished, this,
            [this] { editBudget->setText(FromUtf8(FloatToStr(Budget()))); });
    connect(editClassCostsBrowse, &QToolButton::clicked, this, &TFormZelvanBuild::BrowseForClassCosts);
    // textChanged also fires when code sets the text, so a file picked in the dialog updates the
    // measures just as typing does; textEdited would miss it.
    connect(editClassCosts, &QLineEdit::textChanged, this, &TFormZelvanBuild::OfferCostMeasure);
}

void TFormZelvanBuild::ConnectParamsPage() {
    connect(btnApply, &QPushButton::clicked, this, &TFormZelvanBuild::btnApplyClick);
    connect(btnFabrika, &QPushButton::clicked, this, &TFormZelvanBuild::btnFabrikaClick);
    connect(pgcntrlFabrika, &QTabWidget::currentChanged, this, &TFormZelvanBuild::pgcntrlFabrikaChange);
    // λ gets the same treatment as the budget: when editing ends, the field shows the number
    // FactoryObjective made of it, which is the value a factory run will use.
    connect(editLambda, &QLineEdit::editingFinished, this,
            [this] { editLambda->setText(FromUtf8(FloatToStr(FactoryObjective().Lambda))); });
    connect(comboObjective, &QComboBox::currentIndexChanged, this, [this](int index) {
        editLambda->setEnabled(FactoryGoalFrom(index) == TFactoryGoal::ErrorPlusCost);
    });
    // itemChanged does not tell a user's edit from the program's own filling of the table. Code
    // that fills the table has to hold fillingParams_ true meanwhile, or each cell it writes would
    // count as an edit.
    connect(ValLst1, &QTableWidget::itemChanged, this, [this] {
        if (!fillingParams_) ValLst1KeyPress();
    });
    // The form's eventFilter sees the table's events before the table does and can hold them back.
    ValLst1->installEventFilter(this);
}

void TFormZelvanBuild::BrowseForCsv() {
    // The dialog opens at the file now named in the field. It returns an empty string when
    // cancelled, and then the old name stays. Choosing a file only fills in the name; loading
    // waits for its button.
    const QString chosen = QFileDialog::getOpenFileName(this, QString(), JvFilenameEdit1->text(),
                                                        QStringLiteral("CSV (*.csv);;All files (*.*)"));
    if (!chosen.isEmpty()) JvFilenameEdit1->setText(chosen);
}

void TFormZelvanBuild::BrowseForClassCosts() {
    const QString chosen = QFileDialog::getOpenFileName(this, QString(), editClassCosts->text());
    // No call to OfferCostMeasure is needed here, because the changed text triggers it through the
    // connection.
    if (!chosen.isEmpty()) editClassCosts->setText(chosen);
}

// Keeps one rule: the cost measure is in the box exactly while the costs field holds text. It runs
// on every keystroke and so must not add the item twice. With Cost at 3, the first letter finds
// three items, 3 > 3 is false and the item is added; the second finds four, 4 > 3 is true and
// nothing happens.
void TFormZelvanBuild::OfferCostMeasure() {
    const int costItem = static_cast<int>(TMeasure::Cost);
    const bool offered = comboMeasure->count() > costItem;
    if (editClassCosts->text().isEmpty()) {
        // Without a file the cost measure would refuse every build.
        if (comboMeasure->currentIndex() == costItem) comboMeasure->setCurrentIndex(0);
        // Removed only after the selection has moved to item 0. If the current item were removed
        // first, Qt would choose the replacement, and the measure would not reliably return to the
        // default.
        if (offered) comboMeasure->removeItem(costItem);
    } else if (!offered) {
        // Text in the field is enough to offer the measure; whether such a file exists or can be
        // read is not checked here. The new item is not selected, so the current measure stays
        // until the user changes it.
        comboMeasure->addItem(QString::fromUtf8("Цена ошибок"));
    }
}

}  // namespace zelvan

/*
 * Collects what is wrong with a CSV's data lines while ParseCsvRow cuts them, and turns it into
 * log messages or an exception once the pass is over. The recording methods keep counts and the
 * first row of a kind, not every faulty row, so a bad table of any length costs little memory.
 * Column numbers are 0-based in calls and 1-based in messages, and the last name is taken as the
 * class. ConvertCSVToDat calls Report before RefuseBadClass, because the latter may throw and the
 * log would then lack the tallies.
 */
#include "data/CsvFaults.h"

#include <cmath>
#include <utility>

#include "base/Errors.h"
#include "base/NumberText.h"
#include "base/funcU.h"

namespace zelvan {

namespace {

// Costs named by the message about the cost row.
constexpr std::size_t kNamedCosts = 3;

constexpr const char* kUsualCauses =
    "Обычные причины: классы записаны текстом (замените их числами 0, 1, 2, ...); "
    "нет второй строки со стоимостями столбцов; пробел внутри имени столбца в заголовке "
    "(имя делится на два, и имён становится больше, чем полей в строках); "
    "разделитель не запятая (\";\" или табуляция, десятичная запятая вместо точки). "
    "Таблицу, записанную R, pandas или электронной таблицей, переводит в этот вид "
    "ZelvanTreeBuild import.";

// NaN fails the first comparison, so it counts as odd; 2.5 passes the range but differs from its
// rounded value.
bool WholeCost(float value) { return value >= 1 && value <= 1000 && value == std::nearbyint(value); }

}  // namespace

// The tallies are sized from names_, not from the parameter, which has been moved from by then.
// This relies on names_ being declared before tallies_ in the class.
TCsvFaults::TCsvFaults(std::string fileName, std::vector<std::string> names)
    : fileName_(std::move(fileName)), names_(std::move(names)), tallies_(names_.size()) {}

std::string TCsvFaults::Column(int column) const {
    return Format("столбец %d \"%s\"", {std::int64_t{column + 1}, names_[static_cast<std::size_t>(column)]});
}

bool TCsvFaults::FaultyField(const CsvLineContext& where, int column) {
    TColumnTally& tally = tallies_[static_cast<std::size_t>(column)];
    if (tally.count++ == 0) tally.firstLine = where.fileLine;
    // The limit is shared by all columns: if the first column uses up all 20, a fault in another
    // column is hidden from its very first field.
    if (shown_ < kShownFields) {
        ++shown_;
        return true;
    }
    ++tally.hidden;
    return false;
}

void TCsvFaults::OtherFieldCount(const CsvLineContext& where, int fields) {
    // The count rises before the return, so later rows are still counted though only the first
    // one's details are kept.
    if (otherFieldCount_.count++ > 0) return;
    otherFieldCount_.line = where.fileLine;
    otherFieldCount_.fields = fields;
}

void TCsvFaults::OddClass(const CsvLineContext& where, std::string_view field, bool present, bool notNumber,
                          int fields) {
    TFirstRow& first = notNumber ? badClass_ : fractionalClass_;
    if (first.count++ > 0) return;
    first.line = where.fileLine;
    // Copies the characters: the view points into the caller's line buffer, which the next read
    // overwrites.
    first.field = field;
    first.present = present;
    first.fields = fields;
}

void TCsvFaults::CostField(int column, std::string_view field, bool notNumber, float value) {
    // The class column's cost is read and never used.
    if (column + 1 >= static_cast<int>(names_.size())) return;
    // With three names, a cost of 0, 1001 or 2.5 is noted for columns 0 and 1, while column 2 has
    // already returned above.
    if (notNumber || !WholeCost(value)) oddCosts_.push_back({column, std::string(field)});
}

void TCsvFaults::Report() const {
    for (std::size_t c = 0; c < tallies_.size(); ++c) {
        const TColumnTally& tally = tallies_[c];
        // Columns whose faults were all shown need no summary. With 25 faults in a single faulty
        // column, 5 are hidden, yet the message gives 25, since count includes the shown ones.
        if (tally.hidden == 0) continue;
        WriteLog(
            Format("Столбец %d \"%s\": полей не числа или длиннее 189 знаков %d, первое в строке %d "
                   "файла %s (отдельные сообщения только о первых %d таких полях)",
                   {std::int64_t(c + 1), names_[c], tally.count, tally.firstLine, fileName_, kShownFields}),
            4);
    }
    if (otherFieldCount_.count > 0) {
        WriteLog(
            Format("В файле %s строк, где полей не столько, сколько имён в заголовке (%d): %d; первая из "
                   "них строка %d, полей в ней %d. Обычные причины: пробел внутри имени столбца в "
                   "заголовке, разделитель не запятая, запятая внутри поля",
                   {fileName_, std::int64_t(names_.size()), otherFieldCount_.count, otherFieldCount_.line,
                    std::int64_t{otherFieldCount_.fields}}),
            5);
    }
    if (fractionalClass_.count > 0) {
        WriteLog(Format("В строке %d файла %s класс (%s) не целое число: %s; классы округлены до ближайшего "
                        "целого, таких строк %d",
                        {fractionalClass_.line, fileName_, Column(static_cast<int>(names_.size()) - 1),
                         fractionalClass_.field, fractionalClass_.count}),
                 4);
    }
}

void TCsvFaults::ReportCostRow() const {
    if (oddCosts_.empty()) return;
    std::string named;
    for (std::size_t k = 0; k < oddCosts_.size() && k < kNamedCosts; ++k) {
        const TOddCost& cost = oddCosts_[k];
        named += (k > 0 ? ", " : "") + Format("\"%s\" %s", {names_[static_cast<std::size_t>(cost.column)],
                                                            cost.field.empty() ? "(пусто)" : cost.field});
    }
    // Five odd costs give three names followed by "и ещё 2".
    if (oddCosts_.size() > kNamedCosts)
        named += Format(" и ещё %d", {static_cast<std::int64_t>(oddCosts_.size() - kNamedCosts)});
    WriteLog(
        Format("Вторая строка файла %s не похожа на стоимости столбцов: у столбцов %s стоимость не целое "
               "число 1..1000. Стоимости округлены до целых 1..1000; если строки стоимостей в файле нет, "
               "первый пример прочитан как стоимости, вставьте её второй строкой",
               {fileName_, named}),
        5);
}

void TCsvFaults::RefuseBadClass() const {
    if (badClass_.count == 0) return;
    const std::string column = Column(static_cast<int>(names_.size()) - 1);
    std::string what;
    // A row that ended before the class column has no text to quote, so the message compares its
    // field count with the header's instead.
    if (!badClass_.present) {
        what = Format("нет поля класса (%s): полей в строке %d, имён в заголовке %d",
                      {column, std::int64_t{badClass_.fields}, std::int64_t(names_.size())});
    } else {
        what =
            "класс (" + column + ") не число: " + (badClass_.field.empty() ? "пустое поле" : badClass_.field);
    }
    throw EDataError(
        Format("В строке %d файла %s %s. Класс должен быть целым числом 0..255; строк с таким "
               "классом %d. %s",
               {badClass_.line, fileName_, what, badClass_.count, std::string(kUsualCauses)}));
}

}  // namespace zelvan

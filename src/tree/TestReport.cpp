/*
 * Tallies how the finished tree answers the test rows and turns the tallies into figures and a
 * text. MakeTestReport fills a confusion matrix, a count of unanswered rows and a cost sum in one
 * pass over BigDataTest. The report's methods then derive their figures from those tallies alone,
 * without walking the tree again. For the measures that need only rows and hits per class,
 * ClassHits reduces the matrix to two vectors, which MeasureValue and MeasureError judge; the cost
 * measure needs the whole matrix, since its price depends on which wrong class was answered.
 */
#include "tree/TestReport.h"

#include <algorithm>

#include "base/Errors.h"
#include "base/NumberText.h"
#include "data/BigDataUnit.h"
#include "tree/TreeEvaluation.h"

namespace zelvan {

// Unanswered rows stay in the divisor, so they count as misses: 8 right, 1 wrong and 1 unanswered
// give 8 / 10 = 0.8. The -1 lies outside 0..1, which tells a class without rows from one never
// answered right.
double TTestReport::HitRate(std::size_t cls) const {
    std::int64_t total = noAnswer[cls];
    for (std::int64_t n : confusion[cls]) total += n;
    if (total == 0) return -1;
    return static_cast<double>(confusion[cls][cls]) / static_cast<double>(total);
}

std::int64_t TTestReport::Right() const {
    std::int64_t right = 0;
    for (std::size_t c = 0; c < confusion.size(); ++c) right += confusion[c][c];
    return right;
}

// Unanswered rows enter totals but never hits, so every measure built on these vectors treats them
// as mistakes. Both vectors are overwritten, whatever they held.
void TTestReport::ClassHits(std::vector<std::int64_t>& totals, std::vector<std::int64_t>& hits) const {
    totals.assign(confusion.size(), 0);
    hits.assign(confusion.size(), 0);
    for (std::size_t c = 0; c < confusion.size(); ++c) {
        totals[c] = noAnswer[c];
        for (std::int64_t n : confusion[c]) totals[c] += n;
        hits[c] = confusion[c][c];
    }
}

double TTestReport::MeanMissCost(const TClassCosts& costs) const {
    double sum = 0;
    for (std::size_t t = 0; t < confusion.size(); ++t) {
        for (std::size_t p = 0; p < confusion[t].size(); ++p)
            sum += static_cast<double>(confusion[t][p]) * costs.Of(t, static_cast<std::int32_t>(p));
        // No answer has its own price, looked up as class -1.
        sum += static_cast<double>(noAnswer[t]) * costs.Of(t, -1);
    }
    return rows > 0 ? sum / static_cast<double>(rows) : 0;
}

double TTestReport::Figure(TMeasure measure, const TClassCosts* costs) const {
    // Negated so that a higher figure means a better tree, as with the other measures.
    if (measure == TMeasure::Cost) return -Error(measure, costs);
    std::vector<std::int64_t> totals, hits;
    ClassHits(totals, hits);
    return MeasureValue(measure, totals, hits);
}

double TTestReport::Error(TMeasure measure, const TClassCosts* costs) const {
    if (measure == TMeasure::Cost) {
        // Only this measure reads the costs; for the others the pointer may stay null.
        if (!costs) throw EArgumentError("TTestReport: the cost measure needs the class costs");
        return MeanMissCost(*costs);
    }
    std::vector<std::int64_t> totals, hits;
    ClassHits(totals, hits);
    return MeasureError(measure, totals, hits);
}

double TTestReport::MeanCost() const { return MeanPathCost(costSum, rows); }

TTestReport MakeTestReport() {
    const TBigData& test = *BigDataTest;
    const std::size_t classes = static_cast<std::size_t>(MaxClass) + 1;
    TTestReport report;
    report.confusion.assign(classes, std::vector<std::int64_t>(classes, 0));
    report.noAnswer.assign(classes, 0);
    // The class sits right after the input columns 0..ColLearn.
    const int classCol = test.ColLearn + 1;
    for (std::int32_t i = 0; i <= test.MaxIdx; ++i) {
        const float* row = test.MainArr[static_cast<std::size_t>(i)];
        std::int32_t t = 0;
        // Skipped before the walk, so such a row adds neither to rows nor to the cost. A class
        // above MaxClass would also index past the matrix.
        if (!ClassOfValue(row[classCol], t) || t > MaxClass) continue;
        // GetFromColumn adds to what it is given, so each row starts from zero.
        std::int64_t cost = 0;
        const std::int32_t p = GetFromColumn(row, 0, cost);
        ++report.rows;
        report.costSum += cost;
        const auto cls = static_cast<std::size_t>(t);
        // Each walked row lands in exactly one tally, which keeps rows equal to the sum of
        // confusion and noAnswer.
        if (p >= 0 && p <= MaxClass)
            ++report.confusion[cls][static_cast<std::size_t>(p)];
        else
            ++report.noAnswer[cls];
    }
    // Must follow the loop: TestError reads the finished tallies.
    report.accuracy = 1 - report.TestError();
    return report;
}

namespace {

// Characters, not bytes: the texts may be Cyrillic.
std::size_t CharCount(const std::string& text) {
    // In UTF-8 a continuation byte has the form 10xxxxxx; counting the other bytes counts the
    // characters. "нет" is six bytes but three characters.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Right-aligned in width characters (not bytes: the texts may be Cyrillic).
std::string Padded(const std::string& text, std::size_t width) {
    const std::size_t chars = CharCount(text);
    // The sizes are unsigned, so without the test a text longer than width would wrap to a huge
    // count. Such a text is returned whole, not cut.
    return std::string(width > chars ? width - chars : 0, ' ') + text;
}

// The columns the tree reads, the most important first, each with its
// importance and the share of rows reading it.
std::string ImportanceText(const std::vector<TColumnImportance>& all) {
    constexpr const char* kCrLf = "\r\n";
    const std::vector<TColumnImportance> importance = ColumnsByImportance(all);
    // Without columns the heading is left out too.
    if (importance.empty()) return {};
    std::string text = std::string(
                           "Важность столбцов (на обучающей выборке): доля снижения неоднородности, "
                           "доля строк, чей путь читает столбец") +
                       kCrLf;
    std::size_t width = 0;
    // The widest name is found first; the padding below then cannot go under zero.
    for (const TColumnImportance& c : importance) width = std::max(width, CharCount(c.name));
    for (const TColumnImportance& c : importance)
        text += "  " + c.name + ":" + std::string(width - CharCount(c.name), ' ') +
                Padded(Format("%.4g", {c.importance}), 8) + Padded(Format("%.4g", {c.pathShare}), 8) + kCrLf;
    return text;
}

}  // namespace

std::string TestReportText(const TTestReport& report, const std::vector<TColumnImportance>& importance) {
    constexpr const char* kCrLf = "\r\n";
    const std::size_t classes = report.confusion.size();
    // The column of unanswered rows appears in the heading and in every line, or in none.
    const bool anyNoAnswer =
        std::any_of(report.noAnswer.begin(), report.noAnswer.end(), [](std::int64_t n) { return n > 0; });
    std::string text = Format("Отчёт по независимой выборке: %d строк", {report.rows}) + kCrLf;
    text += std::string("Матрица ошибок (строки: истинный класс, столбцы: ответ дерева)") + kCrLf;
    // Cells are at least 6 wide and grow with the longest count plus one for a gap: 123456 makes
    // them 7 wide.
    std::size_t width = 6;
    for (const auto& line : report.confusion)
        for (std::int64_t n : line) width = std::max(width, std::to_string(n).size() + 1);
    // The blank first cell stands above the column of true classes.
    std::string head = Padded("", width);
    for (std::size_t c = 0; c < classes; ++c) head += Padded(std::to_string(c), width);
    if (anyNoAnswer) head += Padded("нет", width);
    text += head + kCrLf;
    for (std::size_t t = 0; t < classes; ++t) {
        std::string line = Padded(std::to_string(t), width);
        for (std::int64_t n : report.confusion[t]) line += Padded(std::to_string(n), width);
        if (anyNoAnswer) line += Padded(std::to_string(report.noAnswer[t]), width);
        text += line + kCrLf;
    }
    text += std::string("Доля верных по классам:") + kCrLf;
    for (std::size_t c = 0; c < classes; ++c) {
        // Negative only for a class without rows, which gets words instead of a number.
        const double rate = report.HitRate(c);
        text += "  " + std::to_string(c) + ": " +
                (rate < 0 ? std::string("нет строк") : Format("%.4g", {rate})) + kCrLf;
    }
    text += Format("Худший класс учтён дважды: правильных %.4g (на независимой выборке)", {report.accuracy}) +
            kCrLf;
    text += Format("Средняя стоимость вычисления на строку %.4g", {report.MeanCost()}) + kCrLf;
    return text + ImportanceText(importance);
}

}  // namespace zelvan

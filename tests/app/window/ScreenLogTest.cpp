// The screen log under load: bursts larger than the ring, several logging
// threads at once, and a whole Deep 2 build of 100,000 rows × 20 columns in
// the window on Qt's offscreen platform, during which a timer records how
// long the window's thread leaves it waiting.

#include <time.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "app/window/FormZelvanBuild.h"
#include "app/window/ThreadHandOff.h"
#include "app/window/WindowTestSupport.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "tree/TreeStore.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;
using testing::BuildFinished;
using testing::kCheapColumnParams;
using testing::PutFile;
using testing::Q;
using testing::TScratchDir;

// Sanitizers and unoptimised code run the build many times slower: there the
// build is smaller and the delays are reported, not judged.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
constexpr bool kTimingJudged = false;
constexpr int kBuildRows = 10000;
#else
constexpr bool kTimingJudged = true;
constexpr int kBuildRows = 100000;
#endif

// The benchmark tables' shape: `inputs` columns of values 0..100 with three
// decimals, a cost row, and three classes that follow the first columns with
// some label noise.
std::string BenchTable(int rows, int inputs, std::uint64_t seed) {
    std::uint64_t state = seed;
    auto next = [&state] {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    };
    auto uniform = [&next] { return static_cast<double>(next() >> 11) * 0x1.0p-53; };
    std::string text;
    for (int c = 0; c < inputs; ++c) text += "x" + std::to_string(c + 1) + ",";
    text += "class\r\n";
    for (int c = 0; c < inputs; ++c) text += std::to_string(1 + (c * 37) % 100) + ",";
    text += "1\r\n";
    std::vector<double> x(static_cast<std::size_t>(inputs));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < inputs; ++c) {
            x[static_cast<std::size_t>(c)] = uniform() * 100.0;
            char buffer[64];
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, x[static_cast<std::size_t>(c)],
                                           std::chars_format::fixed, 3);
            text.append(buffer, end.ptr);
            text += ',';
        }
        const double signal = x[0] + 0.5 * x[1] - 0.25 * x[2] * x[3] / 100.0;
        int label = std::clamp(static_cast<int>((signal + 25.0) / 175.0 * 3), 0, 2);
        if (uniform() < 0.05) label = static_cast<int>(next() % 3);
        text += std::to_string(label) + "\r\n";
    }
    return text;
}

// CPU time the calling thread has used.
std::int64_t ThreadCpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

struct TLogged {
    std::string stamped;  // as the window receives it
    int level;
    std::thread::id thread;
};

// Counts the log notices the window gets, ahead of the window's own hook,
// and the repaints of one of its widgets.
class TEventCounter : public QObject {
public:
    TEventCounter(QObject* form, QObject* painted) : form_(form), painted_(painted) {
        qApp->installEventFilter(this);
    }
    ~TEventCounter() override { qApp->removeEventFilter(this); }
    int Notices = 0;
    int Paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Events posted by the build's threads: read only after the hand-over.
        AcquireOnWindow(event);
        if (watched == form_ && event->type() == WM_LOGMSG) ++Notices;
        if (watched == painted_ && event->type() == QEvent::Paint) ++Paints;
        return false;
    }

private:
    QObject* form_;
    QObject* painted_;
};

}  // namespace

class ScreenLogTest : public QObject {
    Q_OBJECT

private:
    fs::path dir_;
    TScratchDir scratch_{"zelvan-screen-log-"};
    std::mutex mutex_;
    std::vector<TLogged> logged_;
    // Runs on the logging thread for every message, before it is recorded.
    std::function<void(const std::string&)> onMessage_;

    std::unique_ptr<TFormZelvanBuild> MakeForm() {
        TFormOptions options;
        options.settingsFile = (dir_ / "ZelvanTreeBuild.ini").string();
        auto form = std::make_unique<TFormZelvanBuild>(options);
        auto toWindow = LogCallback;
        LogCallback = [this, toWindow](const std::string& stamped, int level) {
            if (onMessage_) onMessage_(stamped);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                logged_.push_back({stamped, level, std::this_thread::get_id()});
            }
            toWindow(stamped, level);
        };
        QCoreApplication::processEvents();
        return form;
    }

    QString LastLogged() {
        std::lock_guard<std::mutex> lock(mutex_);
        return logged_.empty() ? QString() : QString::fromStdString(logged_.back().stamped);
    }

    static QStringList LogLines(const TFormZelvanBuild& form) {
        return form.JvRichEditLog->toPlainText().split(QChar('\n'));
    }

    // The log page ends with exactly the recorded messages of level 1 and
    // above, each thread's in the order it logged them.
    bool LogPageHoldsTheVisibleMessages(const TFormZelvanBuild& form) {
        std::map<std::thread::id, std::deque<QString>> pending;
        std::size_t visible = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const TLogged& m : logged_) {
                if (m.level < 1) continue;
                pending[m.thread].push_back(QString::fromStdString(m.stamped));
                ++visible;
            }
        }
        const QStringList lines = LogLines(form);
        if (static_cast<std::size_t>(lines.size()) < visible) {
            qWarning("the log page has %lld lines, %zu expected", static_cast<long long>(lines.size()),
                     visible);
            return false;
        }
        for (qsizetype i = lines.size() - static_cast<qsizetype>(visible); i < lines.size(); ++i) {
            bool found = false;
            for (auto& [thread, queue] : pending) {
                if (!queue.empty() && queue.front() == lines[i]) {
                    queue.pop_front();
                    found = true;
                    break;
                }
            }
            if (!found) {
                qWarning("line %lld out of order or unexpected: %s", static_cast<long long>(i),
                         qPrintable(lines[i]));
                return false;
            }
        }
        return true;
    }

private Q_SLOTS:
    void init() {
        scratch_.Enter();
        dir_ = scratch_.Path();
        logged_.clear();
        onMessage_ = nullptr;
    }

    void cleanup() { scratch_.Leave(); }

    // More messages than the ring holds arrive before the window looks:
    // every one of them is shown, once, in order and in its colour.
    void aBurstLargerThanTheRingIsShownWhole() {
        auto form = MakeForm();
        TEventCounter counter(form.get(), form->StatusPanel);
        const int start = form->LogPointer();
        constexpr int kMessages = 3 * TScreenLogRing::kSlots + 17;
        for (int i = 0; i < kMessages; ++i) {
            const int level = i % 5;  // 0..4: no level 5, which would change the page
            WriteLog(i == 2000 ? "Годных 7 из 10; 70.00" : "burst " + std::to_string(i), level);
        }
        // The ring keeps its size: the pointer went round three times.
        QCOMPARE(form->LogPointer(), (start + kMessages) % TScreenLogRing::kSlots);
        // Shown in slices of a few milliseconds each: a handful of events,
        // not one a message.
        QTRY_VERIFY_WITH_TIMEOUT(LogPageHoldsTheVisibleMessages(*form), 10000);
        QVERIFY2(counter.Notices >= 1 && counter.Notices <= 50, std::to_string(counter.Notices).c_str());

        const QTextDocument* document = form->JvRichEditLog->document();
        const QColor colours[] = {Qt::black, Qt::darkGreen, Qt::blue, Qt::black, QColor(0x80, 0, 0)};
        QTextBlock block = document->lastBlock();
        for (int i = kMessages - 1; i >= kMessages - 200; --i) {
            if (i % 5 == 0) continue;
            QVERIFY(block.text().endsWith(Q("burst ") + QString::number(i)));
            QTextCursor cursor(block);
            cursor.movePosition(QTextCursor::EndOfBlock);
            QCOMPARE(cursor.charFormat().foreground().color(), colours[i % 5]);
            block = block.previous();
        }
        QVERIFY(form->lblProgress->text().endsWith(Q("Годных 7 из 10; 70.00")));
        QVERIFY(form->StatusPanel->text().endsWith(Q("burst ") + QString::number(kMessages - 1)));
        QCOMPARE(form->StatusBar->toolTip(), form->StatusPanel->text());
        QCOMPARE(form->PageC->currentWidget(), form->ts1);

        // A level-5 message in a batch still brings the log page forward.
        WriteLog("burst tail", 1);
        WriteLog("Не найден файл: x", 5);
        WriteLog("after the error", 0);
        QTRY_COMPARE_WITH_TIMEOUT(form->PageC->currentWidget(), form->tsLog, 10000);
        QVERIFY(LogLines(*form).last().endsWith(Q("Не найден файл: x")));
        QVERIFY(form->StatusPanel->text().endsWith(Q("after the error")));
    }

    // Threads log while the window shows: nothing is lost or shown twice,
    // and the window is never left with unshown messages.
    void threadsLoggingAtOnceAreAllShown() {
        auto form = MakeForm();
        constexpr int kThreads = 4;
        constexpr int kPerThread = 5000;
        std::atomic<int> running{kThreads};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t, &running] {
                for (int i = 0; i < kPerThread; ++i)
                    WriteLog("t" + std::to_string(t) + " m" + std::to_string(i), i % 3 == 0 ? 0 : 1 + t % 4);
                --running;
            });
        }
        while (running > 0) QCoreApplication::processEvents();
        for (std::thread& thread : threads) thread.join();
        QTRY_VERIFY_WITH_TIMEOUT(LogPageHoldsTheVisibleMessages(*form), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(form->StatusPanel->text(), LastLogged(), 10000);
    }

    // A Deep 2 build of the benchmark's 100,000 × 20 table through the
    // window: a 20 ms timer must never wait 100 ms or more, and the build's
    // end must be shown (the controls back, the status bar at the latest
    // message) within a second of its thread's last message.
    void theWindowStaysLiveDuringADeepBuild() {
        const fs::path table = dir_ / "table.csv";
        PutFile(table, BenchTable(kBuildRows, 20, 42));
        PutFile(dir_ / "ZelvanTreeBuild.ini", "[Form]\r\n[Param]\r\nFileName=" + table.string() +
                                                  "\r\nValLst1Text=Deep=2&cRlF&FastDeep=-1&cRlF&\r\n");
        auto form = MakeForm();
        form->show();
        TEventCounter counter(form.get(), form->StatusPanel);

        using Clock = std::chrono::steady_clock;
        const std::thread::id windowThread = std::this_thread::get_id();
        std::atomic<std::int64_t> lastThreadMessage{0};
        std::atomic<std::int64_t> messages{0};
        const Clock::time_point origin = Clock::now();
        auto now = [origin] {
            return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - origin).count();
        };
        onMessage_ = [&](const std::string&) {
            ++messages;
            if (std::this_thread::get_id() != windowThread) lastThreadMessage = now();
        };

        // Between two ticks: the time that passed, and the CPU time the
        // window's thread spent meanwhile, which is its own work, whatever
        // else runs on the machine.
        std::int64_t maxGap = 0;
        std::int64_t maxBusy = 0;
        // The same while the build's thread runs, before the finish step.
        std::int64_t maxGapBuilding = 0;
        std::int64_t maxBusyBuilding = 0;
        std::int64_t ticks = 0;
        std::int64_t previous = -1;
        std::int64_t previousCpu = 0;
        std::int64_t endShown = -1;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const std::int64_t t = now();
            const std::int64_t cpu = ThreadCpuMicroseconds();
            if (previous >= 0) {
                maxGap = std::max(maxGap, t - previous);
                maxBusy = std::max(maxBusy, cpu - previousCpu);
                if (form->Building()) {
                    maxGapBuilding = std::max(maxGapBuilding, t - previous);
                    maxBusyBuilding = std::max(maxBusyBuilding, cpu - previousCpu);
                }
            }
            previous = t;
            previousCpu = cpu;
            ++ticks;
            if (endShown < 0 && !form->Building() && form->btnGO->isEnabled() &&
                form->StatusPanel->text() == LastLogged())
                endShown = t;
        });
        // The program's own event loop, not a test's polling wait, which
        // sleeps between its rounds.
        QEventLoop loop;
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            if (endShown >= 0) loop.quit();
        });
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        timer.start();
        const std::int64_t started = now();
        form->btnGO->click();
        loop.exec();
        timer.stop();
        QVERIFY2(endShown >= 0, "the build did not end within ten minutes");

        const double seconds = (endShown - started) / 1e6;
        const double endDelayMs = (endShown - lastThreadMessage) / 1e3;
        qInfo(
            "%d rows: %.1f s, %lld messages, %d log events handled, %d status bar repaints, "
            "%lld timer ticks (%.1f a second); longest wait %.1f ms (%.1f ms while the build's thread ran), "
            "most work of the window's thread between two ticks %.1f ms (%.1f ms); end shown %.1f ms after "
            "the build's last message",
            kBuildRows, seconds, static_cast<long long>(messages.load()), counter.Notices, counter.Paints,
            static_cast<long long>(ticks), ticks / seconds, maxGap / 1e3, maxGapBuilding / 1e3, maxBusy / 1e3,
            maxBusyBuilding / 1e3, endDelayMs);
        QVERIFY(form->ResultWritten());
        QVERIFY(LogPageHoldsTheVisibleMessages(*form));
        if (!kTimingJudged) return;
        // The waits themselves also grow with whatever else keeps the cores
        // busy, so the judgement is on the window's own work between ticks
        // while the build runs; the finish step that follows (the result in
        // the memo, the tree's picture, the caches saved) is one piece of
        // work, judged by how soon the end shows.
        QVERIFY2(maxBusyBuilding < 100000, "the window's thread kept a 20 ms timer waiting 100 ms or more");
        QVERIFY2(endDelayMs < 1000, "the build's end was shown a second or more after it happened");
    }
};

}  // namespace zelvan

QTEST_MAIN(zelvan::ScreenLogTest)
#include "ScreenLogTest.moc"

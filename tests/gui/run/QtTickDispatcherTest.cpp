// The Qt adapter delivers the step timer's ticks on the GUI thread, in order, and a run driven
// by the real timer through it ends with the rows sent in order, the ticks' own from the
// timer's thread, even while the GUI thread is blocked.
#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QtTest>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "core/model/Sequence.h"
#include "core/model/progstep.h"
#include "gui/run/QtTickDispatcher.h"
#include "core/run/RunEngine.h"
#include "core/run/StepTimer.h"
#include "core/settings/Options.h"

namespace velkon {

class TQuietView final : public TSilentRunView {
 public:
  void SelectStep(int) override { onGuiThread &= QThread::currentThread() == qApp->thread(); }
  bool onGuiThread = true;
};

class QtTickDispatcherTest : public QObject {
  Q_OBJECT

 private slots:
  void TicksRunOnTheGuiThread() {
    QObject context;
    TQtTickDispatcher dispatcher(&context);
    int ticks = 0;
    bool onGuiThread = true;
    TStepTimer timer(dispatcher, [&](bool) {
      onGuiThread &= QThread::currentThread() == qApp->thread();
      if (++ticks == 5) timer.SetEnabled(false);
    });
    timer.SetInterval(1);
    timer.SetEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(!timer.Enabled(), 20000);
    QCOMPARE(ticks, 5);
    QVERIFY(onGuiThread);
  }

  void RealRunThroughTheEventQueue() {
    TMyOption options;
    TSequence sequence(DefaultStepRuleOf(options));
    for (int i = 0; i < 4; ++i) {
      auto step = std::make_unique<TStep>(8);
      step->Channels[0] = static_cast<uint8_t>(i + 1);
      sequence.Append(std::move(step));
    }
    QObject context;
    TQtTickDispatcher dispatcher(&context);
    TQuietView view;
    TStep off(8);
    std::mutex mutex;
    std::vector<int> sent;
    bool ticksOffGuiThread = true;
    std::unique_ptr<TRunEngine> engine;
    // As in the program: the run goes on on the timer's thread, the ticks' bits sent from there.
    TStepTimer timer(dispatcher, [&](const TTickOutput& out) {
      std::lock_guard lock(mutex);
      ticksOffGuiThread &= QThread::currentThread() != qApp->thread();
      sent.push_back(out.Data.at(0));
    });
    engine = std::make_unique<TRunEngine>(
        sequence, SwitchOffRuleOf(options), timer, view,
        [&](int32_t, const uint8_t* data, int32_t) {
          std::lock_guard lock(mutex);
          sent.push_back(data[0]);
          return 0;
        },
        off);
    engine->Start();
    QTRY_VERIFY_WITH_TIMEOUT(!engine->Running(), 20000);
    std::lock_guard lock(mutex);
    QCOMPARE(sent, (std::vector<int>{1, 1, 2, 3, 4}));
    QVERIFY(view.onGuiThread);
    QVERIFY(ticksOffGuiThread);
  }

  // The GUI thread is blocked (a modal dialog on a slow network folder, say) from before the
  // start until the module has seen the switch-off after the last row: the whole run goes out
  // meanwhile, and once the GUI thread is back the window catches up with its end.
  void ARunEndsWhileTheGuiThreadIsBlocked() {
    TMyOption options;
    options.AutoOffAfter = true;
    TSequence sequence(DefaultStepRuleOf(options));
    for (int i = 0; i < 50; ++i) {
      auto step = std::make_unique<TStep>(8);
      step->Channels[0] = static_cast<uint8_t>(i + 1);
      sequence.Append(std::move(step));
    }
    QObject context;
    TQtTickDispatcher dispatcher(&context);
    TQuietView view;
    TStep off(8);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> sent;
    auto record = [&](int bits) {
      {
        std::lock_guard lock(mutex);
        sent.push_back(bits);
      }
      changed.notify_all();
    };
    TStepTimer timer(dispatcher, [&](const TTickOutput& out) { record(out.Data.at(0)); });
    TRunEngine engine(
        sequence, SwitchOffRuleOf(options), timer, view,
        [&](int32_t, const uint8_t* data, int32_t) {
          record(data[0]);
          return 0;
        },
        off);
    bool switchedOffWhileBlocked = false;
    QMetaObject::invokeMethod(
        &context,
        [&] {
          std::unique_lock lock(mutex);
          switchedOffWhileBlocked = changed.wait_for(lock, std::chrono::seconds(20), [&] {
            return sent.size() == 52 && sent.back() == 0;
          });
        },
        Qt::QueuedConnection);
    engine.Start();
    QTRY_VERIFY_WITH_TIMEOUT(!engine.Running(), 30000);
    QVERIFY(switchedOffWhileBlocked);
    std::lock_guard lock(mutex);
    std::vector<int> expected{1};
    for (int i = 1; i <= 50; ++i) expected.push_back(i);
    expected.push_back(0);
    QCOMPARE(sent, expected);
    QCOMPARE(sequence.Selected(), 49);
    QVERIFY(view.onGuiThread);
  }
};

}  // namespace velkon

QTEST_MAIN(velkon::QtTickDispatcherTest)
#include "QtTickDispatcherTest.moc"

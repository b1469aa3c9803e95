// Responsiveness of the main window's widgets on a long sequence: selecting a row near the end
// (which fills the editor, time from start included), appending a step and removing the first
// row, each followed by the repaint it causes. The same operations on 1 000 rows are the
// baseline; the ratios show how the cost grows with the length of the program.
//
// Then the cost of showing a run: the real main window, with the real step timer and the
// recording test module, runs a loop of steps of 0 tenths (a step each millisecond) for a few
// seconds, while the process's CPU time and the GUI thread's are measured. The same window
// standing idle and the same run with the window hidden (nothing shown) are the baselines.
//
// Run offscreen: QT_QPA_PLATFORM=offscreen velkon-bench-window [run]
// ("run": only the run's part.)
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/model/Sequence.h"
#include "core/modules/ModuleHost.h"
#include "core/names/CnNames.h"
#include "core/run/RunEngine.h"
#include "core/settings/IniStorage.h"
#include "core/settings/Options.h"
#include "gui/window/MainForm.h"
#include "gui/window/ChannelPanel.h"
#include "gui/window/ProgramListModel.h"
#include "gui/window/ProgramListView.h"
#include "gui/window/StepEditor.h"
#include "gui/window/WindowLayout.h"

using namespace velkon;
using Clock = std::chrono::steady_clock;

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// One window's worth of widgets on a sequence of `rows` steps, wired the way the main window
// wires them.
struct TSetup {
  TMyOption options;
  TSequence sequence{DefaultStepRuleOf(options)};
  TProgramListModel model{sequence};
  QWidget window;
  TProgramListView* view;
  TChannelPanel* channels;
  TStepEditor* editor;

  explicit TSetup(int rows) {
    options.ChanelsCount = 12;
    auto* layout = new QHBoxLayout(&window);
    view = new TProgramListView;
    view->SetProgramModel(&model);
    view->setFixedWidth(kProgramListWidth);
    auto* side = new QVBoxLayout;
    channels = new TChannelPanel(sequence);
    editor = new TStepEditor(sequence);
    side->addWidget(channels);
    side->addWidget(editor);
    layout->addWidget(view);
    layout->addLayout(side);
    channels->BuildChannelButtons(12);
    QObject::connect(view, &TProgramListView::SelectedRowChanged, [this](int row) {
      if (row < 0) return;
      editor->ShowStepParams();
      editor->setEnabled(true);
      channels->RefreshChannelButtons();
    });
    window.resize(kDesignWindowWidth, kDesignWindowHeight);
    window.show();
    std::vector<std::unique_ptr<TStep>> steps;
    for (int i = 0; i < rows; ++i) {
      auto step = std::make_unique<TStep>(12);
      step->Duration = 1 + i % 50;
      step->SetChannel(i % 12, true);
      steps.push_back(std::move(step));
    }
    sequence.Replace(std::move(steps));
    QApplication::processEvents();
  }
};

// Microseconds of the operation alone and of the operation with the repaint it causes.
struct TSample {
  std::vector<double> op, withPaint;
};

template <typename Op>
void Time(TSample& sample, Op&& op) {
  const auto t0 = Clock::now();
  op();
  const auto t1 = Clock::now();
  QApplication::processEvents();
  const auto t2 = Clock::now();
  sample.op.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  sample.withPaint.push_back(std::chrono::duration<double, std::micro>(t2 - t0).count());
}

struct TSamples {
  TSample select, append, removeFirst;
};

void Round(TSetup& s, TSamples& out, int k) {
  const int row = s.sequence.RowCount() - 2 - (k % 2);
  Time(out.select, [&] { s.view->SelectStep(row); });
  Time(out.append, [&] { s.sequence.AddStep(); });
  s.view->SelectStep(0);
  QApplication::processEvents();
  Time(out.removeFirst, [&] { s.sequence.RemoveStep(); });
}

// CPU seconds of the whole process (every thread) and of the calling thread.
double ProcessCpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

struct TShare {
  double process = 0, gui = 0;  // CPU seconds per wall second
};

// The event loop for `seconds`, as the program's would run; the CPU it cost, per wall second.
TShare Measure(double seconds) {
  const double p0 = ProcessCpu(), g0 = ThreadCpu();
  QElapsedTimer wall;
  wall.start();
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
  loop.exec();
  const double elapsed = wall.nsecsElapsed() / 1e9;
  return {(ProcessCpu() - p0) / elapsed, (ThreadCpu() - g0) / elapsed};
}

// Counts the events of a kind each widget class receives while it is installed.
class TEventCount : public QObject {
 public:
  explicit TEventCount(QEvent::Type type) : type_(type) { qApp->installEventFilter(this); }
  ~TEventCount() override { qApp->removeEventFilter(this); }
  std::map<std::string, int> ByClass;
  int Total = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == type_) {
      ++Total;
      // A scroll area's viewport is a plain widget: named after its area.
      const QObject* parent = watched->parent();
      std::string name = watched->metaObject()->className();
      if (name == "QWidget" && parent) name = parent->metaObject()->className() + std::string("/viewport");
      ++ByClass[name];
    }
    return false;
  }

 private:
  QEvent::Type type_;
};

// The main window on a scratch settings file with the recording module (which records nothing:
// no file is named), a loop of four 0-tenth steps on 12 channels loaded.
struct TRunSetup {
  QTemporaryDir dir;
  TMyOption options;
  IniStorage storage{(dir.path() + "/1.ini").toStdString()};
  TChannelNames names;
  ModuleHost modules{VELKON_FIXTURE_MODULES_DIR};
  std::unique_ptr<TMainForm> form;

  TRunSetup() {
    qunsetenv("VELKON_RECORD_FILE");
    storage.WriteString("Options\\DLL", "Recording.so");
    form = std::make_unique<TMainForm>(TMainFormEnv{options, storage, modules, names});
    std::vector<std::unique_ptr<TStep>> steps;
    for (int i = 0; i < 4; ++i) {
      auto step = std::make_unique<TStep>(12);
      step->Duration = 0;
      step->SetChannel(i, true);
      step->SetChannel(11 - i, true);
      if (i == 3) {
        step->NextKind = TNextKind::nkGoto;
        step->NextStep = 1;
      }
      steps.push_back(std::move(step));
    }
    form->Sequence().Replace(std::move(steps));
    form->resize(kDesignWindowWidth, kDesignWindowHeight);
  }
};

void RunPart(double seconds) {
  TRunSetup s;
  s.form->show();
  QApplication::processEvents();
  Measure(0.5);  // settle: first paints, fonts
  const TShare idle = Measure(seconds);
  s.form->Engine().Start();
  Measure(0.5);
  TShare shown;
  std::map<std::string, int> paints, layouts;
  {
    TEventCount paint(QEvent::Paint), layout(QEvent::LayoutRequest);
    shown = Measure(seconds);
    paints = paint.ByClass;
    layouts = layout.ByClass;
  }
  s.form->hide();
  Measure(0.5);
  const TShare hidden = Measure(seconds);
  s.form->show();
  const bool running = s.form->Engine().Running();
  s.form->Engine().Stop();
  std::printf("\nA loop of 0-tenth steps (one a millisecond), %.0f s each; CPU share of one core\n",
              seconds);
  std::printf("%-40s %10s %10s\n", "", "process", "GUI thread");
  auto line = [](const char* name, const TShare& x) {
    std::printf("%-40s %9.1f%% %9.1f%%\n", name, 100 * x.process, 100 * x.gui);
  };
  line("window idle (baseline)", idle);
  line("run, window hidden (baseline)", hidden);
  line("run, window shown", shown);
  std::printf("%-40s %9.2f %10.2f\n", "shown / hidden", shown.process / hidden.process,
              hidden.gui > 0 ? shown.gui / hidden.gui : 0.0);
  auto perSecond = [seconds](const char* what, const std::map<std::string, int>& counts) {
    std::printf("%s a second, shown, by widget class:", what);
    for (const auto& [name, count] : counts)
      if (count / seconds >= 1) std::printf(" %s %.0f;", name.c_str(), count / seconds);
    std::printf("\n");
  };
  perSecond("paint events", paints);
  perSecond("layout requests", layouts);
  if (!running) std::printf("the run had ended early: the figures are not of a run\n");
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "run") == 0) {
    RunPart(3);
    return 0;
  }
  const int repeats = 300;
  TSetup base(1000);
  TSetup big(100000);
  TSamples b, l;
  for (int k = 0; k < 20; ++k) {  // warm-up: fonts, styles, pixmap caches
    TSamples ignore;
    Round(base, ignore, k);
    Round(big, ignore, k);
  }
  // Interleaved, so both sizes see the same load on a shared machine.
  for (int k = 0; k < repeats; ++k) {
    Round(base, b, k);
    Round(big, l, k);
  }
  std::printf("%d rounds; microseconds, min / median; ratio of the minimums (and medians)\n",
              repeats);
  std::printf("%-40s %18s %18s %14s\n", "operation", "1 000 rows", "100 000 rows", "ratio");
  auto line = [](const char* name, const std::vector<double>& x, const std::vector<double>& y) {
    std::printf("%-40s %8.1f / %7.1f %8.1f / %7.1f %6.2f (%5.2f)\n", name, Min(x), Median(x),
                Min(y), Median(y), Min(y) / Min(x), Median(y) / Median(x));
  };
  line("select a row near the end", b.select.op, l.select.op);
  line("  + repaint", b.select.withPaint, l.select.withPaint);
  line("append a step", b.append.op, l.append.op);
  line("  + repaint", b.append.withPaint, l.append.withPaint);
  line("remove the first row", b.removeFirst.op, l.removeFirst.op);
  line("  + repaint", b.removeFirst.withPaint, l.removeFirst.withPaint);
  RunPart(3);
  return 0;
}

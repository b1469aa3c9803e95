// Responsiveness of the main window's widgets on a long sequence: selecting a row near the end
// (which fills the editor, time from start included), appending a step and removing the first
// row, each followed by the repaint it causes. The same operations on 1 000 rows are the
// baseline; the ratios show how the cost grows with the length of the program.
//
// Run offscreen: QT_QPA_PLATFORM=offscreen velkon-bench-window
#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/model/Sequence.h"
#include "core/settings/Options.h"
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

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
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
  return 0;
}

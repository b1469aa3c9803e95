// The window's side of a run, as the run engine sees it: the step the run is at selected in the
// program list and shown on the channel buttons and in the step editor, the status bar's panels
// (rows, state, run clock, hints) and the tray's hint and animation. While a run goes on, a
// 100 ms timer brings the run clock's panel up to date.
#pragma once

#include <QLabel>
#include <QObject>
#include <QString>

#include "core/run/RunEngine.h"

class QStatusBar;
class QTimer;
class QWidget;

namespace velkon {

class TChannelPanel;
class TProgramListView;
class TSequence;
class TStepEditor;
class TTray;

// The status bar's last panel: one line of hint text that never widens the window. A hint too
// long for the panel is cut with "…", and the whole of it is the panel's tooltip.
class THintPanel final : public QLabel {
 public:
  THintPanel();
  void SetHint(const QString& hint);
  // The text as the panel draws it: the hint, or its beginning and "…".
  QString ShownText() const;
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QRect TextRect() const;
  void UpdateToolTip();
};

class TWindowRunView final : public QObject, public TRunView {
 public:
  // The status bar receives the four panels, left to right.
  TWindowRunView(QWidget& window, QStatusBar& bar, TSequence& sequence, TProgramListView& list,
                 TStepEditor& editor, TChannelPanel& channels, TTray& tray);

  // The engine whose state the status bar shows; set once it exists.
  void SetEngine(const TRunEngine& engine) { engine_ = &engine; }
  // 0: rows, 1: the run's state, 2: the run clock, 3: hints.
  QLabel* Panel(int index) const { return panels_[index]; }
  THintPanel* HintPanel() const { return hintPanel_; }
  // A text in one of the first three panels. Each sits in a holder of its own, so that a run,
  // which changes the row and the clock many times a second, does not lay the status bar (and
  // the window) out again at each change; the holder grows for a wider text.
  static void SetPanelText(QLabel& panel, const QString& text);
  // A hint in the last panel (menu entries, buttons, lamps).
  void ShowHint(const QString& hint);

  // TRunView
  void SelectStep(int row) override;
  void RefreshChannelButtons() override;
  void ShowStepParams() override;
  void Status() override;
  void SetTrayAnimation(bool on) override;
  bool IsAppVisible() const override;
  void ShowEndOfRunNotice() override;
  void SetRunClockTimer(bool on) override;

 private:
  QWidget& window_;
  TSequence& sequence_;
  TProgramListView& list_;
  TStepEditor& editor_;
  TChannelPanel& channels_;
  TTray& tray_;
  const TRunEngine* engine_ = nullptr;
  QLabel* panels_[4] = {};
  THintPanel* hintPanel_ = nullptr;
  QTimer* clockTimer_ = nullptr;
};

}  // namespace velkon

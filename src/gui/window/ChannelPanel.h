// The channel panel "ChPanel": the caption strip "Каналы текущего шага" over a scroll area whose
// content "ChS" holds one toggle button per channel (1 to 1024) showing that channel's lamp in
// the current step. A click, or Space on the focused button, toggles the channel of the current
// step and marks the sequence modified. The panel is one stop of the Tab chain, between the
// program list and the step editor: Tab brings the focus to the button last focused, and the
// arrow keys, Home, End, Page Up and Page Down move it between the buttons.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QScrollArea;
class QToolButton;

namespace velkon {

// Shown in the empty channel panel while no hardware module is bound. The way to the module
// list is kept on one line (no-break spaces) when the hint needs two.
inline constexpr const char* kNoModuleHintText =
    "Модуль не выбран — Сервис\u00A0→\u00A0Параметры\u00A0→\u00A0Аппаратура";

class TSequence;
class TStep;

// Fixed width 297; its height follows the window (65 at design, the buttons' area 48).
class TChannelPanel : public QWidget {
  Q_OBJECT
 public:
  // Left and top edge of the first button inside ChS.
  static constexpr int kButtonsLeft = 5;
  static constexpr int kButtonsTop = 6;
  // Qt's tool button draws its text this far right of the icon.
  static constexpr int kIconTextGap = 4;

  explicit TChannelPanel(TSequence& sequence, QWidget* parent = nullptr);

  // The all-off step shown when no step is current (not owned; may be null = all off). The window
  // keeps it at the current channel count.
  void SetOffStep(const TStep* offStep) { offStep_ = offStep; }
  // The channel names (n is 1-based). Used for each button's hint (status bar text) and, with
  // ShowNamesHint, its tooltip (the short part, before a "|"). Applied to existing buttons at once.
  void SetChannelNameProvider(std::function<QString(int n)> nameOf);
  void SetShowNamesHint(bool show);
  // Re-reads the names, e.g. after the names dialog changed them.
  void RefreshHints();

  // Discards every button and creates `count` new ones, from (5, 6) left to right, 20 high and
  // at least 36 wide (wider when the largest number would not fit beside its lamp), starting a
  // new row 20 lower when the next would not fit ChS's width (8 per row at 297 when the buttons
  // fit the panel's height; when they do not, ChS scrolls and loses the scroll bar's width).
  // Button n: caption n, every lamp off, object name "ChBtn<n>". Repainting is suspended
  // meanwhile.
  void BuildChannelButtons(int count);
  // Shows the current step on the buttons, or the all-off step when none is current. (The window
  // repaints the selected row itself: TProgramListView::RepaintCurrentRow.)
  void RefreshChannelButtons();

  // Whether the buttons change the current step (a click or Space). When not (during a run, with
  // no step selected) they show their lamps as they are, take neither clicks nor the focus, and
  // the panel still scrolls.
  void SetEditable(bool editable);
  bool Editable() const { return editable_; }

  // A short hint in the buttons' area (empty: none), e.g. where to choose a module while
  // there are no channels.
  void SetHint(const QString& hint);
  QLabel* Hint() const { return hint_; }

  int ButtonCount() const { return static_cast<int>(buttons_.size()); }
  QToolButton* Button(int channel) const;  // 0-based; nullptr when out of range
  bool ChannelShownOn(int channel) const;
  // The hint of button `channel` (0-based): the channel's name; empty when no such button.
  QString ChannelHint(int channel) const;
  QWidget* ChS() const { return chS_; }
  QScrollArea* ScrollArea() const { return scroll_; }
  // Buttons in a row as they are laid out now.
  int ColumnCount() const { return columns_; }
  // The button the Tab key brings the focus to: the one last focused or clicked (0 after a
  // rebuild).
  int KeyChannel() const { return keyChannel_; }

 signals:
  // Button `channel` (0-based) was clicked: its lamp flipped and, with a current step, that
  // channel of the step was set accordingly, its row repainted and Modified set.
  void ChannelClicked(int channel);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void ChBtnClick(int channel);
  void ShowChannel(int channel, bool on);
  void ApplyHint(int channel);
  void PlaceChS();
  int ButtonWidthFor(int count) const;
  // The channel a navigation key leads to from `from`, or -1 for a key that is not one.
  int NavigationTarget(int from, int key) const;
  void FocusChannel(int channel);
  // A Tab stop only while there is a button to focus.
  void UpdateFocusPolicy();

  TSequence& sequence_;
  const TStep* offStep_ = nullptr;
  std::function<QString(int)> nameOf_;
  bool showNamesHint_ = false;
  bool editable_ = true;
  QLabel* caption_;
  QScrollArea* scroll_;
  QWidget* chS_;
  QLabel* hint_;
  std::vector<QToolButton*> buttons_;
  std::vector<bool> shownOn_;
  int buttonWidth_ = 0;
  int columns_ = 1;
  int keyChannel_ = 0;
};

}  // namespace velkon

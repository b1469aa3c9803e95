// The options dialog "Параметры": edits the settings record only when confirmed with "Ok", then
// rebinds the module at once. Its module list has a highlight (the row described under the
// list) and a radio mark (the row chosen) that move independently.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;

namespace velkon {

class ModuleHost;
class TMyOption;

// The descriptions of the priority levels 0..6 shown under the slider; they name the system the
// program runs on.
#ifdef _WIN32
#define VELKON_SYSTEM_WORD "Windows"
#define VELKON_SYSTEM_WORD_GENITIVE "Windows"
#else
#define VELKON_SYSTEM_WORD "система"
#define VELKON_SYSTEM_WORD_GENITIVE "системы"
#endif
inline constexpr const char* PriorityTexts[] = {
    "СВОБОДНЫЙ: программа исполняется только в моменты, когда " VELKON_SYSTEM_WORD " не занята",
    "НИЗШИЙ: программа исполняется в последнюю очередь",
    "НИЗКИЙ: программа имеет низкий приоритет",
    "НОРМАЛЬНЫЙ: нормальный (рекомендуемый) приоритет",
    "ВЫСОКИЙ: исполнение программы имеет преимущество перед прочими задачами",
    "ВЫСШИЙ: в первую очередь исполняется программа",
    "КРИТИЧЕСКИЙ: системные задачи выполняются, если простаивает программа (не рекомендуется, "
    "т.к. возможно сильное замедление работы " VELKON_SYSTEM_WORD_GENITIVE ")"};
#undef VELKON_SYSTEM_WORD
#undef VELKON_SYSTEM_WORD_GENITIVE

// Shown under the description of a module that reports more channels than the program carries
// (%1 the module's count, %2 the limit); confirming such a module ends with no channels.
inline constexpr const char* kTooManyChannelsNote =
    "Модуль нельзя использовать: каналов %1, а допустимо не более %2.";

// Shown in place of the description of a module built for a version of the module contract the
// program does not know (%1 the module's version, %2 the program's); nothing of it was called,
// and confirming it ends with no channels.
inline constexpr const char* kUnknownApiNote =
    "Модуль нельзя использовать: он сделан для версии %1 интерфейса модулей, а программа знает "
    "версии с 1 по %2. Нужна более новая версия программы.";

class TOptionForm : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 413;
  static constexpr int kClientHeight = 261;

  // Both outlive the dialog (process-wide objects created before it).
  TOptionForm(TMyOption& options, ModuleHost& host, QWidget* parent = nullptr);

  // Asked by "Ok" before a module with another channel count than the bound one's is bound (the
  // count it would have); false keeps the bound module and the settings as they are, and the
  // dialog stays open. The main window asks there whether to save its sequence.
  using TModuleChangeGuard = std::function<bool(int32_t newChannelCount)>;
  void SetModuleChangeGuard(TModuleChangeGuard guard) { moduleChangeGuard_ = std::move(guard); }

  // The handlers, public so the main window and the tests can drive the dialog the way the
  // user's actions do.
  void FormShow();
  void ListDLLClick();
  void ListDLLStateChange();
  void BtnCfgClick();
  void PrioritetChange();
  void BtnOkClick();

  // The row that is highlighted (-1: none) and the row that carries the radio mark (-1: none).
  int HighlightedRow() const;
  int MarkedRow() const;
  // Puts the radio mark on a row, as clicking its mark or Space does.
  void MarkRow(int row);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildViewPage(QWidget* page);
  void BuildProgramPage(QWidget* page);
  void BuildHardwarePage(QWidget* page);
  void BuildOtherPage(QWidget* page);
  void OnItemChanged(QListWidgetItem* item);
  // The module file name of a row, byte for byte as the module folder gave it.
  std::string FileNameOf(int row) const;
  // The channel count binding the module would give (0 for none or one that cannot be bound).
  int32_t ChannelCountOf(const std::string& fileName);
  intptr_t OwnerWindowHandle();

  TMyOption& options_;
  ModuleHost& host_;
  TModuleChangeGuard moduleChangeGuard_;

  QTabWidget* pc_ = nullptr;
  QCheckBox* chViewBtn_ = nullptr;
  QCheckBox* chViewStatusbar_ = nullptr;
  QCheckBox* chTrMinimize_ = nullptr;
  QCheckBox* shHintNames_ = nullptr;
  QCheckBox* chOffBefore_ = nullptr;
  QCheckBox* chOffAfter_ = nullptr;
  QCheckBox* chTargetsFollow_ = nullptr;
  QSpinBox* defDur_ = nullptr;
  QButtonGroup* defN_ = nullptr;
  QButtonGroup* defCh_ = nullptr;
  QListWidget* listDll_ = nullptr;
  // The highlighted module's description: wraps (a long path too) and scrolls.
  QPlainTextEdit* info_ = nullptr;
  QPushButton* btnCfg_ = nullptr;
  QSlider* prioritet_ = nullptr;
  QLabel* lPrioritet_ = nullptr;
  QPushButton* btnOk_ = nullptr;
  QPushButton* btnCancel_ = nullptr;
  // Set while the dialog itself moves marks, so those changes do not count as the user's.
  bool settingMarks_ = false;
  // Set while FormShow puts the initial marks.
  bool filling_ = false;
};

}  // namespace velkon

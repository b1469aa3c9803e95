// The main window's command list: every user command as a QAction with its caption, hint,
// picture and shortcut, and the one rule set that decides what is enabled. The rule set is a
// pure function of the window's state so it can be checked as a table.
#pragma once

#include <QIcon>
#include <QObject>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

namespace velkon {

// What the rule set reads.
struct TCommandState {
  int Count = 0;          // rows in the program list
  bool Selected = false;  // a row is selected
  bool HasCurrentStep = false;
  bool Running = false;
  bool Paused = false;
  bool Modified = false;
  std::string FileName;
  bool CanUndo = false;
  bool CanRedo = false;
  int SelectionFirst = -1;  // the selected rows, -1 when none
  int SelectionLast = -1;
  bool ClipboardHasSteps = false;  // the clipboard holds steps as sequence text
};

// What the rule set decides, commands and parts of the window alike.
struct TEnabling {
  bool Start = false;
  bool Pause = false;
  bool Stop = false;
  bool Step = false;
  bool SaveAs = false;
  bool Save = false;
  bool Open = false;
  bool New = false;
  bool List = false;
  bool Editor = false;
  bool Channels = false;
  bool Add = false;
  bool Remove = false;
  bool Insert = false;  // both insert commands
  bool OnOffInv = false;
  bool Options = false;
  bool Append = false;  // ActAppend, as Open
  bool RunTo = false;   // RunTo, as Start
  bool Undo = false;
  bool Redo = false;
  bool Copy = false;
  bool Cut = false;
  bool Paste = false;
  bool Duplicate = false;
  bool MoveUp = false;
  bool MoveDown = false;
  bool operator==(const TEnabling&) const = default;
};

TEnabling ComputeEnabling(const TCommandState& state);

// A picture for a command's image index (the pictures of the command image list), from the
// desktop's icon theme or Qt's standard icons, or drawn here when neither has one.
QIcon CommandIcon(int imageIndex);
// Frame 0..3 of the tray animation, 16 x 16.
QIcon TrayFrame(int frame);

class TCommands : public QObject {
  Q_OBJECT
 public:
  explicit TCommands(QWidget* window);

  QAction* ActNew;
  QAction* ActOpen;
  QAction* ActAppend;
  QAction* ActSave;
  QAction* ActSaveAs;
  QAction* ActExit;
  QAction* ActAdd;
  QAction* ActInsertStep;
  QAction* ActInsertAfter;
  QAction* ActRemove;
  QAction* ActStart;
  QAction* ActPause;
  QAction* ActStop;
  QAction* ActStep;
  QAction* RunTo;  // the design names it without the prefix
  QAction* ActOn;
  QAction* ActOff;
  QAction* ActInv;
  QAction* ActOptions;
  QAction* ActHelp;
  QAction* ActAbout;
  QAction* ActNames;  // the "Каналы..." menu item, always enabled
  QAction* ActUndo;
  QAction* ActRedo;
  QAction* ActCut;
  QAction* ActCopy;
  QAction* ActPaste;
  QAction* ActDuplicate;
  QAction* ActMoveUp;
  QAction* ActMoveDown;

  const std::vector<QAction*>& All() const { return all_; }

  // Sets the enabled state of every command from the rule set.
  void Apply(const TEnabling& enabling);

  // Gives a command's key to these widgets alone: it acts while one of them or a widget inside
  // has the focus (menus and buttons still run the command from anywhere). Del removes steps
  // from the program list and the channel panel, and edits the text of a field.
  void KeepKeyTo(QAction* action, std::initializer_list<QWidget*> widgets);

  // The operation a command runs. Before it runs, `update` (the window's whole update) is
  // called once more, and the operation runs only when its command is still enabled.
  void Bind(QAction* action, std::function<void()> operation);
  void SetUpdate(std::function<void()> update) { update_ = std::move(update); }
  // Runs a command as its shortcut or menu item would: update, then run only if enabled.
  // Returns whether it ran.
  bool Execute(QAction* action);

  void FillMainMenu(QMenuBar* bar);
  // The context menu of the program list.
  void FillProgramMenu(QMenu* menu);
  // The tray icon's menu.
  void FillTrayMenu(QMenu* menu);
  // The tool bar's buttons in their three sections; names as stored in the layout.
  void FillSpeedBar(QToolBar* bar);
  static const std::vector<std::string>& SpeedBarButtonNames();
  // Shows a section gap of the tool bar only where it separates two shown buttons (a stored
  // layout may hide buttons).
  static void TidySpeedBarSeparators(QToolBar* bar);
  // The buttons' left edges in the design, in the order of SpeedBarButtonNames; a step wider
  // than one button is a gap between groups.
  static constexpr int kSpeedButtonSize = 28;
  static constexpr int kSpeedBarDesignLefts[] = {3,   31,  59,  101, 129, 157,
                                                 185, 227, 255, 297, 325, 367};

 private:
  QAction* Make(const char* name, const char* category, const QString& caption, const QString& hint,
                int image, const QKeySequence& key);

  QWidget* window_;
  std::vector<QAction*> all_;
  std::function<void()> update_;
};

}  // namespace velkon

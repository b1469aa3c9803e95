// The application's one error display, its one question helper and its file dialogs, and where
// its dialogs appear. Each has a test seam: a test switches on TDialogSeam and queues the next
// answers and file names, and every message shown is recorded instead of being put on the screen.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QWidget;

namespace velkon {

// The application title: the caption of the error display (and the task bar's text). Kept
// here rather than in QGuiApplication::applicationDisplayName, which Qt would append to every
// window caption on some desktops.
const QString& AppTitle();
void SetAppTitle(const QString& title);

// The trailing-"." rule: a "." is added when the message's last character sorts above "."
// (a message ending in "!" or "." or ")" is kept as it is).
QString ErrorDisplayText(const QString& message);

// The window flags of the program's own dialogs: a caption bar without buttons, so the window
// system offers no minimising or maximising of a window that another one waits for.
Qt::WindowFlags DialogWindowFlags();

// Centres a top-level widget over the shown window of `over`, or over its screen when there is
// none (nothing shown yet, as during start-up), kept inside the screen. The position is the
// client area's, so a frame the window system adds later cannot shift it.
void PlaceCentred(QWidget* window, QWidget* over);

// Keeps a dialog where it was: its first showing is centred over its parent's window, every
// later one puts it back where it was when it was last closed (moved by the user or not).
void KeepDialogPlace(QDialog* dialog);

// A message box of the application: the given icon, caption and text, no buttons yet (the caller
// adds them); centred over the parent's window when it is shown.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, QMessageBox::Icon icon,
                                            const QString& caption, const QString& text);

// Shows the message with the application title as caption, an error icon and OK.
void ShowError(QWidget* parent, const QString& message);

// A tool tip that shows text as it is written: Qt takes a tip that looks like markup for rich
// text, so a channel name such as "<b>pump</b>" (or an <img> that loads a file) would be drawn.
QString PlainToolTip(const QString& text);

enum class TAnswer { Yes, No, Cancel };

// A question: caption "Предупреждение", no icon, buttons Yes/No (and Cancel when asked for),
// the first button being the default.
TAnswer AskQuestion(QWidget* parent, const QString& text, bool withCancel);

// Asks for a whole number from `min` to `max` (caption, a label over a spin box that starts at
// `value`, OK and Cancel): true with the number in `value` when confirmed.
bool AskNumber(QWidget* parent, const QString& caption, const QString& label, int min, int max,
               int& value);

// One of the program's file dialogs. It keeps the file name and the filter entry of its last
// successful use and opens with them; a cancelled dialog changes neither. It never moves the
// process's current directory.
class TFileDialog {
 public:
  enum TMode { Open, Save };
  // filters: the entries of the filter ("Title (*.ext)"); extensions: the extension, dot
  // included, each entry gives a name typed without one ("" for none).
  TFileDialog(TMode mode, QString title, QStringList filters, QStringList extensions);

  // Shows the dialog; true with the chosen name, false when cancelled.
  bool Execute(QWidget* parent, QString& chosen);

  TMode Mode() const { return mode_; }
  const QString& Title() const { return title_; }
  const QStringList& Filters() const { return filters_; }
  const QString& LastFileName() const { return lastFileName_; }
  int LastFilterIndex() const { return lastFilter_; }

  // The name as the dialog returns it for a typed name: a name without an extension receives
  // the extension of the selected filter entry (save dialogs only).
  QString WithDefaultExtension(const QString& name, int filterIndex) const;

 private:
  TMode mode_;
  QString title_;
  QStringList filters_;
  QStringList extensions_;
  QString lastFileName_;
  int lastFilter_ = 0;
};

// The test seam. While active nothing is shown: errors and questions are recorded, questions
// take the queued answers (Cancel, and an unexpected-question count, when none is queued), file
// dialogs take the queued names and number dialogs the queued numbers, kept within the range as
// the spin box keeps them (each cancelled when none is queued).
class TDialogSeam {
 public:
  struct TShown {
    QString Caption;
    QString Text;
    bool IsError = false;
    // It would have been centred over a shown window of the program (else over the screen).
    bool OverShownWindow = false;
    // A question with a Cancel button (Yes/No/Cancel).
    bool WithCancel = false;
  };
  struct TFileAnswer {
    bool Cancel = false;
    QString FileName;
    int FilterIndex = 0;
  };
  struct TFileDialogShown {
    QString Title;
    QString StartName;
    int StartFilter = 0;
  };
  struct TNumberDialogShown {
    QString Caption;
    QString Label;
    int Min = 0;
    int Max = 0;
    int Value = 0;  // shown first
  };

  static void SetActive(bool active);
  static bool Active();
  // Forgets every queued answer and every record.
  static void Reset();

  static void QueueAnswer(TAnswer answer);
  static void QueueFileName(const QString& fileName, int filterIndex = 0);
  static void QueueFileCancel();
  static void QueueNumber(int value);
  static void QueueNumberCancel();

  static std::vector<TShown>& Shown();
  static std::vector<TFileDialogShown>& FileDialogsShown();
  static std::vector<TNumberDialogShown>& NumberDialogsShown();
  static int UnexpectedQuestions();
  static int PendingAnswers();
  static int PendingFileNames();
  static int PendingNumbers();

  // Used by the helpers themselves.
  static TAnswer NextAnswer();
  static TFileAnswer NextFileAnswer();
  // The queued number, or nothing for a cancelled dialog.
  static std::optional<int> NextNumber();
  static void Record(const TShown& shown);
  static void RecordFileDialog(const TFileDialogShown& shown);
  static void RecordNumberDialog(const TNumberDialogShown& shown);
};

}  // namespace velkon

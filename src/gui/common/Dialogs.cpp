/*
 * Shows the application's error, question, number and file dialogs, places dialogs on the screen,
 * and can answer for the user. While TDialogSeam is active, the asking functions record the
 * request, take the next queued answer and return before a window is made; ShowError, which asks
 * nothing, only records. An answer must therefore be queued before the call that needs it. The
 * seam's state and the title live in static objects without a lock, so calls belong on the GUI
 * thread.
 */
#include "gui/common/Dialogs.h"

#include <QTextDocument>

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>
#include <optional>

#include "core/files/SequenceFile.h"

namespace velkon {

namespace {

QString& TitleStore() {
  static QString title = QStringLiteral("Velkon");
  return title;
}

// Answers are taken from the front in the order they were queued, and the vectors collect what was
// asked. In numbers, an empty optional is a queued cancel.
struct SeamState {
  bool active = false;
  std::deque<TAnswer> answers;
  std::deque<TDialogSeam::TFileAnswer> files;
  std::vector<TDialogSeam::TShown> shown;
  std::vector<TDialogSeam::TFileDialogShown> fileDialogs;
  std::deque<std::optional<int>> numbers;
  std::vector<TDialogSeam::TNumberDialogShown> numberDialogs;
  int unexpected = 0;
};

SeamState& Seam() {
  static SeamState state;
  return state;
}

const QString kQuestionCaption = QStringLiteral("Предупреждение");

// Texts carry CR LF line breaks; a message box wants plain line feeds.
QString ForDisplay(const QString& text) {
  QString copy = text;
  return copy.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The extension of a name: from the last dot after the last folder separator, dot included.
// The window of `widget` when it is on the screen.
QWidget* ShownWindowOf(QWidget* widget) {
  QWidget* window = widget ? widget->window() : nullptr;
  return window && window->isVisible() ? window : nullptr;
}

bool IsShownWindow(QWidget* widget) { return ShownWindowOf(widget) != nullptr; }

// A message box placed once its size is final: QMessageBox settles its size while being shown.
class TMessageBox : public QMessageBox {
 public:
  TMessageBox(QWidget* parent, Icon icon, const QString& caption, const QString& text)
      : QMessageBox(icon, caption, text, NoButton, parent, DialogFlags()), over_(parent) {}

  // Static, because the base constructor's arguments need it before the object exists.
  static Qt::WindowFlags DialogFlags() {
    // A message box keeps its close box: closing it is its escape button's answer.
    return Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
           Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    // A spontaneous show comes from the window system, for instance on restoring from minimised;
    // centring then would undo a move by the user.
    if (!event->spontaneous()) PlaceCentred(this, over_);
  }

 private:
  QPointer<QWidget> over_;
};

// Remembers where a dialog was when it was hidden and puts it back there when it is shown again.
class TDialogPlace : public QObject {
 public:
  // As a child of the dialog the filter is deleted with it, so the plain dialog_ pointer needs no
  // check and nobody has to hold the object.
  explicit TDialogPlace(QDialog* dialog) : QObject(dialog), dialog_(dialog) {
    dialog->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != dialog_ || event->spontaneous()) return false;
    if (event->type() == QEvent::Show) {
      // place_ is empty until the first hide, so the first showing is centred. Later only the
      // corner is restored; the size is the dialog's present one.
      if (place_)
        dialog_->setGeometry(QRect(*place_, dialog_->size()));
      else
        PlaceCentred(dialog_, dialog_->parentWidget());
    } else if (event->type() == QEvent::Hide) {
      // geometry() and setGeometry both leave out the window frame; pos() includes it and would
      // shift the dialog at each reopening.
      place_ = dialog_->geometry().topLeft();
    }
    return false;
  }

 private:
  QDialog* dialog_;
  std::optional<QPoint> place_;
};

}  // namespace

Qt::WindowFlags DialogWindowFlags() {
  return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
}

void PlaceCentred(QWidget* window, QWidget* over) {
  QWidget* shown = ShownWindowOf(over);
  QScreen* screen = shown ? shown->screen() : window->screen();
  const QRect area = screen ? screen->availableGeometry() : QRect();
  const QRect target = shown ? shown->geometry() : area;
  if (!target.isValid()) return;
  QRect placed(QPoint(0, 0), window->size());
  placed.moveCenter(target.center());
  // QRect::right() is left + width - 1, hence the + 1. On an area of 0 to 1919, a 400 wide window
  // centred to left 1700 moves to 1919 + 1 - 400 = 1520; one 2000 wide gives -80, which max raises
  // to 0, keeping the left edge in view.
  if (area.isValid()) {
    // Never past the screen's right or bottom edge, and never past its top-left corner.
    placed.moveLeft(
        std::max(area.left(), std::min(placed.left(), area.right() + 1 - placed.width())));
    placed.moveTop(
        std::max(area.top(), std::min(placed.top(), area.bottom() + 1 - placed.height())));
  }
  window->setGeometry(placed);
}

void KeepDialogPlace(QDialog* dialog) { new TDialogPlace(dialog); }

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, QMessageBox::Icon icon,
                                            const QString& caption, const QString& text) {
  return std::make_unique<TMessageBox>(parent, icon, caption, text);
}

const QString& AppTitle() { return TitleStore(); }
void SetAppTitle(const QString& title) { TitleStore() = title; }

QString ErrorDisplayText(const QString& message) {
  // Compares character codes: letters and digits come after '.' and gain a full stop, while a text
  // ending in '.', '!' or ')' is left as it is.
  if (!message.isEmpty() && message.back() > QChar('.')) return message + '.';
  return message;
}

void ShowError(QWidget* parent, const QString& message) {
  const QString text = ErrorDisplayText(message);
  if (TDialogSeam::Active()) {
    TDialogSeam::Record({AppTitle(), text, true, IsShownWindow(parent)});
    return;
  }
  const auto box = MakeMessageBox(parent, QMessageBox::Critical, AppTitle(), ForDisplay(text));
  box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box->exec();
}

TAnswer AskQuestion(QWidget* parent, const QString& text, bool withCancel) {
  if (TDialogSeam::Active()) {
    TDialogSeam::Record({kQuestionCaption, text, false, IsShownWindow(parent), withCancel});
    return TDialogSeam::NextAnswer();
  }
  const auto box = MakeMessageBox(parent, QMessageBox::NoIcon, kQuestionCaption, ForDisplay(text));
  QPushButton* yes = box->addButton(QStringLiteral("Да"), QMessageBox::YesRole);
  QPushButton* no = box->addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
  QPushButton* cancel = nullptr;
  if (withCancel) {
    cancel = box->addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box->setEscapeButton(cancel);
  } else {
    // Escape and the close box then count as No.
    box->setEscapeButton(no);
  }
  box->setDefaultButton(yes);
  box->exec();
  // The clicked button is compared because exec() returns an opaque value when a box has custom
  // buttons.
  if (box->clickedButton() == yes) return TAnswer::Yes;
  if (box->clickedButton() == no) return TAnswer::No;
  return withCancel ? TAnswer::Cancel : TAnswer::No;
}

bool AskNumber(QWidget* parent, const QString& caption, const QString& label, int min, int max,
               int& value) {
  if (TDialogSeam::Active()) {
    TDialogSeam::RecordNumberDialog({caption, label, min, max, value});
    const std::optional<int> answer = TDialogSeam::NextNumber();
    if (!answer) return false;
    // The real dialog can't leave its range, so a queued number is held to it too: 50 with a range
    // of 1 to 10 gives 10. On cancel, value keeps what the caller passed.
    value = std::clamp(*answer, min, max);
    return true;
  }
  QInputDialog dialog(parent);
  dialog.setWindowTitle(caption);
  dialog.setLabelText(label);
  dialog.setInputMode(QInputDialog::IntInput);
  // The range goes first, since setting a value cuts it to the range in force, and the default one
  // could change it.
  dialog.setIntRange(min, max);
  dialog.setIntValue(value);
  dialog.setOkButtonText(QStringLiteral("ОК"));
  dialog.setCancelButtonText(QStringLiteral("Отмена"));
  if (dialog.exec() != QDialog::Accepted) return false;
  value = dialog.intValue();
  return true;
}

// The filters and extensions run in parallel: extensions[i] belongs to filters[i].
TFileDialog::TFileDialog(TMode mode, QString title, QStringList filters, QStringList extensions)
    : mode_(mode),
      title_(std::move(title)),
      filters_(std::move(filters)),
      extensions_(std::move(extensions)) {}

QString TFileDialog::WithDefaultExtension(const QString& name, int filterIndex) const {
  if (mode_ != Save || extensions_.isEmpty()) return name;
  // An entry out of range counts as the first.
  if (filterIndex < 0 || filterIndex >= extensions_.size()) filterIndex = 0;
  // The velkon:: prefix is needed: inside the class the plain name finds this member, not the free
  // function.
  return QString::fromStdString(velkon::WithDefaultExtension(name.toStdString(),
                                                             extensions_[filterIndex].toStdString()));
}

bool TFileDialog::Execute(QWidget* parent, QString& chosen) {
  if (TDialogSeam::Active()) {
    TDialogSeam::RecordFileDialog({title_, lastFileName_, lastFilter_});
    const TDialogSeam::TFileAnswer answer = TDialogSeam::NextFileAnswer();
    if (answer.Cancel) return false;
    // No QFileDialog is there to add its default suffix, so the extension is added here.
    chosen = WithDefaultExtension(answer.FileName, answer.FilterIndex);
    lastFileName_ = chosen;
    lastFilter_ = answer.FilterIndex;
    return true;
  }

  // A dialog object per use: QFileDialog does not touch the current directory, and the state
  // worth keeping (name and filter entry) is kept here.
  QFileDialog dialog(parent, title_);
  dialog.setNameFilters(filters_);
  dialog.setAcceptMode(mode_ == Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(mode_ == Open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::ReadOnly, false);
  if (mode_ == Save) {
    // The suffix follows the selected filter entry, so that the overwrite question is asked
    // about the name that will actually be written.
    auto applySuffix = [this, &dialog](const QString& filter) {
      const int index = static_cast<int>(filters_.indexOf(filter));
      const QString ext = extensions_.value(index >= 0 ? index : 0);
      dialog.setDefaultSuffix(ext.startsWith('.') ? ext.mid(1) : ext);
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, applySuffix);
    // filterSelected comes only when the user picks an entry, so the starting suffix is set by
    // hand.
    applySuffix(filters_.value(lastFilter_));
  }
  if (lastFilter_ >= 0 && lastFilter_ < filters_.size())
    dialog.selectNameFilter(filters_[lastFilter_]);
  if (!lastFileName_.isEmpty()) {
    const QFileInfo info(lastFileName_);
    dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
  }
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return false;
  chosen = files.first();
  lastFileName_ = chosen;
  // indexOf gives -1 for a filter not in the list; max turns it into the first entry. A cancelled
  // dialog returned earlier, so the remembered name and filter change only on success.
  lastFilter_ = std::max<int>(0, static_cast<int>(filters_.indexOf(dialog.selectedNameFilter())));
  return true;
}

void TDialogSeam::SetActive(bool active) { Seam().active = active; }
bool TDialogSeam::Active() { return Seam().active; }

void TDialogSeam::Reset() {
  const bool active = Seam().active;
  // Replaces all queues and records at once; the active flag is carried over, so a reset doesn't
  // bring real dialogs back.
  Seam() = SeamState();
  Seam().active = active;
}

void TDialogSeam::QueueAnswer(TAnswer answer) { Seam().answers.push_back(answer); }
void TDialogSeam::QueueFileName(const QString& fileName, int filterIndex) {
  Seam().files.push_back({false, fileName, filterIndex});
}
void TDialogSeam::QueueFileCancel() { Seam().files.push_back({true, QString(), 0}); }
void TDialogSeam::QueueNumber(int value) { Seam().numbers.push_back(value); }
void TDialogSeam::QueueNumberCancel() { Seam().numbers.push_back(std::nullopt); }

std::vector<TDialogSeam::TShown>& TDialogSeam::Shown() { return Seam().shown; }
std::vector<TDialogSeam::TFileDialogShown>& TDialogSeam::FileDialogsShown() {
  return Seam().fileDialogs;
}
std::vector<TDialogSeam::TNumberDialogShown>& TDialogSeam::NumberDialogsShown() {
  return Seam().numberDialogs;
}
int TDialogSeam::UnexpectedQuestions() { return Seam().unexpected; }
int TDialogSeam::PendingNumbers() { return static_cast<int>(Seam().numbers.size()); }
int TDialogSeam::PendingAnswers() { return static_cast<int>(Seam().answers.size()); }
int TDialogSeam::PendingFileNames() { return static_cast<int>(Seam().files.size()); }

// With nothing queued the call answers Cancel and counts it rather than waiting, so the caller can
// spot it through UnexpectedQuestions.
TAnswer TDialogSeam::NextAnswer() {
  if (Seam().answers.empty()) {
    ++Seam().unexpected;
    return TAnswer::Cancel;
  }
  const TAnswer answer = Seam().answers.front();
  Seam().answers.pop_front();
  return answer;
}

TDialogSeam::TFileAnswer TDialogSeam::NextFileAnswer() {
  if (Seam().files.empty()) return {true, QString(), 0};
  TFileAnswer answer = Seam().files.front();
  Seam().files.pop_front();
  return answer;
}

std::optional<int> TDialogSeam::NextNumber() {
  // An empty queue looks the same to the caller as a queued cancel.
  if (Seam().numbers.empty()) return std::nullopt;
  const std::optional<int> answer = Seam().numbers.front();
  Seam().numbers.pop_front();
  return answer;
}

void TDialogSeam::Record(const TShown& shown) { Seam().shown.push_back(shown); }
void TDialogSeam::RecordFileDialog(const TFileDialogShown& shown) {
  Seam().fileDialogs.push_back(shown);
}
void TDialogSeam::RecordNumberDialog(const TNumberDialogShown& shown) {
  Seam().numberDialogs.push_back(shown);
}

QString PlainToolTip(const QString& text) {
  // Only a text Qt would take for markup needs anything: escaped inside an element of its own,
  // rich text that says nothing but the text.
  if (!Qt::mightBeRichText(text)) return text;
  // Escaping makes tags show as typed characters; pre-wrap keeps the line feeds and runs of spaces
  // that HTML would otherwise fold into one.
  return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text.toHtmlEscaped());
}

}  // namespace velkon

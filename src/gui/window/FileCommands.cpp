/*
 * Carries the sequence between memory and files, with dialogs and questions before the work. New
 * and Open first pass SaveQuestion, which may run Save and through it Save As; a refusal there
 * ends the command. Save takes both its target and its layout from fileName_, and SetFileName
 * keeps the titles in step with that name. Names stay Qt strings until a file is touched, when
 * they become the file system's bytes. Once steps were cleared, read or appended, showSequence_
 * lets the window follow.
 */
#include "gui/window/FileCommands.h"

#include <QFile>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <string>
#include <utility>

#include "core/common/AtomicFile.h"
#include "core/files/SequenceFile.h"
#include "core/model/Sequence.h"
#include "gui/window/FileNames.h"

namespace velkon {

namespace {

QStringList QtFilters() {
  return QString::fromStdString(QtNameFilters()).split(QStringLiteral(";;"));
}

// Built from the same entries in the same order as QtFilters, so that an index into one list fits
// the other.
QStringList FilterExtensions() {
  QStringList extensions;
  for (const TFilterEntry& entry : SequenceFilterEntries())
    extensions << QString::fromStdString(entry.Extension);
  return extensions;
}

// File names cross into core as the bytes the file system uses.
std::string NativePath(const QString& name) { return QFile::encodeName(name).toStdString(); }

// The reverse of NativePath, for showing a path that came from core in a question.
QString DisplayPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace

TFileCommands::TFileCommands(QWidget& window, TSequence& sequence,
                             std::function<int32_t()> channelCount, TShowSequence showSequence)
    : window_(window),
      sequence_(sequence),
      channelCount_(std::move(channelCount)),
      showSequence_(std::move(showSequence)),
      openDialog_(TFileDialog::Open, QString::fromUtf8(kOpenDialogTitle), QtFilters(),
                  FilterExtensions()),
      saveDialog_(TFileDialog::Save, QString::fromUtf8(kSaveDialogTitle), QtFilters(),
                  FilterExtensions()),
      appendDialog_(TFileDialog::Open, QString::fromUtf8(kAppendDialogTitle), QtFilters(),
                    FilterExtensions()) {
  SetFileName(QString());
}

void TFileCommands::SetFileName(const QString& fileName) {
  fileName_ = fileName;
  const std::string path = fileName.toStdString();
  SetAppTitle(QString::fromStdString(ApplicationTitleFor(path)));
  window_.setWindowTitle(QString::fromStdString(WindowCaptionFor(path)));
}

// True lets the waiting command go on. "No" leaves Modified set, so if the user then cancels the
// file dialog, the next command asks again.
bool TFileCommands::SaveQuestion() {
  if (!sequence_.Modified) return true;
  switch (AskQuestion(&window_, QString::fromUtf8(kAskSaveChangesText), true)) {
    case TAnswer::Cancel:
      return false;
    case TAnswer::No:
      return true;
    case TAnswer::Yes:
      // A Save As cancelled here cancels the waiting command too: the user has just asked for
      // the changes to be kept.
      return Save();
  }
  return false;
}

void TFileCommands::New() {
  if (!SaveQuestion()) return;
  sequence_.SetCurrentStep(nullptr);
  sequence_.ClearSequence();
  // Reset after the clearing, so that the empty sequence raises no save question whatever
  // ClearSequence did to the flag.
  sequence_.Modified = false;
  SetFileName(QString());
  showSequence_(false);
}

void TFileCommands::Open() {
  if (!SaveQuestion()) return;
  QString chosen;
  if (!openDialog_.Execute(&window_, chosen)) return;
  OpenSequence(chosen);
}

void TFileCommands::OpenSequence(const QString& chosen) {
  if (!IsKnownFileType(chosen.toStdString()) &&
      AskQuestion(&window_, QString::fromUtf8(kOpenUnknownTypeText), false) != TAnswer::Yes)
    return;
  // The copy an interrupted save left holds what the file held before it.
  const std::string kept = KeptCopyOf(NativePath(chosen));
  // The chosen file is read unless the user answers Yes to the copy. Even then the file name stays
  // the chosen one, so a later Save writes to that file and not to the copy.
  std::string source = NativePath(chosen);
  if (!kept.empty()) {
    const TAnswer answer = AskQuestion(
        &window_, QString::fromUtf8(kOpenKeptCopyText).arg(chosen, DisplayPath(kept)), true);
    if (answer == TAnswer::Cancel) return;
    if (answer == TAnswer::Yes) source = kept;
  }
  // The new name is shown while the file is read. If reading throws, the previous name and titles
  // come back, the window is not told to show anything, and the exception goes on to the caller.
  const QString previous = fileName_;
  SetFileName(chosen);
  try {
    LoadSequenceFile(source, sequence_, channelCount_());
  } catch (...) {
    SetFileName(previous);
    throw;
  }
  // Taken from the copy: the file itself still waits for it.
  if (source == kept) sequence_.Modified = true;
  showSequence_(true);
}

bool TFileCommands::MaySaveOverKeptCopy(const QString& fileName) {
  const std::string kept = KeptCopyOf(NativePath(fileName));
  // Without a kept copy there is no question and saving goes on.
  return kept.empty() ||
         AskQuestion(&window_,
                     QString::fromUtf8(kSaveOverKeptCopyText).arg(fileName, DisplayPath(kept)),
                     false) == TAnswer::Yes;
}

bool TFileCommands::Save() {
  if (fileName_.isEmpty()) return SaveAs();
  // Asked before anything is written, so a refusal leaves both the file and its copy in place.
  if (!MaySaveOverKeptCopy(fileName_)) return false;
  if (IsBinaryFileName(fileName_.toStdString()))
    SaveBinary(NativePath(fileName_), sequence_, channelCount_());
  else
    SaveText(NativePath(fileName_), sequence_, channelCount_());
  return true;
}

bool TFileCommands::SaveAs() {
  QString chosen;
  if (!saveDialog_.Execute(&window_, chosen)) return false;
  // Needed twice: for the question and for the layout below. Text is written only for a known type
  // that is not binary, so an accepted "prog.dat" is saved as binary.
  const bool known = IsKnownFileType(chosen.toStdString());
  if (!known &&
      AskQuestion(&window_, QString::fromUtf8(kSaveUnknownTypeText), false) != TAnswer::Yes)
    return false;
  if (!MaySaveOverKeptCopy(chosen)) return false;
  // If writing throws, the old name is restored, and the next Save goes to the earlier file again.
  const QString previous = fileName_;
  SetFileName(chosen);
  try {
    if (known && !IsBinaryFileName(chosen.toStdString()))
      SaveText(NativePath(chosen), sequence_, channelCount_());
    else
      SaveBinary(NativePath(chosen), sequence_, channelCount_());
  } catch (...) {
    SetFileName(previous);
    throw;
  }
  return true;
}

// No save question here: the present steps stay and the new ones go after them.
void TFileCommands::Append() {
  QString chosen;
  if (!appendDialog_.Execute(&window_, chosen)) return;
  AppendSequence(chosen);
}

void TFileCommands::AppendSequence(const QString& chosen) {
  if (!IsKnownFileType(chosen.toStdString()) &&
      AskQuestion(&window_, QString::fromUtf8(kOpenUnknownTypeText), false) != TAnswer::Yes)
    return;
  // Read into a separate value first, so a file that cannot be read leaves the sequence untouched.
  // A negative channel count is passed as 0.
  TDecodedSequence appended =
      ReadSequenceFile(NativePath(chosen), std::max(channelCount_(), 0));
  // A negative result ends the command without refreshing the window.
  if (sequence_.AppendSteps(std::move(appended.Steps)) < 0) return;
  // False keeps the selection on the first appended row instead of moving it to the top.
  showSequence_(false);
}

}  // namespace velkon

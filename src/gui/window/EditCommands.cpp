/*
 * Moves steps between the sequence and the system clipboard as text, with the first copied step's
 * number beside it in a second format. Copy writes both, Cut adds the removal, and Paste decodes
 * the text and hands the steps and their origin to the sequence. A flag refreshed on the
 * clipboard's change signal remembers whether steps are there.
 */
#include "gui/window/EditCommands.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <memory>
#include <utility>

#include "core/files/SequenceText.h"
#include "core/model/Sequence.h"

namespace velkon {

TEditCommands::TEditCommands(TSequence& sequence, std::function<int32_t()> channelCount,
                             QObject* parent)
    : QObject(parent), sequence_(sequence), channelCount_(std::move(channelCount)) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) {
    connect(clipboard, &QClipboard::dataChanged, this, &TEditCommands::ClipboardChanged);
    // The signal tells only of later changes, so what the clipboard already holds is examined once
    // here.
    ClipboardChanged();
  }
}

void TEditCommands::ClipboardChanged() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  clipboardHasSteps_ =
      data && data->hasText() && IsSequenceText(data->text().toUtf8().toStdString());
}

void TEditCommands::Copy() {
  const auto steps = sequence_.CopySelected();
  if (steps.empty()) return;
  auto data = std::make_unique<QMimeData>();
  data->setText(
      QString::fromStdString(EncodeSequenceText(steps, std::max(channelCount_(), 0))));
  data->setData(QString::fromLatin1(kStepsOriginFormat),
                QByteArray::number(TSequence::StepNumber(sequence_.SelectionFirst())));
  // The clipboard takes ownership of the data, hence release().
  QGuiApplication::clipboard()->setMimeData(data.release());
  // Some platforms tell of their own clipboard's change only later.
  clipboardHasSteps_ = true;
}

void TEditCommands::Cut() {
  if (sequence_.SelectionCount() == 0) return;
  // Copying goes first: if it throws, the steps are still in the sequence.
  Copy();
  sequence_.RemoveStep();
}

void TEditCommands::Paste() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data || !data->hasText()) return;
  // Decoding comes before any change, so an exception here leaves the sequence as it was.
  TDecodedSequence pasted = DecodeSequenceText(data->text().toUtf8().toStdString(),
                                               std::max(channelCount_(), 0), kClipboardName);
  bool known = false;
  const int origin = data->data(QString::fromLatin1(kStepsOriginFormat)).toInt(&known);
  // The stored number counts from 1 and the sequence wants an index: 5 becomes 4. Text without the
  // origin format, or with a number below 1, passes -1.
  sequence_.InsertSteps(std::move(pasted.Steps), known && origin >= 1 ? origin - 1 : -1);
}

}  // namespace velkon

#include "gui/window/StepEditor.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <algorithm>
#include <utility>

#include "core/model/Sequence.h"
#include "core/model/Timing.h"
#include "gui/common/SpinEdit.h"
#include "gui/window/WindowLayout.h"

namespace velkon {

namespace {

QLabel* MakeLabel(const char* text, int x, int y, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->move(x, y);
  label->adjustSize();
  return label;
}

QSpinBox* MakeSpin(const char* name, QRect place, int min, int max, const char* hint,
                   QWidget* parent) {
  auto* spin = new TSpinEdit(parent);
  spin->setObjectName(name);
  spin->setGeometry(place);
  spin->setRange(min, max);
  // The hint reaches the user through the status bar, not as a tooltip.
  spin->setStatusTip(QString::fromUtf8(hint));
  return spin;
}

// The keys of the add / insert commands, which must reach the window's shortcuts.
bool IsCommandKey(const QKeyEvent& key) {
  const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
  if (key.key() == Qt::Key_Insert) return mods == Qt::NoModifier || mods == Qt::ShiftModifier;
  return false;
}

}  // namespace

TStepEditor::TStepEditor(TSequence& sequence, QWidget* parent)
    : QWidget(parent), sequence_(sequence) {
  setObjectName("P");
  setFixedSize(kStepEditorWidth, kStepEditorHeight);

  header_ = new QLabel(QString::fromUtf8("Параметры текущего шага"), this);
  header_->setObjectName("Header");
  header_->setGeometry(0, 0, kStepEditorWidth, kCaptionStripHeight);
  header_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  header_->setAlignment(Qt::AlignCenter);

  MakeLabel("Длительность", 8, 32, this);
  duration_ = MakeSpin("Duration", QRect(8, 48, 89, 21), 0, 65535,
                       "Длительность выбранного шага в десятых долях секунды", this);
  duration_->setValue(1);

  MakeLabel("Время от старта до начала шага", 104, 32, this);
  timeFromStart_ = new QLabel(QStringLiteral("0"), this);
  timeFromStart_->setObjectName("TimeFromStart");
  timeFromStart_->setGeometry(104, 50, 185, 17);
  timeFromStart_->setFrameStyle(QFrame::Box | QFrame::Plain);

  MakeLabel("Тип шага", 8, 72, this);
  nextList_ = new QComboBox(this);
  nextList_->setObjectName("NextList");
  nextList_->setGeometry(8, 88, 281, 21);
  nextList_->setEditable(false);
  // Item n stands for TNextKind n.
  for (const char* item : {"Stop - Завершающий шаг", "Next - Обычный шаг", "Goto - Переход",
                           "Loop - Цикл", "Условный переход"})
    nextList_->addItem(QString::fromUtf8(item));
  nextList_->setStatusTip(QString::fromUtf8(
      "Действие, которое следует выполнить после истечения длительности выбранного шага"));

  lnStep_ = MakeLabel("Перейти к шагу", 8, 112, this);
  lnStep_->setObjectName("LNStep");
  nextStep_ = MakeSpin("NextStep", QRect(8, 128, 89, 21), 1, 65535,
                       "Номер шага последовательности, к которому следует перейти", this);
  lLoop_ = MakeLabel("Число повторов", 104, 112, this);
  lLoop_->setObjectName("LLoop");
  loops_ = MakeSpin("Loops", QRect(104, 128, 89, 21), 1, 255,
                    "Количество повторов по выбранный шаг включительно", this);
  loops_->setValue(1);
  // An IFGoto step's condition, in the place of the repeats.
  lInput_ = MakeLabel("Номер входа", 104, 112, this);
  lInput_->setObjectName("LInput");
  input_ = MakeSpin("Input", QRect(104, 128, 89, 21), 0, 65535,
                    "Номер входа модуля, по состоянию которого выполняется переход (0 - без "
                    "условия: следующий шаг)",
                    this);
  inputState_ = new QComboBox(this);
  inputState_->setObjectName("InputState");
  inputState_->setGeometry(200, 128, 89, 21);
  inputState_->setEditable(false);
  inputState_->addItem(QString::fromUtf8("вкл"));
  inputState_->addItem(QString::fromUtf8("выкл"));
  inputState_->setStatusTip(
      QString::fromUtf8("Переход выполняется, когда вход включён (вкл) или выключен (выкл)"));
  for (QWidget* w : {static_cast<QWidget*>(lnStep_), static_cast<QWidget*>(nextStep_),
                     static_cast<QWidget*>(lLoop_), static_cast<QWidget*>(loops_),
                     static_cast<QWidget*>(lInput_), static_cast<QWidget*>(input_),
                     static_cast<QWidget*>(inputState_)})
    w->hide();

  const std::pair<QSpinBox*, TField> fields[] = {{duration_, kDurationField},
                                                 {nextStep_, kTargetField},
                                                 {loops_, kLoopsField},
                                                 {input_, kInputField}};
  for (const auto& [spin, field] : fields) {
    PassCommandKeys(spin);
    connect(spin, &QSpinBox::valueChanged, this, [this, field = field] { ApplyStepParams(field); });
  }
  connect(nextList_, &QComboBox::currentIndexChanged, this, &TStepEditor::NextListChange);
  connect(inputState_, &QComboBox::currentIndexChanged, this, [this] { ApplyStepParams(); });

  setEnabled(false);
}

void TStepEditor::PassCommandKeys(QWidget* field) {
  field->installEventFilter(this);
  for (QLineEdit* edit : field->findChildren<QLineEdit*>()) edit->installEventFilter(this);
}

bool TStepEditor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (IsCommandKey(*key)) {
      if (event->type() == QEvent::ShortcutOverride) {
        // Not claiming the key lets the window's command shortcut take it.
        event->ignore();
        return true;
      }
      // A key press arrives only when no enabled command took it: the field must not edit
      // itself with it either.
      event->accept();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TStepEditor::ShowStepParams() {
  if (updating_) return;
  const TStep* step = sequence_.CurrentStep();
  if (!step) {
    // No step to show (a new or emptied sequence): the fields are emptied rather than left with
    // a step that is gone.
    updating_ = true;
    header_->setText(QString::fromUtf8("Параметры текущего шага"));
    duration_->setValue(duration_->minimum());
    if (auto* text = duration_->findChild<QLineEdit*>()) text->clear();
    nextList_->setCurrentIndex(-1);
    for (QWidget* field : {static_cast<QWidget*>(nextStep_), static_cast<QWidget*>(lnStep_),
                           static_cast<QWidget*>(loops_), static_cast<QWidget*>(lLoop_),
                           static_cast<QWidget*>(lInput_), static_cast<QWidget*>(input_),
                           static_cast<QWidget*>(inputState_)})
      field->setVisible(false);
    timeFromStart_->clear();
    updating_ = false;
    return;
  }
  updating_ = true;
  const int row = sequence_.CurrentRow();

  header_->setText(QString::fromUtf8("Параметры шага №") + QString::number(row + 1));
  duration_->setValue(step->Duration);
  const int kind = static_cast<int>(step->NextKind);
  nextList_->setCurrentIndex(kind < nextList_->count() ? kind : -1);
  const bool showTarget = step->NextKind == TNextKind::nkGoto ||
                          step->NextKind == TNextKind::nkLoop ||
                          step->NextKind == TNextKind::nkIFGoto;
  const bool showLoops = step->NextKind == TNextKind::nkLoop;
  const bool showCondition = step->NextKind == TNextKind::nkIFGoto;
  // The maximum goes first so that a target up to the last row is not clamped by the bound the
  // previous fill left.
  nextStep_->setMaximum(std::max(1, sequence_.RowCount()));
  if (showTarget) nextStep_->setValue(step->NextStep);
  loops_->setValue(step->Loops);
  if (showCondition) {
    input_->setValue(ConditionInput(step->Loops));
    inputState_->setCurrentIndex(ConditionWhenOn(step->Loops) || step->Loops == 0 ? 0 : 1);
  }
  nextStep_->setVisible(showTarget);
  lnStep_->setVisible(showTarget);
  loops_->setVisible(showLoops);
  lLoop_->setVisible(showLoops);
  input_->setVisible(showCondition);
  lInput_->setVisible(showCondition);
  inputState_->setVisible(showCondition);
  updating_ = false;

  timeFromStart_->setText(QString::fromStdString(TimeFromStartText(sequence_, row)));
}

void TStepEditor::ApplyStepParams(int field) {
  if (updating_) return;
  TStep* step = sequence_.CurrentStep();
  if (!step) return;
  updating_ = true;
  const int duration = duration_->value();
  const int loops = loops_->value();
  const int target = nextStep_->value();
  const int kind = nextList_->currentIndex();
  const int32_t condition = ConditionLoops(input_->value(), inputState_->currentIndex() != 1);
  const auto write = [=](TStep& s) {
    s.Duration = duration;
    // An IFGoto step's Loops is its condition, which only its own fields change; a step that
    // becomes one starts with none (SetNextKind).
    if (s.NextKind == TNextKind::nkIFGoto)
      s.SetLoops(condition);
    else
      s.SetLoops(loops);
    // Written even while hidden: a step switched to Goto or Loop starts with the shown target.
    s.NextStep = target;
    // No item selected: a kind the list does not know keeps its kind.
    if (kind >= 0) s.SetNextKind(static_cast<TNextKind>(kind));
  };
  const int row = sequence_.CurrentRow();
  if (row >= 0) {
    sequence_.EditStep(row, write, field);
  } else {
    // A step in no row is no part of the sequence: nothing to record.
    write(*step);
  }
  updating_ = false;
  emit StepEdited();
}

void TStepEditor::NextListChange() {
  if (updating_) return;
  ApplyStepParams();
  // The kind decides which fields show.
  ShowStepParams();
}

}  // namespace velkon

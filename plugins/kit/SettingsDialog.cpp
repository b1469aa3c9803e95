#include "SettingsDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstddef>

namespace kit {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QString JoinLines(const std::vector<std::string>& lines) {
  QStringList list;
  for (const std::string& line : lines) list << Q(line);
  return list.join('\n');
}

// The table's texts may be missing (NULL); they read as empty.
std::string Str(const char* text) { return text != nullptr ? text : ""; }

// Lines of problems and notices shown above the editors at most; more scroll.
constexpr int kMessageLines = 5;
// Room the window's frame and title bar take, when the window system has not said yet.
constexpr int kTitleBarRoom = 40;
constexpr const char* kChannelsPlaceholder = "например 1,3-5";

// A TKitTextSink that adds to a std::vector<std::string>.
void Collect(void* lines, const char* text) {
  static_cast<std::vector<std::string>*>(lines)->push_back(Str(text));
}

// Whether a key array's entries, of the table's stride, hold the field ending at `end`.
bool KeyHas(const TKitDialogTable& table, size_t end) { return table.KeySize >= end; }

// The index-th entry of a key array of the table's stride.
const TKitDialogKey& KeyAt(const TKitDialogTable& table, const TKitDialogKey* keys, int32_t index) {
  return *reinterpret_cast<const TKitDialogKey*>(reinterpret_cast<const char*>(keys) +
                                                 static_cast<size_t>(index) * table.KeySize);
}

int ToInt(const std::string& text) { return QString::fromStdString(text).toInt(); }

// The editors' area asks for the height of all of them (a plain QScrollArea asks for a few lines
// at most): the dialog then shows as many as the screen has room for.
class TFieldsArea : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  QSize sizeHint() const override {
    if (widget() == nullptr) return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    return widget()->sizeHint() + QSize(frame + verticalScrollBar()->sizeHint().width(), frame);
  }
};

// The per-channel table asks for a few rows' height; the editors above it take the rest.
class TChannelTable : public QTableWidget {
 public:
  using QTableWidget::QTableWidget;
  QSize sizeHint() const override {
    return {QTableWidget::sizeHint().width(),
            horizontalHeader()->sizeHint().height() +
                4 * verticalHeader()->defaultSectionSize() + 2 * frameWidth()};
  }
};

// "Topic12" of the per-channel key "Topic" is channel 12; 0 when the name is not of that key.
int ChannelOf(const std::string& name, const std::string& key) {
  if (name.size() <= key.size() || name.compare(0, key.size(), key) != 0) return 0;
  bool number = false;
  const int channel = QString::fromStdString(name.substr(key.size())).toInt(&number);
  return number ? channel : 0;
}

template <class TKey>
QWidget* MakeEditor(const TKey& key, const std::string& value, QWidget* parent) {
  switch (key.Type) {
    case kkInteger: {
      auto* spin = new QSpinBox(parent);
      spin->setRange(static_cast<int>(key.Min), static_cast<int>(key.Max));
      spin->setValue(QString::fromStdString(value).toInt());
      return spin;
    }
    case kkBoolean: {
      auto* box = new QCheckBox(parent);
      box->setChecked(value == "1");
      return box;
    }
    case kkChoice: {
      // Shown by label, kept by value.
      auto* combo = new QComboBox(parent);
      for (size_t i = 0; i < key.Choices.size(); ++i)
        combo->addItem(Q(i < key.ChoiceLabels.size() ? key.ChoiceLabels[i] : key.Choices[i]),
                       Q(key.Choices[i]));
      combo->setCurrentIndex(std::max(0, combo->findData(Q(value))));
      return combo;
    }
    case kkChannels: {
      auto* line = new QLineEdit(Q(value), parent);
      line->setPlaceholderText(kChannelsPlaceholder);
      return line;
    }
    default:
      break;
  }
  return new QLineEdit(Q(value), parent);
}

std::string EditorValue(const QWidget* editor) {
  if (auto* spin = qobject_cast<const QSpinBox*>(editor)) return std::to_string(spin->value());
  if (auto* box = qobject_cast<const QCheckBox*>(editor)) return box->isChecked() ? "1" : "0";
  if (auto* combo = qobject_cast<const QComboBox*>(editor))
    return combo->currentData().toString().toStdString();
  if (auto* line = qobject_cast<const QLineEdit*>(editor))
    return line->text().trimmed().toStdString();
  return {};
}

}  // namespace

bool TSettingsDialog::Understands(const TKitDialogTable& table) {
  // Every field of the first version is needed; fields added later are read only when the
  // module's Size holds them.
  if (table.Version != KitDialogTableVersion ||
      table.Size < offsetof(TKitDialogTable, Notices) + sizeof(table.Notices) ||
      !KeyHas(table, offsetof(TKitDialogKey, ChoiceCount) + sizeof(int32_t)))
    return false;
  if (table.KeyCount < 0 || table.ChannelKeyCount < 0 || table.ChannelValueCount < 0 ||
      table.ProblemCount < 0 || (table.KeyCount > 0 && table.Keys == nullptr) ||
      (table.ChannelKeyCount > 0 && table.ChannelKeys == nullptr) ||
      (table.ChannelValueCount > 0 && table.ChannelValues == nullptr) ||
      (table.ProblemCount > 0 && table.Problems == nullptr) || table.Save == nullptr ||
      table.Test == nullptr || table.EndTest == nullptr || table.Status == nullptr ||
      table.CountKey == nullptr)
    return false;
  for (int32_t i = 0; i < table.KeyCount; ++i) {
    const TKitDialogKey& key = KeyAt(table, table.Keys, i);
    if (key.Name != nullptr && key.Type == kkInteger && Str(key.Name) == table.CountKey)
      return true;
  }
  return false;
}

TSettingsDialog::TSettingsDialog(const TKitDialogTable& table, QWidget* parent)
    : QDialog(parent), table_(table), countKey_(Str(table.CountKey)) {
  const auto copy = [&table](const TKitDialogKey* keys, int32_t count) {
    std::vector<TDialogKey> copied;
    for (int32_t i = 0; i < count; ++i) {
      const TKitDialogKey& key = KeyAt(table, keys, i);
      TDialogKey k;
      k.Name = Str(key.Name);
      k.Type = key.Type;
      k.Label = Str(key.Label);
      k.Help = Str(key.Help);
      k.Value = Str(key.Value);
      k.Min = key.Min;
      k.Max = key.Max;
      for (int32_t c = 0; key.Choices != nullptr && c < key.ChoiceCount; ++c)
        k.Choices.push_back(Str(key.Choices[c]));
      if (KeyHas(table, offsetof(TKitDialogKey, ChoiceLabels) + sizeof(key.ChoiceLabels)) &&
          key.ChoiceLabels != nullptr)
        for (int32_t c = 0; c < static_cast<int32_t>(k.Choices.size()); ++c)
          k.ChoiceLabels.push_back(Str(key.ChoiceLabels[c]));
      copied.push_back(std::move(k));
    }
    return copied;
  };
  keys_ = copy(table.Keys, table.KeyCount);
  channelKeys_ = copy(table.ChannelKeys, table.ChannelKeyCount);
  for (int32_t i = 0; i < table.ChannelValueCount; ++i)
    channelValues_[Str(table.ChannelValues[i].Name)] = Str(table.ChannelValues[i].Value);
  for (int32_t i = 0; i < table.ProblemCount; ++i) fileProblems_.push_back(Str(table.Problems[i]));
  int count = 0;
  for (const TDialogKey& key : keys_)
    if (key.Name == countKey_) count = ToInt(key.Value);

  setWindowTitle("Настройка: " + Q(Str(table.Title)));
  setMinimumWidth(520);  // room for topics and paths

  auto* layout = new QVBoxLayout(this);
  // The problems and the notices, above the editors, in an area of a few lines at most.
  messages_ = new QScrollArea(this);
  messages_->setObjectName("messages");
  messages_->setWidgetResizable(true);
  messages_->setFrameShape(QFrame::NoFrame);
  messages_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* messagesPage = new QWidget(messages_);
  auto* messagesColumn = new QVBoxLayout(messagesPage);
  messagesColumn->setContentsMargins(0, 0, 0, 0);
  problems_ = new QLabel(messagesPage);
  problems_->setObjectName("problems");
  problems_->setWordWrap(true);
  problems_->setStyleSheet("color: #b00000");
  problems_->hide();
  messagesColumn->addWidget(problems_);
  notices_ = new QLabel(messagesPage);
  notices_->setObjectName("notices");
  notices_->setWordWrap(true);
  notices_->setStyleSheet("color: #8a5a00");
  notices_->hide();
  messagesColumn->addWidget(notices_);
  messagesColumn->addStretch(1);
  messages_->setWidget(messagesPage);
  messages_->hide();
  layout->addWidget(messages_);

  // The editors scroll; what follows them stays in view.
  fields_ = new TFieldsArea(this);
  fields_->setObjectName("fields");
  fields_->setWidgetResizable(true);
  fields_->setFrameShape(QFrame::NoFrame);
  fields_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* fieldsPage = new QWidget(fields_);
  auto* form = new QFormLayout(fieldsPage);
  form->setContentsMargins(0, 0, 0, 0);
  for (const TDialogKey& key : keys_) {
    QWidget* editor = MakeEditor(key, key.Value, fieldsPage);
    editor->setObjectName(Q(key.Name));
    editor->setToolTip(Q(key.Help));
    auto* label = new QLabel(Q(key.Label.empty() ? key.Name : key.Label), fieldsPage);
    label->setToolTip(Q(key.Name + ": " + key.Help));
    label->setBuddy(editor);
    form->addRow(label, editor);
    editors_[key.Name] = editor;
    labels_[key.Name] = label;
    // What the dialog says about the values follows them as they are edited.
    if (auto* spin = qobject_cast<QSpinBox*>(editor))
      connect(spin, &QSpinBox::valueChanged, this, [this] { Refresh(); });
    else if (auto* box = qobject_cast<QCheckBox*>(editor))
      connect(box, &QCheckBox::toggled, this, [this] { Refresh(); });
    else if (auto* combo = qobject_cast<QComboBox*>(editor))
      connect(combo, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    else if (auto* line = qobject_cast<QLineEdit*>(editor))
      connect(line, &QLineEdit::textChanged, this, [this] { Refresh(); });
  }
  fields_->setWidget(fieldsPage);
  // As wide as the editors need, with room for the scroll bar; three rows of them at least, and
  // no taller than all of them, so that more room goes to the channel table.
  fields_->setMinimumWidth(fieldsPage->minimumSizeHint().width() +
                           fields_->verticalScrollBar()->sizeHint().width());
  const int row = QLineEdit().sizeHint().height() + std::max(0, form->verticalSpacing());
  fields_->setMinimumHeight(std::min(fieldsPage->sizeHint().height(), 3 * row));
  fields_->setMaximumHeight(fieldsPage->sizeHint().height());
  layout->addWidget(fields_);

  auto* channels = qobject_cast<QSpinBox*>(editors_[countKey_]);
  if (!channelKeys_.empty()) {
    channelTable_ = new TChannelTable(0, static_cast<int>(channelKeys_.size()), this);
    QStringList headers;
    for (const TDialogKey& key : channelKeys_)
      headers << Q(key.Label.empty() ? key.Name : key.Label);
    channelTable_->setHorizontalHeaderLabels(headers);
    channelTable_->horizontalHeader()->setStretchLastSection(true);
    channelTable_->setToolTip(Q(channelKeys_.front().Help));
    channelTable_->setMinimumHeight(120);
    BuildChannelRows(count);
    connect(channelTable_, &QTableWidget::cellChanged, this, [this](int row, int column) {
      const std::string name =
          channelKeys_[static_cast<size_t>(column)].Name + std::to_string(row + 1);
      const std::string value = channelTable_->item(row, column)->text().trimmed().toStdString();
      if (value.empty())
        channelValues_.erase(name);
      else
        channelValues_[name] = value;
      Refresh();
    });
    connect(channels, &QSpinBox::valueChanged, this, [this](int n) { BuildChannelRows(n); });
    layout->addWidget(channelTable_, 1);
  }

  // Height beyond what the editors need goes to the channel table, or else stays below them.
  if (channelTable_ == nullptr) layout->addStretch(1);

  auto* test = new QGroupBox("Проверка канала", this);
  auto* testColumn = new QVBoxLayout(test);
  auto* testLayout = new QHBoxLayout;
  testColumn->addLayout(testLayout);
  testChannel_ = new QSpinBox(test);
  testChannel_->setRange(1, count);
  connect(channels, &QSpinBox::valueChanged, testChannel_,
          [this](int n) { testChannel_->setMaximum(n); });
  auto* on = new QPushButton("Включить", test);
  auto* off = new QPushButton("Выключить", test);
  on->setAutoDefault(false);
  off->setAutoDefault(false);
  connect(on, &QPushButton::clicked, this, [this] { TestSwitch(true); });
  connect(off, &QPushButton::clicked, this, [this] { TestSwitch(false); });
  testStatus_ = new QLabel(test);
  testStatus_->setWordWrap(true);
  testStatus_->hide();
  testLayout->addWidget(new QLabel("Канал", test));
  testLayout->addWidget(testChannel_);
  testLayout->addWidget(on);
  testLayout->addWidget(off);
  testLayout->addStretch(1);
  testColumn->addWidget(testStatus_);
  testDetail_ = new QLabel(test);
  testDetail_->setWordWrap(true);
  testDetail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  testDetail_->setStyleSheet("color: #606060");
  testDetail_->hide();
  testColumn->addWidget(testDetail_);
  layout->addWidget(test);

  // The path on one line that scrolls, to be read and copied whole: a label would make the dialog
  // as wide as the path.
  const std::string file = Str(table.SettingsFile);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(new QLabel("Файл:", this));
  auto* path =
      new QLineEdit(file.empty() ? QString("не записывается (нет домашней папки)") : Q(file), this);
  path->setObjectName("settingsFile");
  path->setReadOnly(true);
  path->setFrame(false);
  path->setStyleSheet("background: transparent");
  path->setCursorPosition(0);
  fileRow->addWidget(path, 1);
  layout->addLayout(fileRow);

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton("Ok", QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton("Отмена", QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  statusTimer_ = new QTimer(this);
  connect(statusTimer_, &QTimer::timeout, this, [this] { ShowTestStatus(); });

  // A problem of the file that the values as read still have is shown once, with the values'
  // own, and goes when an edit mends it.
  TEdited edited;
  Edit(edited);
  std::vector<std::string> live;
  if (CheckEdited(edited, live))
    std::erase_if(fileProblems_, [&live](const std::string& p) {
      return std::ranges::find(live, p) != live.end();
    });
  Refresh();
}

TSettingsDialog::~TSettingsDialog() = default;

QWidget* TSettingsDialog::Editor(const std::string& key) const {
  const auto it = editors_.find(key);
  return it == editors_.end() ? nullptr : it->second;
}

void TSettingsDialog::BuildChannelRows(int channels) {
  const QSignalBlocker block(channelTable_);
  channelTable_->setRowCount(channels);
  for (int row = 0; row < channels; ++row) {
    channelTable_->setVerticalHeaderItem(row, new QTableWidgetItem(QString::number(row + 1)));
    for (size_t column = 0; column < channelKeys_.size(); ++column) {
      const auto it = channelValues_.find(channelKeys_[column].Name + std::to_string(row + 1));
      channelTable_->setItem(
          row, static_cast<int>(column),
          new QTableWidgetItem(it == channelValues_.end() ? QString() : Q(it->second)));
    }
  }
}

void TSettingsDialog::Edit(TEdited& edited) const {
  for (const auto& [name, editor] : editors_) edited.Values.emplace_back(name, EditorValue(editor));
  // Per-channel values of channels beyond the count stay in the dialog only.
  const int channels = qobject_cast<QSpinBox*>(editors_.at(countKey_))->value();
  for (const auto& [name, value] : channelValues_) {
    for (const TDialogKey& key : channelKeys_) {
      const int channel = ChannelOf(name, key.Name);
      if (channel > 0 && channel <= channels) edited.ChannelValues.emplace_back(name, value);
    }
  }
  for (const auto& [name, value] : edited.Values)
    edited.Table.push_back({name.c_str(), value.c_str()});
  for (const auto& [name, value] : edited.ChannelValues)
    edited.ChannelTable.push_back({name.c_str(), value.c_str()});
}

bool TSettingsDialog::Succeeded(int32_t result, const std::vector<std::string>& texts,
                                const QString& action) {
  if (result == kdDone) return true;
  if (result == kdRefused)
    QMessageBox::warning(this, windowTitle(), action + ":\n" + JoinLines(texts));
  else
    QMessageBox::critical(this, windowTitle(), JoinLines(texts));
  return false;
}

void TSettingsDialog::accept() {
  TEdited edited;
  Edit(edited);
  std::vector<std::string> texts;
  const int32_t result =
      table_.Save(table_.Context, edited.Table.data(), static_cast<int32_t>(edited.Table.size()),
                  edited.ChannelTable.data(), static_cast<int32_t>(edited.ChannelTable.size()),
                  Collect, &texts);
  if (!Succeeded(result, texts, "Настройки не сохранены")) return;
  QDialog::accept();
}

void TSettingsDialog::done(int result) {
  statusTimer_->stop();
  // The output goes back to what the host sent last, or to its safe state when the test
  // started it.
  if (testing_) table_.EndTest(table_.Context);
  testing_ = false;
  QDialog::done(result);
}

void TSettingsDialog::TestSwitch(bool on) {
  TEdited edited;
  Edit(edited);
  std::vector<std::string> texts;
  const int32_t result =
      table_.Test(table_.Context, edited.Table.data(), static_cast<int32_t>(edited.Table.size()),
                  edited.ChannelTable.data(), static_cast<int32_t>(edited.ChannelTable.size()),
                  testChannel_->value(), on ? 1 : 0, Collect, &texts);
  // A test that went wrong may still have taken the output: it is given back on closing.
  if (result != kdRefused) testing_ = true;
  if (!Succeeded(result, texts, "Проверка невозможна")) return;
  ShowTestStatus();
  statusTimer_->start(250);
}

QSize TSettingsDialog::sizeHint() const {
  QSize hint = QDialog::sizeHint();
  hint.setHeight(std::min(hint.height(), std::max(kTallestHint, minimumSizeHint().height())));
  return hint;
}

void TSettingsDialog::showEvent(QShowEvent* event) {
  if (!placed_ && !event->spontaneous()) {
    placed_ = true;
    FitScreen();
  }
  QDialog::showEvent(event);
}

void TSettingsDialog::FitScreen() {
  // As tall as it asks to be where the screen has the room (never lower than it is); on a lower
  // screen the editors scroll more and the buttons stay on the screen. QDialog places it within
  // the screen when it first shows.
  const QScreen* shown = screen();
  if (shown == nullptr) return;
  const QRect room = shown->availableGeometry();
  const int frame = std::max(frameGeometry().height() - height(), kTitleBarRoom);
  const QSize fitting(std::min(width(), room.width()),
                      std::max(std::min(std::max(height(), sizeHint().height()),
                                        room.height() - frame),
                               minimumSizeHint().height()));
  if (fitting != size()) resize(fitting);
}

bool TSettingsDialog::CheckEdited(const TEdited& edited, std::vector<std::string>& problems) const {
  if (table_.Size < offsetof(TKitDialogTable, Check) + sizeof(table_.Check) ||
      table_.Check == nullptr)
    return false;
  table_.Check(table_.Context, edited.Table.data(), static_cast<int32_t>(edited.Table.size()),
               edited.ChannelTable.data(), static_cast<int32_t>(edited.ChannelTable.size()),
               Collect, &problems);
  return true;
}

void TSettingsDialog::Refresh() {
  TEdited edited;
  Edit(edited);
  if (table_.Notices != nullptr) {
    std::vector<std::string> notices;
    table_.Notices(table_.Context, edited.Table.data(), static_cast<int32_t>(edited.Table.size()),
                   edited.ChannelTable.data(), static_cast<int32_t>(edited.ChannelTable.size()),
                   Collect, &notices);
    notices_->setText(JoinLines(notices));
    notices_->setVisible(!notices.empty());
  }
  std::vector<std::string> live;
  CheckEdited(edited, live);
  ShowProblems(live);
  FitMessages();
  ShowKeyStates(edited);
}

void TSettingsDialog::ShowProblems(const std::vector<std::string>& live) {
  std::vector<std::string> all = fileProblems_;
  all.insert(all.end(), live.begin(), live.end());
  problems_->setText(JoinLines(all));
  problems_->setVisible(!all.empty());
}

void TSettingsDialog::FitMessages() {
  if (problems_->isHidden() && notices_->isHidden()) {
    messages_->hide();
    return;
  }
  // As tall as the texts at the dialog's width (the least it can be while not shown yet), up to a
  // few lines; the area spans the dialog's width.
  const QMargins margins = layout()->contentsMargins();
  const int width =
      (isVisible() ? this->width() : minimumWidth()) - margins.left() - margins.right();
  const int most = kMessageLines * problems_->fontMetrics().lineSpacing();
  const int wanted = messages_->widget()->heightForWidth(width);
  // Sized before it shows: shown first, it would ask for a scroll area's own height, and the
  // dialog would grow by that for good.
  const int tall = std::min(wanted > 0 ? wanted : most, most);
  const bool grown = messages_->isHidden() || tall > messages_->height();
  messages_->setFixedHeight(tall);
  messages_->show();
  // The editors keep their room where the screen has it.
  if (grown && placed_) FitScreen();
}

void TSettingsDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FitMessages();
}

void TSettingsDialog::ShowKeyStates(const TEdited& edited) {
  if (table_.Size < offsetof(TKitDialogTable, KeyStates) + sizeof(table_.KeyStates) ||
      table_.KeyStates == nullptr)
    return;
  struct TState {
    bool Used = true;
    QString Hint;
  };
  std::map<std::string, TState> states;
  const auto take = [](void* to, const char* name, int32_t used, const char* hint) {
    if (name != nullptr)
      (*static_cast<std::map<std::string, TState>*>(to))[name] = {used != 0, Q(Str(hint))};
  };
  table_.KeyStates(table_.Context, edited.Table.data(), static_cast<int32_t>(edited.Table.size()),
                   edited.ChannelTable.data(), static_cast<int32_t>(edited.ChannelTable.size()),
                   take, &states);
  for (const TDialogKey& key : keys_) {
    const auto told = states.find(key.Name);
    const TState state = told == states.end() ? TState{} : told->second;
    QWidget* editor = editors_.at(key.Name);
    editor->setEnabled(state.Used);
    labels_.at(key.Name)->setEnabled(state.Used);
    if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
      spin->setSpecialValueText(state.Hint);
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      line->setPlaceholderText(!state.Hint.isEmpty()    ? state.Hint
                               : key.Type == kkChannels ? QString(kChannelsPlaceholder)
                                                        : QString());
    }
  }
}

void TSettingsDialog::ShowTestStatus() {
  struct TStatusTexts {
    std::string Text, Detail;
  } texts;
  const auto text = [](void* to, const char* t) { static_cast<TStatusTexts*>(to)->Text = Str(t); };
  const auto detail = [](void* to, const char* t) {
    static_cast<TStatusTexts*>(to)->Detail = Str(t);
  };
  if (!testing_ || table_.Status(table_.Context, text, detail, &texts) < 0) {
    testStatus_->clear();
    testStatus_->hide();
    testDetail_->clear();
    testDetail_->hide();
    return;
  }
  testStatus_->setText(Q(texts.Text));
  testStatus_->setVisible(!texts.Text.empty());
  // The system's or library's own words, for a user who reports the fault.
  testDetail_->setText(texts.Detail.empty() ? QString() : "Подробно: " + Q(texts.Detail));
  testDetail_->setVisible(!texts.Detail.empty());
}

}  // namespace kit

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
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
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
      auto* combo = new QComboBox(parent);
      for (const std::string& choice : key.Choices) combo->addItem(Q(choice));
      combo->setCurrentText(Q(value));
      return combo;
    }
    case kkChannels: {
      auto* line = new QLineEdit(Q(value), parent);
      line->setPlaceholderText("например 1,3-5");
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
    return combo->currentText().toStdString();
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
      copied.push_back(std::move(k));
    }
    return copied;
  };
  keys_ = copy(table.Keys, table.KeyCount);
  channelKeys_ = copy(table.ChannelKeys, table.ChannelKeyCount);
  for (int32_t i = 0; i < table.ChannelValueCount; ++i)
    channelValues_[Str(table.ChannelValues[i].Name)] = Str(table.ChannelValues[i].Value);
  std::vector<std::string> problems;
  for (int32_t i = 0; i < table.ProblemCount; ++i) problems.push_back(Str(table.Problems[i]));
  int count = 0;
  for (const TDialogKey& key : keys_)
    if (key.Name == countKey_) count = ToInt(key.Value);

  setWindowTitle("Настройка: " + Q(Str(table.Title)));
  setMinimumWidth(520);  // room for topics and paths

  auto* layout = new QVBoxLayout(this);
  if (!problems.empty()) {
    auto* shown = new QLabel(JoinLines(problems), this);
    shown->setWordWrap(true);
    shown->setStyleSheet("color: #b00000");
    layout->addWidget(shown);
  }
  notices_ = new QLabel(this);
  notices_->setObjectName("notices");
  notices_->setWordWrap(true);
  notices_->setStyleSheet("color: #8a5a00");
  notices_->hide();
  layout->addWidget(notices_);

  auto* form = new QFormLayout;
  for (const TDialogKey& key : keys_) {
    QWidget* editor = MakeEditor(key, key.Value, this);
    editor->setObjectName(Q(key.Name));
    editor->setToolTip(Q(key.Help));
    auto* label = new QLabel(Q(key.Label.empty() ? key.Name : key.Label), this);
    label->setToolTip(Q(key.Name + ": " + key.Help));
    label->setBuddy(editor);
    form->addRow(label, editor);
    editors_[key.Name] = editor;
    // The notices follow the values as they are edited.
    if (auto* spin = qobject_cast<QSpinBox*>(editor))
      connect(spin, &QSpinBox::valueChanged, this, [this] { ShowNotices(); });
    else if (auto* box = qobject_cast<QCheckBox*>(editor))
      connect(box, &QCheckBox::toggled, this, [this] { ShowNotices(); });
    else if (auto* combo = qobject_cast<QComboBox*>(editor))
      connect(combo, &QComboBox::currentTextChanged, this, [this] { ShowNotices(); });
    else if (auto* line = qobject_cast<QLineEdit*>(editor))
      connect(line, &QLineEdit::textChanged, this, [this] { ShowNotices(); });
  }
  layout->addLayout(form);

  auto* channels = qobject_cast<QSpinBox*>(editors_[countKey_]);
  if (!channelKeys_.empty()) {
    channelTable_ = new QTableWidget(0, static_cast<int>(channelKeys_.size()), this);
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
      ShowNotices();
    });
    connect(channels, &QSpinBox::valueChanged, this, [this](int n) { BuildChannelRows(n); });
    layout->addWidget(channelTable_);
  }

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

  const std::string file = Str(table.SettingsFile);
  auto* path = new QLabel(file.empty() ? QString("Файл: не записывается (нет домашней папки)")
                                       : "Файл: " + Q(file),
                          this);
  path->setTextInteractionFlags(Qt::TextSelectableByMouse);
  path->setWordWrap(true);
  layout->addWidget(path);

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton("Ok", QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton("Отмена", QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  statusTimer_ = new QTimer(this);
  connect(statusTimer_, &QTimer::timeout, this, [this] { ShowTestStatus(); });
  ShowNotices();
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

void TSettingsDialog::ShowNotices() {
  if (table_.Notices == nullptr) return;
  TEdited edited;
  Edit(edited);
  std::vector<std::string> notices;
  table_.Notices(table_.Context, edited.Table.data(), static_cast<int32_t>(edited.Table.size()),
                 edited.ChannelTable.data(), static_cast<int32_t>(edited.ChannelTable.size()),
                 Collect, &notices);
  notices_->setText(JoinLines(notices));
  notices_->setVisible(!notices.empty());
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
    testDetail_->clear();
    testDetail_->hide();
    return;
  }
  testStatus_->setText(Q(texts.Text));
  // The system's or library's own words, for a user who reports the fault.
  testDetail_->setText(texts.Detail.empty() ? QString() : "Подробно: " + Q(texts.Detail));
  testDetail_->setVisible(!texts.Detail.empty());
}

}  // namespace kit

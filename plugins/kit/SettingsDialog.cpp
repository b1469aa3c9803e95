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
#include <exception>

namespace kit {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QString JoinLines(const std::vector<std::string>& lines) {
  QStringList list;
  for (const std::string& line : lines) list << Q(line);
  return list.join('\n');
}

QWidget* MakeEditor(const TKey& key, const std::string& value, QWidget* parent) {
  switch (key.Type) {
    case TKeyType::Integer: {
      auto* spin = new QSpinBox(parent);
      spin->setRange(static_cast<int>(key.Min), static_cast<int>(key.Max));
      spin->setValue(QString::fromStdString(value).toInt());
      return spin;
    }
    case TKeyType::Boolean: {
      auto* box = new QCheckBox(parent);
      box->setChecked(value == "1");
      return box;
    }
    case TKeyType::Choice: {
      auto* combo = new QComboBox(parent);
      for (const std::string& choice : key.Choices) combo->addItem(Q(choice));
      combo->setCurrentText(Q(value));
      return combo;
    }
    case TKeyType::Channels: {
      auto* line = new QLineEdit(Q(value), parent);
      line->setPlaceholderText("например 1,3-5");
      return line;
    }
    case TKeyType::Text:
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

TSettingsDialog::TSettingsDialog(TKitModule& module, QWidget* parent)
    : QDialog(parent), module_(module), definition_(module.Definition()) {
  const TSettingsSchema& schema = definition_.Schema;
  const TSettings settings = LoadSettings(schema);
  channelValues_ = settings.ChannelValues();
  setWindowTitle("Настройка: " + Q(schema.Title));
  setMinimumWidth(520);  // room for topics and paths

  auto* layout = new QVBoxLayout(this);
  if (!settings.Problems().empty()) {
    auto* problems = new QLabel(JoinLines(settings.Problems()), this);
    problems->setWordWrap(true);
    problems->setStyleSheet("color: #b00000");
    layout->addWidget(problems);
  }
  notices_ = new QLabel(this);
  notices_->setObjectName("notices");
  notices_->setWordWrap(true);
  notices_->setStyleSheet("color: #8a5a00");
  notices_->hide();
  layout->addWidget(notices_);

  auto* form = new QFormLayout;
  for (const TKey& key : schema.AllKeys()) {
    QWidget* editor = MakeEditor(key, settings.Text(key.Name), this);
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

  auto* channels = qobject_cast<QSpinBox*>(editors_[kChannelsKey]);
  if (!schema.ChannelKeys.empty()) {
    channelTable_ = new QTableWidget(0, static_cast<int>(schema.ChannelKeys.size()), this);
    QStringList headers;
    for (const TKey& key : schema.ChannelKeys)
      headers << Q(key.Label.empty() ? key.Name : key.Label);
    channelTable_->setHorizontalHeaderLabels(headers);
    channelTable_->horizontalHeader()->setStretchLastSection(true);
    channelTable_->setToolTip(Q(schema.ChannelKeys.front().Help));
    channelTable_->setMinimumHeight(120);
    BuildChannelRows(settings.Channels());
    connect(channelTable_, &QTableWidget::cellChanged, this, [this](int row, int column) {
      const std::string name = definition_.Schema.ChannelKeys[static_cast<size_t>(column)].Name +
                               std::to_string(row + 1);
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
  testChannel_->setRange(1, settings.Channels());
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

  const std::string file = SettingsPath(schema);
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
  const auto& keys = definition_.Schema.ChannelKeys;
  for (int row = 0; row < channels; ++row) {
    channelTable_->setVerticalHeaderItem(row, new QTableWidgetItem(QString::number(row + 1)));
    for (size_t column = 0; column < keys.size(); ++column) {
      const auto it = channelValues_.find(keys[column].Name + std::to_string(row + 1));
      channelTable_->setItem(
          row, static_cast<int>(column),
          new QTableWidgetItem(it == channelValues_.end() ? QString() : Q(it->second)));
    }
  }
}

TSettings TSettingsDialog::EditedSettings() const {
  std::map<std::string, std::string> values;
  for (const auto& [name, editor] : editors_) values[name] = EditorValue(editor);
  // Per-channel values of channels beyond the count stay in the dialog only.
  std::map<std::string, std::string> channelValues;
  const int channels = qobject_cast<QSpinBox*>(editors_.at(kChannelsKey))->value();
  for (const auto& [name, value] : channelValues_) {
    for (const TKey& key : definition_.Schema.ChannelKeys) {
      const std::string number = name.substr(std::min(name.size(), key.Name.size()));
      if (name.compare(0, key.Name.size(), key.Name) == 0 && !number.empty() &&
          std::stoi(number) <= channels)
        channelValues[name] = value;
    }
  }
  return TSettings::FromValues(definition_.Schema, values, channelValues);
}

bool TSettingsDialog::Acceptable(const TSettings& settings, const QString& action) {
  if (settings.Problems().empty()) return true;
  QMessageBox::warning(this, windowTitle(), action + ":\n" + JoinLines(settings.Problems()));
  return false;
}

void TSettingsDialog::accept() {
  const TSettings settings = EditedSettings();
  if (!Acceptable(settings, "Настройки не сохранены")) return;
  try {
    SaveSettings(definition_.Schema, settings);
  } catch (const std::exception& e) {
    QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
    return;
  }
  QDialog::accept();
}

void TSettingsDialog::done(int result) {
  statusTimer_->stop();
  // The output goes back to what the host sent last, or to its safe state when the test
  // started it.
  if (testing_) module_.EndTest();
  testing_ = false;
  QDialog::done(result);
}

void TSettingsDialog::TestSwitch(bool on) {
  const TSettings settings = EditedSettings();
  if (!Acceptable(settings, "Проверка невозможна")) return;
  try {
    if (testState_.Count() != settings.Channels()) testState_ = TChannelState(settings.Channels());
    testState_.Set(testChannel_->value() - 1, on);
    testing_ = true;
    module_.Test(settings, testState_);
  } catch (const std::exception& e) {
    QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
    return;
  }
  ShowTestStatus();
  statusTimer_->start(250);
}

void TSettingsDialog::ShowNotices() {
  if (!definition_.Notices) return;
  std::vector<std::string> notices;
  try {
    notices = definition_.Notices(EditedSettings());
  } catch (const std::exception&) {
    // Values half typed: the notices wait for the next edit.
  }
  notices_->setText(JoinLines(notices));
  notices_->setVisible(!notices.empty());
}

void TSettingsDialog::ShowTestStatus() {
  std::string text, detail;
  if (!testing_ || module_.Status(text, &detail) == TOutputStatus::Unknown) {
    testStatus_->clear();
    testDetail_->clear();
    testDetail_->hide();
    return;
  }
  testStatus_->setText(Q(text));
  // The system's or library's own words, for a user who reports the fault.
  testDetail_->setText(detail.empty() ? QString() : "Подробно: " + Q(detail));
  testDetail_->setVisible(!detail.empty());
}

}  // namespace kit

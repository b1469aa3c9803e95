#include "gui/names/NamesForm.h"

#include <QHeaderView>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableWidget>
#include <QVariant>

#include "gui/common/Dialogs.h"

namespace velkon {

namespace {

constexpr int kNamesWidth = 361;
constexpr int kKeyColumnWidth = 50;
constexpr int kNameColumnWidth = 305;
constexpr int kMinHeight = 80;
// A line without "=" shows as a key with an empty name and is written back as it stood,
// unless the user gives it a name.
constexpr int kHasEqualsRole = Qt::UserRole + 1;
// A row the dialog offered for a channel the list has no line for, not yet confirmed.
constexpr int kOfferedRole = Qt::UserRole + 2;
constexpr const char* kChannelNameProperty = "velkonChannelName";

QString FromUtf8(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

TNamesForm::TNamesForm(const TChannelNames& names, QWidget* parent)
    : QDialog(parent, DialogWindowFlags()) {
  setObjectName("NamesForm");
  setWindowTitle(QStringLiteral("Каналы"));
  // Only the height may change: the width is pinned at the design width.
  setMinimumSize(kWidth, kMinHeight);
  setMaximumSize(kWidth, QWIDGETSIZE_MAX);
  resize(kWidth, kDesignHeight);
  KeepDialogPlace(this);

  names_ = new QTableWidget(0, 2, this);
  names_->setObjectName("Names");
  names_->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Название")});
  names_->verticalHeader()->hide();
  names_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  names_->setColumnWidth(0, kKeyColumnWidth);
  names_->setColumnWidth(1, kNameColumnWidth);
  // The names take what the keys leave (the design's 305 pixels when no scroll bar shows), so
  // a vertical scroll bar does not push part of them out of sight behind a sideways one.
  names_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  names_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Rows of one line each, as a list of names is read.
  names_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  names_->verticalHeader()->setDefaultSectionSize(names_->fontMetrics().height() + 6);
  names_->setSelectionMode(QAbstractItemView::SingleSelection);
  names_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);

  closeBtn_ = new QPushButton(QStringLiteral("Закрыть"), this);
  closeBtn_->setObjectName("CloseBtn");
  closeBtn_->setDefault(true);
  connect(closeBtn_, &QPushButton::clicked, this, &QDialog::accept);

  SetNames(names);
}

void TNamesForm::SetNames(const TChannelNames& names) {
  encoding_ = names.Encoding;
  names_->setRowCount(0);
  names_->setRowCount(names.Count());
  for (int row = 0; row < names.Count(); ++row) {
    const std::string& line = names.Lines[row];
    SetRow(row, FromUtf8(LineKey(line)), FromUtf8(LineValue(line)),
           line.find('=') != std::string::npos);
  }
}

void TNamesForm::SetRow(int row, const QString& keyText, const QString& valueText, bool hasEquals) {
  auto* key = new QTableWidgetItem(keyText);
  key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  key->setData(kHasEqualsRole, hasEquals);
  auto* value = new QTableWidgetItem(valueText);
  value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
  names_->setItem(row, 0, key);
  names_->setItem(row, 1, value);
}

void TNamesForm::OfferMissingRows(int channelCount) {
  // Line n names channel n, so the rows offered continue the numbering after the last line.
  for (int n = names_->rowCount() + 1; n <= channelCount; ++n) {
    const int row = names_->rowCount();
    names_->setRowCount(row + 1);
    SetRow(row, QString::number(n), QString(), true);
    names_->item(row, 0)->setData(kOfferedRole, true);
  }
}

int TNamesForm::OfferedRowCount() const {
  int count = 0;
  for (int row = 0; row < names_->rowCount(); ++row)
    if (names_->item(row, 0)->data(kOfferedRole).toBool()) ++count;
  return count;
}

void TNamesForm::SettleOfferedRows(bool confirmed) {
  if (!confirmed) {
    // Not confirmed: the offer is withdrawn from the end back to the last row the user named.
    // A typed name is an edit like any other and stays however the dialog closed, and so do the
    // rows before it, which keep it on its channel's line.
    int row = names_->rowCount() - 1;
    for (; row >= 0 && names_->item(row, 0)->data(kOfferedRole).toBool() &&
           names_->item(row, 1)->text().isEmpty();
         --row)
      names_->removeRow(row);
  }
  for (int row = 0; row < names_->rowCount(); ++row)
    names_->item(row, 0)->setData(kOfferedRole, QVariant());
}

int TNamesForm::Edit(int channelCount) {
  OfferMissingRows(channelCount);
  const int result = exec();
  SettleOfferedRows(result == QDialog::Accepted);
  return result;
}

TChannelNames TNamesForm::Names() const {
  TChannelNames out;
  out.Encoding = encoding_;
  out.Lines.reserve(names_->rowCount());
  for (int row = 0; row < names_->rowCount(); ++row) {
    const QTableWidgetItem* key = names_->item(row, 0);
    const QString value = names_->item(row, 1)->text();
    std::string line = key->text().toStdString();
    if (key->data(kHasEqualsRole).toBool() || !value.isEmpty()) line += "=" + value.toStdString();
    out.Lines.push_back(std::move(line));
  }
  return out;
}

QStringList TNamesForm::HintsByKey(int channelCount) const {
  const TChannelNames lines = Names();
  QStringList hints;
  for (int i = 1; i <= channelCount; ++i) hints << FromUtf8(ChannelNameByKey(lines, i));
  return hints;
}

void TNamesForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int h = event->size().height();
  names_->setGeometry(0, 0, kNamesWidth, h);
  closeBtn_->setGeometry(kNamesWidth + 16, 8, 81, 25);
}

void ReloadChannelNames(TChannelNames& names, int32_t channelCount, TNamesForm* form) {
  LoadChannelNames(names, channelCount);
  if (form) form->SetNames(names);
}

QString ChannelNameOf(const TChannelNames& names, const TNamesForm* form, int n) {
  return FromUtf8(form ? ChannelName(form->Names(), n) : ChannelName(names, n));
}

void SetChannelButtonName(QWidget* button, const QString& name, bool showHint) {
  button->setProperty(kChannelNameProperty, name);
  ShowChannelButtonHint(button, showHint);
}

QString ChannelButtonName(const QWidget* button) {
  return button->property(kChannelNameProperty).toString();
}

void ShowChannelButtonHint(QWidget* button, bool show) {
  button->setToolTip(show ? PlainToolTip(ChannelButtonName(button)) : QString());
}

}  // namespace velkon

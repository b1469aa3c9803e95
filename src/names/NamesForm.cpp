/*
 * Shows the channel names in an editable two-column table and turns the table back into
 * number=name lines. SetNames splits each line into a key cell and a name cell and Names joins
 * them again; edits live in the table alone, and the caller's list is not touched. The free
 * functions below serve the channel buttons, each of which carries its own name so that its hint
 * can be switched without the list.
 */
#include "names/NamesForm.h"

#include <QHeaderView>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableWidget>
#include <QVariant>

#include "window/Dialogs.h"

namespace velkon {

namespace {

constexpr int kNamesWidth = 361;
constexpr int kKeyColumnWidth = 50;
constexpr int kNameColumnWidth = 305;
constexpr int kMinHeight = 80;
// A line without "=" shows as a key with an empty name and is written back as it stood,
// unless the user gives it a name.
constexpr int kHasEqualsRole = Qt::UserRole + 1;
constexpr const char* kChannelNameProperty = "velkonChannelName";

// The length is passed along because a string_view into part of a line has no terminator at its
// end.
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
  names_->setSelectionMode(QAbstractItemView::SingleSelection);
  names_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);

  closeBtn_ = new QPushButton(QStringLiteral("Закрыть"), this);
  closeBtn_->setObjectName("CloseBtn");
  closeBtn_->setDefault(true);
  connect(closeBtn_, &QPushButton::clicked, this, &QDialog::accept);

  SetNames(names);
}

// Dropping to zero rows first discards the old items, and with them any edits not yet taken out
// through Names().
void TNamesForm::SetNames(const TChannelNames& names) {
  names_->setRowCount(0);
  names_->setRowCount(names.Count());
  for (int row = 0; row < names.Count(); ++row) {
    const std::string& line = names.Lines[row];
    auto* key = new QTableWidgetItem(FromUtf8(LineKey(line)));
    // Without the editable flag a key cannot gain a "=" that would move the split when the line is
    // read again.
    key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    key->setData(kHasEqualsRole, line.find('=') != std::string::npos);
    auto* value = new QTableWidgetItem(FromUtf8(LineValue(line)));
    value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    names_->setItem(row, 0, key);
    names_->setItem(row, 1, value);
  }
}

// Relies on SetNames having filled both cells of every row. "5" with an empty name comes back as
// "5", but as "5=Red" once Red is entered; "5=" keeps its sign through the stored flag.
TChannelNames TNamesForm::Names() const {
  TChannelNames out;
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

// Entry i - 1 belongs to channel i; a channel without a line of its own gets an empty hint, which
// keeps the later ones in place.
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

// If loading throws, the form keeps its rows; if there is no file, it is refilled from the
// unchanged list.
void ReloadChannelNames(TChannelNames& names, int32_t channelCount, TNamesForm* form) {
  LoadChannelNames(names, channelCount);
  if (form) form->SetNames(names);
}

// Goes by position, unlike HintsByKey: with "3=Red" as the first line, Red is the name of channel
// 1 here and of channel 3 there. An open form's unsaved edits take precedence over the list.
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
  button->setToolTip(show ? ChannelButtonName(button) : QString());
}

}  // namespace velkon
